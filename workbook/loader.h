// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loading the input workbook: the individuals and eggs sheets as the canonical observation
// tables, with the optional stages sheet and where every record came from. Used by the window,
// the command line and the data check; uses core and the reader.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/table.h"
#include "workbook/xlsx_reader.h"

namespace workbook {

using lifetable_core::CellValue;
using lifetable_core::Table;

struct RecordsOrigin;  // workbook/records.h

// Header key: text form, trimmed, lower-cased, spaces (U+0020) and underscores removed.
std::string header_key(const CellValue& header);

// Maps a sheet as read onto the canonical columns of `which` ("individuals", "eggs" or
// "stages"), normalising sex words, numbers and treatment (and stage) labels. Throws
// lifetable_core::Error with the missing-columns message.
Table normalize_headers(const Table& as_read, const std::string& which);

// The canonical columns of the stages sheet: Treatment, ID, Stage, Days.
const std::vector<std::string>& stages_columns();
// The canonical columns of the consumption sheet: Treatment, ID, Age, Amount.
const std::vector<std::string>& consumption_columns();

// A cell of a number column whose content reads as no number (a text, a boolean, an error
// cell), which the table holds as a missing number.
struct UnreadNumber {
    std::size_t row = 0;   // table row
    int table_column = 0;  // index of the normalised table's column
    std::string text;      // the cell's text as read
};

// Where the records of a normalised sheet came from in the workbook.
struct SheetOrigin {
    int header_row = 0;  // spreadsheet row of the header, 0 when the sheet is empty
    // Spreadsheet row number (1-based) of each table row: rows whose cells are all empty are
    // no records, so the table row index alone does not say it.
    std::vector<int> source_rows;
    // Formula cells without a stored result, which read as empty, in sheet order.
    // `table_column` indexes the normalised table's columns (the canonical column the cell
    // feeds), -1 when the cell is in no canonical column (a dropped column, the header row).
    std::vector<FormulaCell> formulas_without_value;
    // What the number columns held that reads as no number, in row order.
    std::vector<UnreadNumber> unread_numbers;
};

// An optional sheet ("stages" or "consumption"), read by the same reader and header rules as
// the others. When `missing_columns` is not empty (the canonical names lacking, in canonical
// order) or `error` is set (the reader's message: a damaged or too large sheet), the sheet is
// to be ignored: `table` has the canonical columns and no rows, and `origin` only its header
// row.
struct OptionalSheet {
    // stages_columns(): Treatment and Stage trimmed text, ID as read, Days a number;
    // consumption_columns(): Treatment trimmed text, ID as read, Age and Amount numbers.
    Table table;
    SheetOrigin origin;
    std::vector<std::string> missing_columns;
    std::optional<std::string> error;

    bool ignored() const { return error.has_value() || !missing_columns.empty(); }
};
using StagesSheet = OptionalSheet;

// How far a load got. Each table is set when the load stored it: the sheet as read when its
// headers were incomplete, the normalised table otherwise. A table left unset keeps whatever
// the caller held before. `error` is the message to show behind "Load error: ".
struct LoadResult {
    std::optional<Table> df_ind;
    std::optional<Table> df_eggs;
    std::optional<std::string> error;
    // Set together with the normalised df_ind / df_eggs (left empty otherwise).
    SheetOrigin ind_origin;
    SheetOrigin eggs_origin;
    // Set after a successful load of a workbook that has a sheet named exactly "stages"; it
    // never makes a load fail and touches no other field.
    std::optional<StagesSheet> stages;
    // The same for a sheet named exactly "consumption".
    std::optional<OptionalSheet> consumption;
    // Set when the tables are those of records files (the long workbook they describe): the
    // files, that workbook as written and where each of its rows came from.
    std::shared_ptr<const RecordsOrigin> records;
    bool ok() const { return !error.has_value(); }
};

// Opens the workbook, checks the sheet names, reads and normalises both sheets, then the
// stages and consumption sheets if there are. Never throws.
LoadResult load_workbook(const std::filesystem::path& path);

// The load of a long workbook whose three sheets read as these tables (canonical headers in
// row 1, a record on every row below), exactly as load_workbook would load the file.
LoadResult load_tables(Table individuals, Table eggs, Table stages);

// The report of a successful load: "Loaded: N individuals, M eggs.".
std::string loaded_message(const LoadResult& result);

}  // namespace workbook
