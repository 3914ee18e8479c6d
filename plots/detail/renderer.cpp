// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "chart_style.h"

namespace plot_utils {
namespace {

// Draws a figure whose layout is already computed onto a Cairo context. For each axes the work
// goes from back to front: grid, bands and curves, frame and ticks, then texts, legend and tables,
// so the order of the calls decides what covers what. Data values become points through the axes'
// layout. All steps share the state of one context: those that set a clip or draw the grid, frame
// or table save and restore it, while colour, line width and joins set elsewhere linger, so each
// step sets what it depends on. Very long runs are thinned before drawing.
void set_color(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void draw_grid(cairo_t* cr, const AxesLayout& al, const FigureStyle& st) {
    // A width of zero or less turns the grid off.
    if (st.grid_width <= 0) return;
    cairo_save(cr);
    set_color(cr, style::grid_color);
    cairo_set_line_width(cr, st.grid_width);
    // The restore at the end also drops this dash pattern, which would otherwise break up the
    // frame drawn later.
    cairo_set_dash(cr, style::grid_dashes.data(), static_cast<int>(style::grid_dashes.size()), 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (double t : al.x.ticks) {
        // Only the x coordinate is kept, so the y passed in is just a value within the axis range.
        const double px = al.to_points(t, al.y.lo).x;
        cairo_move_to(cr, px, al.box.y);
        cairo_line_to(cr, px, al.box.bottom());
    }
    for (double t : al.y.ticks) {
        const double py = al.to_points(al.x.lo, t).y;
        cairo_move_to(cr, al.box.x, py);
        cairo_line_to(cr, al.box.right(), py);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Adds one marker's outline to the path. The shapes other than the circle are sized so that
// they look about as large as it does.
void draw_marker(cairo_t* cr, Point p, Marker marker, double size) {
    const double r = size / 2;
    // Without a new sub-path, cairo_arc would draw a line from the current point to the start of
    // the circle.
    cairo_new_sub_path(cr);
    switch (marker) {
        case Marker::circle:
        // draw_markers returns before it gets here with no marker; the case only completes the
        // switch.
        case Marker::none:
            cairo_arc(cr, p.x, p.y, r, 0, 2 * M_PI);
            break;
        case Marker::square:
            // A square with a side of 1.76 r has an area of 3.10 r², close to the circle's 3.14
            // r². For a size of 6, r is 3 and the side 5.28.
            cairo_rectangle(cr, p.x - 0.88 * r, p.y - 0.88 * r, 1.76 * r, 1.76 * r);
            break;
        case Marker::diamond:
            // The half diagonal of 1.25 r gives an area of 3.13 r², again close to the circle's.
            cairo_move_to(cr, p.x, p.y - 1.25 * r);
            cairo_line_to(cr, p.x + 1.25 * r, p.y);
            cairo_line_to(cr, p.x, p.y + 1.25 * r);
            cairo_line_to(cr, p.x - 1.25 * r, p.y);
            break;
        case Marker::triangle_up:
        case Marker::triangle_down: {
            // The y axis points down, so a positive sign puts the tip above the centre, and -1
            // mirrors the shape.
            const double s = marker == Marker::triangle_up ? 1 : -1;
            const double k = 1.3 * r;  // circumradius
            // The corners of an equilateral triangle lie one circumradius from its centre: 0.866
            // and 0.5 are the sine and cosine of 60 degrees. For a size of 6, k is 3.9, so the tip
            // is 3.9 above the centre and the base 1.95 below it.
            cairo_move_to(cr, p.x, p.y - s * k);
            cairo_line_to(cr, p.x + 0.866 * k, p.y + s * 0.5 * k);
            cairo_line_to(cr, p.x - 0.866 * k, p.y + s * 0.5 * k);
            break;
        }
    }
    cairo_close_path(cr);
}

// Fills and outlines all markers as one path in the current colour, which the caller must have
// set. The outline is centred on the edge, so a circle of size 6 with an edge width of 1 covers 7
// across.
void draw_markers(cairo_t* cr, const std::vector<Point>& points, Marker marker,
                  const FigureStyle& st) {
    if (marker == Marker::none || points.empty()) return;
    if (marker != Marker::circle) cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    for (const Point& p : points) draw_marker(cr, p, marker, st.marker_size);
    // The path must survive the fill, as the stroke below outlines the same shapes.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, st.marker_edge_width);
    cairo_stroke(cr);
}

void draw_polyline(cairo_t* cr, const std::vector<Point>& points, const Line& line,
                   const FigureStyle& st) {
    // A single point makes no line; its marker, if any, is drawn separately.
    if (points.size() < 2) return;
    cairo_set_line_width(cr, st.line_width * line.width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    std::vector<double> dashes = line.dashes;
    for (double& d : dashes) d *= st.line_width * line.width;
    if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_move_to(cr, points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
    // Back to solid, or the marker outlines and the next lines would be dashed too.
    if (!dashes.empty()) cairo_set_dash(cr, nullptr, 0, 0);
}

// The points of a run that carry a marker: every one, or, when the style spaces them, one
// each `spacing` points along the curve from `phase` on, so that dense daily curves stay
// legible and the curves of one axes do not put their markers on the same ages.
std::vector<Point> marked_points(const std::vector<Point>& run, double spacing, double phase) {
    if (spacing <= 0) return run;
    std::vector<Point> out;
    double along = 0;
    double next = phase;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (i > 0) along += std::hypot(run[i].x - run[i - 1].x, run[i].y - run[i - 1].y);
        // The small tolerance keeps a point that falls just short of the mark through rounding.
        if (along + 1e-9 >= next) {
            out.push_back(run[i]);
            // The next gap is counted from the marked point, so gaps do not shrink below the
            // spacing. With points 4 apart, spacing 10 and phase 0, the markers land at 0, 12 and
            // 24.
            next = along + spacing;
        }
    }
    return out;
}

// Finer than a pixel of any output (600 dpi is 0.12 pt) and than print shows: what a long
// series draws within one such step cannot be told apart.
constexpr double kThinStep = 0.1;

// A run of thousands of points per step of width (a daily series over a long life) as its
// look at the output's resolution: in each step of x, the first, lowest, highest and last
// point, in their order. A run of fewer points comes back as it is.
std::vector<Point> thinned(const std::vector<Point>& run) {
    if (run.size() < 4096) return run;
    std::vector<Point> out;
    std::size_t begin = 0;
    while (begin < run.size()) {
        // The step number of this x: 12.34 / 0.1 floors to 123. Only neighbours in the run are
        // grouped, so the order of the curve is kept.
        const double bucket = std::floor(run[begin].x / kThinStep);
        std::size_t end = begin + 1, low = begin, high = begin;
        for (; end < run.size() && std::floor(run[end].x / kThinStep) == bucket; ++end) {
            // The strict comparisons keep the earliest of equal extremes.
            if (run[end].y < run[low].y) low = end;
            if (run[end].y > run[high].y) high = end;
        }
        // Lowest and highest keep the vertical extent of the step, first and last its joins to the
        // neighbouring steps. Sorting the two extremes puts the indices in ascending order: begin
        // 10, high 12, low 14 and end 20 give 10, 12, 14, 19.
        std::size_t keep[] = {begin, std::min(low, high), std::max(low, high), end - 1};
        // As the indices ascend, equal ones stand side by side, so comparing with the previous one
        // drops every repeat. A step with one point yields one point.
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1]) out.push_back(run[keep[k]]);
        // end is at least begin + 1, so each pass moves on and the loop ends.
        begin = end;
    }
    return out;
}

// Markers drawn over one another within a step look as one: a marker is drawn only in a step
// of x and y that no marker of the run took yet.
std::vector<Point> apart(const std::vector<Point>& marks) {
    if (marks.size() < 4096) return marks;
    std::unordered_set<std::uint64_t> taken;
    std::vector<Point> out;
    for (const Point& p : marks) {
        // The detour through a signed integer lets negative steps wrap; converting a negative
        // double straight to an unsigned type is undefined.
        const auto ix =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(p.x / kThinStep)));
        const auto iy =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(p.y / kThinStep)));
        // The x step fills the upper 32 bits and the y step the lower 32. insert reports true only
        // for a new key, so the first marker of a step is the one kept.
        if (taken.insert((std::uint64_t{ix} << 32) | iy).second) out.push_back(p);
    }
    return out;
}

// `first` is the number of lines drawn before this set and `count` the total of both sets, so
// right-axis lines continue the left ones' numbering. count is not zero whenever there is a line
// to draw.
void draw_line_set(cairo_t* cr, const std::vector<Line>& lines, bool right, std::size_t first,
                   std::size_t count, const AxesLayout& al, const FigureStyle& st) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        Polylines runs;
        add_line_paths(line, al, right, runs);
        set_color(cr, line.color);
        // Spreads the first markers evenly over one spacing: at 30 points and 3 lines, the phases
        // are 0, 10 and 20.
        const double phase =
            st.marker_spacing * static_cast<double>(first + k) / static_cast<double>(count);
        for (const auto& run : runs) {
            draw_polyline(cr, thinned(run), line, st);
            // Markers are picked from the full run, not the thinned one, whose length along the
            // curve differs and would shift them.
            draw_markers(cr, apart(marked_points(run, st.marker_spacing, phase)), line.marker, st);
        }
    }
}

