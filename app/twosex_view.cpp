#include "app/twosex_view.h"

#include <cmath>
#include <limits>

#include "workbook/twosex_writer.h"

namespace app {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kPDecimals = 4;

// A number alone, in the fixed decimals of its row ("—" when undefined).
std::string number(double v, int decimals) {
    return lifetable_core::paper_cell(v, kNaN, "", decimals);
}

const stats_bootstrap::TwoSexParamSummary* find_param(
    const stats_bootstrap::TwoSexTreatmentSummary& treatment, const std::string& key) {
    for (const auto& p : treatment.params)
        if (p.key == key) return &p;
    return nullptr;
}

template <class Table>
const Table* find_keyed(const std::vector<std::pair<std::string, Table>>& tables,
                        const std::string& key) {
    for (const auto& [k, table] : tables)
        if (k == key) return &table;
    return nullptr;
}

std::string letters_of(const actions::TwoSexRun& run, const std::string& key,
                       const std::string& label) {
    const auto* letters = find_keyed(run.comparison.letters, key);
    if (!letters) return {};
    for (const auto& r : *letters)
        if (r.Tratamento == label) return r.Letras;
    return {};
}

std::string cell(const actions::TwoSexRun& run, std::size_t t,
                 const lifetable_core::PaperRow& row) {
    const auto& treatment = run.comparison.treatments[t];
    const auto* p = find_param(treatment, row.key);
    if (!p) return lifetable_core::paper_cell(kNaN, kNaN, "", row.decimals);
    const double se = run.n_completed() > 0 ? p->se : kNaN;
    return lifetable_core::paper_cell(p->estimate, se, letters_of(run, row.key, treatment.label),
                                      row.decimals);
}

}  // namespace

std::vector<lifetable_core::PaperRow> paper_rows(const actions::TwoSexRun& run) {
    return lifetable_core::twosex_paper_rows(workbook::preadult_stage_union(run.cohorts.cohorts));
}

TextTable paper_table(const actions::TwoSexRun& run) {
    TextTable out;
    out.headers.push_back("Parameter");
    for (std::size_t t = 0; t < run.comparison.treatments.size(); ++t) {
        const auto& cohorts = run.cohorts.cohorts;
        const std::size_t n = t < cohorts.size() ? cohorts[t].individuals.size() : 0;
        out.headers.push_back(run.comparison.treatments[t].label + " (n = " + std::to_string(n) +
                              ")");
    }
    for (const auto& row : paper_rows(run)) {
        std::vector<std::string> cells{row.label};
        for (std::size_t t = 0; t < run.comparison.treatments.size(); ++t)
            cells.push_back(cell(run, t, row));
        out.rows.push_back(std::move(cells));
    }
    return out;
}

TextTable pairwise_table(const actions::TwoSexRun& run, const lifetable_core::PaperRow& row) {
    TextTable out{{"A", "B", "diff (B − A)", "95 % interval", "p"}, {}};
    const auto* pairs = find_keyed(run.comparison.pairwise, row.key);
    if (!pairs) return out;
    for (const auto& r : *pairs)
        out.rows.push_back(
            {r.A, r.B, number(r.diff, row.decimals),
             "[" + number(r.ci_low, row.decimals) + ", " + number(r.ci_high, row.decimals) + "]",
             number(r.p_bootstrap, kPDecimals)});
    return out;
}

std::string tab_separated(const TextTable& table) {
    std::string out;
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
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
