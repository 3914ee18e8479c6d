#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/table.h"

namespace workbook {

// What the reader refuses to take in, so that a hostile or broken file ends in a clear
// message instead of exhausting memory.
struct ReaderLimits {
    std::uint64_t max_part_bytes = 256ull << 20;  // inflated size of any one part
    // Cells of one sheet as a table: some 150 MB, so that both sheets of a workbook at the
    // limit still fit in about 300 MB (real experiments stay far below it).
    std::uint64_t max_sheet_cells = 3'000'000;
};

// An XLSX workbook opened for reading. Opening reads the sheet list only; each sheet is read
// on demand, streaming its part, so one copy of its cells is held at a time.
// Every failure (no such file, not a workbook, damaged archive or XML, a part too large)
// throws lifetable_core::Error with a one-line message.
class XlsxReader {
  public:
    explicit XlsxReader(const std::filesystem::path& path, ReaderLimits limits = {});
    ~XlsxReader();
    XlsxReader(XlsxReader&&) noexcept;
    XlsxReader& operator=(XlsxReader&&) noexcept;

    // Sheet names in workbook order.
    const std::vector<std::string>& sheet_names() const;

    // The sheet as a table: the first non-empty row gives the column names (the text form
    // of each header cell); columns whose header cell is empty are left out; every later row
    // with at least one non-empty cell in those columns is a row, padded with empty cells to
    // the header's width. Cells are placed by their reference. Text cells come as text,
    // numbers (dates included) as numbers, booleans as "TRUE"/"FALSE", error cells as their
    // text ("#N/A"), formulas as their cached value; a cell without content is empty.
    lifetable_core::Table read_sheet(const std::string& name);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace workbook
