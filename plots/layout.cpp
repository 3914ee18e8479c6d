#include "plots/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plots/chart_style.h"
#include "plots/tick_locator.h"

namespace plot_utils {
namespace {

// Smallest axes box side, so that a figure too small for its texts still shows its curves;
// the output is cropped to what is drawn, so nothing is cut off.
constexpr double min_axes_side = 24;

struct Range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool empty() const { return lo > hi; }
};

// Only points with both coordinates finite are drawn, so only they count for the limits.
void add_lines(const Axes& ax, Range& xr, Range& yr) {
    for (const auto& line : ax.lines) {
        for (std::size_t i = 0; i < line.x.size() && i < line.y.size(); ++i) {
            if (!std::isfinite(line.x[i]) || !std::isfinite(line.y[i])) continue;
            xr.add(line.x[i]);
            yr.add(line.y[i]);
        }
    }
}

AxisLayout view_limits(const Range& r, double margin) {
    if (r.empty()) return {0, 1, {}, {}};
    const double span = r.hi - r.lo;
    if (span == 0) {
        auto [lo, hi] = nonsingular(r.lo, r.hi);
        return {lo, hi, {}, {}};
    }
    return {r.lo - margin * span, r.hi + margin * span, {}, {}};
}

void set_ticks(AxisLayout& axis, double length, bool x_axis) {
    axis.ticks = nice_ticks(axis.lo, axis.hi, tick_bins(length, style::tick_label_size, x_axis));
    axis.labels = tick_labels(axis.ticks);
}

struct Decorations {
    double top = 0;     // title
    double bottom = 0;  // tick marks, x tick labels, x label
    double left = 0;    // tick marks, y tick labels, y label
};

const TextStyle tick_style{style::tick_label_size, false};
const TextStyle label_style{style::label_size, false};

TextStyle title_style(const Axes& ax) {
    return {ax.title_size > 0 ? ax.title_size : style::title_size, ax.title_bold};
}

double title_space(const Axes& ax, const TextEngine& text) {
    if (ax.title.empty()) return 0;
    return style::title_pad + text.measure(ax.title, title_style(ax)).baseline;
}

double vertical_decorations(const Axes& ax, const TextEngine& text, double& bottom) {
    bottom = 0;
    if (ax.hidden) return title_space(ax, text);
    bottom = style::tick_length;
    if (ax.show_xticklabels) bottom += style::tick_pad + text.measure("0123456789", tick_style).height;
    if (!ax.xlabel.empty()) bottom += style::label_pad + text.measure(ax.xlabel, label_style).height;
    return title_space(ax, text);
}

double widest(const std::vector<std::string>& labels, const TextEngine& text) {
    double w = 0;
    for (const auto& l : labels) w = std::max(w, text.measure(l, tick_style).width);
    return w;
}

double left_decorations(const Axes& ax, const AxisLayout& y, const TextEngine& text) {
    if (ax.hidden) return 0;
    double left = style::tick_length + style::tick_pad + widest(y.labels, text);
    if (!ax.ylabel.empty()) left += style::label_pad + text.measure(ax.ylabel, label_style).height;
    return left;
}

// How far the last x tick label reaches past the axes' right edge.
double right_overflow(const AxisLayout& x, double box_x, double box_w, const TextEngine& text) {
    if (x.ticks.empty() || x.hi == x.lo) return 0;
    double reach = 0;
    for (std::size_t i = 0; i < x.ticks.size(); ++i) {
        const double pos = box_x + (x.ticks[i] - x.lo) / (x.hi - x.lo) * box_w;
        reach = std::max(reach, pos + text.measure(x.labels[i], tick_style).width / 2 - (box_x + box_w));
    }
    return reach;
}

LegendLayout place_legend(const Axes& ax, const AxesLayout& layout, const TextEngine& text) {
    const TextStyle legend_style{style::legend_size, false};
    const double fs = style::legend_size;
    double text_w = 0;
    double row_h = 0;
    for (const auto& line : ax.lines) {
        const TextExtent e = text.measure(line.label, legend_style);
        text_w = std::max(text_w, e.width);
        row_h = std::max(row_h, e.height);
    }
    const auto rows = static_cast<double>(ax.lines.size());
    const double width = 2 * style::legend_border_pad * fs + style::legend_handle_length * fs +
                         style::legend_handle_text_pad * fs + text_w;
    const double height = 2 * style::legend_border_pad * fs + rows * row_h +
                          std::max(0.0, rows - 1) * style::legend_label_spacing * fs;
    LegendLayout legend;
    legend.row_height = row_h;
    legend.box = best_legend_box(layout.box, width, height, style::legend_axes_pad * fs,
                                 line_paths(ax, layout));
    double y = legend.box.y + style::legend_border_pad * fs + row_h / 2;
    for (std::size_t i = 0; i < ax.lines.size(); ++i) {
        legend.row_centers.push_back(y);
        y += row_h + style::legend_label_spacing * fs;
    }
    return legend;
}

std::vector<TableLayout> place_tables(const Axes& ax, const Box& box) {
    std::vector<TableLayout> out;
    for (const auto& t : ax.tables) {
        TableLayout tl;
        const std::size_t cols = std::max<std::size_t>(1, t.headers.size());
        tl.col_width = box.w / static_cast<double>(cols);
        // A table row is 1.2 times a 10-point text line before the table's own scaling.
        tl.row_height = 10 * 1.2 * t.row_scale;
        const double height = tl.row_height * static_cast<double>(t.cells.size() + 1);
        tl.box = {box.x, box.y + (box.h - height) / 2, box.w, height};
        out.push_back(tl);
    }
    return out;
}

}  // namespace

