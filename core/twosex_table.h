// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter table of a two-sex paper: which rows, in which order, under which label and
// with how many decimals. The window's table, the parameter workbook, the report and the
// command line's text table all walk this one list.
#include <string>
#include <vector>

#include "core/twosex_lifetable.h"

namespace lifetable_core {

struct PaperRow {
    std::string key;    // parameter key: "preadult_days", "stage_days[L1]", "r", ...
    std::string label;  // row label as a paper prints it: "Adult longevity ♀ (d)"
    int decimals = 2;   // every cell of the row is rounded to this many places
};

// Rows of the table for treatments whose pre-adult stages are `preadult_stages` (the union over
// treatments, in order of first appearance): the mean days of each named stage, then the
// pre-adult duration, adult and total longevity of each sex, APOP, TPOP, oviposition days, F,
// pre-adult survival, sex ratio, r, λ, R0, T, GRR and DT. A lone pooled "Pre-adult" stage adds no
// row of its own: its mean is the pre-adult duration. Decimals: 2 for days, F, R0 and GRR; 3 for
// survival and sex ratio; 4 for r and λ.
std::vector<PaperRow> twosex_paper_rows(const std::vector<std::string>& preadult_stages);

// The consumption rows that follow those rows: the amount of each pre-adult stage of
// `preadult_stages` that is `recorded` (a lone pooled "Pre-adult" stage adds none), the
// pre-adult amount when some pre-adult stage is recorded, the adult amount of each sex whose
// adult stage is recorded, then the total amount of each sex, C0, Qp, ψ and ω; 2 decimals.
std::vector<PaperRow> consumption_paper_rows(const std::vector<std::string>& preadult_stages,
                                             const std::vector<std::string>& recorded);

// The decimals of a consumption row, whose unit is the user's: 2, or three significant digits
// of the smallest non-zero |estimate| below 1 (at most 6).
int consumption_decimals(const std::vector<double>& estimates);

// The whole table of these cohorts (estimates[t] of cohorts[t]): twosex_paper_rows of their
// stage union and, when they are analysed for consumption, the consumption rows with their
// decimals.
std::vector<PaperRow> twosex_table_rows(const std::vector<TwoSexCohort>& cohorts,
                                        const std::vector<TwoSexEstimate>& estimates);

// One cell: "12.35 ± 0.46 a" (estimate ± SE, then the letters when there are any), "12.35" when
// there is no SE (no bootstrap, or a NaN SE), "—" when the estimate is undefined.
std::string paper_cell(double estimate, double se, const std::string& letters, int decimals);

}  // namespace lifetable_core
