// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two-sex export: twosex_results.xlsx, the two-sex figures and TwoSex_Report.pdf of one
// two-sex analysis, written into a folder, free of any window. The window's "Export two-sex
// results..." and `vantora-cli twosex-export` both call run_twosex_export.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actions/progress.h"
#include "actions/twosex.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "plots/twosex_figures.h"
#include "stats/projection_run.h"
#include "stats/twosex_bootstrap.h"
#include "workbook/twosex_writer.h"

namespace actions {

// One finished two-sex analysis, as the window's tab shows it or the command line computed it.
struct TwoSexExportInputs {
    // The workbook the analysis read: its file name and SHA-256 are written into the files.
    std::filesystem::path workbook_file;
    // When set, the files the analysis read instead (records files, in reading order): their
    // names and SHA-256 sums are written, each joined by ", ".
    std::vector<std::filesystem::path> input_files;
    std::vector<lifetable_core::TwoSexCohort> cohorts;      // in treatment order
    std::vector<lifetable_core::TwoSexEstimate> estimates;  // of each cohort
    std::vector<lifetable_core::TwoSexCurves> curves;       // of each cohort
    stats_bootstrap::TwoSexComparison comparison;           // compare_twosex of the run
    std::int64_t n_boot = 0;                                // iterations asked for
    std::int64_t n_completed = 0;       // iterations done (fewer after a cancel)
    std::optional<std::uint64_t> seed;  // absent: the run was unseeded
    double alpha = 0.05;
    std::vector<workbook::CheckRow> findings;  // the data check of the workbook
    std::string consumption_sheet;  // for the run sheet: what became of the consumption sheet
    // The population projection of the analysis, with the run's bootstrap: its sheets,
    // figures and report section. None: left out.
    std::optional<stats_bootstrap::ProjectionRun> projection;
};

// The figure files: the printed size (a journal column or a size in inches), the resolution of
// the raster formats, and the formats (plot_utils::twosex_formats: "png", "jpg", "tiff", "eps",
// "pdf", "svg") each figure is written in, each once. The default is a journal's single column
// (84 mm) at 300 dpi, as PNG and PDF.
struct TwoSexFigureSettings {
    plot_utils::JournalSize size = plot_utils::JournalSize::single_column();
    int dpi = 300;
    std::vector<std::string> formats{"png", "pdf"};
};

struct TwoSexExportSettings {
    TwoSexFigureSettings figures;
    unsigned threads = 0;  // that draw and encode the figures; 0: every core
};

struct TwoSexExportResult {
    std::vector<std::filesystem::path> files;  // every file written, in writing order
    // "Two-sex exports written. Folder: <folder>", then what was removed, if anything.
    std::string message;
};

// The inputs of a finished two-sex run (actions/twosex.h) on `workbook_file` and the data check
// of that workbook; curves the run did not keep are computed here.
TwoSexExportInputs twosex_export_inputs(const std::filesystem::path& workbook_file,
                                        const TwoSexRun& run,
                                        const std::vector<workbook::Finding>& findings);
// The same for an analysis of one or more files (one of them: as the single workbook above).
TwoSexExportInputs twosex_export_inputs(const std::vector<std::filesystem::path>& files,
                                        const TwoSexRun& run,
                                        const std::vector<workbook::Finding>& findings);

// Writes into `folder` (created with its parents; existing files of the same names replaced,
// and figures an earlier export left in "twosex_figures/" that this one does not write
// removed, so that the folder holds one run's files):
// "twosex_results.xlsx", the figures under "twosex_figures/" (every figure of
// plot_utils::twosex_figure_plan, named by twosex_figure_file_name) and "TwoSex_Report.pdf",
// which shows the figures of all treatments.
// Progress counts the files written of the total; a cancel seen at a report stops the export
// as a failure "The export was stopped.". Throws lifetable_core::Error; the files written
// before a failure stay.
TwoSexExportResult run_twosex_export(const std::filesystem::path& folder,
                                     const TwoSexExportInputs& inputs,
                                     const TwoSexExportSettings& settings = {},
                                     const Progress& progress = {});

}  // namespace actions
