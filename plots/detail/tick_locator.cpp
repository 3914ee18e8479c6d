// SPDX-License-Identifier: GPL-3.0-or-later
#include "tick_locator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <tuple>

namespace plot_utils {
namespace {

// Picks round tick positions for an axis range and turns them into label text. nice_ticks derives
// a raw step from the range and the interval count, rounds it up to a ladder step, and moves to
// finer steps while fewer than two ticks are in view. tick_labels takes the finished list and
// settles on one notation for the whole axis. No state is kept between calls.
constexpr double edge_tolerance = 1e-10;
// Ascending order matters: nice_ticks takes the first entry that is large enough and walks down
// from it. The entries below 1 serve that walk.
constexpr std::array<double, 10> extended_steps{0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10, 20};

// The largest n with n * step <= x, allowing for rounding just below a multiple.
double floor_multiple(double x, double step) {
    const double d = std::floor(x / step);
    const double rest = x / step - d;
    return std::abs(rest - 1) < edge_tolerance ? d + 1 : d;
}

// The smallest n with n * step >= x, allowing for rounding just above a multiple.
double ceil_multiple(double x, double step) {
    const double d = std::floor(x / step);
    const double rest = x / step - d;
    return std::abs(rest) < edge_tolerance ? d : d + 1;
}

std::vector<double> ticks_for_step(double vmin, double vmax, double step) {
    // Counting starts at the multiple of step at or below vmin, so n stays small far from zero.
    // For 0.3 to 9.7 in steps of 2 the ticks run from 0 to 10; nice_ticks drops the outer ones.
    const double best_vmin = std::floor(vmin / step) * step;
    const double low = floor_multiple(vmin - best_vmin, step);
    const double high = ceil_multiple(vmax - best_vmin, step);
    std::vector<double> ticks;
    for (double n = low; n <= high && ticks.size() < 1000; n += 1) {
        double t = best_vmin + n * step;
        if (std::abs(t) < step * 1e-10) t = 0;  // never a "-0"
        ticks.push_back(t);
    }
    return ticks;
}

bool inside(double t, double vmin, double vmax) {
    // Scaled to the span, so a tick that rounding put just past an end still counts.
    const double slack = (vmax - vmin) * 1e-10;
    return t >= vmin - slack && t <= vmax + slack;
}

std::size_t count_inside(const std::vector<double>& ticks, double vmin, double vmax) {
    return static_cast<std::size_t>(
        std::count_if(ticks.begin(), ticks.end(), [&](double t) { return inside(t, vmin, vmax); }));
}

std::string with_true_minus(std::string s) {
    if (!s.empty() && s.front() == '-') s.replace(0, 1, "\u2212");
    for (auto pos = s.find("e-"); pos != std::string::npos; pos = s.find("e-", pos))
        s.replace(pos + 1, 1, "\u2212");
    return s;
}

// Through std::to_chars, so tick labels keep the decimal point whatever the process locale.
std::string format(std::chars_format form, int precision, double v) {
    // Ample for what tick_labels asks: fixed form below 1e7 with up to 6 decimals, or scientific
    // with up to 15.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, form, precision);
    return std::string(buf, res.ptr);
}

// The fewest decimals that write every tick exactly (ticks are multiples of one step).
int fixed_decimals(const std::vector<double>& ticks) {
    for (int d = 0; d < 15; ++d) {
        const double p = std::pow(10.0, d);
        const bool exact = std::all_of(ticks.begin(), ticks.end(), [&](double t) {
            const double scaled = t * p;
            // For 0, 0.25 and 0.5, one decimal leaves 2.5 and fails; two give 25 and pass.
            return std::abs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, std::abs(scaled));
        });
        if (exact) return d;
    }
    return 15;
}

// Scientific labels with the fewest mantissa digits that tell the ticks apart.
std::vector<std::string> scientific_labels(const std::vector<double>& ticks) {
    for (int p = 0; p < 16; ++p) {
        std::vector<std::string> out;
        for (double t : ticks) out.push_back(format(std::chars_format::scientific, p, t));
        // Comparing neighbours is enough because nice_ticks returns ascending values. 1e7 and
        // 1.2e7 both read 1e+07 at p = 0 and differ at p = 1.
        const bool distinct = std::adjacent_find(out.begin(), out.end()) == out.end();
        if (distinct || p == 15) {
            for (auto& s : out) s = with_true_minus(s);
            return out;
        }
    }
    return {};
}

}  // namespace

std::pair<double, double> nonsingular(double vmin, double vmax) {
    if (vmin != vmax) return {std::min(vmin, vmax), std::max(vmin, vmax)};
    if (vmin == 0) return {-1, 1};
    const double d = std::abs(vmin) * 0.05;
    return {vmin - d, vmax + d};
}

int tick_bins(double length_pt, double label_size, bool x_axis) {
    const double space = std::floor(length_pt / (label_size * (x_axis ? 3 : 2)));
    // Written as a negation so that NaN also ends here, before the cast to int.
    if (!(space >= 1)) return 1;
    return static_cast<int>(std::min(space, 9.0));
}

std::vector<double> nice_ticks(double vmin, double vmax, int nbins) {
    if (!std::isfinite(vmin) || !std::isfinite(vmax)) return {};
    std::tie(vmin, vmax) = nonsingular(vmin, vmax);
    nbins = std::max(nbins, 1);
    const double raw_step = (vmax - vmin) / nbins;
    // For 0 to 7 with 5 bins the raw step is 1.4 and the scale 1, so the step becomes 2 and the
    // ticks 0, 2, 4, 6.
    const double scale = std::pow(10.0, std::floor(std::log10(raw_step)));
    std::size_t first = extended_steps.size() - 1;
    for (std::size_t i = 0; i < extended_steps.size(); ++i) {
        if (extended_steps[i] * scale >= raw_step) {
            first = i;
            break;
        }
    }
    std::vector<double> ticks;
    // A view of 0.9 to 2.1 with one bin starts at step 2, which shows only the tick 2; step 1
    // shows 1 and 2. If no step gives two, the finest one's ticks remain.
    for (std::size_t i = first + 1; i-- > 0;) {
        ticks = ticks_for_step(vmin, vmax, extended_steps[i] * scale);
        if (count_inside(ticks, vmin, vmax) >= 2) break;
    }
    std::erase_if(ticks, [&](double t) { return !inside(t, vmin, vmax); });
    return ticks;
}

std::vector<std::string> tick_labels(const std::vector<double>& ticks) {
    double largest = 0;
    for (double t : ticks) largest = std::max(largest, std::abs(t));
    const int decimals = fixed_decimals(ticks);
    // One large tick switches every label, so an axis does not mix notations.
    if (largest >= 1e7 || decimals > 6) return scientific_labels(ticks);
    std::vector<std::string> out;
    for (double t : ticks)
        out.push_back(with_true_minus(format(std::chars_format::fixed, decimals, t)));
    return out;
}

}  // namespace plot_utils
