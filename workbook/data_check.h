// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data check: what in a loaded workbook the two-sex analysis leaves out or takes otherwise
// than it reads, cell by cell, at the spreadsheet rows a user can find. It changes nothing and
// never fails on a workbook that loads. Uses core (the two-sex cohorts) and the loader.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "workbook/loader.h"

namespace workbook {

// "note" for a fractional day or egg count, which is used as it reads (truncated, or counted
// as it is); "warning" for everything else.
enum class Severity { warning, note };

// "warning" or "note".
const char* severity_name(Severity severity);

struct Finding {
    Severity severity = Severity::warning;
    std::string kind;  // stable key: "egg_female_unknown", "days_fractional", ...
    // "individuals", "eggs", "stages" or "consumption"; of records files "records" for a
    // workbook's sheet, empty for a text file.
    std::string sheet;
    int row = 0;  // spreadsheet row number, 1-based, as a spreadsheet program shows it
    // Canonical column name ("FemaleID"); a column letter off the columns, and always the
    // column letter in records files.
    std::string column;
    CellValue value;      // the cell as read (empty for a formula without a stored result)
    std::string message;  // one plain sentence
    // A finding of records files: the file's name as given (empty for a long workbook).
    std::string file{};
};

struct FindingCounts {
    std::size_t warning = 0;
    std::size_t note = 0;
};

// Every finding of a loaded workbook, sheet by sheet (individuals, eggs, stages, consumption),
// then by row; within a row in the order of the kinds, then of the columns. An egg row gets at
// most one egg_* finding, a consumption row at most one consumption_* finding. Nothing for a
// load that failed.
std::vector<Finding> data_check(const LoadResult& loaded);

// Where a kind goes among the findings of one cell: its place in the list of kinds, the
// number of known kinds for any other.
std::size_t kind_order(std::string_view kind);

FindingCounts count_findings(const std::vector<Finding>& findings);

}  // namespace workbook
