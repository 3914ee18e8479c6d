/*
 * Frees figures and fills them: new panels replace the old ones, new lines take palette colours.
 */
#include "plots/figure.h"

#include "chart_style.h"

namespace plot_utils {

void FigureDeleter::operator()(Figure* f) const {
    delete f;
}

Line& Axes::plot(std::vector<double> x, std::vector<double> y, std::string label) {
    const Rgb color = style::palette[lines.size() % style::palette.size()];
    lines.push_back(Line{std::move(x), std::move(y), std::move(label), color});
    // Valid only until lines grows again, since push_back may move the elements.
    return lines.back();
}

void Figure::add_column(std::size_t rows, bool sharex) {
    axes_.assign(rows, Axes{});
    sharex_ = sharex;
}

}  // namespace plot_utils
