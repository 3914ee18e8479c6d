#pragma once
// The data check: what in a loaded workbook the two-sex analysis leaves out or takes otherwise
// than it reads, cell by cell, at the spreadsheet rows a user can find. It changes nothing and
// never fails on a workbook that loads. Uses core (the two-sex cohorts) and the loader.
#include <cstddef>
#include <string>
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
    std::string kind;     // stable key: "egg_female_unknown", "days_fractional", ...
    std::string sheet;    // "individuals", "eggs", "stages" or "consumption"
    int row = 0;          // spreadsheet row number, 1-based, as a spreadsheet program shows it
    std::string column;   // canonical column name ("FemaleID"); a column letter off the columns
    CellValue value;      // the cell as read (empty for a formula without a stored result)
    std::string message;  // one plain sentence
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

FindingCounts count_findings(const std::vector<Finding>& findings);

}  // namespace workbook
