// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/projection_run.h"

#include <cmath>
#include <cstdio>

#include "core/number_format.h"

namespace stats_bootstrap {

// Builds the display strings for a projection's start, counts, stable stages and bootstrap
// results. Each function reads only its arguments and returns a new string, so call order is free.
// Undefined numbers become a dash.
std::string start_text(const lifetable_core::ProjectionStart& start) {
    if (start.from_eggs())
        return lifetable_core::format_g6(start.eggs) + (start.eggs == 1 ? " egg" : " eggs");
    std::string out;
    for (const auto& [stage, count] : start.stages)
        out += (out.empty() ? "" : ", ") + stage + " " + lifetable_core::format_g6(count);
    return out;
}

std::string count_text(double v) {
    // NaN fails both tests here and falls through to the dash below.
    if (std::isinf(v) || v > lifetable_core::kProjectionCeiling) return "> 1e300";
    if (std::isnan(v)) return "\u2014";
    return lifetable_core::format_g6(v);
}

std::string bands_text(const ProjectionUncertainty& u) {
    std::string out = std::to_string(u.bands_n_used) + " of " + std::to_string(u.bands_n_valid) +
                      " valid replicates";
    // Equal counts mean the cap dropped no valid replicate, so the note is left out.
    if (u.bands_n_used < u.bands_n_valid)
        out +=
            " (memory limit: the first " + std::to_string(u.bands_n_used) + " in iteration order)";
    return out;
}

namespace {

std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "\u2014";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

std::string stable_stage_text(const TreatmentProjection& t, int decimals) {
    if (t.stable_stage.empty()) return "\u2014";
    std::string out;
    // Indexes both vectors by stage, so a non-empty stable_stage needs an entry for each stage.
    // Shares are rounded separately and may not add up to exactly 100%.
    for (std::size_t j = 0; j < t.stages.size(); ++j)
        out += (j ? ", " : "") + t.stages[j] + " " + fixed(100 * t.stable_stage[j], decimals) + "%";
    return out;
}

std::string samples_text(const ProjectionUncertainty& u) {
    // The bootstrap sets lower and upper together, so this test also covers dereferencing upper
    // below.
    if (!u.lower) return "no replicate with a growth rate";
    auto one = [](const ProjectionSample& s) {
        return "iteration " + std::to_string(s.iteration) + " (rank " + std::to_string(s.rank) +
               ", \u03bb " + lifetable_core::format_g6(s.lambda) + ")";
    };
    // Ranks count from 1 among the non-NaN lambdas: 100 of them give ranks 3 and 98.
    return "\u03bb 2.5%: " + one(*u.lower) + ", 97.5%: " + one(*u.upper) + " of " +
           std::to_string(u.lambda_n_valid);
}

}  // namespace stats_bootstrap
