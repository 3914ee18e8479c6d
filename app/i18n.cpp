// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/i18n.h"

#include "plots/chart_texts.h"

namespace i18n {
namespace {

// Holds the window's English texts in one constant table and looks them up by key. build_table
// joins the texts written here with the shared chart labels and files them under "en"; its result
// initializes STR, which L then reads. Nothing changes the table afterwards, so lookups need no
// lock.
StringTable build_table() {
    // Placeholders such as {n_ind} are stored as they stand, and L returns them unfilled. The map
    // is not const because the chart labels are added to it and it is then moved out.
    std::map<std::string, std::string> en{
        {"app_title", "Vantora"},
        {"theme", "Theme"},
        {"console_ready", "Ready."},
        {"sidebar_title", "Project"},
        {"tab_data", "Data"},
        {"tab_results", "Results"},
        {"tab_charts", "Charts"},
        {"tab_console", "Console"},
        {"tab_stats", "Statistics"},
        {"btn_tpl_en", "Download template"},
        {"btn_open_excel", "Open filled workbook..."},
        {"btn_run", "Run analysis"},
        {"btn_export", "Export results (Excel)"},
        {"cite_style", "Style"},
        {"btn_cite", "Copy citation..."},
        {"loaded_counts", "Loaded: {n_ind} individuals, {n_eggs} eggs."},
        {"export_ok", "Exported."},
        {"export_ok_plus", "Exported with bootstrap sheets."},
        {"res_treatment", "Treatment"},
        {"res_meanlife", "mean_lifespan"},
        {"res_n", "n_individuals"},
        {"charts_metric", "Metric"},
        {"charts_overlay", "Overlay (multiple treatments on the same chart)"},
        {"charts_treatments", "Treatments:"},
        {"charts_dpi", "DPI"},
        {"charts_format", "Format"},
        {"charts_width", "Width (in)"},
        {"charts_height", "Height (in)"},
        {"btn_preview", "Preview chart"},
        {"btn_save_chart", "Save current chart..."},
        {"btn_export_all", "Export EVERYTHING (figures + PDF + ZIP)..."},
        {"btn_export_fmt_table", "Export formatted table (Excel)"},
        {"progress", "Progress"},
        {"boot_iters", "Iterations (n-boot)"},
        {"seed", "Seed (optional)"},
        {"alpha", "α (significance)"},
        {"param", "Parameter"},
        {"reuse", "Reuse samples (no recompute)"},
        {"run_boot", "Run bootstrap"},
        {"update_view", "Update view"},
        {"boot_note_title", "This bootstrap run info"},
        {"boot_note_prefix", "Displayed results use"},
        {"boot_note_tip",
         "Tip: set a seed so that a run can be repeated exactly, and keep 'Reuse samples' ON to "
         "switch between parameters or significance levels without drawing the samples again; "
         "turn it OFF, or run the analysis again, to start a fresh bootstrap."},
        {"pairs_hdr", "Pairwise comparisons (95% CI and p_bootstrap)"},
        {"letters_hdr", "Letters (CLD) by parameter"},
        {"se_hdr", "Means ± SE per parameter (bootstrap)"},
        {"cancel", "Cancel"},
        {"instr_title", "Instructions"},
        {"instr_text",
         "1) Click 'Download template'.\n"
         "2) Fill the workbook using sheets:\n"
         "   - 'individuals' with columns: Treatment, ID, Sex, ImmatureDays, AdultDays\n"
         "   - 'eggs' with columns: Treatment, FemaleID, AdultDay, Eggs\n"
         "3) Save and 'Open filled workbook...'.\n"
         "4) Click 'Run analysis' to compute summary and curves.\n"
         "5) Go to Statistics → set n-boot, seed, α → 'Run bootstrap'.\n"
         "6) Use 'Export results (Excel)' or 'Export formatted table (Excel)'."},
    };
    // The chart texts are the ones every figure of the window and the command line carries.
    const auto& chart_texts = plot_utils::window_chart_labels();
    // insert does not overwrite, so where a key exists in both, the text listed above wins.
    en.insert(chart_texts.begin(), chart_texts.end());
    return StringTable{{"en", std::move(en)}};
}

}  // namespace

// Built during static initialization. A static object in another source file must not call L from
// its constructor, since the order between files is not fixed and the table may not exist yet.
const StringTable STR = build_table();

// Returns a copy, so the caller may change the text freely. The lookup of "en" would throw if that
// language were absent, but build_table puts it in.
std::string L(const std::string& key, const std::string& default_text) {
    const auto& en = STR.at("en");
    if (const auto it = en.find(key); it != en.end()) return it->second;
    // An empty default counts as none: for an unknown key "btn_x", the result is "btn_x" without a
    // default and "Go" with the default "Go".
    return default_text.empty() ? key : default_text;
}

}  // namespace i18n
