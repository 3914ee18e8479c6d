// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/xlsx_reader.h"

#include <algorithm>
#include <optional>

#include "core/error.h"
#include "package.h"
#include "shared_strings.h"
#include "sheet_reader.h"
#include "xml_stream.h"
#include "zip_part.h"

namespace workbook {

using lifetable_core::Error;
using lifetable_core::Table;
using namespace detail;

// Base 26 without a zero digit, so 1 is taken off before each remainder and division. For 28, 27 %
// 26 gives 'B' and 27 / 26 leaves 1, which gives 'A' in front: "AB". A column of 0 or less gives
// an empty string.
std::string column_name(int column) {
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

struct XlsxReader::Impl {
    Impl(const std::filesystem::path& path, ReaderLimits reader_limits)
        : archive(path), limits(reader_limits), structure(read_structure(archive)) {}

    // Members are initialized in declaration order, and structure is read from archive, so archive
    // must stay above it.
    Archive archive;
    ReaderLimits limits;
    WorkbookStructure structure;
    std::optional<SharedStrings> shared_strings;  // read with the first sheet
};

XlsxReader::XlsxReader(const std::filesystem::path& path, ReaderLimits limits)
    : impl_(std::make_unique<Impl>(path, limits)) {}

// Defaulted here rather than in the header because unique_ptr can destroy an Impl only where the
// type is complete.
XlsxReader::~XlsxReader() = default;
XlsxReader::XlsxReader(XlsxReader&&) noexcept = default;
XlsxReader& XlsxReader::operator=(XlsxReader&&) noexcept = default;

const std::vector<std::string>& XlsxReader::sheet_names() const {
    return impl_->structure.names;
}

// Does the full read and keeps only the table, so formula cells without a result look like plain
// empty cells to this caller.
Table XlsxReader::read_sheet(const std::string& name) {
    return read_sheet_contents(name).table;
}

// The shared path of both sheet readers. The return type is deduced from the callback, so this
// body must stay above its callers.
template <class Read>
auto XlsxReader::read_part(const std::string& name, Read read) {
    const WorkbookStructure& s = impl_->structure;
    const auto found = std::find(s.names.begin(), s.names.end(), name);
    if (found == s.names.end()) throw Error("The workbook has no sheet " + in_quotes(name) + ".");
    // names and sheet_parts run in parallel: the position of the name picks the part.
    const std::string& part = s.sheet_parts[static_cast<std::size_t>(found - s.names.begin())];
    if (part.empty()) damaged("sheet " + in_quotes(name) + " has no part in the workbook.");
    if (!impl_->archive.contains(part))
        damaged("the part of sheet " + in_quotes(name) + " (" + part + ") is missing.");
    // Filled once and reused by later sheets. A workbook without the part stores an empty table,
    // so the lookup is not repeated; if reading throws, the next call tries again.
    if (!impl_->shared_strings) {
        impl_->shared_strings =
            s.shared_strings_part.empty() || !impl_->archive.contains(s.shared_strings_part)
                ? SharedStrings{}
                : read_shared_strings(impl_->archive, s.shared_strings_part,
                                      impl_->limits.max_part_bytes);
    }
    ZipPart source(impl_->archive, part, impl_->limits.max_part_bytes);
    XmlStream xml(source, part);
    return read(xml, *impl_->shared_strings, impl_->limits, s.date1904);
}

SheetContents XlsxReader::read_sheet_contents(const std::string& name) {
    return read_part(
        name, [&](XmlStream& xml, const SharedStrings& shared, const ReaderLimits& limits,
                  bool date1904) { return read_sheet_part(xml, shared, name, limits, date1904); });
}

SheetGrid XlsxReader::read_sheet_grid(const std::string& name) {
    return read_part(name, [&](XmlStream& xml, const SharedStrings& shared,
                               const ReaderLimits& limits, bool date1904) {
        return read_sheet_grid_part(xml, shared, name, limits, date1904);
    });
}

}  // namespace workbook
