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

// One curve: points joined by a line, a circle marker at every point. Points with a
// non-finite coordinate are left out and break the line.
struct Line {
    std::vector<double> x;
    std::vector<double> y;
    std::string label;
    Rgb color;
};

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

    // A new line in the next colour of the palette, which restarts in every axes.
    Line& plot(std::vector<double> x, std::vector<double> y, std::string label);
};

class Figure {
  public:
    Figure(FigSize size, double dpi) : size_(size), dpi_(dpi) {}

    FigSize size() const { return size_; }
    double dpi() const { return dpi_; }

    // A column of `rows` panels; with `sharex` all show one x range and only the bottom
    // panel has x tick labels.
    void add_column(std::size_t rows, bool sharex);
    std::vector<Axes>& axes() { return axes_; }
    const std::vector<Axes>& axes() const { return axes_; }
    bool sharex() const { return sharex_; }

  private:
    FigSize size_;
    double dpi_;
    bool sharex_ = false;
    std::vector<Axes> axes_;
};

}  // namespace plot_utils
