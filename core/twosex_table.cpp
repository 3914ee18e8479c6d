// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/twosex_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/twosex_cohort.h"

namespace lifetable_core {

// Builds the ordered row list of the results table and formats the text of its cells.
// twosex_table_rows takes one stage union over the cohorts, lays down the life table rows first
// and appends the consumption rows when at least one cohort is analysed for consumption. A
// consumption row gets its decimals last, from the estimates of the cohorts together, so one
// precision serves the whole row. paper_cell then turns a number, its error and its letters into
// text with the decimals it is handed.
std::vector<PaperRow> twosex_paper_rows(const std::vector<std::string>& preadult_stages) {
    std::vector<PaperRow> rows;
    // The pooled stage is left out only when it stands alone; beside a named stage, as a union of
    // differing cohorts can give, it keeps its own row.
    const bool only_pooled = preadult_stages.size() == 1 && preadult_stages[0] == kPooledStage;
    if (!only_pooled)
        for (const auto& stage : preadult_stages)
            rows.push_back({"stage_days[" + stage + "]", stage + " (d)", 2});
    const PaperRow fixed[] = {
        {"preadult_days", "Pre-adult duration (d)", 2},
        {"adult_longevity_female", "Adult longevity ♀ (d)", 2},
        {"adult_longevity_male", "Adult longevity ♂ (d)", 2},
        {"total_longevity_female", "Total longevity ♀ (d)", 2},
        {"total_longevity_male", "Total longevity ♂ (d)", 2},
        {"APOP", "APOP (d)", 2},
        {"TPOP", "TPOP (d)", 2},
        {"oviposition_days", "Oviposition days (d)", 2},
        {"F", "Fecundity F (eggs/♀)", 2},
        {"preadult_survival", "Pre-adult survival rate", 3},
        {"sex_ratio", "Sex ratio (♀/adults)", 3},
        {"r", "r (d⁻¹)", 4},
        {"lambda", "λ (d⁻¹)", 4},
        {"R0", "R0 (offspring/individual)", 2},
        {"T", "T (d)", 2},
        {"GRR", "GRR (offspring/individual)", 2},
        {"DT", "DT (d)", 2},
    };
    rows.insert(rows.end(), std::begin(fixed), std::end(fixed));
    return rows;
}

// Stage rows follow the order of `preadult_stages`; the order of `recorded` has no effect, as it
// is only searched.
std::vector<PaperRow> consumption_paper_rows(const std::vector<std::string>& preadult_stages,
                                             const std::vector<std::string>& recorded) {
    const auto is_recorded = [&](const std::string& stage) {
        return std::find(recorded.begin(), recorded.end(), stage) != recorded.end();
    };
    std::vector<PaperRow> rows;
    const bool only_pooled = preadult_stages.size() == 1 && preadult_stages[0] == kPooledStage;
    bool preadult_recorded = false;
    for (const auto& stage : preadult_stages) {
        if (!is_recorded(stage)) continue;
        // Set before the pooled test, so a lone pooled stage still brings in the
        // consumption_preadult row although it gets no stage row.
        preadult_recorded = true;
        if (!only_pooled)
            rows.push_back({consumption_stage_key(stage), consumption_stage_label(stage)});
    }
    const auto row_of = [](std::string_view key) {
        return PaperRow{std::string(key), kConsumptionParams[consumption_index(key)].label, 2};
    };
    if (preadult_recorded) rows.push_back(row_of("consumption_preadult"));
    if (is_recorded("Female")) rows.push_back(row_of("consumption_adult_female"));
    if (is_recorded("Male")) rows.push_back(row_of("consumption_adult_male"));
    // These six rows are added whatever was recorded, even when no stage was.
    for (const char* key :
         {"consumption_total_female", "consumption_total_male", "C0", "Qp", "psi", "omega"})
        rows.push_back(row_of(key));
    return rows;
}

// Zero marks "nothing found yet", which is why zero estimates are skipped along with NaN and
// infinite ones.
int consumption_decimals(const std::vector<double>& estimates) {
    double smallest = 0;
    for (const double v : estimates)
        if (std::isfinite(v) && v != 0 && (smallest == 0 || std::fabs(v) < smallest))
            smallest = std::fabs(v);
    if (smallest == 0 || smallest >= 1) return 2;
    // floor(log10) is the place of the first significant digit: 0.0345 gives -2, so 4 decimals;
    // 0.5 gives -1, so 3; 0.00001234 would give 7 and is held at 6.
    return std::min(6, 2 - static_cast<int>(std::floor(std::log10(smallest))));
}

std::vector<PaperRow> twosex_table_rows(const std::vector<TwoSexCohort>& cohorts,
                                        const std::vector<TwoSexEstimate>& estimates) {
    const auto stages = preadult_stage_union(cohorts);
    std::vector<PaperRow> rows = twosex_paper_rows(stages);
    if (std::none_of(cohorts.begin(), cohorts.end(),
                     [](const TwoSexCohort& c) { return c.consumption_analysed; }))
        return rows;
    // Each row is taken by value because its decimals are changed before it is moved into the
    // result.
    for (PaperRow row : consumption_paper_rows(stages, recorded_stages(cohorts))) {
        std::vector<double> values;
        for (std::size_t t = 0; t < cohorts.size() && t < estimates.size(); ++t) {
            // Cohorts can have different keys, so the position is looked up for each one; it is
            // also the index into that cohort's values. A cohort without the key contributes
            // nothing, and a row with no values at all gets 2 decimals.
            const auto keys = twosex_param_keys(cohorts[t]);
            const auto at = std::find(keys.begin(), keys.end(), row.key);
            if (at != keys.end())
                values.push_back(estimates[t].values[static_cast<std::size_t>(at - keys.begin())]);
        }
        row.decimals = consumption_decimals(values);
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// Fixed decimals whatever locale the process runs under (a paper's table never shows "1,25").
std::string fixed(double v, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // Fixed notation writes out every digit, so a value such as 1e100 does not fit the buffer and
    // shows as a dash.
    if (res.ec != std::errc()) return "—";
    std::string out(buf, res.ptr);
    // A small negative value can round to zero: -0.001 at 2 decimals gives "-0.00", which becomes
    // "0.00". Any other digit in the text keeps the sign.
    if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-') out.erase(0, 1);
    return out;
}

}  // namespace

std::string paper_cell(double estimate, double se, const std::string& letters, int decimals) {
    // An undefined estimate also drops its error and letters.
    if (!std::isfinite(estimate)) return "—";
    std::string out = fixed(estimate, decimals);
    if (std::isfinite(se)) out += " ± " + fixed(se, decimals);
    if (!letters.empty()) out += " " + letters;
    return out;
}

}  // namespace lifetable_core
