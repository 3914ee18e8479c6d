// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/projection_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "plots/detail/twosex_style.h"
#include "plots/figure.h"
#include "plots/text.h"

namespace plot_utils {
namespace {

using lifetable_core::SeriesKind;
using namespace detail;

// Turns the treatments of a projection run into figures with one panel per treatment: numbers and
// consumption on log10 axes, and the stable distribution by age. The input builders only collect
// pointers into the run, so the run must outlive the inputs while a figure is being built from
// them. Both log-scale figures follow one order: check the inputs, widen a smallest/largest pair
// over what a panel will draw, set the axis from that pair, then letter the panels, append the
// note and fit to the printed size. Curves are handed over as exponents, with NaN where a value
// has no logarithm.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double mm_per_inch = 25.4;
constexpr Rgb black{0, 0, 0};

// Names keep the order of their first appearance across the treatments. The figures pass a stage's
// position in this list to series_line, so a stage has the same index in each panel even where a
// treatment lacks some stages: {egg, larva} and {egg, adult} give egg 0, larva 1, adult 2.
std::vector<std::string> stage_union(const std::vector<ProjectionFigureInput>& ins) {
    std::vector<std::string> names;
    for (const auto& in : ins)
        for (const auto& s : in.treatment->stages)
            if (std::find(names.begin(), names.end(), s) == names.end()) names.push_back(s);
    return names;
}

// Order counts as well as content, since the lists are compared element by element. An empty input
// returns true without touching front().
bool same_stages(const std::vector<ProjectionFigureInput>& ins) {
    for (const auto& in : ins)
        if (in.treatment->stages != ins.front().treatment->stages) return false;
    return true;
}

// Logarithms of the positive values; zeros and undefined values are not drawn.
std::vector<double> logs(const std::vector<double>& v, std::size_t n) {
    // The result has exactly n entries whatever the length of v, so it always matches the x vector
    // of the panel; days past the end of v stay NaN. 100 becomes 2, 0.01 becomes -2.
    std::vector<double> out(n, kNaN);
    for (std::size_t i = 0; i < n && i < v.size(); ++i)
        if (v[i] > 0 && std::isfinite(v[i])) out[i] = std::log10(v[i]);
    return out;
}

// Callers start from smallest = infinity and largest = 0, so the first positive finite value sets
// both. Zeros, negatives and NaN are passed over because a log axis cannot hold them; if nothing
// qualifies the starting pair survives, and log_axis recognises it as having no range.
void widen(double v, double& smallest, double& largest) {
    if (!(v > 0) || !std::isfinite(v)) return;
    smallest = std::min(smallest, v);
    largest = std::max(largest, v);
}

// Breaks `text` into lines of about `width` characters at blanks.
std::string wrapped(const std::string& text, std::size_t width) {
    // Lengths are counted in bytes, so a λ counts as two. With width 5, "aa bb cc" gives "aa bb"
    // and "cc": 2 + 1 + 2 still fits, 5 + 1 + 2 does not. A word longer than the width is not
    // split but gets a line to itself.
    std::string out, line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the blank; after the last word this passes text.size() and ends the loop.
        pos = end + 1;
    }
    return out + line;
}

// Expects one input per panel, in the same order. It assigns xlabel afresh, so it has to run
// before a note is appended to the bottom panel's label.
void letter_panels(Figure& fig, const std::vector<ProjectionFigureInput>& ins,
                   const std::string& xlabel) {
    auto& axes = fig.axes();
    for (std::size_t i = 0; i < axes.size(); ++i) {
        Axes& ax = axes[i];
        const bool bottom = i + 1 == axes.size();
        ax.show_xticklabels = bottom;
        ax.xlabel = bottom ? xlabel : std::string();
        ax.xmargin = 0.02;
        ax.ymargin = 0.05;
        if (axes.size() > 1) {
            // The letters start again at (a) after 26 panels. A figure with a single panel gets
            // neither letter nor treatment title.
            ax.panel_letter = "(" + std::string(1, static_cast<char>('a' + i % 26)) + ")";
            // A title set earlier is kept, which is how the message of a panel without a stable
            // distribution survives.
            if (ax.title.empty()) ax.title = escaped(ins[i].treatment->label);
        }
    }
}

// Converts the printed size from millimetres to inches for fit_to_print. When either side is 190
// inches or more the figure is left as it was built.
void fit(Figure& fig, const JournalSize& size) {
    const Printed p = printed_size(size, fig.axes().size());
    const FigSize printed{p.width_mm / mm_per_inch, p.height_mm / mm_per_inch};
    if (printed.width < 190 && printed.height < 190) fit_to_print(fig, printed);
}

// Has to come first in each figure function, because the code after it dereferences every
// treatment pointer. The width and height are examined only when the size is given in inches; the
// isfinite tests also reject NaN and infinity.
void check(const std::vector<ProjectionFigureInput>& ins, const JournalSize& size) {
    if (ins.empty()) throw lifetable_core::Error("No treatment to draw.");
    for (const auto& in : ins)
        if (!in.treatment) throw lifetable_core::Error("A projection figure needs its treatments.");
    if (size.kind == JournalSize::Kind::inches &&
        !(std::isfinite(size.width_in) && std::isfinite(size.height_in) && size.width_in > 0 &&
          size.height_in > 0))
        throw lifetable_core::Error("Figure size must be a positive number of inches.");
}

}  // namespace

