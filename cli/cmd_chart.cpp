// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "actions/actions.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "core/error.h"
#include "core/lifetable.h"
#include "plots/charts.h"

namespace cli {
namespace {

// The labels given, in the order given; every one must name a treatment of the analysis.
std::vector<std::string> chosen_treatments(const Args& args,
                                           const lifetable_core::SeriesMap& series_map) {
    // Labels keep the order of the command line, and a label given twice stays in the list twice.
    // Without --treatment the list is empty and the loop below checks nothing.
    std::vector<std::string> chosen = args.all("treatment");
    for (const auto& label : chosen) {
        // The match is exact, so "control" does not find a treatment named "Control".
        const bool known = std::any_of(series_map.begin(), series_map.end(),
                                       [&](const auto& entry) { return entry.first == label; });
        if (!known) throw UsageError{"unknown treatment '" + label + "'"};
    }
    return chosen;
}

}  // namespace

// Options with a fixed set of values are checked before the input is loaded, so a wrong metric or
// format is refused without reading any file.
int cmd_chart(int argc, char** argv) {
    const Args args = parse_file_args(
        argc, argv, {"metric", "dpi", "format", "treatment", "width", "height"}, {"multi"}, 1);
    actions::ChartRequest request;
    request.metric = one_of(args, "metric", {"lx", "mx", "ex"}, "lx");
    // one_of lets through only "300" or "600", so std::stoi never meets text it cannot read.
    request.dpi = std::stoi(one_of(args, "dpi", {"300", "600"}, "600"));
    request.format = one_of(args, "format", {"png", "jpg", "eps"}, "png");
    request.overlay = !args.has("multi");
    request.size = plot_utils::current_figsize(args.get("width").value_or("8"),
                                               args.get("height").value_or("6"));
    auto input = load_input(args.files);
    if (!input) return 1;

    auto analyzed = analyze_input(*input);
    if (!analyzed) return 1;
    const lifetable_core::Analysis& analysis = *analyzed;
    // This comes before the labels are checked; with an empty map each --treatment would be
    // reported as unknown instead.
    if (analysis.series_map.empty()) {
        std::cerr << "No analysis loaded.\n";
        return 1;
    }
    // Kept outside the try below, so that a UsageError reaches the caller and is not printed as an
    // export error.
    request.treatments = chosen_treatments(args, analysis.series_map);
    // A Ctrl-C or SIGTERM waits for the file being written, so that it is not left cut off.
    const InterruptCancels guard;
    try {
        const std::filesystem::path folder = args.positional.back();
        const auto fig = actions::build_chart(analysis.series_map, request);
        std::cout << terminal_text("Figure saved to: " +
                                   actions::save_chart(*fig, folder, request).string())
                  << "\n";
    } catch (const std::exception& e) {
        print_failure("Export error: ", e, "writing the export");
        return 1;
    }
    // The signal is looked at only after the save, so an interrupted run can leave a finished file
    // and still return the interrupt's status.
    return interrupted() ? interrupted_status() : 0;
}

}  // namespace cli
