// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two-sex figures' style, shared by every figure drawn in it.
#include <cstddef>
#include <string>
#include <vector>

#include "plots/figure.h"
#include "plots/twosex_figures.h"

namespace plot_utils::detail {

// Series i of a figure: its colour, marker and dash.
Line series_line(std::size_t i, std::vector<double> x, std::vector<double> y, std::string label);
// A user's text as markup.
std::string escaped(const std::string& text);
// Stage names of every treatment in the order they first occur.
std::vector<std::string> stage_union(const std::vector<TwoSexFigureInput>& ins);
bool same_stages(const std::vector<TwoSexFigureInput>& ins);
std::size_t index_in(const std::vector<std::string>& names, const std::string& name);
// A stage's curve only over the ages someone is in it.
std::vector<double> stage_span(const std::vector<double>& y, const std::vector<double>& sxj,
                               bool keep_ends);

struct Printed {
    double width_mm = 0;
    double height_mm = 0;
};
Printed printed_size(const JournalSize& size, std::size_t rows);
// A figure of `rows` panels sharing one x axis, to be printed at `size`.
FigurePtr sized_figure(const JournalSize& size, std::size_t rows);
// The nominal size corrected so that the cropped output has the printed size.
void fit_to_print(Figure& fig, const FigSize& printed);

}  // namespace plot_utils::detail
