// SPDX-License-Identifier: GPL-3.0-or-later
// The bootstrap run and its report: pairwise comparisons, the mean order and letter groups of
// each parameter, then the means ± SE; the Statistics tab and `bootstrap` show the same report.
#include "actions/actions.h"

namespace actions {

std::optional<std::uint64_t> parse_seed_field(const std::string& text) {
    // The match is exact, so "none" or a lone blank is passed on to parse_seed, which gives no
    // seed for text that is not a whole number.
    if (text.empty() || text == "None") return std::nullopt;
    return stats_bootstrap::parse_seed(text);
}

BootMap run_bootstrap(const Table& df_ind, const Table& df_eggs, const BootSettings& settings,
                      const Progress& progress) {
    stats_bootstrap::BootstrapOptions options;
    options.n_boot = settings.n_boot;
    options.random_state = settings.seed;
    options.threads = settings.threads;
    if (progress.report) options.progress = progress.report;
    // The pointer is copied into the callback, which therefore does not refer back to `progress`,
    // and the flag is read afresh at each call. Without a cancel flag the option keeps its
    // default.
    if (progress.cancel) options.cancel = [cancel = progress.cancel] { return cancel->load(); };
    return stats_bootstrap::bootstrap_params(df_ind, df_eggs, options);
}

std::size_t completed_iterations(const BootMap& boot_map) {
    // Only the first treatment is read, so this relies on every treatment holding the same number
    // of rows. The empty case comes first because front() needs an element.
    return boot_map.empty() ? 0 : boot_map.front().second.rows();
}

ParamComparison compare_param(const BootMap& boot_map, const std::string& param, double alpha) {
    ParamComparison out{param, stats_bootstrap::pairwise_compare(boot_map, param), {}};
    if (!out.pairs.empty())
        out.letters = stats_bootstrap::cld_from_pmatrix(
            stats_bootstrap::mean_order(boot_map, param), out.pairs, alpha);
    return out;
}

BootReport boot_report(const BootMap& boot_map, const std::vector<std::string>& params,
                       double alpha, unsigned threads) {
    BootReport report;
    // Every pair of every parameter is compared on its own, each on any thread; the tables
    // then reuse the letters made here.
    auto pairs = stats_bootstrap::pairwise_compare_all(boot_map, params, threads);
    stats_bootstrap::KnownLetters known;
    for (std::size_t p = 0; p < params.size(); ++p) {
        ParamComparison& c = report.comparisons.emplace_back();
        c.param = params[p];
        c.pairs = std::move(pairs[p]);
        if (!c.pairs.empty())
            c.letters = stats_bootstrap::cld_from_pmatrix(
                stats_bootstrap::mean_order(boot_map, c.param), c.pairs, alpha);
        known.emplace_back(c.param, c.letters);
    }
    report.tables = stats_bootstrap::build_means_se_tables(boot_map, alpha, threads, known);
    return report;
}

std::vector<std::string> boot_param_names() {
    std::vector<std::string> names;
    for (const auto& p : lifetable_core::boot_params()) names.emplace_back(p.desc.internal_name);
    return names;
}

std::optional<stats_bootstrap::BootTables> boot_tables(const std::optional<BootMap>& boot_map,
                                                       double alpha) {
    if (!boot_map) return std::nullopt;
    return stats_bootstrap::build_means_se_tables(*boot_map, alpha, 0);
}

}  // namespace actions
