// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two-sex figures: age-stage survival, the fecundity figure with l_x on its own axis,
// life expectancy and reproductive value by age and stage, and l_x and m_x of every
// treatment overlaid. They are drawn at a journal's column widths (or any size in inches) in
// a style made for that printed size: 8-point text, thin lines, small markers, a palette that
// stays apart for colour-blind readers, each series with its own marker and dash so that the
// figure also reads in greyscale, and panel letters (a), (b), ... on figures of several panels.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "plots/charts.h"

namespace plot_utils {

// The printed width of a figure: a journal column or a free size in inches.
struct JournalSize {
    enum class Kind { single, one_and_half, double_column, inches };
    Kind kind = Kind::single;
    double width_in = 0;  // only for Kind::inches
    double height_in = 0;

    static JournalSize single_column() { return {Kind::single, 0, 0}; }
    static JournalSize one_and_half_column() { return {Kind::one_and_half, 0, 0}; }
    static JournalSize double_col() { return {Kind::double_column, 0, 0}; }
    static JournalSize inches(double width, double height) { return {Kind::inches, width, height}; }
    bool operator==(const JournalSize&) const = default;
};

// 84, 129 or 174 mm; the inch width for a free size.
double journal_width_mm(const JournalSize& size);

// "84mm", "129mm", "174mm" or "8x6in": the size's short text for names and messages.
std::string journal_size_text(const JournalSize& size);

// "single", "1.5", "double" (or "84", "129", "174"); nothing else is a journal column.
bool parse_journal_column(const std::string& text, JournalSize& size);

// One treatment's cohort and curves, as the engine gives them.
struct TwoSexFigureInput {
    const lifetable_core::TwoSexCohort* cohort = nullptr;
    const lifetable_core::TwoSexCurves* curves = nullptr;
};

enum class TwoSexFigureKind {
    sxj,        // s_xj by age, one curve per stage
    fecundity,  // f_x (female), m_x, l_x*m_x; l_x on a right-hand axis
    exj,        // e_xj by age, one curve per stage
    vxj,        // v_xj by age, one curve per stage
    lx_mx,      // l_x and m_x of every treatment overlaid: two panels
    // Of the treatments with consumption data (the others are left out):
    cxj,                     // c_xj by age, one curve per stage
    consumption,             // k_x and q_x; l_x on a right-hand axis
    consumption_cumulative,  // the running sum of q_x of every treatment in one panel
};

// True for the kinds drawn from the consumption curves.
bool is_consumption_figure(TwoSexFigureKind kind);

// "sxj", "fecundity", "exj", "vxj", "lx_mx".
const char* twosex_figure_key(TwoSexFigureKind kind);

// One figure of `kind` over the given treatments: one panel per treatment (the overlay kind
// has its two panels whatever the count, the cumulative consumption one). Panels are lettered
// when there are several. Throws lifetable_core::Error when `treatments` is empty (for a
// consumption kind: when none has consumption data) or an input lacks its curves.
FigurePtr twosex_figure(TwoSexFigureKind kind, const std::vector<TwoSexFigureInput>& treatments,
                        const JournalSize& size);

// Image formats of the two-sex figures, in the order menus list them: png, jpg, tiff, eps,
// pdf, svg.
const std::vector<std::string>& twosex_formats();
bool is_twosex_format(const std::string& format);

// One figure file, cropped to the chosen size: "png", "jpg" or "tiff" (LZW compressed) at
// `dpi` (the resolution written into the file), "eps", "pdf" or "svg" as vector files.
// Replaces an existing file.
void save_twosex_figure(const Figure& fig, const std::filesystem::path& file, int dpi,
                        const std::string& format);

// Every figure an export writes: the all-treatment figures (sxj, fecundity, exj, vxj, lx_mx,
// then cxj, consumption, consumption_cumulative of the treatments with consumption data when
// there are), then sxj, fecundity, exj and vxj of each treatment alone, each followed by its
// cxj and consumption when it has consumption data. A figure of a panel per treatment holds at
// most kPanelsPerFigure of them; more treatments continue on further figures.
struct TwoSexFigurePlan {
    TwoSexFigureKind kind = TwoSexFigureKind::sxj;
    std::ptrdiff_t treatment = -1;  // index into the inputs; -1: several treatments
    std::string stem;               // file name without extension, distinct and LaTeX-safe
    // For several treatments: the inputs [first, first + count) drawn, as part `part` of
    // `parts` figures of the kind.
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t part = 1;
    std::size_t parts = 1;
};

// Panels a figure of a panel per treatment holds: at a single column each keeps a readable
// height under the height of a journal page.
inline constexpr std::size_t kPanelsPerFigure = 4;

// The figures of an analysis with their file stems: "twosex_sxj" (or "twosex_sxj_part1",
// "twosex_sxj_part2", ... when the treatments take several figures), "twosex_sxj_<label>",
// ... Labels are made safe for LaTeX and every file system; stems that would coincide
// (ignoring letter case) are numbered "_2", "_3", ...
// `with_consumption[t]` says whether treatment t has consumption data (none when empty).
std::vector<TwoSexFigurePlan> twosex_figure_plan(const std::vector<std::string>& labels,
                                                 const std::vector<bool>& with_consumption = {});

// The inputs a planned figure draws, taken from the inputs of every treatment.
std::vector<TwoSexFigureInput> twosex_figure_inputs(const TwoSexFigurePlan& plan,
                                                    const std::vector<TwoSexFigureInput>& all);

// Throws the error writing the figure in `formats` at `dpi` would meet (a size no output
// takes), without drawing or writing anything.
void check_twosex_figure(const Figure& fig, int dpi, const std::vector<std::string>& formats);

// The file name of a stem in a format: "<stem>_<dpi>dpi.png|jpg|tif", "<stem>.eps|pdf|svg".
std::string twosex_figure_file_name(const std::string& stem, int dpi, const std::string& format);

// A text made fit to stand in a file name that LaTeX and every file system take: ASCII
// letters, digits, "-" and "_" stay, every run of anything else becomes one "_"; empty
// becomes "_".
std::string latex_safe_name(const std::string& text);

// Writes every two-sex figure of an analysis into `folder` (made with its parents) at one
// size and resolution, in each of `formats`, and returns the paths written in plan order,
// formats in the order given. Every figure is checked to be drawable at that size and
// resolution before the first file is written, so "Figure is too large" leaves no file.
std::vector<std::filesystem::path> write_twosex_figures(
    const std::filesystem::path& folder, const std::vector<lifetable_core::TwoSexCohort>& cohorts,
    const std::vector<lifetable_core::TwoSexCurves>& curves, const JournalSize& size, int dpi,
    const std::vector<std::string>& formats);

}  // namespace plot_utils
