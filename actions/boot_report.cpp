// The bootstrap run and its report: pairwise comparisons, the mean order and letter groups of
// each parameter, then the means ± SE; the Statistics tab and `bootstrap` show the same report.
#include <cctype>
#include <limits>

#include "actions/actions.h"

namespace actions {
namespace {

bool is_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<std::int64_t> parse_iterations(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) negative = text[begin++] == '-';
    if (begin == end) return std::nullopt;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const int digit = text[i] - '0';
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<std::uint64_t> parse_seed_field(const std::string& text) {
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
    if (progress.cancel) options.cancel = [cancel = progress.cancel] { return cancel->load(); };
    return stats_bootstrap::bootstrap_params(df_ind, df_eggs, options);
}

std::size_t completed_iterations(const BootMap& boot_map) {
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
                       double alpha) {
    BootReport report;
    for (const auto& param : params)
        report.comparisons.push_back(compare_param(boot_map, param, alpha));
    report.tables = stats_bootstrap::build_means_se_tables(boot_map, alpha);
    return report;
}

std::vector<std::string> boot_param_names() {
    std::vector<std::string> names;
    for (const auto& p : lifetable_core::boot_params()) names.emplace_back(p.desc.internal_name);
    return names;
}

std::optional<stats_bootstrap::BootTables> boot_tables(const std::optional<BootMap>& boot_map,
                                                       double alpha) {
    return stats_bootstrap::build_means_se_tables(boot_map, alpha);
}

}  // namespace actions