// The bootstrap results are matched to the treatments by index, so both vectors of a resampled run
// must be in the same order.
std::vector<ProjectionFigureInput> projection_figure_inputs(
    const stats_bootstrap::ProjectionRun& run) {
    std::vector<ProjectionFigureInput> out;
    for (std::size_t k = 0; k < run.treatments.size(); ++k)
        out.push_back({&run.treatments[k], run.resampled() ? &run.boot.treatments[k] : nullptr});
    return out;
}

std::string projection_figure_note(const stats_bootstrap::ProjectionRun& run) {
    std::string note = "From " + stats_bootstrap::start_text(run.settings.start) + ".";
    // Returning here also protects the front() below, which needs at least one bootstrapped
    // treatment.
    if (!run.resampled()) return note;
    const auto& first = run.boot.treatments.front();
    // Replicate counts are quoted only if all treatments share them, since one note serves the
    // whole figure; otherwise the wording stays general.
    bool same = true;
    for (const auto& u : run.boot.treatments)
        same =
            same && u.bands_n_used == first.bands_n_used && u.bands_n_valid == first.bands_n_valid;
    note += " Shaded: the 2.5 to 97.5 percentile band of the total from ";
    note += same ? stats_bootstrap::bands_text(first) : std::string("the valid replicates");
    note += "; dashed: the totals of the samples at the 2.5th and 97.5th percentiles of \u03bb. ";
    note += stats_bootstrap::kSamplesCaveat;
    return note;
}

LogAxis log_axis(double smallest, double largest) {
    LogAxis a;
    // Written with negations so that NaN fails too. Without a usable range the axis keeps its
    // default limits, 10^0 to 10^1, with a tick at each end.
    if (!(smallest > 0) || !(largest >= smallest) || !std::isfinite(largest)) {
        a.ticks = {0, 1};
        return a;
    }
    // The limits round outwards to whole decades: 0.02 to 350 gives lo = -2 and hi = 3. The 1e-12
    // absorbs rounding in log10, so that a largest value of 1000 ends the axis at 3 rather than 4.
    a.hi = static_cast<int>(std::ceil(std::log10(largest) - 1e-12));
    a.lo = static_cast<int>(std::floor(std::log10(smallest) + 1e-12));
    // Keeps the top and gives up the bottom: 1e-20 to 500 gives hi = 3 and raises lo from -20 to
    // -9. Smaller values then lie below the axis.
    a.lo = std::max(a.lo, a.hi - 12);
    // A single value on a power of ten, such as 100 for both ends, gives lo = hi = 2; the axis
    // needs at least one decade, so it becomes 2 to 3.
    if (a.hi <= a.lo) a.hi = a.lo + 1;
    const int decades = a.hi - a.lo;
    // From -7 to 3 is ten decades, so the step is 2 and the ticks are -6, -4, -2, 0 and 2; the
    // ends of the axis then carry no tick.
    const int step = decades <= 8 ? 1 : decades <= 16 ? 2 : 3;
    // Ticks on multiples of the step, so that 10^0 is among them when it is in range.
    for (int e = a.lo; e <= a.hi; ++e)
        if (((e % step) + step) % step == 0) a.ticks.push_back(e);
    return a;
}

