// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <iostream>
#include <optional>

#include "actions/actions.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "core/error.h"

namespace cli {
namespace {

struct BootRequest {
    actions::BootSettings settings;
    double alpha = 0.05;
};

// The bootstrap sheets are asked for by --n-boot; a seed or α alone would silently do nothing.
// Zero or a negative count asks for no iterations, as in the window and `bootstrap`.
std::optional<BootRequest> boot_request(const Args& args) {
    if (!args.has("n-boot")) {
        if (args.has("seed") || args.has("alpha"))
            throw UsageError{"--seed and --alpha need --n-boot"};
        return std::nullopt;
    }
    BootRequest r;
    r.settings.n_boot = n_boot_option(*args.get("n-boot"));
    if (auto a = args.get("alpha")) {
        r.alpha = parse_double("alpha", *a);
        // Written as a negation so that a NaN, which fails both comparisons, would be refused too.
        // The ends 0 and 1 are also refused.
        if (!(r.alpha > 0 && r.alpha < 1))
            throw UsageError{"--alpha needs a number between 0 and 1"};
    }
    return r;
}

}  // namespace

int cmd_export(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {"n-boot", "seed", "alpha"}, {}, 1);
    std::optional<BootRequest> boot = boot_request(args);
    try {
        // An empty --seed runs the export unseeded.
        if (boot && !args.get("seed").value_or("").empty()) boot->settings.seed = seed_option(args);
    } catch (const lifetable_core::Error& e) {
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return 1;
    }
    auto input = load_input(args.files);
    if (!input) return 1;
    const std::filesystem::path outdir = args.positional.back();

    auto analyzed = analyze_input(*input);
    if (!analyzed) return 1;
    const lifetable_core::Analysis& analysis = *analyzed;

    std::optional<stats_bootstrap::BootMap> boot_map;
    if (boot) {
        try {
            boot_map = actions::run_bootstrap(input->df_ind, input->df_eggs, boot->settings);
        } catch (const lifetable_core::Error& e) {
            print_failure("Bootstrap error: ", e, "running the bootstrap");
            return 1;
        }
    }

    // A Ctrl-C or SIGTERM waits for the files being written, so that none is left cut off.
    const InterruptCancels guard;
    try {
        const auto tables = actions::boot_tables(boot_map, boot ? boot->alpha : 0.05);
        std::cout << terminal_text(actions::export_results(outdir, analysis.summary,
                                                           analysis.series_map, tables)
                                       .string())
                  << "\n";
        if (tables)
            std::cout << terminal_text(
                             actions::export_formatted_table(outdir, tables->formatted).string())
                      << "\n";
    } catch (const std::exception& e) {
        print_failure("Export error: ", e, "writing the export");
        return 1;
    }
    return interrupted() ? interrupted_status() : 0;
}

}  // namespace cli
