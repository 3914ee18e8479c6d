// SPDX-License-Identifier: GPL-3.0-or-later
// The two-sex figures and their files.
#include "plots/twosex_figures.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/error.h"
#include "core/number_format.h"
#include "core/utf8.h"
#include "plots/byte_sink.h"
#include "plots/detail/twosex_style.h"
#include "plots/figure.h"
#include "plots/raster.h"
#include "plots/vector_output.h"

namespace plot_utils {
// The style the projection figures share.
namespace detail {

using lifetable_core::TwoSexCohort;
using lifetable_core::TwoSexCurves;

constexpr double mm_per_inch = 25.4;

// The colour-blind-safe sequence of Okabe and Ito, ordered so that neighbours differ most in
// lightness too; its yellow comes last, being faint on white.
constexpr std::array<Rgb, 8> okabe_ito{{
    {0x00 / 255.0, 0x72 / 255.0, 0xb2 / 255.0},
    {0xd5 / 255.0, 0x5e / 255.0, 0x00 / 255.0},
    {0x00 / 255.0, 0x9e / 255.0, 0x73 / 255.0},
    {0xcc / 255.0, 0x79 / 255.0, 0xa7 / 255.0},
    {0x00 / 255.0, 0x00 / 255.0, 0x00 / 255.0},
    {0xe6 / 255.0, 0x9f / 255.0, 0x00 / 255.0},
    {0x56 / 255.0, 0xb4 / 255.0, 0xe9 / 255.0},
    {0xf0 / 255.0, 0xe4 / 255.0, 0x42 / 255.0},
}};

constexpr std::array<Marker, 5> markers{Marker::circle, Marker::square, Marker::triangle_up,
                                        Marker::diamond, Marker::triangle_down};

// Solid, dashed, dotted and dash-dot, in multiples of the line width (the round caps add one
// width to every dash).
const std::array<std::vector<double>, 4> dash_patterns{{
    {},
    {3.5, 2.5},
    {0.05, 2.2},
    {3.5, 2.2, 0.05, 2.2},
}};

// Series i of a figure: colour, marker and dash cycle at different lengths, so the first
// twenty series differ in marker and dash alone and a greyscale print still tells them apart.
Line series_line(std::size_t i, std::vector<double> x, std::vector<double> y, std::string label) {
    return Line{std::move(x),
                std::move(y),
                std::move(label),
                okabe_ito[i % okabe_ito.size()],
                markers[i % markers.size()],
                dash_patterns[i % dash_patterns.size()]};
}

std::string escaped(const std::string& text) {
    const std::string valid = lifetable_core::valid_utf8(text);
    gchar* e = g_markup_escape_text(valid.c_str(), static_cast<gssize>(valid.size()));
    std::string out(e);
    g_free(e);
    return out;
}

// A symbol set as the journals print it: an italic letter with an upright subscript, for text
// of `size` points.
std::string symbol(const char* letter, const char* sub, double size) {
    return symbol_markup(letter, sub, size);
}

std::vector<double> ages_of(const TwoSexCurves& c) {
    std::vector<double> x(c.age.size());
    for (std::size_t i = 0; i < c.age.size(); ++i) x[i] = static_cast<double>(c.age[i]);
    return x;
}

std::vector<double> fitted(std::vector<double> y, std::size_t n) {
    y.resize(n, std::numeric_limits<double>::quiet_NaN());
    return y;
}

// A stage's curve only over the ages someone is in that stage (s_xj > 0): the other ages
// would pile zeros along the axis. Survival keeps one zero on each side, where the stage
// begins and ends.
std::vector<double> stage_span(const std::vector<double>& y, const std::vector<double>& sxj,
                               bool keep_ends) {
    std::vector<double> out(y.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < y.size() && i < sxj.size(); ++i) {
        const bool in = sxj[i] > 0;
        const bool edge =
            keep_ends && ((i > 0 && sxj[i - 1] > 0) || (i + 1 < sxj.size() && sxj[i + 1] > 0));
        if (in || edge) out[i] = y[i];
    }
    return out;
}

// A fecundity curve from the day before the first eggs to the day after the last: the
// zeros of the pre-adult ages would lie along the axis and hide it. A curve without eggs
// stays whole.
std::vector<double> laying_span(std::vector<double> y) {
    const auto laid = [](double v) { return std::isfinite(v) && v != 0; };
    const auto first = std::find_if(y.begin(), y.end(), laid);
    if (first == y.end()) return y;
    const auto last = std::find_if(y.rbegin(), y.rend(), laid).base();  // one past the last
    const auto begin = first == y.begin() ? first : first - 1;
    const auto end = last == y.end() ? last : last + 1;
    std::fill(y.begin(), begin, std::numeric_limits<double>::quiet_NaN());
    std::fill(end, y.end(), std::numeric_limits<double>::quiet_NaN());
    return y;
}

const TwoSexCurves& curves_of(const TwoSexFigureInput& in) {
    if (in.cohort == nullptr || in.curves == nullptr)
        throw lifetable_core::Error("A two-sex figure needs every treatment's curves.");
    return *in.curves;
}

// Stage names of every treatment, in the order they first occur, so that a stage keeps its
// colour, marker and dash in every panel.
std::vector<std::string> stage_union(const std::vector<TwoSexFigureInput>& ins) {
    std::vector<std::string> names;
    for (const auto& in : ins)
        for (const auto& st : in.cohort->stages)
            if (std::find(names.begin(), names.end(), st.name) == names.end())
                names.push_back(st.name);
    return names;
}

bool same_stages(const std::vector<TwoSexFigureInput>& ins) {
    for (const auto& in : ins) {
        if (in.cohort->stages.size() != ins.front().cohort->stages.size()) return false;
        for (std::size_t j = 0; j < in.cohort->stages.size(); ++j)
            if (in.cohort->stages[j].name != ins.front().cohort->stages[j].name) return false;
    }
    return true;
}

std::size_t index_in(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The printed size of a figure of `rows` panels. A lone panel takes the proportions of a
// journal plot (4:3 at a single column, flatter as the width grows); stacked panels share
// one x axis, so each needs less height, plus the room of the x axis once. No figure grows
// past the height of a journal page (234 mm): its panels become flatter instead.
Printed printed_size(const JournalSize& size, std::size_t rows) {
    const auto n = static_cast<double>(rows);
    if (size.kind == JournalSize::Kind::inches) {
        const double h = rows == 1 ? size.height_in : size.height_in * (0.25 + 0.75 * n);
        return {size.width_in * mm_per_inch, h * mm_per_inch};
    }
    struct Heights {
        double lone;
        double row;
    };
    const Heights h = size.kind == JournalSize::Kind::single         ? Heights{63, 46}
                      : size.kind == JournalSize::Kind::one_and_half ? Heights{86, 58}
                                                                     : Heights{100, 66};
    const double height = rows == 1 ? h.lone : std::min(234.0, 10 + n * h.row);
    return {journal_width_mm(size), height};
}

// A figure whose cropped output has the printed size: the crop keeps the ink, which ends
// about the layout's pad inside the nominal size, and adds its margin around it.
FigurePtr sized_figure(const JournalSize& size, std::size_t rows) {
    const Printed p = printed_size(size, rows);
    FigurePtr fig(new Figure({p.width_mm / mm_per_inch, p.height_mm / mm_per_inch}, 72,
                             journal_style(p.width_mm)));
    fig->add_column(rows, true);
    return fig;
}

// The crop keeps the ink, which ends short of the nominal size by however much the texts'
// boxes exceed their glyphs, and adds its margin: the nominal size is corrected towards a
// cropped page of the printed size. The page jumps where a change of size changes the
// ticks, so the corrections may not reach it: the nominal size kept is the one whose page
// comes closest without exceeding it, and the outputs then widen the page to the printed
// size with white, so every file has the size chosen.
void fit_to_print(Figure& fig, const FigSize& printed) {
    constexpr double close_in = 0.002;
    FigSize best = fig.size();
    double best_miss = std::numeric_limits<double>::infinity();
    for (int pass = 0; pass < 5; ++pass) {
        const VectorPage page = vector_page(fig);
        const double dw = printed.width - page.width / 72;
        const double dh = printed.height - page.height / 72;
        // A page too large counts as far worse than one too small, which white can fill.
        const double miss = (dw < -close_in ? 100 - dw : dw) + (dh < -close_in ? 100 - dh : dh);
        if (miss < best_miss) {
            best_miss = miss;
            best = fig.size();
        }
        if (std::abs(dw) < close_in && std::abs(dh) < close_in) break;
        // Content that needs more room than the printed size (a long legend) keeps a
        // drawable size: the page then comes out larger, never the figure empty.
        fig.set_size({std::max(fig.size().width + dw, printed.width / 2),
                      std::max(fig.size().height + dh, printed.height / 2)});
    }
    fig.set_size(best);
    FigureStyle st = fig.style();
    st.page_width_in = printed.width;
    st.page_height_in = printed.height;
    fig.set_style(st);
}

}  // namespace detail

namespace {

using namespace detail;

const std::string& age_label() {
    static const std::string label = "Age (days)";
    return label;
}

// Panel letters, the x axis only under the bottom panel, the treatment as the panel title
// when panels show treatments.
void finish_panels(Figure& fig, const std::vector<TwoSexFigureInput>* ins) {
    auto& axes = fig.axes();
    for (std::size_t i = 0; i < axes.size(); ++i) {
        Axes& ax = axes[i];
        const bool bottom = i + 1 == axes.size();
        ax.show_xticklabels = bottom;
        ax.xlabel = bottom ? age_label() : std::string();
        ax.xmargin = 0.02;
        ax.ymargin = 0.05;
        ax.right_ymargin = 0.05;
        if (axes.size() > 1) {
            ax.panel_letter = "(" + std::string(1, static_cast<char>('a' + i % 26)) + ")";
            if (ins != nullptr) ax.title = escaped((*ins)[i].cohort->label);
        }
    }
}

enum class StageCurve { sxj, exj, vxj, cxj };

FigurePtr stage_figure(StageCurve which, const std::vector<TwoSexFigureInput>& ins,
                       const JournalSize& size) {
    const std::vector<std::string> names = stage_union(ins);
    FigurePtr fig = sized_figure(size, ins.size());
    const bool one_legend = same_stages(ins);
    const double label = fig->style().label_size;
    const std::string ylabel =
        which == StageCurve::sxj   ? "Age-stage survival rate (" + symbol("s", "xj", label) + ")"
        : which == StageCurve::exj ? "Life expectancy, " + symbol("e", "xj", label) + " (days)"
        : which == StageCurve::cxj ? "Consumption rate (" + symbol("c", "xj", label) + ")"
                                   : "Reproductive value (" + symbol("v", "xj", label) + ")";
    for (std::size_t t = 0; t < ins.size(); ++t) {
        const TwoSexCurves& c = curves_of(ins[t]);
        Axes& ax = fig->axes()[t];
        const std::vector<double> x = ages_of(c);
        const auto& stages = ins[t].cohort->stages;
        for (std::size_t j = 0; j < stages.size() && j < c.sxj.size(); ++j) {
            const auto& source = which == StageCurve::sxj   ? c.sxj
                                 : which == StageCurve::exj ? c.exj
                                 : which == StageCurve::cxj ? c.cxj
                                                            : c.vxj;
            if (j >= source.size()) continue;
            const std::vector<double> y = fitted(source[j], x.size());
            const std::vector<double> s = fitted(c.sxj[j], x.size());
            ax.lines.push_back(series_line(index_in(names, stages[j].name), x,
                                           stage_span(y, s, which == StageCurve::sxj),
                                           escaped(stages[j].name)));
        }
        ax.ylabel = ylabel;
        ax.legend = !one_legend || t == 0;
    }
    finish_panels(*fig, &ins);
    return fig;
}

FigurePtr fecundity_figure(const std::vector<TwoSexFigureInput>& ins, const JournalSize& size) {
    FigurePtr fig = sized_figure(size, ins.size());
    const double legend = fig->style().legend_size;
    const double label = fig->style().label_size;
    for (std::size_t t = 0; t < ins.size(); ++t) {
        const TwoSexCurves& c = curves_of(ins[t]);
        Axes& ax = fig->axes()[t];
        const std::vector<double> x = ages_of(c);
        ax.lines.push_back(series_line(0, x, laying_span(fitted(c.fx, x.size())),
                                       symbol("f", "x", legend) + " (female)"));
        ax.lines.push_back(
            series_line(1, x, laying_span(fitted(c.mx, x.size())), symbol("m", "x", legend)));
        ax.lines.push_back(series_line(2, x, laying_span(fitted(c.lxmx, x.size())),
                                       symbol("l", "x", legend) + symbol("m", "x", legend)));
        // Survival is black and solid without markers: the one curve read against the right axis.
        Line lx = series_line(4, x, fitted(c.lx, x.size()), symbol("l", "x", legend));
        lx.dashes.clear();
        lx.marker = Marker::none;
        ax.right_lines.push_back(std::move(lx));
        ax.ylabel = "Daily fecundity (eggs)";
        ax.right_ylabel = "Survival rate (" + symbol("l", "x", label) + ")";
        ax.legend = t == 0;
    }
    finish_panels(*fig, &ins);
    return fig;
}

// k_x and q_x of each treatment with l_x read against the right axis, as the fecundity figure.
FigurePtr consumption_figure(const std::vector<TwoSexFigureInput>& ins, const JournalSize& size) {
    FigurePtr fig = sized_figure(size, ins.size());
    const double legend = fig->style().legend_size;
    const double label = fig->style().label_size;
    for (std::size_t t = 0; t < ins.size(); ++t) {
        const TwoSexCurves& c = curves_of(ins[t]);
        Axes& ax = fig->axes()[t];
        const std::vector<double> x = ages_of(c);
        ax.lines.push_back(series_line(0, x, fitted(c.kx, x.size()), symbol("k", "x", legend)));
        ax.lines.push_back(series_line(1, x, fitted(c.qx, x.size()), symbol("q", "x", legend)));
        Line lx = series_line(4, x, fitted(c.lx, x.size()), symbol("l", "x", legend));
        lx.dashes.clear();
        lx.marker = Marker::none;
        ax.right_lines.push_back(std::move(lx));
        ax.ylabel =
            "Consumption (" + symbol("k", "x", label) + ", " + symbol("q", "x", label) + ")";
        ax.right_ylabel = "Survival rate (" + symbol("l", "x", label) + ")";
        ax.legend = t == 0;
    }
    finish_panels(*fig, &ins);
    return fig;
}

// The running sum of q_x of every treatment in one panel: each curve rises to its C0.
FigurePtr cumulative_consumption_figure(const std::vector<TwoSexFigureInput>& ins,
                                        const JournalSize& size) {
    FigurePtr fig = sized_figure(size, 1);
    Axes& ax = fig->axes()[0];
    for (std::size_t t = 0; t < ins.size(); ++t) {
        const TwoSexCurves& c = curves_of(ins[t]);
        const std::vector<double> x = ages_of(c);
        ax.lines.push_back(
            series_line(t, x, fitted(c.qx_cumulative, x.size()), escaped(ins[t].cohort->label)));
    }
    const double label = fig->style().label_size;
    ax.ylabel = "Cumulative net consumption (Σ " + symbol("q", "x", label) + ")";
    ax.legend = true;
    finish_panels(*fig, nullptr);
    return fig;
}

// The treatments a consumption figure shows: those with consumption data.
std::vector<TwoSexFigureInput> with_consumption(const std::vector<TwoSexFigureInput>& ins) {
    std::vector<TwoSexFigureInput> out;
    for (const auto& in : ins)
        if (in.cohort != nullptr && in.cohort->has_consumption()) out.push_back(in);
    return out;
}

FigurePtr overlay_figure(const std::vector<TwoSexFigureInput>& ins, const JournalSize& size) {
    FigurePtr fig = sized_figure(size, 2);
    for (std::size_t panel = 0; panel < 2; ++panel) {
        Axes& ax = fig->axes()[panel];
        for (std::size_t t = 0; t < ins.size(); ++t) {
            const TwoSexCurves& c = curves_of(ins[t]);
            const std::vector<double> x = ages_of(c);
            std::vector<double> y =
                panel == 0 ? fitted(c.lx, x.size()) : laying_span(fitted(c.mx, x.size()));
            ax.lines.push_back(series_line(t, x, std::move(y), escaped(ins[t].cohort->label)));
        }
        const double label = fig->style().label_size;
        ax.ylabel = panel == 0 ? "Survival rate (" + symbol("l", "x", label) + ")"
                               : "Daily fecundity, " + symbol("m", "x", label) + " (eggs)";
        ax.legend = panel == 0;
    }
    finish_panels(*fig, nullptr);
    return fig;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_raster(const std::string& format) {
    return format == "png" || format == "jpg" || format == "tiff";
}

// TIFF files end in ".tif", the ending journals' upload forms name.
std::string extension_of(const std::string& format) {
    return format == "tiff" ? "tif" : format;
}

void write_single_page_pdf(const Figure& fig, const std::filesystem::path& file) {
    PdfDocument pdf(file);
    pdf.add_page(fig);
    pdf.close();
}

void write_svg_file(const Figure& fig, const std::filesystem::path& file) {
    MemorySink sink;
    write_svg(fig, sink);
    FileSink out(file);
    out.write(sink.bytes.data(), sink.bytes.size());
    out.close();
}

constexpr std::array<TwoSexFigureKind, 5> all_kinds{
    TwoSexFigureKind::sxj, TwoSexFigureKind::fecundity, TwoSexFigureKind::exj,
    TwoSexFigureKind::vxj, TwoSexFigureKind::lx_mx};
constexpr std::array<TwoSexFigureKind, 3> consumption_kinds{
    TwoSexFigureKind::cxj, TwoSexFigureKind::consumption, TwoSexFigureKind::consumption_cumulative};

}  // namespace

double journal_width_mm(const JournalSize& size) {
    switch (size.kind) {
        case JournalSize::Kind::single:
            return 84;
        case JournalSize::Kind::one_and_half:
            return 129;
        case JournalSize::Kind::double_column:
            return 174;
        case JournalSize::Kind::inches:
            break;
    }
    return size.width_in * mm_per_inch;
}

std::string journal_size_text(const JournalSize& size) {
    if (size.kind != JournalSize::Kind::inches)
        return std::to_string(static_cast<int>(journal_width_mm(size))) + "mm";
    // The point whatever the process locale, as in every other name the program writes.
    return lifetable_core::format_g6(size.width_in) + "x" +
           lifetable_core::format_g6(size.height_in) + "in";
}

bool parse_journal_column(const std::string& text, JournalSize& size) {
    const std::string t = lower(text);
    if (t == "single" || t == "84") {
        size = JournalSize::single_column();
    } else if (t == "1.5" || t == "one_and_half" || t == "129") {
        size = JournalSize::one_and_half_column();
    } else if (t == "double" || t == "174") {
        size = JournalSize::double_col();
    } else {
        return false;
    }
    return true;
}

const char* twosex_figure_key(TwoSexFigureKind kind) {
    switch (kind) {
        case TwoSexFigureKind::sxj:
            return "sxj";
        case TwoSexFigureKind::fecundity:
            return "fecundity";
        case TwoSexFigureKind::exj:
            return "exj";
        case TwoSexFigureKind::vxj:
            return "vxj";
        case TwoSexFigureKind::cxj:
            return "cxj";
        case TwoSexFigureKind::consumption:
            return "consumption";
        case TwoSexFigureKind::consumption_cumulative:
            return "consumption_cumulative";
        case TwoSexFigureKind::lx_mx:
            break;
    }
    return "lx_mx";
}

bool is_consumption_figure(TwoSexFigureKind kind) {
    return std::find(consumption_kinds.begin(), consumption_kinds.end(), kind) !=
           consumption_kinds.end();
}

FigurePtr twosex_figure(TwoSexFigureKind kind, const std::vector<TwoSexFigureInput>& treatments,
                        const JournalSize& size) {
    if (treatments.empty()) throw lifetable_core::Error("No treatment to draw.");
    for (const auto& in : treatments) curves_of(in);
    const std::vector<TwoSexFigureInput> fed =
        is_consumption_figure(kind) ? with_consumption(treatments) : treatments;
    if (fed.empty()) throw lifetable_core::Error("No treatment has consumption data to draw.");
    if (size.kind == JournalSize::Kind::inches &&
        !(std::isfinite(size.width_in) && std::isfinite(size.height_in) && size.width_in > 0 &&
          size.height_in > 0))
        throw lifetable_core::Error("Figure size must be a positive number of inches.");
    using Kind = TwoSexFigureKind;
    FigurePtr fig = kind == Kind::sxj           ? stage_figure(StageCurve::sxj, fed, size)
                    : kind == Kind::exj         ? stage_figure(StageCurve::exj, fed, size)
                    : kind == Kind::vxj         ? stage_figure(StageCurve::vxj, fed, size)
                    : kind == Kind::cxj         ? stage_figure(StageCurve::cxj, fed, size)
                    : kind == Kind::fecundity   ? fecundity_figure(fed, size)
                    : kind == Kind::consumption ? consumption_figure(fed, size)
                    : kind == Kind::consumption_cumulative
                        ? cumulative_consumption_figure(fed, size)
                        : overlay_figure(fed, size);
    const Printed p = printed_size(size, fig->axes().size());
    const FigSize printed{p.width_mm / mm_per_inch, p.height_mm / mm_per_inch};
    // A figure past a vector page's size is left as it is: its outputs will refuse it.
    if (printed.width < 190 && printed.height < 190) fit_to_print(*fig, printed);
    return fig;
}

const std::vector<std::string>& twosex_formats() {
    static const std::vector<std::string> formats{"png", "jpg", "tiff", "eps", "pdf", "svg"};
    return formats;
}

bool is_twosex_format(const std::string& format) {
    const auto& all = twosex_formats();
    return std::find(all.begin(), all.end(), format) != all.end();
}

void save_twosex_figure(const Figure& fig, const std::filesystem::path& file, int dpi,
                        const std::string& format) {
    if (!is_twosex_format(format)) throw lifetable_core::Error("Unknown image format: " + format);
    if (format == "pdf")
        write_single_page_pdf(fig, file);
    else if (format == "svg")
        write_svg_file(fig, file);
    else
        save_figure(fig, file, dpi, format);
}

std::string latex_safe_name(const std::string& text) {
    std::string out;
    bool gap = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = c < 0x80 && (std::isalnum(c) || c == '-' || c == '_');
        if (keep) {
            if (gap) out += '_';
            out += ch;
        }
        gap = !keep;
    }
    if (gap) out += '_';
    constexpr std::size_t max_len = 80;
    if (out.size() > max_len) out.resize(max_len);
    return out.empty() ? "_" : out;
}

std::vector<TwoSexFigurePlan> twosex_figure_plan(const std::vector<std::string>& labels,
                                                 const std::vector<bool>& with_consumption) {
    const auto fed = [&](std::size_t t) {
        return t < with_consumption.size() && with_consumption[t];
    };
    std::size_t fed_count = 0;
    for (std::size_t t = 0; t < labels.size(); ++t) fed_count += fed(t);
    std::vector<TwoSexFigurePlan> plan;
    // A figure of several treatments over `count` of them (for a consumption figure, those
    // with consumption data).
    const auto several = [&](TwoSexFigureKind kind, std::size_t count) {
        const std::string stem = std::string("twosex_") + twosex_figure_key(kind);
        // The overlays have their panels whatever the count of treatments.
        const bool overlay =
            kind == TwoSexFigureKind::lx_mx || kind == TwoSexFigureKind::consumption_cumulative;
        const std::size_t per = overlay ? std::max<std::size_t>(count, 1) : kPanelsPerFigure;
        const std::size_t parts = count == 0 ? 1 : (count + per - 1) / per;
        for (std::size_t part = 0; part < parts; ++part) {
            TwoSexFigurePlan p{kind, -1, stem};
            p.first = part * per;
            p.count = std::min(per, count - p.first);
            p.part = part + 1;
            p.parts = parts;
            if (parts > 1) p.stem += "_part" + std::to_string(part + 1);
            plan.push_back(std::move(p));
        }
    };
    for (TwoSexFigureKind kind : all_kinds) several(kind, labels.size());
    if (fed_count > 0)
        for (TwoSexFigureKind kind : consumption_kinds) several(kind, fed_count);
    const auto own = [&](TwoSexFigureKind kind, std::size_t t) {
        plan.push_back(
            {kind, static_cast<std::ptrdiff_t>(t),
             std::string("twosex_") + twosex_figure_key(kind) + "_" + latex_safe_name(labels[t])});
    };
    for (std::size_t t = 0; t < labels.size(); ++t) {
        for (TwoSexFigureKind kind : all_kinds)
            if (kind != TwoSexFigureKind::lx_mx) own(kind, t);
        if (fed(t))
            for (TwoSexFigureKind kind : consumption_kinds)
                if (kind != TwoSexFigureKind::consumption_cumulative) own(kind, t);
    }
    // Names that coincide ignoring letter case get the first free number.
    std::unordered_set<std::string> taken;
    for (auto& p : plan) {
        if (taken.count(lower(p.stem)) > 0) {
            std::string candidate;
            for (int k = 2;; ++k) {
                candidate = p.stem + "_" + std::to_string(k);
                if (taken.count(lower(candidate)) == 0) break;
            }
            p.stem = candidate;
        }
        taken.insert(lower(p.stem));
    }
    return plan;
}

std::vector<TwoSexFigureInput> twosex_figure_inputs(const TwoSexFigurePlan& plan,
                                                    const std::vector<TwoSexFigureInput>& all) {
    if (plan.treatment >= 0) return {all.at(static_cast<std::size_t>(plan.treatment))};
    // A consumption figure counts its treatments among those with consumption data.
    const std::vector<TwoSexFigureInput> fed =
        is_consumption_figure(plan.kind) ? with_consumption(all) : std::vector<TwoSexFigureInput>{};
    const std::vector<TwoSexFigureInput>& from = is_consumption_figure(plan.kind) ? fed : all;
    const std::size_t first = std::min(plan.first, from.size());
    const std::size_t end = std::min(from.size(), first + plan.count);
    return {from.begin() + static_cast<std::ptrdiff_t>(first),
            from.begin() + static_cast<std::ptrdiff_t>(end)};
}

void check_twosex_figure(const Figure& fig, int dpi, const std::vector<std::string>& formats) {
    for (const auto& f : formats)
        if (!is_twosex_format(f)) throw lifetable_core::Error("Unknown image format: " + f);
    if (std::any_of(formats.begin(), formats.end(), is_raster)) {
        const RasterFigure check(fig, dpi);
    }
    if (std::any_of(formats.begin(), formats.end(),
                    [](const std::string& f) { return !is_raster(f); }))
        vector_page(fig);
}

std::string twosex_figure_file_name(const std::string& stem, int dpi, const std::string& format) {
    if (is_raster(format)) return stem + "_" + std::to_string(dpi) + "dpi." + extension_of(format);
    return stem + "." + format;
}

std::vector<std::filesystem::path> write_twosex_figures(const std::filesystem::path& folder,
                                                        const std::vector<TwoSexCohort>& cohorts,
                                                        const std::vector<TwoSexCurves>& curves,
                                                        const JournalSize& size, int dpi,
                                                        const std::vector<std::string>& formats) {
    if (cohorts.size() != curves.size())
        throw lifetable_core::Error("Every treatment needs its curves.");
    if (cohorts.empty()) throw lifetable_core::Error("No treatment to draw.");
    for (const auto& f : formats)
        if (!is_twosex_format(f)) throw lifetable_core::Error("Unknown image format: " + f);
    std::vector<TwoSexFigureInput> all;
    std::vector<std::string> labels;
    std::vector<bool> fed;
    for (std::size_t t = 0; t < cohorts.size(); ++t) {
        all.push_back({&cohorts[t], &curves[t]});
        labels.push_back(cohorts[t].label);
        fed.push_back(cohorts[t].has_consumption());
    }
    const std::vector<TwoSexFigurePlan> plan = twosex_figure_plan(labels, fed);
    std::vector<FigurePtr> figures;
    for (const auto& p : plan)
        figures.push_back(twosex_figure(p.kind, twosex_figure_inputs(p, all), size));
    // Every figure must fit the formats asked for before the first file is written.
    for (const auto& fig : figures) check_twosex_figure(*fig, dpi, formats);
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> written;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        std::vector<std::filesystem::path> files;
        std::vector<std::string> classic_formats;
        for (const auto& f : formats) {
            const auto path = folder / twosex_figure_file_name(plan[i].stem, dpi, f);
            if (f == "pdf" || f == "svg") {
                save_twosex_figure(*figures[i], path, dpi, f);
            } else {
                files.push_back(path);
                classic_formats.push_back(f);
            }
        }
        // One rendering for every raster file of the figure.
        if (!files.empty()) save_figure_formats(*figures[i], files, dpi, classic_formats);
        for (const auto& f : formats)
            written.push_back(folder / twosex_figure_file_name(plan[i].stem, dpi, f));
    }
    return written;
}

}  // namespace plot_utils
