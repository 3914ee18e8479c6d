// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/twosex_input.h"

#include <iostream>

#include "cli/common.h"
#include "core/error.h"

namespace cli {

// Takes the two-sex commands from arguments to estimates: options into settings first, then the
// workbook loaded and analysed with them. A failure comes back as false or an empty result, while
// bad usage leaves as an exception. The bootstrap count and alpha keep the values the settings
// came with when not given; threads and seed are assigned either way.
bool read_twosex_options(const Args& args, actions::TwoSexSettings& settings) {
    if (auto n = args.get("n-boot")) settings.n_boot = n_boot_option(*n);
    if (auto alpha = args.get("alpha")) settings.alpha = parse_double("alpha", *alpha);
    // Tests the setting whether or not the option was given; the negated form also refuses NaN.
    if (!(settings.alpha > 0 && settings.alpha < 1))
        throw UsageError{"--alpha needs a number between 0 and 1"};
    settings.threads = parse_threads(args);
    try {
        settings.seed = seed_option(args);
    } catch (const lifetable_core::Error& e) {
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return false;
    }
    return true;
}

std::optional<TwoSexInput> analyse_twosex_input(const std::vector<std::string>& paths,
                                                const actions::TwoSexSettings& settings) {
    auto loaded = load_workbook_input(paths);
    if (!loaded) return std::nullopt;
    try {
        auto run = actions::analyse_twosex(*loaded->df_ind, *loaded->df_eggs,
                                           actions::usable_stages(*loaded), settings,
                                           actions::usable_consumption(*loaded));
        // Moved out only now, as the analysis above reads its tables from *loaded.
        return TwoSexInput{std::move(*loaded), std::move(run)};
    } catch (const std::exception& e) {
        print_failure("Analysis error: ", e, "running the analysis");
        return std::nullopt;
    }
}

}  // namespace cli
