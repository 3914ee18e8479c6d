// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The full export: every curve figure at every resolution and format, the PDF report, the
// archive, and the whole action after its folder is known, free of any window.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "actions/progress.h"
#include "core/lifetable.h"
#include "plots/charts.h"

namespace actions {

using plot_utils::ChartLabels;
using plot_utils::FigSize;
using plot_utils::SeriesMap;

// Writes the figure set into `out_dir` (created with its parents): the overlays of all
// treatments "overlay_lx", "overlay_mx", "overlay_ex", then for every treatment alone
// "<label>_lx", "<label>_mx", "<label>_ex"; each at every resolution, within it in every
// format, as "<figure>_<dpi>dpi.<format>", cropped. Labels are made fit for file names and
// coinciding names told apart (actions/file_names.h). Every figure is first tried at every
// resolution and format: one that cannot be drawn ("Figure is too large ...") fails the export
// before anything is written, with its file's name in front of the message. Figures render on up to
// `threads` workers (0: every core, fewer when memory is short); the files and the returned paths,
// in writing order, are those of a one-thread run. On a failure no new figure starts, the files
// written stay, and the failure met first in writing order is thrown as lifetable_core::Error.
// Progress reports files written so far of the total, from worker threads, one call at a time,
// rising by one each call; a cancel seen at a report stops the export as a failure
// "The export was stopped.".
std::vector<std::string> export_all_figures(
    const SeriesMap& series_map, const std::filesystem::path& out_dir,
    const std::vector<int>& dpis = {300, 600},
    const std::vector<std::string>& formats = {"png", "jpg", "eps"},
    const ChartLabels* labels = nullptr, FigSize fig_size = {}, unsigned threads = 0,
    const Progress& progress = {});

// The four-page report: the summary table titled "Life Table Summary" (internal column names,
// values rounded to 4 places), then the lx, mx and ex overlays of all treatments. Creates the
// folder of `out_pdf`; replaces an existing file. Returns the path as text.
std::string make_pdf_report(const std::vector<lifetable_core::SummaryRow>& summary_df,
                            const SeriesMap& series_map, const std::filesystem::path& out_pdf,
                            const ChartLabels* labels = nullptr, FigSize fig_size = {});

// The full export into `folder`: "figures/", "results.xlsx" (summary only),
// "LifeTable_Report.pdf" and, when all of them succeeded, "LifeTable_Outputs.zip". Figures and
// report pages that cannot be drawn fail it before the folder is made. Every file appears
// under its name only once complete (lifetable_core::AtomicFile). Progress
// counts every file including the workbook, the report and the archive. Returns
// "All exports generated. Folder: <folder> | ZIP: <archive>". Progress and cancel as above.
std::string run_full_export(const std::filesystem::path& folder,
                            const std::vector<lifetable_core::SummaryRow>& summary,
                            const SeriesMap& series_map, const ChartLabels* labels,
                            FigSize fig_size, unsigned threads = 0, const Progress& progress = {});

}  // namespace actions
