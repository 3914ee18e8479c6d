// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/twosex_view.h"

#include <cmath>
#include <limits>

#include "core/number_format.h"

namespace app {
namespace {

// Turns a two-sex run into the strings its tab shows or copies, and makes projections from such a
// run. The table builders read the run without changing it and return a TextTable, which
// tab_separated flattens to text for pasting. Treatments are taken in the order of the run's
// comparison, so columns and cells stay in step. The bootstrap figures follow the iterations
// completed, not those asked for.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A number alone, in the fixed decimals of its row ("—" when undefined).
std::string number(double v, int decimals) {
    return lifetable_core::paper_cell(v, kNaN, "", decimals);
}

}  // namespace

std::vector<lifetable_core::PaperRow> paper_rows(const actions::TwoSexRun& run) {
    return actions::twosex_table_rows(run);
}

TextTable paper_table(const actions::TwoSexRun& run) {
    TextTable out;
    out.headers.push_back("Parameter");
    for (std::size_t t = 0; t < run.comparison.treatments.size(); ++t) {
        const auto& cohorts = run.cohorts.cohorts;
        // Cohorts are matched to treatments by position; a treatment beyond the last cohort is
        // headed n = 0 instead of reading past the end.
        const std::size_t n = t < cohorts.size() ? cohorts[t].individuals.size() : 0;
        out.headers.push_back(run.comparison.treatments[t].label + " (n = " + std::to_string(n) +
                              ")");
    }
    for (const auto& row : paper_rows(run)) {
        std::vector<std::string> cells{row.label};
        for (std::size_t t = 0; t < run.comparison.treatments.size(); ++t)
            cells.push_back(actions::twosex_table_cell(run, t, row));
        out.rows.push_back(std::move(cells));
    }
    return out;
}

TextTable pairwise_table(const actions::TwoSexRun& run, const lifetable_core::PaperRow& row) {
    TextTable out{{"A", "B", "mean of paired diff. (B − A)", "95 % interval", "p"}, {}};
    const auto* pairs = stats_bootstrap::find_pairs(run.comparison, row.key);
    // Without pairs for this key the table keeps its headers but has no rows, which
    // show_text_table shows as the placeholder dash.
    if (!pairs) return out;
    // One precision for the whole column, taken from the completed iterations, so a cancelled run
    // gets the decimals of its shorter bootstrap.
    const int p_decimals = lifetable_core::p_value_decimals(run.n_completed());
    for (const auto& r : *pairs)
        out.rows.push_back(
            {r.A, r.B, number(r.diff, row.decimals),
             "[" + number(r.ci_low, row.decimals) + ", " + number(r.ci_high, row.decimals) + "]",
             lifetable_core::format_p_value(r.p_bootstrap, r.n_boot, p_decimals)});
    return out;
}

std::string tab_separated(const TextTable& table) {
    std::string out;
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The tab goes before every cell but the first, so A and B give "A\tB\n" with no
            // trailing tab.
            if (c) out += '\t';
            out += cells[c];
        }
        out += '\n';
    };
    line(table.headers);
    for (const auto& row : table.rows) line(row);
    return out;
}

std::string run_summary(const TwoSexResult& result) {
    const actions::TwoSexRun& run = result.run;
    const auto& settings = run.settings;
    // A run stopped at 400 of 1000 with seed 7 reads "400 of 1000 bootstrap iterations
    // (cancelled), seed 7, α = 0.05."
    std::string out = std::to_string(run.n_completed()) + " of " + std::to_string(settings.n_boot) +
                      " bootstrap iterations";
    if (run.n_completed() < settings.n_boot) out += " (cancelled)";
    out += ", seed ";
    out += settings.seed ? std::to_string(*settings.seed) : std::string("none");
    if (result.seed_drawn) out += " (drawn at random; type it as the seed to repeat this run)";
    out += ", α = " + number(settings.alpha, 2) + ".";
    return out;
}

}  // namespace app

namespace app {

actions::ProjectionRun project_for(const TwoSexResult& source, const ProjectionChoice& choice,
                                   const actions::Progress& progress) {
    const auto& cohorts = source.run.cohorts.cohorts;
    actions::ProjectionRun run =
        actions::project_twosex(cohorts, source.run.estimates, choice.settings);
    // Passes on the source run's completed count, seed and threads; with none completed, only the
    // observed projections are returned.
    if (choice.bootstrap && source.run.n_completed() > 0)
        actions::bootstrap_projection(run, cohorts, source.run.n_completed(),
                                      source.run.settings.seed, source.run.settings.threads,
                                      progress);
    return run;
}

}  // namespace app
