// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <iostream>
#include <random>
#include <string>

#include "actions/projection.h"
#include "actions/twosex.h"
#include "actions/twosex_export.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "cli/projection_options.h"
#include "cli/twosex_input.h"
#include "core/error.h"
#include "workbook/twosex_writer.h"

namespace cli {
namespace {

// --size: a journal column ("single", "1.5", "double") or a width and height in inches, "5x3.5".
plot_utils::JournalSize size_option(const Args& args) {
    const std::string text = args.get("size").value_or("single");
    plot_utils::JournalSize size;
    // Column names are tried first, so "1.5" is taken as a column and never as a measure in
    // inches.
    if (plot_utils::parse_journal_column(text, size)) return size;
    // The first x splits the text: "5x3.5" gives a width of 5 and a height of 3.5. Without an x,
    // or with a side that is zero or negative, control falls through to the error at the end.
    const auto x = text.find_first_of("xX");
    if (x != std::string::npos) {
        try {
            const double width = parse_double("size", text.substr(0, x));
            const double height = parse_double("size", text.substr(x + 1));
            if (width > 0 && height > 0) return plot_utils::JournalSize::inches(width, height);
        } catch (const UsageError&) {
            // Said below with the whole value.
        }
    }
    throw UsageError{"--size must be single|1.5|double|WxH (inches, e.g. 5x3.5), not '" + text +
                     "'"};
}

// --format, repeated or with commas ("tiff,eps"): each format once, in the order given; "tif"
// names TIFF as its files' ending does. Absent: the export's default formats.
std::vector<std::string> formats_option(const Args& args) {
    std::vector<std::string> formats;
    for (const std::string& value : args.all("format")) {
        std::size_t begin = 0;
        while (true) {
            const std::size_t comma = value.find(',', begin);
            std::string f = value.substr(begin, comma == std::string::npos ? comma : comma - begin);
            if (f == "tif") f = "tiff";
            if (!plot_utils::is_twosex_format(f)) {
                std::string list;
                for (const auto& known : plot_utils::twosex_formats())
                    list += (list.empty() ? "" : "|") + known;
                throw UsageError{"--format must be " + list + " (or several, with commas), not '" +
                                 f + "'"};
            }
            if (std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
            if (comma == std::string::npos) break;
            begin = comma + 1;
        }
    }
    return formats.empty() ? actions::TwoSexFigureSettings{}.formats : formats;
}

}  // namespace

int cmd_twosex_export(int argc, char** argv) {
    const Args args = parse_file_args(
        argc, argv,
        {"n-boot", "seed", "alpha", "threads", "size", "dpi", "format", "days", "eggs", "start"},
        {}, 1);
    actions::ProjectionSettings projection_settings;
    read_projection_options(args, projection_settings);
    actions::TwoSexExportSettings export_settings;
    export_settings.figures.size = size_option(args);
    export_settings.figures.dpi = std::stoi(one_of(args, "dpi", {"300", "600"}, "300"));
    export_settings.figures.formats = formats_option(args);
    actions::TwoSexSettings settings;
    settings.curves = true;
    if (!read_twosex_options(args, settings)) return 1;
    export_settings.threads = settings.threads;
    auto input = analyse_twosex_input(args.files, settings);
    if (!input) return 1;
    actions::TwoSexRun& run = input->run;
    // A comparison no workbook can hold is refused before the bootstrap builds it.
    if (settings.n_boot > 0) {
        try {
            workbook::check_twosex_pairwise_rows(run.cohorts.cohorts);
        } catch (const std::exception& e) {
            print_failure("Export error: ", e, "writing the export");
            return 1;
        }
    }
    actions::ProjectionRun projection;
    try {
        projection =
            actions::project_twosex(run.cohorts.cohorts, run.estimates, projection_settings);
    } catch (const lifetable_core::Error& e) {
        std::cerr << "Projection error: " << e.what() << "\n";
        return 1;
    }
    for (const auto& t : projection.treatments)
        if (t.projection.stopped)
            std::cerr << "Projection of '" << terminal_text(t.label) << "' stopped after day "
                      << t.projection.last_day << ": the next day's total would pass 1e300.\n";
    // The projection replays the two-sex bootstrap's draws: an unseeded run draws its seed once
    // for both, and is still reported as unseeded.
    const std::optional<std::uint64_t> asked_seed = settings.seed;
    if (!asked_seed) {
        std::random_device entropy;
        run.settings.seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
    }
    const std::uint64_t draw_seed = *run.settings.seed;
    // A stopped bootstrap writes nothing: a paper's files should not come from a run cut short.
    ProgressBar iterations = ProgressBar::on_stderr("it");
    try {
        // After a Ctrl-C the run still reports its end; the bar stays where the run stopped.
        const actions::Progress progress{[&](std::int64_t done, std::int64_t total) {
                                             if (!interrupted()) iterations.update(done, total);
                                         },
                                         &interrupt_flag()};
        InterruptCancels guard;
        actions::bootstrap_twosex(run, progress);
        run.settings.seed = asked_seed;
        if (!interrupted())
            actions::bootstrap_projection(projection, run.cohorts.cohorts, settings.n_boot,
                                          draw_seed, settings.threads, progress);
        projection.seed = asked_seed;
        iterations.finish();
    } catch (const std::exception& e) {
        iterations.finish();
        print_failure("Bootstrap error: ", e, "running the bootstrap");
        return 1;
    }
    if (interrupted()) {
        std::cerr << "Cancelled: " << run.n_completed() << " of " << settings.n_boot
                  << " iterations completed; nothing written.\n";
        return interrupted_status();
    }

    const std::vector<std::filesystem::path> files(args.files.begin(), args.files.end());
    auto inputs = actions::twosex_export_inputs(files, run, actions::run_check(input->loaded));
    inputs.projection = std::move(projection);
    return run_export([&](const actions::Progress& progress) {
        return actions::run_twosex_export(args.positional.back(), inputs, export_settings, progress)
            .message;
    });
}

}  // namespace cli