// Builds the exponent digit by digit from superscript characters: -12 gives 10⁻¹². The sign is
// written separately, so the digits come from the absolute value.
std::string power_of_ten_label(int exponent) {
    static const char* digits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                   "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string out = "10";
    if (exponent < 0) out += "\u207b";
    const std::string e = std::to_string(std::abs(exponent));
    for (char c : e) out += digits[c - '0'];
    return out;
}

namespace {

// The panel's y axis on log10 values over the numbers drawn, its ticks labelled as powers of
// ten, and the band shaded under the lines; a band edge at 0 runs along the bottom of the axis.
void log_y_axis(Axes& ax, double smallest, double largest, const std::vector<double>& x,
                const stats_bootstrap::ProjectionBand* band, std::size_t n) {
    // The limits and ticks are exponents, the same units that logs() returns for the curves. The
    // range must already cover everything the panel will show.
    const LogAxis axis = log_axis(smallest, largest);
    ax.fixed_y = true;
    ax.ylo = axis.lo;
    ax.yhi = axis.hi;
    for (int e : axis.ticks) {
        ax.yticks.push_back(e);
        ax.yticklabels.push_back(power_of_ten_label(e));
    }
    if (!band) return;
    // logs() turns a zero edge into NaN, which would leave a hole in the shading, hence the
    // replacement below. The band is read by day without a length test, so it needs n entries on
    // both edges.
    Band fill{x, logs(band->low, n), logs(band->high, n), black, 0.15};
    for (std::size_t d = 0; d < n; ++d)
        if (band->low[d] == 0) fill.low[d] = axis.lo;
    ax.bands.push_back(std::move(fill));
}

}  // namespace

FigurePtr projection_figure(const std::vector<ProjectionFigureInput>& ins, const JournalSize& size,
                            const std::string& note) {
    check(ins, size);
    const std::vector<std::string> names = stage_union(ins);
    FigurePtr fig = sized_figure(size, ins.size());
    const bool one_legend = same_stages(ins);
    for (std::size_t t = 0; t < ins.size(); ++t) {
        const auto& tp = *ins[t].treatment;
        const auto& p = tp.projection;
        // Day 0 counts too: last_day = 60 gives 61 points.
        const std::size_t n = static_cast<std::size_t>(p.last_day) + 1;
        std::vector<double> x(n);
        for (std::size_t d = 0; d < n; ++d) x[d] = static_cast<double>(d);
        double smallest = std::numeric_limits<double>::infinity(), largest = 0;
        Axes& ax = fig->axes()[t];
        for (const auto& s : p.series) {
            // Numbers only: births and consumption have their own scales.
            if (s.kind != SeriesKind::stage_total && s.kind != SeriesKind::total) continue;
            for (double v : s.values) widen(v, smallest, largest);
            if (s.kind == SeriesKind::stage_total) {
                ax.lines.push_back(
                    series_line(index_in(names, s.name), x, logs(s.values, n), escaped(s.name)));
            } else {
                Line total{x, logs(s.values, n), "Total", black, Marker::none, {}, 2};
                ax.lines.push_back(std::move(total));
            }
        }
        // Both the uncertainty and each of its two samples may be absent; the panel then simply
        // has no band or no dashed line.
        const auto* u = ins[t].uncertainty;
        const stats_bootstrap::ProjectionBand* band = nullptr;
        if (u)
            for (const auto& b : u->bands)
                if (b.kind == SeriesKind::total) band = &b;
        if (band)
            for (std::size_t d = 0; d < n; ++d) {
                widen(band->low[d], smallest, largest);
                widen(band->high[d], smallest, largest);
            }
        if (u)
            for (const auto* s : {&u->lower, &u->upper})
                if (*s)
                    for (std::size_t d = 0; d < n; ++d) {
                        // Relies on each sample's projection having a total series, as the result
                        // of find is dereferenced directly.
                        const auto& v = (*s)->projection.find(SeriesKind::total)->values;
                        if (d < v.size()) widen(v[d], smallest, largest);
                    }
        // Placed after the last widen, so that the band and the dashed samples count towards the
        // limits as well as the solid lines.
        log_y_axis(ax, smallest, largest, x, band, n);
        if (u)
            for (const auto& [s, label] :
                 {std::pair(&u->lower, "\u03bb 2.5%"), std::pair(&u->upper, "\u03bb 97.5%")})
                if (*s) {
                    Line sample{x,
                                logs((*s)->projection.find(SeriesKind::total)->values, n),
                                label,
                                black,
                                Marker::none,
                                {3.5, 2.5},
                                0.7};
                    ax.lines.push_back(std::move(sample));
                }
        ax.ylabel = "Number (log scale)";
        // With identical stage lists the first panel's legend serves them all; otherwise each
        // panel explains its own curves.
        ax.legend = !one_legend || t == 0;
    }
    letter_panels(*fig, ins, "Day");
    if (!note.empty()) {
        // For a printed width of 180 mm and a legend size of 8, 0.9 * 510.2 pt / (0.6 * 6.4 pt)
        // gives 119 characters. The floor of 30 keeps narrow figures from breaking the note at
        // nearly every word.
        const Printed printed = printed_size(size, ins.size());
        // About as many characters as the smaller text fits across the figure.
        const auto width =
            static_cast<std::size_t>(std::max(30.0, 0.9 * printed.width_mm / mm_per_inch * 72 /
                                                        (0.6 * 0.8 * fig->style().legend_size)));
        Axes& bottom = fig->axes().back();
        const double note_pt = 0.8 * fig->style().legend_size;
        // Pango reads a numeric span size in 1024ths of a point, so 6.4 pt is written as 6553. The
        // note is wrapped before it is escaped, so that markup entities do not count towards the
        // line width.
        bottom.xlabel += "\n<span size=\"" + std::to_string(static_cast<int>(note_pt * 1024)) +
                         "\">" + escaped(wrapped(note, width)) + "</span>";
    }
    fit(*fig, size);
    return fig;
}

