#include <iostream>
#include <string>

#include "actions/actions.h"
#include "actions/twosex_export.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "core/error.h"
#include "core/twosex_cohort.h"

namespace cli {
namespace {

// The two-sex analysis of a loaded workbook, with its bootstrap, as the export writes it.
actions::TwoSexExportInputs analyse_twosex(const std::string& file,
                                           const workbook::LoadResult& loaded,
                                           const stats_bootstrap::BootstrapOptions& options,
                                           double alpha) {
    actions::TwoSexExportInputs in;
    in.workbook_file = file;
    const lifetable_core::Table* stages = loaded.stages ? &loaded.stages->table : nullptr;
    in.cohorts =
        lifetable_core::build_twosex_cohorts(*loaded.df_ind, *loaded.df_eggs, stages).cohorts;
    for (const auto& c : in.cohorts) {
        lifetable_core::TwoSexCurves curves;
        in.estimates.push_back(lifetable_core::twosex_estimate(c, &curves));
        in.curves.push_back(std::move(curves));
    }
    stats_bootstrap::TwoSexBootstrap boot;
    {
        InterruptCancels guard;
        boot = stats_bootstrap::twosex_bootstrap(in.cohorts, options);
    }
    in.n_boot = boot.n_boot;
    in.n_completed = boot.n_completed;
    in.seed = options.random_state;
    in.alpha = alpha;
    in.comparison = stats_bootstrap::compare_twosex(in.cohorts, in.estimates, boot, alpha);
    return in;
}

}  // namespace

int cmd_twosex_export(int argc, char** argv) {
    const Args args = parse_args(argc, argv, {"n-boot", "seed", "alpha", "threads"}, {}, 2);
    stats_bootstrap::BootstrapOptions options;
    options.n_boot = 100000;
    if (auto n = args.get("n-boot")) options.n_boot = n_boot_option(*n);
    const double alpha = args.get("alpha") ? parse_double("alpha", *args.get("alpha")) : 0.05;
    if (!(alpha > 0 && alpha < 1)) throw UsageError{"--alpha needs a number between 0 and 1"};
    options.threads = parse_threads(args);
    try {
        options.random_state = seed_option(args);
    } catch (const lifetable_core::Error& e) {
        std::cerr << "Bootstrap error: " << e.what() << "\n";
        return 1;
    }

    const std::string& file = args.positional[0];
    const workbook::LoadResult loaded = actions::load(file);
    if (!loaded.ok()) {
        std::cerr << "Load error: " << *loaded.error << "\n";
        return 1;
    }
    ProgressBar bar = ProgressBar::on_stderr("it");
    options.progress = [&](std::int64_t done, std::int64_t total) {
        if (!interrupted()) bar.update(done, total);
    };
    options.cancel = [] { return interrupted(); };
    actions::TwoSexExportInputs inputs;
    try {
        inputs = analyse_twosex(file, loaded, options, alpha);
        bar.finish();
    } catch (const std::exception& e) {
        bar.finish();
        std::cerr << "Analysis error: " << e.what() << "\n";
        return 1;
    }
    if (interrupted()) {
        std::cerr << "Cancelled: " << inputs.n_completed << " of " << inputs.n_boot
                  << " iterations completed.\n";
        return kExitInterrupted;
    }
    ProgressBar files = ProgressBar::on_stderr("files");
    try {
        actions::TwoSexExportSettings settings;
        settings.threads = options.threads;
        const actions::Progress progress{
            [&files](std::int64_t done, std::int64_t total) { files.update(done, total); }};
        const auto result =
            actions::run_twosex_export(args.positional[1], inputs, settings, progress);
        files.finish();
        std::cout << result.message << "\n";
    } catch (const std::exception& e) {
        files.finish();
        std::cerr << "Export error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace cli