Point AxesLayout::to_points(double x_value, double y_value) const {
    return {box.x + (x_value - x.lo) / (x.hi - x.lo) * box.w,
            box.bottom() - (y_value - y.lo) / (y.hi - y.lo) * box.h};
}

Polylines line_paths(const Axes& ax, const AxesLayout& layout) {
    Polylines out;
    for (const auto& line : ax.lines) {
        std::vector<Point> run;
        for (std::size_t i = 0; i < line.x.size() && i < line.y.size(); ++i) {
            if (std::isfinite(line.x[i]) && std::isfinite(line.y[i])) {
                run.push_back(layout.to_points(line.x[i], line.y[i]));
                continue;
            }
            if (!run.empty()) out.push_back(std::move(run));
            run.clear();
        }
        if (!run.empty()) out.push_back(std::move(run));
    }
    return out;
}

FigureLayout layout_figure(const Figure& fig, const TextEngine& text) {
    FigureLayout out;
    out.width = fig.size().width * 72;
    out.height = fig.size().height * 72;
    const auto& axes = fig.axes();
    const std::size_t n = axes.size();
    out.axes.resize(n);
    if (n == 0) return out;
    const double pad = style::layout_pad;

    // Heights: decorations first, then equal axes heights in what remains.
    std::vector<double> top(n), bottom(n);
    double decorations = 0;
    for (std::size_t i = 0; i < n; ++i) {
        top[i] = vertical_decorations(axes[i], text, bottom[i]);
        decorations += top[i] + bottom[i];
    }
    const double free_h = out.height - 2 * pad - static_cast<double>(n - 1) * style::panel_gap - decorations;
    const double axes_h = std::max(min_axes_side, free_h / static_cast<double>(n));

    // Limits: a shared x axis covers the data of every panel.
    Range shared_x;
    for (const auto& ax : axes) {
        Range yr;
        add_lines(ax, shared_x, yr);
    }
    double y = pad;
    double left = 0;
    for (std::size_t i = 0; i < n; ++i) {
        AxesLayout& al = out.axes[i];
        Range xr, yr;
        add_lines(axes[i], xr, yr);
        al.x = view_limits(fig.sharex() ? shared_x : xr, axes[i].xmargin);
        al.y = view_limits(yr, axes[i].ymargin);
        y += top[i];
        al.box.y = y;
        al.box.h = axes_h;
        al.title_baseline = y - style::title_pad;
        y += axes_h + bottom[i] + style::panel_gap;
        if (!axes[i].hidden) set_ticks(al.y, axes_h, false);
        left = std::max(left, left_decorations(axes[i], al.y, text));
    }

    // Widths: the widest y decorations fix one left edge for the column; the right edge
    // leaves room for the last x tick label.
    const double box_x = pad + left;
    double right_pad = pad;
    double box_w = 0;
    for (int pass = 0; pass < 3; ++pass) {
        box_w = std::max(min_axes_side, out.width - box_x - right_pad);
        double overflow = 0;
        for (std::size_t i = 0; i < n; ++i) {
            AxesLayout& al = out.axes[i];
            if (axes[i].hidden) continue;
            set_ticks(al.x, box_w, true);
            if (axes[i].show_xticklabels) overflow = std::max(overflow, right_overflow(al.x, box_x, box_w, text));
        }
        const double needed = pad + overflow;
        if (needed <= right_pad) break;
        right_pad = needed;
    }

    for (std::size_t i = 0; i < n; ++i) {
        AxesLayout& al = out.axes[i];
        const Axes& ax = axes[i];
        al.box.x = box_x;
        al.box.w = box_w;
        al.ylabel_x = box_x - left;
        al.xlabel_y = al.box.bottom() + style::tick_length + style::label_pad +
                      (ax.show_xticklabels ? style::tick_pad + text.measure("0123456789", tick_style).height : 0);
        al.legend = ax.legend && !ax.lines.empty();
        if (al.legend) al.legend_box = place_legend(ax, al, text);
        al.tables = place_tables(ax, al.box);
    }
    return out;
}

}  // namespace plot_utils
