/*
 * Paints a laid-out figure onto a Cairo context. Positions come from the layout and sizes and
 * colours mostly from the shared style, so the figure and the layout passed in must belong
 * together. Each axes is painted from back to front, the grid first and the legend and tables
 * last. The helpers share the context's colour, line width and current path, so each sets what it
 * needs, and those that change dashes or clipping restore the earlier state.
 */
#include "renderer.h"

#include <cmath>
#include <vector>

#include "chart_style.h"

namespace plot_utils {
namespace {

void set_color(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// The save and restore pair keeps the dash pattern from leaking into the curves and frame drawn
// afterwards.
void draw_grid(cairo_t* cr, const AxesLayout& al) {
    cairo_save(cr);
    set_color(cr, style::grid_color);
    cairo_set_line_width(cr, style::grid_width);
    cairo_set_dash(cr, style::grid_dashes.data(), static_cast<int>(style::grid_dashes.size()), 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (double t : al.x.ticks) {
        // Only the x coordinate is used, so the y value passed in merely has to be a valid one;
        // the lower axis limit serves.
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

void draw_marker(cairo_t* cr, Point p) {
    // Without a new sub-path Cairo would join the previous circle to this arc with a straight
    // line, as all markers of a run share one path.
    cairo_new_sub_path(cr);
    cairo_arc(cr, p.x, p.y, style::marker_size / 2, 0, 2 * M_PI);
    cairo_close_path(cr);
}

void draw_markers(cairo_t* cr, const std::vector<Point>& points) {
    for (const Point& p : points) draw_marker(cr, p);
    // Keeps the path after filling so that the same circles can be stroked. Half of the 1.0 edge
    // falls outside, so a marker of diameter 6 covers 7 across.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, style::marker_edge_width);
    cairo_stroke(cr);
}

void draw_polyline(cairo_t* cr, const std::vector<Point>& points) {
    // A single point makes no line, but its marker is still drawn by draw_markers.
    if (points.size() < 2) return;
    cairo_set_line_width(cr, style::line_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
}

void draw_lines(cairo_t* cr, const Axes& ax, const AxesLayout& al) {
    cairo_save(cr);
    // Limits curves and markers to the axes box, so a marker centred on the border shows only its
    // inner part. The clip lasts until the restore, which lets the tick labels outside the box be
    // drawn later.
    cairo_rectangle(cr, al.box.x, al.box.y, al.box.w, al.box.h);
    cairo_clip(cr);
    for (const auto& line : ax.lines) {
        // line_paths takes an Axes, so each line is wrapped alone in one; the runs it returns then
        // all belong to the colour set here. Runs are drawn one by one, so no stroke connects one
        // to the next.
        Axes single;
        single.lines.push_back(line);
        set_color(cr, line.color);
        for (const auto& run : line_paths(single, al)) {
            draw_polyline(cr, run);
            draw_markers(cr, run);
        }
    }
    cairo_restore(cr);
}

// Drawn after the curves so that the frame lies over their clipped edges. Y grows downwards, so
// adding the tick length at the bottom and subtracting it at the left makes both sets of ticks
// point outwards.
void draw_frame_and_ticks(cairo_t* cr, const AxesLayout& al) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, style::spine_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_rectangle(cr, al.box.x, al.box.y, al.box.w, al.box.h);
    cairo_stroke(cr);
    cairo_set_line_width(cr, style::tick_width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (double t : al.x.ticks) {
        const double px = al.to_points(t, al.y.lo).x;
        cairo_move_to(cr, px, al.box.bottom());
        cairo_line_to(cr, px, al.box.bottom() + style::tick_length);
    }
    for (double t : al.y.ticks) {
        const double py = al.to_points(al.x.lo, t).y;
        cairo_move_to(cr, al.box.x, py);
        cairo_line_to(cr, al.box.x - style::tick_length, py);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void draw_tick_labels(cairo_t* cr, const Axes& ax, const AxesLayout& al, const TextEngine& text) {
    const TextStyle ts{style::tick_label_size, false};
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (ax.show_xticklabels) {
        for (std::size_t i = 0; i < al.x.ticks.size(); ++i) {
            const double px = al.to_points(al.x.ticks[i], al.y.lo).x;
            text.draw(cr, al.x.labels[i], ts, px,
                      al.box.bottom() + style::tick_length + style::tick_pad, HAlign::center,
                      VAlign::top);
        }
    }
    for (std::size_t i = 0; i < al.y.ticks.size(); ++i) {
        const double py = al.to_points(al.x.lo, al.y.ticks[i]).y;
        text.draw(cr, al.y.labels[i], ts, al.box.x - style::tick_length - style::tick_pad, py,
                  HAlign::right, VAlign::center);
    }
}

// Both labels are centred on the axes box, not on the whole figure; an empty text is skipped.
void draw_labels(cairo_t* cr, const Axes& ax, const AxesLayout& al, const TextEngine& text) {
    const TextStyle ls{style::label_size, false};
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double cx = al.box.x + al.box.w / 2;
    if (!ax.xlabel.empty())
        text.draw(cr, ax.xlabel, ls, cx, al.xlabel_y, HAlign::center, VAlign::top);
    if (!ax.ylabel.empty())
        text.draw(cr, ax.ylabel, ls, al.ylabel_x, al.box.y + al.box.h / 2, HAlign::center,
                  VAlign::top, true);
}

void draw_title(cairo_t* cr, const Axes& ax, const AxesLayout& al, const TextEngine& text) {
    if (ax.title.empty()) return;
    // A title size of zero or less means the style's default of 18.
    const TextStyle ts{ax.title_size > 0 ? ax.title_size : style::title_size, ax.title_bold};
    cairo_set_source_rgb(cr, 0, 0, 0);
    text.draw(cr, ax.title, ts, al.box.x + al.box.w / 2, al.title_baseline, HAlign::center,
              VAlign::baseline);
}

// Needs one row centre per line of the axes. With the 11-unit font the sample starts 4.4 from the
// box edge and is 22 long, and the text begins at 4.4 + 22 + 8.8 = 35.2.
void draw_legend(cairo_t* cr, const Axes& ax, const AxesLayout& al, const TextEngine& text) {
    if (!al.legend) return;
    const double fs = style::legend_size;
    const double x0 = al.legend_box.box.x + style::legend_border_pad * fs;
    const double handle = style::legend_handle_length * fs;
    for (std::size_t i = 0; i < ax.lines.size(); ++i) {
        const double y = al.legend_box.row_centers[i];
        set_color(cr, ax.lines[i].color);
        // The sample goes through the same helpers as the curves, so a change of line or marker
        // style shows in both.
        draw_polyline(cr, {{x0, y}, {x0 + handle, y}});
        draw_markers(cr, {{x0 + handle / 2, y}});
        // The sample left the line's colour on the context; without this reset the text would take
        // it.
        cairo_set_source_rgb(cr, 0, 0, 0);
        text.draw(cr, ax.lines[i].label, {fs, false},
                  x0 + handle + style::legend_handle_text_pad * fs, y, HAlign::left,
                  VAlign::center);
    }
}

void draw_table(cairo_t* cr, const TextTable& table, const TableLayout& tl,
                const TextEngine& text) {
    const TextStyle ts{table.font_size, false};
    const std::size_t cols = tl.col_widths.size();
    // Left edge of each column, plus the right edge of the last: widths 40 and 60 from x = 10 give
    // 10, 50 and 110.
    std::vector<double> col_x{tl.box.x};
    for (double w : tl.col_widths) col_x.push_back(col_x.back() + w);
    auto cell_box = [&](std::size_t row, std::size_t col) {
        return Box{col_x[col], tl.box.y + static_cast<double>(row) * tl.row_height,
                   tl.col_widths[col], tl.row_height};
    };
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    // Row 0 is the header, so the loop runs one past the body rows: 3 rows of cells give 4 rows of
    // boxes.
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
        // The column widths fix the number of columns. Cells beyond it are not drawn, and a short
        // row leaves its remaining boxes empty.
        for (std::size_t c = 0; c < table.cells[r].size() && c < cols; ++c) {
            const Box b = cell_box(r + 1, c);
            text.draw(cr, table.cells[r][c], ts, b.right() - 0.1 * b.w, b.y + b.h / 2,
                      HAlign::right, VAlign::center);
        }
    }
    cairo_restore(cr);
}

}  // namespace

// The layout must hold an entry for each axes of the figure, in the same order, as both are read
// by one index.
void draw_figure(cairo_t* cr, const Figure& fig, const FigureLayout& layout,
                 const TextEngine& text) {
    for (std::size_t i = 0; i < fig.axes().size(); ++i) {
        const Axes& ax = fig.axes()[i];
        const AxesLayout& al = layout.axes[i];
        // Hidden axes lose only their grid, curves, frame and labels; a title, legend or table is
        // still drawn, so an axes can serve as a bare page for a table.
        if (!ax.hidden) {
            draw_grid(cr, al);
            draw_lines(cr, ax, al);
            draw_frame_and_ticks(cr, al);
            draw_tick_labels(cr, ax, al, text);
            draw_labels(cr, ax, al, text);
        }
        draw_title(cr, ax, al, text);
        draw_legend(cr, ax, al, text);
        // Stops at the shorter list, so a table without a layout is skipped.
        for (std::size_t t = 0; t < ax.tables.size() && t < al.tables.size(); ++t)
            draw_table(cr, ax.tables[t], al.tables[t], text);
    }
}

}  // namespace plot_utils
