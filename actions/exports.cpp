// SPDX-License-Identifier: GPL-3.0-or-later
// The single-file exports: results workbook, formatted table, one chart, the template.
#include "actions/actions.h"
#include "core/error.h"
#include "plots/chart_texts.h"
#include "workbook/formatted_table_writer.h"
#include "workbook/results_writer.h"
#include "workbook/template_copy.h"

namespace actions {

// The name is fixed, so a second export into the same folder targets the same file. Unlike
// save_chart, no folder is made at this level.
fs::path export_results(const fs::path& folder, const std::vector<SummaryRow>& summary,
                        const lifetable_core::SeriesMap& series_map,
                        const std::optional<stats_bootstrap::BootTables>& tables) {
    const fs::path file = folder / "results.xlsx";
    workbook::write_results_workbook(file, summary, series_map, tables);
    return file;
}

fs::path export_formatted_table(const fs::path& folder,
                                const stats_bootstrap::FormattedTable& table) {
    const fs::path file = folder / "final_table_formatted.xlsx";
    workbook::write_formatted_table(file, table);
    return file;
}

plot_utils::FigurePtr build_chart(const lifetable_core::SeriesMap& series_map,
                                  const ChartRequest& request) {
    // The treatments go on as they stand, an empty list meaning every one. The labels are passed
    // by address, so the object window_chart_labels refers to has to outlive the call.
    return plot_utils::fig_metric(request.metric, series_map, request.treatments, request.overlay,
                                  &plot_utils::window_chart_labels(), request.size);
}

fs::path save_chart(const plot_utils::Figure& fig, const fs::path& folder,
                    const ChartRequest& request) {
    // A figure that cannot be drawn is refused before the folder is made.
    plot_utils::check_figure_formats(fig, request.dpi, {request.format});
    // With an error code the call does not throw on a file system failure, so the message below
    // can name the folder. A folder that already exists is no error.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw lifetable_core::Error("Cannot create folder " + folder.string() + ": " +
                                    ec.message() + ".");
    // The name comes from the request alone and is never compared with the figure, so pass the
    // request that `fig` was built from. Otherwise a figure of "mx" could be saved under a name
    // that says "lx".
    const fs::path file = folder / plot_utils::chart_file_name(request.metric, request.overlay,
                                                               request.dpi, request.format);
    plot_utils::save_figure(fig, file, request.dpi, request.format);
    return file;
}

fs::path save_template(const fs::path& template_file, const fs::path& folder) {
    return workbook::copy_template(template_file, folder);
}

}  // namespace actions
