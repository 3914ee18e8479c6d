// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The projection options `project` and `twosex-export` share: --days, --eggs and --start.
#include "actions/projection.h"
#include "cli/args.h"

namespace cli {

// The start and the days of `args` into `settings`; bad usage throws UsageError naming the
// option.
void read_projection_options(const Args& args, actions::ProjectionSettings& settings);

}  // namespace cli