// Each run of points where x and both edges are finite: along the high edge and back along
// the low one.
void draw_bands(cairo_t* cr, const Axes& ax, const AxesLayout& al) {
    for (const Band& band : ax.bands) {
        cairo_set_source_rgba(cr, band.color.r, band.color.g, band.color.b, band.alpha);
        std::size_t k = 0;
        // The shortest of the three lists bounds the band, so no index runs past an end.
        const std::size_t n = std::min({band.x.size(), band.low.size(), band.high.size()});
        auto finite = [&](std::size_t i) {
            return std::isfinite(band.x[i]) && std::isfinite(band.low[i]) &&
                   std::isfinite(band.high[i]);
        };
        while (k < n) {
            if (!finite(k)) {
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end < n && finite(end)) ++end;
            for (std::size_t i = k; i < end; ++i) {
                const Point p = al.to_points(band.x[i], band.high[i]);
                if (i == k)
                    cairo_move_to(cr, p.x, p.y);
                else
                    cairo_line_to(cr, p.x, p.y);
            }
            // The test comes before the decrement, so the unsigned index visits end - 1 down to k
            // and stops properly even when k is 0: for k 0 and end 3, it takes 2, 1, 0.
            for (std::size_t i = end; i-- > k;) {
                const Point p = al.to_points(band.x[i], band.low[i]);
                cairo_line_to(cr, p.x, p.y);
            }
            cairo_close_path(cr);
            cairo_fill(cr);
            k = end;
        }
    }
}

