// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "actions/actions.h"
#include "cli/args.h"
#include "cli/asset_paths.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"

namespace cli {

int cmd_template(int argc, char** argv) {
    const Args args = parse_args(argc, argv, {}, {}, 1);
    // A Ctrl-C or SIGTERM waits for the file being written, so that it is not left cut off.
    const InterruptCancels guard;
    try {
        const auto dest = actions::save_template(template_file(), args.positional[0]);
        std::cout << terminal_text("Template saved at: " + dest.string()) << "\n";
    } catch (const std::exception& e) {
        print_failure("Export error: ", e, "writing the export");
        return 1;
    }
    return interrupted() ? interrupted_status() : 0;
}

}  // namespace cli
