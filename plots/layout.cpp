// SPDX-License-Identifier: GPL-3.0-or-later
#include "plots/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "chart_style.h"
#include "tick_locator.h"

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
void add_lines(const std::vector<Line>& lines, Range& xr, Range& yr) {
    for (const auto& line : lines) {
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

void set_ticks(AxisLayout& axis, double length, bool x_axis, const FigureStyle& st) {
    axis.ticks = nice_ticks(axis.lo, axis.hi, tick_bins(length, st.tick_label_size, x_axis));
    axis.labels = tick_labels(axis.ticks);
}

TextStyle tick_style(const FigureStyle& st) {
    return {st.tick_label_size, false};
}
TextStyle label_style(const FigureStyle& st) {
    return {st.label_size, false, st.markup};
}

TextStyle title_style(const Axes& ax, const FigureStyle& st) {
    return {ax.title_size > 0 ? ax.title_size : st.title_size, ax.title_bold, st.markup};
}

// The title and the panel letter share the row above the axes.
double title_space(const Axes& ax, const FigureStyle& st, const TextEngine& text) {
    double space = 0;
    if (!ax.title.empty())
        space = st.title_pad + text.measure(ax.title, title_style(ax, st)).baseline;
    if (!ax.panel_letter.empty())
        space = std::max(
            space,
            st.title_pad + text.measure(ax.panel_letter, {st.panel_letter_size, true}).baseline);
    return space;
}

double vertical_decorations(const Axes& ax, const FigureStyle& st, const TextEngine& text,
                            double& bottom) {
    bottom = 0;
    if (ax.hidden) return title_space(ax, st, text);
    bottom = st.tick_length;
    if (ax.show_xticklabels)
        bottom += st.tick_pad + text.measure("0123456789", tick_style(st)).height;
    if (!ax.xlabel.empty())
        bottom += st.label_pad + text.measure(ax.xlabel, label_style(st)).height;
    return title_space(ax, st, text);
}

double widest(const std::vector<std::string>& labels, const FigureStyle& st,
              const TextEngine& text) {
    double w = 0;
    for (const auto& l : labels) w = std::max(w, text.measure(l, tick_style(st)).width);
    return w;
}

// Tick marks, tick labels and the rotated label of a y axis, left or right of the axes.
double y_decorations(const std::string& label, const AxisLayout& y, const FigureStyle& st,
                     const TextEngine& text) {
    double side = st.tick_length + st.tick_pad + widest(y.labels, st, text);
    if (!label.empty()) side += st.label_pad + text.measure(label, label_style(st)).height;
    return side;
}

double left_decorations(const Axes& ax, const AxisLayout& y, const FigureStyle& st,
                        const TextEngine& text) {
    if (ax.hidden) return 0;
    return y_decorations(ax.ylabel, y, st, text);
}

// How far the last x tick label reaches past the axes' right edge.
double right_overflow(const AxisLayout& x, double box_x, double box_w, const FigureStyle& st,
                      const TextEngine& text) {
    if (x.ticks.empty() || x.hi == x.lo) return 0;
    double reach = 0;
    for (std::size_t i = 0; i < x.ticks.size(); ++i) {
        const double pos = box_x + (x.ticks[i] - x.lo) / (x.hi - x.lo) * box_w;
        reach = std::max(
            reach, pos + text.measure(x.labels[i], tick_style(st)).width / 2 - (box_x + box_w));
    }
    return reach;
}

struct LegendSize {
    double width = 0;
    double height = 0;
    double row_height = 0;
};

// The legend's entries: the curves of the left axis, then those of the right one.
std::size_t legend_entries(const Axes& ax) {
    return ax.lines.size() + ax.right_lines.size();
}

LegendSize legend_size(const Axes& ax, const FigureStyle& st, const TextEngine& text) {
    const TextStyle legend_style{st.legend_size, false, st.markup};
    const double fs = st.legend_size;
    LegendSize size;
    double text_w = 0;
    for (const auto* lines : {&ax.lines, &ax.right_lines}) {
        for (const auto& line : *lines) {
            const TextExtent e = text.measure(line.label, legend_style);
            text_w = std::max(text_w, e.width);
            size.row_height = std::max(size.row_height, e.height);
        }
    }
    const auto rows = static_cast<double>(legend_entries(ax));
    size.width = 2 * style::legend_border_pad * fs + style::legend_handle_length * fs +
                 style::legend_handle_text_pad * fs + text_w;
    size.height = 2 * style::legend_border_pad * fs + rows * size.row_height +
                  std::max(0.0, rows - 1) * style::legend_label_spacing * fs;
    return size;
}

LegendLayout legend_at(const Box& box, const LegendSize& size, std::size_t entries,
                       const FigureStyle& st) {
    const double fs = st.legend_size;
    LegendLayout legend;
    legend.box = box;
    legend.row_height = size.row_height;
    double y = box.y + style::legend_border_pad * fs + size.row_height / 2;
    for (std::size_t i = 0; i < entries; ++i) {
        legend.row_centers.push_back(y);
        y += size.row_height + style::legend_label_spacing * fs;
    }
    return legend;
}

double legend_inset(const FigureStyle& st) {
    return style::legend_axes_pad * st.legend_size;
}

// Inside the axes where it hides the least data; nothing when it would not fit there or
// would hide data wherever it went: it then goes beside the axes.
std::optional<Box> legend_inside(const Axes& ax, const AxesLayout& al, const LegendSize& size,
                                 const FigureStyle& st) {
    const double inset = legend_inset(st);
    if (size.width > al.box.w - 2 * inset || size.height > al.box.h - 2 * inset)
        return std::nullopt;
    const Polylines paths = line_paths(ax, al);
    const Box box = best_legend_box(al.box, size.width, size.height, inset, paths);
    if (legend_badness(box, paths) > 0) return std::nullopt;
    return box;
}

// The narrowest a column may be so that its texts stay inside their cells: body texts sit
// right-aligned a tenth of the width in from the right border, headers centred, and every
// text keeps half its font size clear of the other border.
std::vector<double> needed_widths(const TextTable& t, std::size_t cols, const TextEngine& text) {
    const TextStyle ts{t.font_size, false};
    const double pad = 0.5 * t.font_size;
    std::vector<double> need(cols, 0);
    for (std::size_t c = 0; c < t.headers.size() && c < cols; ++c)
        need[c] = text.measure(t.headers[c], ts).width + 2 * pad;
    for (const auto& row : t.cells)
        for (std::size_t c = 0; c < row.size() && c < cols; ++c)
            need[c] = std::max(need[c], (text.measure(row[c], ts).width + pad) / 0.9);
    return need;
}

// Equal shares of `width` when every column's texts fit in one; otherwise the columns that
// need more get what they need and the others share the rest equally. When even that does
// not fit, every column takes what it needs and the table grows past `width`.
std::vector<double> column_widths(const std::vector<double>& need, double width) {
    std::vector<bool> fixed(need.size(), false);
    double share = 0;
    for (bool changed = true; changed;) {
        changed = false;
        double rest = width;
        std::size_t free_cols = 0;
        for (std::size_t c = 0; c < need.size(); ++c) {
            if (fixed[c])
                rest -= need[c];
            else
                ++free_cols;
        }
        if (free_cols == 0) break;
        share = rest / static_cast<double>(free_cols);
        for (std::size_t c = 0; c < need.size(); ++c) {
            if (!fixed[c] && need[c] > share) {
                fixed[c] = true;
                changed = true;
            }
        }
    }
    std::vector<double> widths(need.size());
    for (std::size_t c = 0; c < need.size(); ++c) widths[c] = fixed[c] ? need[c] : share;
    return widths;
}

// Centred in the axes box, rows of 1.2 times a 10-point text line before the table's own
// scaling.
std::vector<TableLayout> place_tables(const Axes& ax, const Box& box, const TextEngine& text) {
    std::vector<TableLayout> out;
    for (const auto& t : ax.tables) {
        TableLayout tl;
        const std::size_t cols = std::max<std::size_t>(1, t.headers.size());
        tl.col_widths = column_widths(needed_widths(t, cols, text), box.w);
        tl.row_height = 10 * 1.2 * t.row_scale;
        double width = 0;
        for (double w : tl.col_widths) width += w;
        const double height = tl.row_height * static_cast<double>(t.cells.size() + 1);
        tl.box = {box.x + (box.w - width) / 2, box.y + (box.h - height) / 2, width, height};
        out.push_back(tl);
    }
    return out;
}

}  // namespace

Point AxesLayout::to_points(double x_value, double y_value) const {
    return {box.x + (x_value - x.lo) / (x.hi - x.lo) * box.w,
            box.bottom() - (y_value - y.lo) / (y.hi - y.lo) * box.h};
}

Point AxesLayout::to_points_right(double x_value, double y_value) const {
    return {box.x + (x_value - x.lo) / (x.hi - x.lo) * box.w,
            box.bottom() - (y_value - y2.lo) / (y2.hi - y2.lo) * box.h};
}

void add_line_paths(const Line& line, const AxesLayout& layout, bool right, Polylines& out) {
    std::vector<Point> run;
    for (std::size_t i = 0; i < line.x.size() && i < line.y.size(); ++i) {
        if (std::isfinite(line.x[i]) && std::isfinite(line.y[i])) {
            run.push_back(right ? layout.to_points_right(line.x[i], line.y[i])
                                : layout.to_points(line.x[i], line.y[i]));
            continue;
        }
        if (!run.empty()) out.push_back(std::move(run));
        run.clear();
    }
    if (!run.empty()) out.push_back(std::move(run));
}

Polylines line_paths(const Axes& ax, const AxesLayout& layout) {
    Polylines out;
    for (const auto& line : ax.lines) add_line_paths(line, layout, false, out);
    for (const auto& line : ax.right_lines) add_line_paths(line, layout, true, out);
    return out;
}

namespace {

// The vertical room of every panel: its decorations above and below, and one height for
// all axes boxes, equal shares of what the decorations leave.
struct PanelHeights {
    std::vector<double> top;
    std::vector<double> bottom;
    double axes = 0;
};

PanelHeights panel_heights(const std::vector<Axes>& axes, const FigureStyle& st, double fig_height,
                           const TextEngine& text) {
    const std::size_t n = axes.size();
    PanelHeights h{std::vector<double>(n), std::vector<double>(n), 0};
    double decorations = 0;
    for (std::size_t i = 0; i < n; ++i) {
        h.top[i] = vertical_decorations(axes[i], st, text, h.bottom[i]);
        decorations += h.top[i] + h.bottom[i];
    }
    const double free_h =
        fig_height - 2 * st.layout_pad - static_cast<double>(n - 1) * st.panel_gap - decorations;
    h.axes = std::max(min_axes_side, free_h / static_cast<double>(n));
    return h;
}

// The widths the y decorations need beside the axes boxes: the widest on each side.
struct SideWidths {
    double left = 0;
    double right = 0;
};

// Sets the limits of every panel (a shared x axis covers the data of all of them), stacks
// the axes boxes from the top and puts the y ticks on them.
SideWidths stack_panels(const Figure& fig, const PanelHeights& heights, const TextEngine& text,
                        FigureLayout& out) {
    const auto& axes = fig.axes();
    const FigureStyle& st = fig.style();
    Range shared_x;
    for (const auto& ax : axes) {
        Range yr;
        add_lines(ax.lines, shared_x, yr);
        add_lines(ax.right_lines, shared_x, yr);
    }
    double y = st.layout_pad;
    SideWidths sides;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        AxesLayout& al = out.axes[i];
        Range xr, yr, y2r;
        add_lines(axes[i].lines, xr, yr);
        add_lines(axes[i].right_lines, xr, y2r);
        for (const auto& band : axes[i].bands)
            for (std::size_t k = 0; k < band.x.size(); ++k) {
                xr.add(band.x[k]);
                shared_x.add(band.x[k]);
            }
        al.x = view_limits(fig.sharex() ? shared_x : xr, axes[i].xmargin);
        al.y = axes[i].fixed_y
                   ? AxisLayout{axes[i].ylo, axes[i].yhi, axes[i].yticks, axes[i].yticklabels}
                   : view_limits(yr, axes[i].ymargin);
        al.right_axis = !axes[i].right_lines.empty() && !axes[i].hidden;
        if (al.right_axis) al.y2 = view_limits(y2r, axes[i].right_ymargin);
        y += heights.top[i];
        al.box.y = y;
        al.box.h = heights.axes;
        al.title_baseline = y - st.title_pad;
        y += heights.axes + heights.bottom[i] + st.panel_gap;
        if (!axes[i].hidden && !axes[i].fixed_y) set_ticks(al.y, heights.axes, false, st);
        sides.left = std::max(sides.left, left_decorations(axes[i], al.y, st, text));
        if (al.right_axis) {
            set_ticks(al.y2, heights.axes, false, st);
            sides.right =
                std::max(sides.right, y_decorations(axes[i].right_ylabel, al.y2, st, text));
        }
    }
    return sides;
}

// Gives every axes box the width from box_x to a right edge that leaves room for the last
// x tick label and, when beside_w is not 0, for legends of that width beside the axes; the
// x ticks follow the width, so this settles in a few passes. Returns the gap between the
// axes and a legend beside them.
// A right-hand y axis widens the room the x tick labels would need to `right_w`.
double fit_widths(const std::vector<Axes>& axes, const FigureStyle& st, double box_x,
                  double right_w, double beside_w, const TextEngine& text, FigureLayout& out) {
    const double pad = st.layout_pad;
    const double inset = legend_inset(st);
    double right_pad = pad + right_w + (beside_w > 0 ? inset + beside_w : 0);
    double overflow = 0;
    double box_w = 0;
    for (int pass = 0; pass < 3; ++pass) {
        box_w = std::max(min_axes_side, out.width - box_x - right_pad);
        overflow = 0;
        for (std::size_t i = 0; i < axes.size(); ++i) {
            if (axes[i].hidden) continue;
            set_ticks(out.axes[i].x, box_w, true, st);
            if (axes[i].show_xticklabels)
                overflow =
                    std::max(overflow, right_overflow(out.axes[i].x, box_x, box_w, st, text));
        }
        overflow = std::max(overflow, right_w);
        const double beside_gap = std::max(inset, overflow + pad);
        const double needed = beside_w > 0 ? beside_gap + beside_w + pad : pad + overflow;
        if (needed <= right_pad) break;
        right_pad = needed;
    }
    for (auto& al : out.axes) {
        al.box.x = box_x;
        al.box.w = box_w;
    }
    return std::max(inset, overflow + pad);
}

// Which panels show a legend, how big each is and whether it fits inside its axes; the
// widest of those that do not fit sets the room beside the axes.
struct LegendPlan {
    std::vector<LegendSize> sizes;
    std::vector<std::optional<Box>> inside;
    double beside_width = 0;
};

LegendPlan plan_legends(const std::vector<Axes>& axes, const FigureStyle& st,
                        const TextEngine& text, FigureLayout& out) {
    LegendPlan plan{std::vector<LegendSize>(axes.size()),
                    std::vector<std::optional<Box>>(axes.size()), 0};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        AxesLayout& al = out.axes[i];
        al.legend = axes[i].legend && legend_entries(axes[i]) > 0;
        if (!al.legend) continue;
        plan.sizes[i] = legend_size(axes[i], st, text);
        plan.inside[i] = legend_inside(axes[i], al, plan.sizes[i], st);
        if (!plan.inside[i]) plan.beside_width = std::max(plan.beside_width, plan.sizes[i].width);
    }
    return plan;
}

