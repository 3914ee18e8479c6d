// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/xlsx_output.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "core/error.h"
#include "core/output_folder.h"
#include "core/utf8.h"

namespace workbook {

namespace {

// The file, once its folder exists.
const std::filesystem::path& in_made_folder(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec)
        throw lifetable_core::Error("Cannot create folder " + folder.string() + ": " +
                                    ec.message());
    return file;
}

}  // namespace

// The writer opens its file only when the workbook is closed, after all the work; the
// temporary file made now reports an unwritable place at once, with the system's reason.
XlsxOutput::XlsxOutput(const std::filesystem::path& file, std::time_t created)
    : file_(file), out_(in_made_folder(file)) {
    workbook_ = workbook_new(out_.temp_path().c_str());
    if (workbook_ == nullptr) fail("the workbook could not be started");
    if (created != 0) {
        lxw_doc_properties properties{};
        properties.created = created;
        check(workbook_set_properties(workbook_, &properties));
    }
}

XlsxOutput::~XlsxOutput() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
}

void XlsxOutput::fail(const std::string& reason) const {
    throw lifetable_core::Error("Cannot write " + lifetable_core::shown_path(file_).string() +
                                ": " + reason);
}

void XlsxOutput::check(lxw_error error) const {
    if (error != LXW_NO_ERROR) fail(lxw_strerror(error));
}

lxw_row_t XlsxOutput::row_index(std::size_t row) const {
    if (row >= LXW_ROW_MAX)
        fail("a sheet would need more than " + std::to_string(LXW_ROW_MAX) + " rows");
    return static_cast<lxw_row_t>(row);
}

lxw_col_t XlsxOutput::col_index(std::size_t col) const {
    if (col >= LXW_COL_MAX)
        fail("a sheet would need more than " + std::to_string(LXW_COL_MAX) + " columns");
    return static_cast<lxw_col_t>(col);
}

lxw_worksheet* XlsxOutput::add_sheet(const std::string& name) {
    lxw_worksheet* sheet =
        workbook_add_worksheet(workbook_, lifetable_core::valid_utf8(name).c_str());
    if (sheet == nullptr) fail("the sheet name '" + name + "' was refused");
    return sheet;
}

lxw_format* XlsxOutput::add_format() {
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) fail("a cell format could not be created");
    return format;
}

void XlsxOutput::write_number(lxw_worksheet* sheet, std::size_t row, std::size_t col, double value,
                              lxw_format* format) {
    // The writer would put NAN or INF into the file, which no spreadsheet program reads.
    if (!std::isfinite(value)) return;
    check(worksheet_write_number(sheet, row_index(row), col_index(col), value, format));
}

void XlsxOutput::write_text(lxw_worksheet* sheet, std::size_t row, std::size_t col,
                            const std::string& text, lxw_format* format) {
    if (text.empty()) return;
    // A byte that is not UTF-8 would make the sheet's XML unreadable: it shows as U+FFFD.
    check(worksheet_write_string(sheet, row_index(row), col_index(col),
                                 lifetable_core::valid_utf8(text).c_str(), format));
}

void XlsxOutput::set_row(lxw_worksheet* sheet, std::size_t row, double height, lxw_format* format) {
    check(worksheet_set_row(sheet, row_index(row), height, format));
}

void XlsxOutput::set_columns(lxw_worksheet* sheet, std::size_t first, std::size_t last,
                             double width) {
    check(worksheet_set_column(sheet, col_index(first), col_index(last), width, nullptr));
}

void XlsxOutput::close() {
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    errno = 0;
    const lxw_error error = workbook_close(workbook);
    if (error == LXW_NO_ERROR) {
        out_.commit();
        return;
    }
    // The writer's own text is generic ("Usually a permissions error"); the system's reason
    // tells the user what to fix.
    const int reason = errno;
    if (reason != 0) fail(std::strerror(reason));
    fail(lxw_strerror(error));
}

}  // namespace workbook
