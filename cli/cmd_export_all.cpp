// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>
#include <string>

#include "actions/full_export.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "core/lifetable.h"
#include "plots/chart_texts.h"
#include "plots/charts.h"

namespace cli {
// Loads and analyses the input, then runs the full export into the folder given last on the
// command line, with run_export's result as the exit status. Threads and figure size are read
// before the input, so a bad option can stop the command early.
int cmd_export_all(int argc, char** argv) {
    const Args args = parse_file_args(argc, argv, {"width", "height", "threads"}, {}, 1);
    const unsigned threads = parse_threads(args);
    const plot_utils::FigSize fig_size = plot_utils::current_figsize(
        args.get("width").value_or("8"), args.get("height").value_or("6"));
    auto input = load_input(args.files);
    if (!input) return 1;

    auto analyzed = analyze_input(*input);
    if (!analyzed) return 1;
    const lifetable_core::Analysis& analysis = *analyzed;
    // The lambda refers to locals of this function, so it must not be called after the return.
    return run_export([&](const actions::Progress& progress) {
        return actions::run_full_export(args.positional.back(), analysis.summary,
                                        analysis.series_map, &plot_utils::window_chart_labels(),
                                        fig_size, threads, progress);
    });
}

}  // namespace cli
