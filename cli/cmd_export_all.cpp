/*
 * Analyses a workbook and runs the full export into a folder, drawing progress on stderr so that
 * stdout carries just the final message. The export reports its file counts through a callback,
 * which redraws the bar. The bar remembers whether its line is still unfinished, and the error
 * path uses that to end the line before printing. Thread count and figure size are read before the
 * workbook.
 */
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
namespace {

// "[#########.........] 27/57 files" redrawn in place on stderr.
class ProgressBar {
  public:
    void draw(std::int64_t written, std::int64_t total) {
        constexpr std::int64_t width = 30;
        // The division rounds down: 27 of 57 files gives 27 * 30 / 57 = 14 marks and 16 dots. A
        // total of zero draws a full bar and avoids dividing by zero.
        const std::int64_t filled = total == 0 ? width : written * width / total;
        std::cerr << '\r' << '[' << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(width - filled), '.') << "] " << written
                  << '/' << total << " files" << std::flush;
        // 0 of 0 counts as finished, so that bar ends its line at once.
        open_ = written < total;
        if (!open_) std::cerr << '\n';
    }
    // Ends a bar left open by a failure, so that the message starts on its own line.
    void close() {
        if (open_) std::cerr << '\n';
        open_ = false;
    }

  private:
    bool open_ = false;
};

}  // namespace

int cmd_export_all(int argc, char** argv) {
    const Args args = parse_args(argc, argv, {"width", "height", "threads"}, {}, 2);
    const unsigned threads = parse_threads(args);
    const plot_utils::FigSize fig_size = plot_utils::current_figsize(
        args.get("width").value_or("8"), args.get("height").value_or("6"));
    auto input = load_input(args.positional[0]);
    if (!input) return 1;

    auto analyzed = analyze_input(*input);
    if (!analyzed) return 1;
    const lifetable_core::Analysis& analysis = *analyzed;
    // Declared outside the try because the callback holds a reference to it and the handler still
    // needs it.
    ProgressBar bar;
    try {
        const actions::Progress progress{
            [&bar](std::int64_t written, std::int64_t total) { bar.draw(written, total); }};
        const std::string message = actions::run_full_export(
            args.positional[1], analysis.summary, analysis.series_map,
            &plot_utils::window_chart_labels(), fig_size, threads, progress);
        std::cout << message << "\n";
    } catch (const std::exception& e) {
        bar.close();
        std::cerr << "Export error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace cli