// The clip cuts curves, markers and bands at the edge of the box. It has to be lifted again by the
// restore, as ticks and labels lie outside the box.
void draw_lines(cairo_t* cr, const Axes& ax, const AxesLayout& al, const FigureStyle& st) {
    cairo_save(cr);
    cairo_rectangle(cr, al.box.x, al.box.y, al.box.w, al.box.h);
    cairo_clip(cr);
    // Bands go first, so that the curves stay visible on top of them.
    draw_bands(cr, ax, al);
    const std::size_t count = ax.lines.size() + ax.right_lines.size();
    draw_line_set(cr, ax.lines, false, 0, count, al, st);
    if (al.right_axis) draw_line_set(cr, ax.right_lines, true, ax.lines.size(), count, al, st);
    cairo_restore(cr);
}

void draw_frame_and_ticks(cairo_t* cr, const AxesLayout& al, const FigureStyle& st) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, st.spine_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_rectangle(cr, al.box.x, al.box.y, al.box.w, al.box.h);
    // Cairo applies the line width when it strokes, so the frame has to be stroked before the tick
    // width is set.
    cairo_stroke(cr);
    cairo_set_line_width(cr, st.tick_width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (double t : al.x.ticks) {
        const double px = al.to_points(t, al.y.lo).x;
        cairo_move_to(cr, px, al.box.bottom());
        cairo_line_to(cr, px, al.box.bottom() + st.tick_length);
    }
    for (double t : al.y.ticks) {
        const double py = al.to_points(al.x.lo, t).y;
        cairo_move_to(cr, al.box.x, py);
        cairo_line_to(cr, al.box.x - st.tick_length, py);
    }
    if (al.right_axis) {
        for (double t : al.y2.ticks) {
            // Ticks of the right axis go through its own scale; the left one would put them at
            // wrong heights.
            const double py = al.to_points_right(al.x.lo, t).y;
            cairo_move_to(cr, al.box.right(), py);
            cairo_line_to(cr, al.box.right() + st.tick_length, py);
        }
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void draw_tick_labels(cairo_t* cr, const Axes& ax, const AxesLayout& al, const FigureStyle& st,
                      const TextEngine& text) {
    const TextStyle ts{st.tick_label_size, false};
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Panels above the last of a stack leave these out; their ticks are still drawn.
    if (ax.show_xticklabels) {
        for (std::size_t i = 0; i < al.x.ticks.size(); ++i) {
            const double px = al.to_points(al.x.ticks[i], al.y.lo).x;
            text.draw(cr, al.x.labels[i], ts, px, al.box.bottom() + st.tick_length + st.tick_pad,
                      HAlign::center, VAlign::top);
        }
    }
    for (std::size_t i = 0; i < al.y.ticks.size(); ++i) {
        const double py = al.to_points(al.x.lo, al.y.ticks[i]).y;
        // Labels are matched to ticks by index, so the layout must hold one label for each tick.
        text.draw(cr, al.y.labels[i], ts, al.box.x - st.tick_length - st.tick_pad, py,
                  HAlign::right, VAlign::center);
    }
    if (!al.right_axis) return;
    for (std::size_t i = 0; i < al.y2.ticks.size(); ++i) {
        const double py = al.to_points_right(al.x.lo, al.y2.ticks[i]).y;
        text.draw(cr, al.y2.labels[i], ts, al.box.right() + st.tick_length + st.tick_pad, py,
                  HAlign::left, VAlign::center);
    }
}

void draw_labels(cairo_t* cr, const Axes& ax, const AxesLayout& al, const FigureStyle& st,
                 const TextEngine& text) {
    const TextStyle ls{st.label_size, false, st.markup};
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double cx = al.box.x + al.box.w / 2;
    if (!ax.xlabel.empty())
        text.draw(cr, ax.xlabel, ls, cx, al.xlabel_y, HAlign::center, VAlign::top);
    if (!ax.ylabel.empty())
        text.draw(cr, ax.ylabel, ls, al.ylabel_x, al.box.y + al.box.h / 2, HAlign::center,
                  VAlign::top, true);
    if (al.right_axis && !ax.right_ylabel.empty())
        text.draw(cr, ax.right_ylabel, ls, al.right_ylabel_x, al.box.y + al.box.h / 2,
                  HAlign::center, VAlign::top, true);
}

void draw_title(cairo_t* cr, const Axes& ax, const AxesLayout& al, const FigureStyle& st,
                const TextEngine& text) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The letter stands at the left edge of the panel's decorations, on the title's baseline.
    if (!ax.panel_letter.empty())
        text.draw(cr, ax.panel_letter, {st.panel_letter_size, true}, al.ylabel_x, al.title_baseline,
                  HAlign::left, VAlign::baseline);
    // The panel letter is already drawn, so a panel without a title still gets it.
    if (ax.title.empty()) return;
    // A title size of zero or less on the axes means the style's size.
    const TextStyle ts{ax.title_size > 0 ? ax.title_size : st.title_size, ax.title_bold, st.markup};
    text.draw(cr, ax.title, ts, al.box.x + al.box.w / 2, al.title_baseline, HAlign::center,
              VAlign::baseline);
}

void draw_legend(cairo_t* cr, const Axes& ax, const AxesLayout& al, const FigureStyle& st,
                 const TextEngine& text) {
    if (!al.legend) return;
    const double fs = st.legend_size;
    // Distances scale with the font: at size 11 the border pad is 4.4, the handle 22 and the text
    // pad 8.8, so labels start 35.2 from the left edge of the box.
    const double x0 = al.legend_box.box.x + style::legend_border_pad * fs;
    const double handle = style::legend_handle_length * fs;
    std::vector<const Line*> entries;
    // The row centres are read by position in this list, left lines before right ones, so the
    // layout must count them in the same order.
    for (const auto& line : ax.lines) entries.push_back(&line);
    for (const auto& line : ax.right_lines) entries.push_back(&line);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Line& line = *entries[i];
        const double y = al.legend_box.row_centers[i];
        set_color(cr, line.color);
        // The sample goes through the same helpers as the curve, so dashes, width and marker match
        // it.
        draw_polyline(cr, {{x0, y}, {x0 + handle, y}}, line, st);
        draw_markers(cr, {{x0 + handle / 2, y}}, line.marker, st);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text.draw(cr, line.label, {fs, false, st.markup},
                  x0 + handle + style::legend_handle_text_pad * fs, y, HAlign::left,
                  VAlign::center);
    }
}

