// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figure model: what a figure holds before it is laid out and drawn. Everything is in
// points (1/72 inch) except the figure size, which is in inches.
#include <string>
#include <vector>

#include "plots/charts.h"

namespace plot_utils {

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const Rgb&) const = default;
};

enum class Marker { circle, square, triangle_up, diamond, triangle_down, none };

// One curve: points joined by a line, a marker at every point (or as the style spaces
// them). Points with a non-finite coordinate are left out and break the line.
struct Line {
    std::vector<double> x;
    std::vector<double> y;
    std::string label;
    Rgb color;
    Marker marker = Marker::circle;
    std::vector<double> dashes;  // on and off lengths in multiples of the line width; empty: solid
    double width = 1;            // in multiples of the style's line width
};

// A light fill between two curves over the same x: a band of uncertainty. Points where x or
// either edge is not finite break it.
struct Band {
    std::vector<double> x;
    std::vector<double> low;
    std::vector<double> high;
    Rgb color;
    double alpha = 0.2;
};

// Sizes and spacings of a figure, in points. The classic charts use classic_figure_style();
// a figure for print at a journal's column width uses journal_style.
struct FigureStyle {
    double title_size = 0;
    double label_size = 0;
    double tick_label_size = 0;
    double legend_size = 0;
    double panel_letter_size = 0;
    double line_width = 0;
    double marker_size = 0;  // across the marker
    double marker_edge_width = 0;
    // Least distance along a curve between two of its markers; 0: a marker at every point.
    double marker_spacing = 0;
    double title_pad = 0;
    double label_pad = 0;
    double tick_length = 0;
    double tick_width = 0;
    double tick_pad = 0;
    double spine_width = 0;
    double grid_width = 0;  // 0: no grid
    double layout_pad = 0;
    double panel_gap = 0;
    double crop_margin_in = 0;
    // Axis labels, titles and legend texts are Pango markup, so that symbols can be set in
    // italics with subscripts; the builder escapes the user's texts.
    bool markup = false;
    // When set, an output smaller than this is widened with white around its ink to this
    // size, so that a figure for print has exactly the size it was made for.
    double page_width_in = 0;
    double page_height_in = 0;
};

// The one style of the classic charts.
FigureStyle classic_figure_style();

// Text at 8 points (legends at 7), lines and markers for a figure printed `width_mm` wide;
// wider than a double column (174 mm), everything grows in proportion.
FigureStyle journal_style(double width_mm);

// A table of texts drawn inside a hidden axes (the report's summary page).
struct TextTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> cells;
    double font_size = 8;
    double row_scale = 1.2;
};

struct Axes {
    std::vector<Line> lines;
    std::string title;
    std::string xlabel;
    std::string ylabel;
    double title_size = 0;  // 0: the style's axes title size
    bool title_bold = false;
    double xmargin = 0;  // share of the data span added on each side
    double ymargin = 0;
    bool legend = false;
    bool hidden = false;  // no frame, ticks, grid or background
    bool show_xticklabels = true;
    std::vector<TextTable> tables;
    // Curves on a second y axis at the right, with its own limits, ticks and label.
    std::vector<Line> right_lines;
    std::string right_ylabel;
    double right_ymargin = 0;
    std::string panel_letter;  // "(a)": drawn bold at the panel's upper left
    std::vector<Band> bands;   // under the lines
    // A y axis of fixed limits, ticks and tick labels (a logarithmic axis drawn on the
    // logarithms of its values) instead of limits and ticks from the data.
    bool fixed_y = false;
    double ylo = 0, yhi = 1;
    std::vector<double> yticks;
    std::vector<std::string> yticklabels;

    // A new line in the next colour of the palette, which restarts in every axes.
    Line& plot(std::vector<double> x, std::vector<double> y, std::string label);
};

class Figure {
  public:
    Figure(FigSize size, double dpi) : size_(size), dpi_(dpi), style_(classic_figure_style()) {}
    Figure(FigSize size, double dpi, const FigureStyle& style)
        : size_(size), dpi_(dpi), style_(style) {}

    FigSize size() const { return size_; }
    void set_size(FigSize size) { size_ = size; }
    double dpi() const { return dpi_; }

    // A column of `rows` panels; with `sharex` all show one x range and only the bottom
    // panel has x tick labels.
    void add_column(std::size_t rows, bool sharex);
    std::vector<Axes>& axes() { return axes_; }
    const std::vector<Axes>& axes() const { return axes_; }
    bool sharex() const { return sharex_; }
    const FigureStyle& style() const { return style_; }
    void set_style(const FigureStyle& style) { style_ = style; }

  private:
    FigSize size_;
    double dpi_;
    bool sharex_ = false;
    FigureStyle style_;
    std::vector<Axes> axes_;
};

}  // namespace plot_utils