// Tests only the daily series. The figure also requires the cumulative one and throws if it is
// missing.
std::vector<ProjectionFigureInput> consumption_figure_inputs(
    const stats_bootstrap::ProjectionRun& run) {
    std::vector<ProjectionFigureInput> out;
    for (const auto& in : projection_figure_inputs(run))
        if (in.treatment->projection.find(SeriesKind::consumption)) out.push_back(in);
    return out;
}

std::string consumption_figure_note(const stats_bootstrap::ProjectionRun& run) {
    std::string note = "From " + stats_bootstrap::start_text(run.settings.start) + ".";
    if (!run.resampled()) return note;
    note +=
        " Shaded: the 2.5 to 97.5 percentile band of the daily consumption over the valid "
        "replicates; dashed: the daily consumption of the samples at the 2.5th and 97.5th "
        "percentiles of \u03bb. ";
    note += stats_bootstrap::kSamplesCaveat;
    return note;
}

FigurePtr consumption_projection_figure(const std::vector<ProjectionFigureInput>& ins,
                                        const JournalSize& size, const std::string& note) {
    check(ins, size);
    FigurePtr fig = sized_figure(size, ins.size());
    constexpr Rgb grey{0.45, 0.45, 0.45};
    for (std::size_t t = 0; t < ins.size(); ++t) {
        const auto& p = ins[t].treatment->projection;
        const auto* daily = p.find(SeriesKind::consumption);
        const auto* running = p.find(SeriesKind::consumption_cumulative);
        // Checked per treatment inside the loop, so one treatment without either series stops the
        // whole figure.
        if (!daily || !running)
            throw lifetable_core::Error("A consumption figure needs consumption data.");
        const std::size_t n = static_cast<std::size_t>(p.last_day) + 1;
        std::vector<double> x(n);
        for (std::size_t d = 0; d < n; ++d) x[d] = static_cast<double>(d);
        double smallest = std::numeric_limits<double>::infinity(), largest = 0;
        // Both curves share one axis, so the running sum usually sets its top.
        for (const auto* s : {daily, running})
            for (double v : s->values) widen(v, smallest, largest);
        const auto* u = ins[t].uncertainty;
        const stats_bootstrap::ProjectionBand* band = nullptr;
        if (u)
            for (const auto& b : u->bands)
                if (b.kind == SeriesKind::consumption) band = &b;
        if (band)
            for (std::size_t d = 0; d < n; ++d) {
                widen(band->low[d], smallest, largest);
                widen(band->high[d], smallest, largest);
            }
        // The samples are collected before anything is drawn because their values must widen the
        // range before the axis is set. Only pointers are held, into the series owned by the run.
        // A sample without a consumption series is skipped.
        std::vector<std::pair<const std::vector<double>*, const char*>> samples;
        if (u)
            for (const auto& [s, label] :
                 {std::pair(&u->lower, "\u03bb 2.5%"), std::pair(&u->upper, "\u03bb 97.5%")})
                if (*s)
                    if (const auto* v = (*s)->projection.find(SeriesKind::consumption)) {
                        samples.emplace_back(&v->values, label);
                        for (std::size_t d = 0; d < n && d < v->values.size(); ++d)
                            widen(v->values[d], smallest, largest);
                    }
        Axes& ax = fig->axes()[t];
        log_y_axis(ax, smallest, largest, x, band, n);
        ax.lines.push_back({x, logs(daily->values, n), "Per day", black, Marker::none, {}, 2});
        ax.lines.push_back(
            {x, logs(running->values, n), "Running sum", grey, Marker::none, {}, 1.2});
        for (const auto& [values, label] : samples)
            ax.lines.push_back({x, logs(*values, n), label, black, Marker::none, {3.5, 2.5}, 0.7});
        ax.ylabel = "Consumption (log scale)";
        // The line names do not depend on the treatment, so only the first panel carries a legend.
        ax.legend = t == 0;
    }
    letter_panels(*fig, ins, "Day");
    if (!note.empty()) {
        const Printed printed = printed_size(size, ins.size());
        const auto width =
            static_cast<std::size_t>(std::max(30.0, 0.9 * printed.width_mm / mm_per_inch * 72 /
                                                        (0.6 * 0.8 * fig->style().legend_size)));
        Axes& bottom = fig->axes().back();
        const double note_pt = 0.8 * fig->style().legend_size;
        bottom.xlabel += "\n<span size=\"" + std::to_string(static_cast<int>(note_pt * 1024)) +
                         "\">" + escaped(wrapped(note, width)) + "</span>";
    }
    fit(*fig, size);
    return fig;
}