void draw_table(cairo_t* cr, const TextTable& table, const TableLayout& tl,
                const TextEngine& text) {
    const TextStyle ts{table.font_size, false};
    const std::size_t cols = tl.col_widths.size();
    // Holds the left edge of each column and, last, the right edge of the table: widths 50 and 30
    // from x 10 give 10, 60, 90.
    std::vector<double> col_x{tl.box.x};
    for (double w : tl.col_widths) col_x.push_back(col_x.back() + w);
    auto cell_box = [&](std::size_t row, std::size_t col) {
        return Box{col_x[col], tl.box.y + static_cast<double>(row) * tl.row_height,
                   tl.col_widths[col], tl.row_height};
    };
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    // Row 0 is the header, so n body rows need n + 1 rows of boxes, hence the <=.
    for (std::size_t r = 0; r <= table.cells.size(); ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            const Box b = cell_box(r, c);
            cairo_rectangle(cr, b.x, b.y, b.w, b.h);
        }
    }
    cairo_stroke(cr);
    for (std::size_t c = 0; c < table.headers.size() && c < cols; ++c) {
        const Box b = cell_box(0, c);
        text.draw(cr, table.headers[c], ts, b.x + b.w / 2, b.y + b.h / 2, HAlign::center,
                  VAlign::center);
    }
    // Body texts sit right-aligned, a tenth of the column width in from the border.
    for (std::size_t r = 0; r < table.cells.size(); ++r) {
        // Texts beyond the last column are dropped, and a short row leaves its remaining boxes
        // empty.
        for (std::size_t c = 0; c < table.cells[r].size() && c < cols; ++c) {
            const Box b = cell_box(r + 1, c);
            text.draw(cr, table.cells[r][c], ts, b.right() - 0.1 * b.w, b.y + b.h / 2,
                      HAlign::right, VAlign::center);
        }
    }
    cairo_restore(cr);
}

}  // namespace

// The layout must belong to this figure: its axes are read by the same index, without a check of
// their number.
void draw_figure(cairo_t* cr, const Figure& fig, const FigureLayout& layout,
                 const TextEngine& text) {
    const FigureStyle& st = fig.style();
    for (std::size_t i = 0; i < fig.axes().size(); ++i) {
        const Axes& ax = fig.axes()[i];
        const AxesLayout& al = layout.axes[i];
        // Hidden axes lose their grid, curves, frame and labels but keep title, legend and tables,
        // so a page can hold a table alone.
        if (!ax.hidden) {
            draw_grid(cr, al, st);
            draw_lines(cr, ax, al, st);
            draw_frame_and_ticks(cr, al, st);
            draw_tick_labels(cr, ax, al, st, text);
            draw_labels(cr, ax, al, st, text);
        }
        draw_title(cr, ax, al, st, text);
        draw_legend(cr, ax, al, st, text);
        for (std::size_t t = 0; t < ax.tables.size() && t < al.tables.size(); ++t)
            draw_table(cr, ax.tables[t], al.tables[t], text);
    }
}

}  // namespace plot_utils
