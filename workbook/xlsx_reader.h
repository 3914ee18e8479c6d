// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading an XLSX workbook: its sheet names, and each sheet as a table of cells with where
// its rows came from. The one way into a workbook's cells for the loader (and tests); uses
// core, libzip and pugixml, all kept behind this face.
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
    // Estimated memory of one sheet as read: its cells, their texts (a shared string costs
    // its length again in every cell that shows it), the rows and the formula cells without a
    // result. A sheet at the cell limit whose texts are short labels stays below it, so the
    // budget only stops sheets of huge texts.
    std::uint64_t max_sheet_bytes = 160ull << 20;
};

// A formula cell that carries no stored result (no <v>, or an empty one): the workbook was
// written by a program that does not compute formulas. It reads as an empty cell.
struct FormulaCell {
    int row = 0;            // spreadsheet row number, 1-based
    int column = 0;         // spreadsheet column number, 1 = A
    int table_column = -1;  // index of the table column the cell lies in, -1 when none
};

// The spreadsheet name of a column number: 1 -> "A", 28 -> "AB".
std::string column_name(int column);

// A sheet as read, with where its parts came from.
struct SheetContents {
    lifetable_core::Table table;
    int header_row = 0;            // spreadsheet row of the header, 0 when the sheet is empty
    std::vector<int> source_rows;  // spreadsheet row number (1-based) of each table row
    std::vector<FormulaCell> formulas_without_value;  // in sheet order
};

// A sheet as its grid of cells, every column kept whatever its header, for layouts whose
// columns are placed by position rather than named by a header row.
struct SheetGrid {
    struct Row {
        int number = 0;                                // spreadsheet row number, 1-based
        std::vector<lifetable_core::CellValue> cells;  // column A first, up to its last cell
    };
    std::vector<Row> rows;                            // the rows with a non-empty cell, in order
    std::vector<FormulaCell> formulas_without_value;  // table_column: the column number - 1
};

// An XLSX workbook opened for reading. Opening reads the sheet list only; each sheet is read
// on demand, streaming its part, so one copy of its cells is held at a time.
// Every failure (no such file, not a workbook, damaged archive or XML, a part or a sheet too
// large) throws lifetable_core::Error with a one-line message.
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

    // The same table, with the spreadsheet row of every table row and the formula cells
    // without a stored result (anywhere in the sheet, in kept columns or not).
    SheetContents read_sheet_contents(const std::string& name);

    // The sheet's cells by position, read by the same cell rules and limits (the cell limit
    // counting rows with a cell times the widest of them).
    SheetGrid read_sheet_grid(const std::string& name);

  private:
    struct Impl;
    template <class Read>
    auto read_part(const std::string& name, Read read);
    std::unique_ptr<Impl> impl_;
};

}  // namespace workbook
