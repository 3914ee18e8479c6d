// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <xlsxwriter.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "core/atomic_file.h"

namespace workbook {

// One workbook being written by the result writers. Opening creates the folder with its
// parents; the file itself appears (replacing an older one) when the workbook is closed.
// A workbook left without close() is dropped, so a writer that fails midway leaves the older
// file of the name as it was. Every failure throws lifetable_core::Error with a one-line
// message naming the file.
class XlsxOutput {
  public:
    // `created` is the creation time the file records; 0 takes the time of writing.
    explicit XlsxOutput(const std::filesystem::path& file, std::time_t created = 0);
    ~XlsxOutput();
    XlsxOutput(const XlsxOutput&) = delete;
    XlsxOutput& operator=(const XlsxOutput&) = delete;

    // The name must be one the writer accepts (see SheetNames).
    lxw_worksheet* add_sheet(const std::string& name);
    lxw_format* add_format();

    // A number as a numeric cell; a non-finite number leaves the cell empty.
    void write_number(lxw_worksheet* sheet, std::size_t row, std::size_t col, double value,
                      lxw_format* format = nullptr);
    // A text cell; an empty text leaves the cell empty.
    void write_text(lxw_worksheet* sheet, std::size_t row, std::size_t col, const std::string& text,
                    lxw_format* format = nullptr);
    void set_row(lxw_worksheet* sheet, std::size_t row, double height, lxw_format* format);
    void set_columns(lxw_worksheet* sheet, std::size_t first, std::size_t last, double width);

    // Completes the file.
    void close();

  private:
    [[noreturn]] void fail(const std::string& reason) const;
    void check(lxw_error error) const;
    lxw_row_t row_index(std::size_t row) const;
    lxw_col_t col_index(std::size_t col) const;

    std::filesystem::path file_;
    lifetable_core::AtomicFile out_;
    lxw_workbook* workbook_ = nullptr;
};

}  // namespace workbook
