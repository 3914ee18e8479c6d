// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the two-sex commands share: their analysis options and the load-then-estimate step.
#include <optional>
#include <string>
#include <vector>

#include "actions/twosex.h"
#include "cli/args.h"
#include "workbook/loader.h"

namespace cli {

// --n-boot, --alpha, --threads and --seed into `settings`. Bad usage throws UsageError; a seed
// out of range prints "Bootstrap error: ..." on stderr and returns false.
bool read_twosex_options(const Args& args, actions::TwoSexSettings& settings);

struct TwoSexInput {
    workbook::LoadResult loaded;
    actions::TwoSexRun run;
};

// The workbook loaded and its two-sex estimates computed (no bootstrap yet); on failure prints
// "Load error: ..." or "Analysis error: ..." on stderr and returns nothing.
std::optional<TwoSexInput> analyse_twosex_input(const std::vector<std::string>& paths,
                                                const actions::TwoSexSettings& settings);

}  // namespace cli
