// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/workbook_summary.h"

#include <algorithm>

namespace actions {
namespace {

// Tallies the normalized tables into workbook totals and per-treatment counts, then turns those
// numbers into one sentence. The individuals are walked first, since only they create treatment
// entries; egg and stage rows are afterwards matched to those entries by label. The sentence is
// built from the finished summary alone and reads no table.
constexpr std::size_t kListedTreatments = 8;

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

WorkbookSummary summarize_workbook(const lifetable_core::Table& df_ind,
                                   const lifetable_core::Table& df_eggs,
                                   const lifetable_core::Table* stages) {
    WorkbookSummary out;
    out.individuals = df_ind.rows.size();
    out.egg_rows = df_eggs.rows.size();
    if (stages) out.stage_rows = stages->rows.size();
    // Linear search by label. The pointer it returns goes into per_treatment, so a later push_back
    // may invalidate it; use it before another entry is added.
    const auto entry = [&out](const std::string& label) -> TreatmentCounts* {
        for (auto& t : out.per_treatment)
            if (t.label == label) return &t;
        return nullptr;
    };
    const auto treatment = df_ind.column_index("Treatment");
    const auto sex = df_ind.column_index("Sex");
    for (const auto& row : df_ind.rows) {
        // Without a Treatment column, or in a row too short to reach it, the label is empty, so
        // such individuals share one entry.
        const std::string label = treatment && *treatment < row.size()
                                      ? lifetable_core::cell_text(row[*treatment])
                                      : std::string();
        TreatmentCounts* counts = entry(label);
        if (!counts) {
            out.treatments.push_back(label);
            out.per_treatment.push_back({label, 0, 0, 0, 0, std::nullopt});
            // Zero marks a usable stages sheet with no rows so far; it must be set before the
            // stage pass, which dereferences this optional.
            if (stages) out.per_treatment.back().stage_rows = 0;
            counts = &out.per_treatment.back();
        }
        ++counts->individuals;
        if (sex && *sex < row.size()) {
            const std::string s = lifetable_core::cell_text(row[*sex]);
            // Each comparison adds 0 or 1. The match is exact, so "f" or "Female" counts as an
            // individual only.
            out.females += s == "F";
            out.males += s == "M";
            counts->females += s == "F";
            counts->males += s == "M";
        }
    }
    const auto count_rows = [&entry](const lifetable_core::Table& table, auto member) {
        const auto column = table.column_index("Treatment");
        if (!column) return;
        for (const auto& row : table.rows)
            if (*column < row.size())
                if (TreatmentCounts* counts = entry(lifetable_core::cell_text(row[*column])))
                    member(*counts);
    };
    count_rows(df_eggs, [](TreatmentCounts& c) { ++c.egg_rows; });
    if (stages) count_rows(*stages, [](TreatmentCounts& c) { ++*c.stage_rows; });
    return out;
}

std::string summary_text(const WorkbookSummary& s) {
    std::string out = counted(s.treatments.size(), "treatment", "treatments");
    if (!s.treatments.empty()) {
        out += " (";
        const std::size_t listed = std::min(s.treatments.size(), kListedTreatments);
        for (std::size_t i = 0; i < listed; ++i) out += (i ? ", " : "") + s.treatments[i];
        if (listed < s.treatments.size())
            out += " and " + std::to_string(s.treatments.size() - listed) + " more";
        out += ")";
    }
    out += "; " + counted(s.individuals, "individual", "individuals") + ": " +
           counted(s.females, "female", "females") + ", " + counted(s.males, "male", "males");
    // Cannot wrap below zero, as a row adds to at most one sex: 5 individuals with 3 females and 1
    // male leave 1.
    const std::size_t other = s.individuals - s.females - s.males;
    if (other > 0) out += ", " + std::to_string(other) + " neither F nor M";
    out += "; " + counted(s.egg_rows, "egg row", "egg rows") + "; ";
    out += s.stage_rows ? counted(*s.stage_rows, "stage row", "stage rows") : "no stages sheet";
    return out + ".";
}

}  // namespace actions
