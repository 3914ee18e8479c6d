/*
 * Supplies the ordered row list of the parameter table and formats single cells for it. Each row
 * carries a number of decimals, and the cell formatter applies the one count it is given to both
 * the estimate and its SE. The two functions share no state, so rows and cells may be produced in
 * any order.
 */
#include "core/twosex_table.h"

#include <charconv>
#include <cmath>

#include "core/twosex_cohort.h"

namespace lifetable_core {

std::vector<PaperRow> twosex_paper_rows(const std::vector<std::string>& preadult_stages) {
    std::vector<PaperRow> rows;
    // A pooled stage listed beside others still gets its own row; an empty list yields the fixed
    // rows alone.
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

namespace {

// Fixed decimals whatever locale the process runs under (a paper's table never shows "1,25").
std::string fixed(double v, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // A number whose digits do not fit the 64 characters becomes a dash, not a truncated figure.
    if (res.ec != std::errc()) return "—";
    std::string out(buf, res.ptr);
    // A value that rounds to zero loses its sign: -0.001 at 2 decimals gives "-0.00" and comes out
    // as "0.00", while "-0.01" keeps its minus.
    if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-') out.erase(0, 1);
    return out;
}

}  // namespace

std::string paper_cell(double estimate, double se, const std::string& letters, int decimals) {
    // Infinity counts as undefined just as NaN does, and the SE and letters are then dropped too.
    if (!std::isfinite(estimate)) return "—";
    std::string out = fixed(estimate, decimals);
    if (std::isfinite(se)) out += " ± " + fixed(se, decimals);
    if (!letters.empty()) out += " " + letters;
    return out;
}

}  // namespace lifetable_core
