// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one chart style every figure shares. A constant: nothing here ever changes.
#include <array>

#include "plots/figure.h"

namespace plot_utils::style {

inline constexpr const char* font_family = "DejaVu Sans";
inline constexpr double base_size = 12;
inline constexpr double title_size = 18;
inline constexpr double label_size = 14;
inline constexpr double tick_label_size = 12;
inline constexpr double legend_size = 11;

inline constexpr double line_width = 2.5;
inline constexpr double marker_size = 6;  // diameter of the filled circle
inline constexpr double marker_edge_width = 1.0;

inline constexpr double title_pad = 12;  // title baseline area above the axes
inline constexpr double label_pad = 4;   // axis label to tick labels
inline constexpr double tick_length = 3.5;
inline constexpr double tick_width = 0.8;
inline constexpr double tick_pad = 3.5;  // tick to its label
inline constexpr double spine_width = 0.8;

inline constexpr double grid_width = 0.8;
inline constexpr double grid_alpha = 0.3;
inline constexpr Rgb grid_base{176 / 255.0, 176 / 255.0, 176 / 255.0};
inline constexpr std::array<double, 2> grid_dashes{2.96, 1.28};

inline constexpr double xmargin = 0.02;
inline constexpr double ymargin = 0.05;

inline constexpr double nominal_dpi = 120;
inline constexpr double layout_pad = 3;  // figure edge and between neighbours
inline constexpr double panel_gap = 8;   // one panel's x label to the next panel's title
inline constexpr double crop_margin_in = 0.1;

// Legend metrics, in multiples of the legend font size.
inline constexpr double legend_border_pad = 0.4;
inline constexpr double legend_label_spacing = 0.5;
inline constexpr double legend_handle_length = 2.0;
inline constexpr double legend_handle_text_pad = 0.8;
inline constexpr double legend_axes_pad = 0.5;

// The common ten-colour categorical sequence.
inline constexpr std::array<Rgb, 10> palette{{
    {0x1f / 255.0, 0x77 / 255.0, 0xb4 / 255.0},
    {0xff / 255.0, 0x7f / 255.0, 0x0e / 255.0},
    {0x2c / 255.0, 0xa0 / 255.0, 0x2c / 255.0},
    {0xd6 / 255.0, 0x27 / 255.0, 0x28 / 255.0},
    {0x94 / 255.0, 0x67 / 255.0, 0xbd / 255.0},
    {0x8c / 255.0, 0x56 / 255.0, 0x4b / 255.0},
    {0xe3 / 255.0, 0x77 / 255.0, 0xc2 / 255.0},
    {0x7f / 255.0, 0x7f / 255.0, 0x7f / 255.0},
    {0xbc / 255.0, 0xbd / 255.0, 0x22 / 255.0},
    {0x17 / 255.0, 0xbe / 255.0, 0xcf / 255.0},
}};

// The grid colour blended over the white background, so that no format needs transparency.
inline constexpr Rgb grid_color{1 - grid_alpha * (1 - grid_base.r),
                                1 - grid_alpha*(1 - grid_base.g), 1 - grid_alpha*(1 - grid_base.b)};

}  // namespace plot_utils::style