FigurePtr stable_distribution_figure(const std::vector<ProjectionFigureInput>& ins,
                                     const JournalSize& size) {
    check(ins, size);
    const std::vector<std::string> names = stage_union(ins);
    FigurePtr fig = sized_figure(size, ins.size());
    const bool one_legend = same_stages(ins);
    const double label = fig->style().label_size;
    for (std::size_t t = 0; t < ins.size(); ++t) {
        const auto& tp = *ins[t].treatment;
        Axes& ax = fig->axes()[t];
        ax.ylabel = "Stable distribution (" + symbol_markup("a", "xj", label) + ")";
        // The title includes the treatment's label here because letter_panels leaves a title alone
        // once it is set. The panel stays without curves or legend.
        if (tp.axj.empty()) {
            ax.title = (ins.size() > 1 ? escaped(tp.label) + ": " : std::string()) +
                       "No stable distribution (R<sub>0</sub> = 0)";
            continue;
        }
        // axj is indexed by stage, then age; the first stage's length sets the ages for all curves
        // of the panel.
        std::vector<double> x(tp.axj.front().size());
        for (std::size_t a = 0; a < x.size(); ++a) x[a] = static_cast<double>(a);
        for (std::size_t j = 0; j < tp.stages.size() && j < tp.axj.size(); ++j)
            ax.lines.push_back(series_line(index_in(names, tp.stages[j]), x,
                                           stage_span(tp.axj[j], tp.axj[j], false),
                                           escaped(tp.stages[j])));
        ax.legend = !one_legend || t == 0;
    }
    letter_panels(*fig, ins, "Age (days)");
    fit(*fig, size);
    return fig;
}

}  // namespace plot_utils
