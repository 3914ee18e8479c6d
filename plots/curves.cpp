// SPDX-License-Identifier: GPL-3.0-or-later
// The curve figures: survivorship, fecundity and life expectancy against age.
#include <algorithm>

#include "chart_style.h"
#include "core/error.h"
#include "plots/charts.h"
#include "plots/figure.h"

namespace plot_utils {
namespace {

using lifetable_core::Series;

// Builds the curve figures from the series of the treatments. Each public function settles the
// list of treatments, then leaves the work to one shared builder, which either lays all curves
// over one another on a single axes or stacks one panel per treatment. The metric's short name
// drives the whole path: it picks the curve out of a series and forms the keys of the texts, each
// with a fallback for a null map or a missing key. A treatment that is not in the series map
// throws.
std::string label_or(const ChartLabels* labels, const std::string& key,
                     const std::string& fallback) {
    if (labels == nullptr) return fallback;
    auto it = labels->find(key);
    return it == labels->end() ? fallback : it->second;
}

// The Axes pointer points into the figure, which stays put on the heap when its owner is moved, so
// it is good only while that figure lives.
std::pair<FigurePtr, Axes*> single_axes_figure(FigSize fig_size) {
    FigurePtr fig(new Figure(fig_size, style::nominal_dpi));
    fig->add_column(1, false);
    Axes* ax = &fig->axes().front();
    return {std::move(fig), ax};
}

void label_axes(Axes& ax, const std::string& xlabel, const std::string& ylabel,
                const std::string& title) {
    ax.xlabel = xlabel;
    ax.ylabel = ylabel;
    ax.title = title;
    ax.xmargin = style::xmargin;
    ax.ymargin = style::ymargin;
}

// The search resumes after the inserted text, so a treatment whose own name contains the
// placeholder is not expanded again. `what` must not be empty, or the loop would insert forever.
std::string replace_all(std::string text, const std::string& what, const std::string& with) {
    for (auto pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

// The first entry of that name wins. The result refers into the map, which must outlive its use.
const Series& series_of(const SeriesMap& series_map, const std::string& treatment) {
    auto it = std::find_if(series_map.begin(), series_map.end(),
                           [&](const auto& entry) { return entry.first == treatment; });
    if (it == series_map.end()) throw lifetable_core::Error("Unknown treatment: " + treatment);
    return it->second;
}

const std::vector<double>& curve_of(const Series& s, const std::string& kind) {
    if (kind == "lx") return s.lx;
    if (kind == "mx") return s.mx;
    return s.ex;
}

void plot_curve(Axes& ax, const Series& s, const std::string& kind, const std::string& label) {
    std::vector<double> x(s.age.begin(), s.age.end());
    for (std::size_t i = 0; i < s.age.size(); ++i) x[i] = static_cast<double>(s.age[i]);
    const auto& y = curve_of(s, kind);
    // Ages and values may differ in number; the shorter list decides, so 5 ages with 3 values give
    // 3 points.
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    // The y values are taken before x is handed over: the order in which a call's arguments
    // are evaluated differs between compilers.
    std::vector<double> y_part(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    ax.plot(std::move(x), std::move(y_part), label);
}

// Each row adds 95% of the height asked for: 6 inches and 3 rows give 17.1. The floor of 3.2 takes
// over for small results, as 1 inch and 2 rows come to 1.9.
double stacked_height(double height, std::size_t rows) {
    return std::max(3.2, height * static_cast<double>(rows) * 0.95);
}

FigurePtr curve_figure(const SeriesMap& series_map, const std::vector<std::string>& treatments,
                       bool overlay, const ChartLabels* labels, FigSize fig_size,
                       const std::string& kind) {
    const std::string title_tpl = label_or(labels, kind + "_title", kind + " \u2014 {trt}");
    const std::string overlay_title =
        label_or(labels, kind + "_overlay_title", kind + " \u2014 Overlays");
    const std::string ylabel = label_or(labels, kind + "_label", kind);
    const std::string xlabel = label_or(labels, "age_days", "Age (days)");

    if (overlay) {
        auto [fig, ax] = single_axes_figure(fig_size);
        for (const auto& trt : treatments) plot_curve(*ax, series_of(series_map, trt), kind, trt);
        label_axes(*ax, xlabel, ylabel, overlay_title);
        ax->legend = true;
        // A structured binding is not moved from implicitly on return, and a unique_ptr cannot be
        // copied.
        return std::move(fig);
    }
    // The list is still empty here only when the series map has no entries. An overlay then gives
    // bare axes, but a stack would have no panel at all.
    if (treatments.empty()) throw lifetable_core::Error("No treatment to draw.");
    const std::size_t rows = treatments.size();
    FigurePtr fig(
        new Figure({fig_size.width, stacked_height(fig_size.height, rows)}, style::nominal_dpi));
    fig->add_column(rows, true);
    for (std::size_t i = 0; i < rows; ++i) {
        Axes& ax = fig->axes()[i];
        plot_curve(ax, series_of(series_map, treatments[i]), kind, treatments[i]);
        label_axes(ax, xlabel, ylabel, replace_all(title_tpl, "{trt}", treatments[i]));
        ax.legend = true;
        // Only the bottom panel of the stack writes its age numbers: with 3 rows, the one where i
        // is 2.
        ax.show_xticklabels = i + 1 == rows;
    }
    return fig;
}

std::vector<std::string> settle(const SeriesMap& series_map,
                                const std::vector<std::string>& treatments) {
    if (!treatments.empty()) return treatments;
    std::vector<std::string> all;
    for (const auto& entry : series_map) all.push_back(entry.first);
    return all;
}

}  // namespace

FigurePtr fig_lx(const SeriesMap& series_map, const std::vector<std::string>& treatments,
                 bool overlay, const ChartLabels* labels, FigSize fig_size) {
    return curve_figure(series_map, settle(series_map, treatments), overlay, labels, fig_size,
                        "lx");
}

FigurePtr fig_mx(const SeriesMap& series_map, const std::vector<std::string>& treatments,
                 bool overlay, const ChartLabels* labels, FigSize fig_size) {
    return curve_figure(series_map, settle(series_map, treatments), overlay, labels, fig_size,
                        "mx");
}

FigurePtr fig_ex(const SeriesMap& series_map, const std::vector<std::string>& treatments,
                 bool overlay, const ChartLabels* labels, FigSize fig_size) {
    return curve_figure(series_map, settle(series_map, treatments), overlay, labels, fig_size,
                        "ex");
}

FigurePtr fig_metric(const std::string& metric, const SeriesMap& series_map,
                     const std::vector<std::string>& treatments, bool overlay,
                     const ChartLabels* labels, FigSize fig_size) {
    if (metric == "lx") return fig_lx(series_map, treatments, overlay, labels, fig_size);
    if (metric == "mx") return fig_mx(series_map, treatments, overlay, labels, fig_size);
    return fig_ex(series_map, treatments, overlay, labels, fig_size);
}

}  // namespace plot_utils
