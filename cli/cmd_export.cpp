#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "core/error.h"
#include "core/lifetable.h"
#include "stats/bootstrap.h"
#include "stats/summary.h"
#include "workbook/formatted_table_writer.h"
#include "workbook/results_writer.h"

namespace cli {
namespace {

struct BootSettings {
    std::int64_t n_boot = 0;
    std::string seed;
    double alpha = 0.05;
};

// The bootstrap sheets are asked for by --n-boot; a seed or α alone would silently do nothing.
std::optional<BootSettings> boot_settings(const Args& args) {
    if (!args.has("n-boot")) {
        if (args.has("seed") || args.has("alpha"))
            throw UsageError{"--seed and --alpha need --n-boot"};
        return std::nullopt;
    }
    BootSettings s;
    // Zero or a negative count asks for no iterations, as in the window and `bootstrap`.
    s.n_boot = parse_integer("n-boot", *args.get("n-boot"));
    s.seed = args.get("seed").value_or("");
    if (auto a = args.get("alpha")) {
        s.alpha = parse_double("alpha", *a);
        if (!(s.alpha > 0 && s.alpha < 1))
            throw UsageError{"--alpha needs a number between 0 and 1"};
    }
    return s;
}

// Seeds the run as the Statistics tab does; a seed that is not a whole number is bad usage here.
stats_bootstrap::BootstrapOptions boot_options(const BootSettings& s) {
    stats_bootstrap::BootstrapOptions options;
    options.n_boot = s.n_boot;
    if (!s.seed.empty()) {
        options.random_state = stats_bootstrap::parse_seed(s.seed);
        if (!options.random_state)
            throw UsageError{"--seed needs a whole number, not '" + s.seed + "'"};
    }
    return options;
}

}  // namespace

int cmd_export(int argc, char** argv) {
    const Args args = parse_args(argc, argv, {"n-boot", "seed", "alpha"}, {}, 2);
    const std::optional<BootSettings> boot = boot_settings(args);
    std::optional<stats_bootstrap::BootstrapOptions> options;
    try {
        if (boot) options = boot_options(*boot);
    } catch (const lifetable_core::Error& e) {
        std::cerr << "Bootstrap error: " << e.what() << "\n";
        return 1;
    }
    auto input = load_input(args.positional[0]);
    if (!input) return 1;
    const std::filesystem::path outdir = args.positional[1];

    auto analyzed = analyze_input(*input);
    if (!analyzed) return 1;
    const lifetable_core::Analysis& analysis = *analyzed;

    std::optional<stats_bootstrap::BootMap> boot_cache;
    if (options) {
        try {
            boot_cache = stats_bootstrap::bootstrap_params(input->df_ind, input->df_eggs, *options);
        } catch (const lifetable_core::Error& e) {
            std::cerr << "Bootstrap error: " << e.what() << "\n";
            return 1;
        }
    }

    try {
        const auto tables =
            stats_bootstrap::build_means_se_tables(boot_cache, boot ? boot->alpha : 0.05);
        const std::filesystem::path results = outdir / "results.xlsx";
        workbook::write_results_workbook(results, analysis.summary, analysis.series_map, tables);
        std::cout << results.string() << "\n";
        if (tables) {
            const std::filesystem::path formatted = outdir / "final_table_formatted.xlsx";
            workbook::write_formatted_table(formatted, tables->formatted);
            std::cout << formatted.string() << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "Export error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace cli