// The axis labels, the legends (inside or beside the axes) and the tables of every panel,
// once the axes boxes are final.
void place_decorations(const std::vector<Axes>& axes, const FigureStyle& st, double ylabel_x,
                       LegendPlan legends, double beside_gap, const TextEngine& text,
                       FigureLayout& out) {
    const double tick_h = text.measure("0123456789", tick_style(st)).height;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        AxesLayout& al = out.axes[i];
        const Axes& ax = axes[i];
        al.ylabel_x = ylabel_x;
        al.xlabel_y = al.box.bottom() + st.tick_length + st.label_pad +
                      (ax.show_xticklabels ? st.tick_pad + tick_h : 0);
        if (al.right_axis)
            al.right_ylabel_x = al.box.right() + st.tick_length + st.tick_pad +
                                widest(al.y2.labels, st, text) + st.label_pad;
        if (al.legend) {
            auto& inside = legends.inside[i];
            const LegendSize& size = legends.sizes[i];
            // The axes may have narrowed for another panel's legend: place again.
            if (legends.beside_width > 0 && inside) inside = legend_inside(ax, al, size, st);
            const Box box =
                inside ? *inside
                       : Box{al.box.right() + beside_gap, al.box.y, size.width, size.height};
            al.legend_box = legend_at(box, size, legend_entries(ax), st);
        }
        al.tables = place_tables(ax, al.box, text);
    }
}

}  // namespace

FigureLayout layout_figure(const Figure& fig, const TextEngine& text) {
    FigureLayout out;
    out.width = fig.size().width * 72;
    out.height = fig.size().height * 72;
    const auto& axes = fig.axes();
    out.axes.resize(axes.size());
    if (axes.empty()) return out;

    const FigureStyle& st = fig.style();
    const PanelHeights heights = panel_heights(axes, st, out.height, text);
    const SideWidths sides = stack_panels(fig, heights, text, out);
    // The widest y decorations fix one left edge for the column.
    const double box_x = st.layout_pad + sides.left;
    fit_widths(axes, st, box_x, sides.right, 0, text, out);
    const LegendPlan legends = plan_legends(axes, st, text, out);
    const double beside_gap = legends.beside_width > 0 ? fit_widths(axes, st, box_x, sides.right,
                                                                    legends.beside_width, text, out)
                                                       : 0;
    place_decorations(axes, st, box_x - sides.left, legends, beside_gap, text, out);
    return out;
}

}  // namespace plot_utils
