// SPDX-License-Identifier: GPL-3.0-or-later
// Names and sizes that the Charts tab turns its options into.
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "plots/charts.h"

namespace plot_utils {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A plain decimal with blanks around it: optional sign, digits with an optional point,
// an optional exponent. Nothing else (no comma, no "inf", no hex).
std::optional<double> parse_decimal(const std::string& text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && is_blank(text[b])) ++b;
    while (e > b && is_blank(text[e - 1])) --e;
    std::size_t i = b;
    if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < e && text[i] == '.') {
        ++i;
        while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != e) return std::nullopt;
    // from_chars reads the point whatever the process locale; it takes no leading '+'.
    const std::size_t start = text[b] == '+' ? b + 1 : b;
    double v = 0;
    const auto res = std::from_chars(text.data() + start, text.data() + e, v);
    if (res.ec != std::errc() || res.ptr != text.data() + e || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace

std::string chart_file_name(const std::string& metric, bool overlay, int dpi,
                            const std::string& format) {
    const std::string prefix = metric == "lx"   ? "chart_lx_"
                               : metric == "mx" ? "chart_mx_"
                                                : "chart_ex_";
    return prefix + (overlay ? "overlay" : "multi") + "_" + std::to_string(dpi) + "dpi." +
           lower(format);
}

FigSize current_figsize(const std::string& width_text, const std::string& height_text) {
    const auto w = parse_decimal(width_text.empty() ? "8" : width_text);
    const auto h = parse_decimal(height_text.empty() ? "6" : height_text);
    if (!w || !h || *w <= 0 || *h <= 0) return FigSize{};
    return FigSize{*w, *h};
}

}  // namespace plot_utils
