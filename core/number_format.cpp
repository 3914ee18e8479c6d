// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace lifetable_core {
namespace {

// Formats through std::to_chars, which never follows the process locale: a toolkit that
// adopts the user's locale (decimal comma) must not change the program's numbers.
std::string general(double v, int digits) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string format_g6(double v) {
    return general(v, 6);
}

std::string format_g3(double v) {
    return general(v, 3);
}

std::string format_shortest(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t epos = sci.find('e');
    const int exponent = std::atoi(std::string(sci.substr(epos + 1)).c_str());
    if (exponent < -4 || exponent > 15) return std::string(sci);

    std::string_view mantissa = sci.substr(0, epos);
    std::string sign;
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    std::string out = sign;
    if (exponent >= 0) {
        const auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out += digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    } else {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

std::string format_rounded(double v, int decimals) {
    if (!std::isfinite(v)) return format_shortest(v);
    // The fixed form is the exact binary value correctly rounded, halves to even; reading
    // that text back gives the double nearest to the rounded decimal.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    double rounded = 0;
    std::from_chars(buf, res.ptr, rounded);
    return format_shortest(rounded);
}

int p_value_decimals(std::int64_t iterations) {
    int decimals = 2;
    for (std::int64_t scale = 100; scale < iterations && decimals < 7; scale *= 10) ++decimals;
    return decimals;
}

std::string format_p_value(double p, std::int64_t n, int decimals) {
    if (std::isnan(p) || n < 1) return "—";
    decimals = std::clamp(decimals, 1, 9);
    if (p > 0) {
        char buf[400];
        const auto res =
            std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed, decimals);
        return std::string(buf, res.ptr);
    }
    // 1 / n in units of the last decimal, rounded up, written out with its decimal point.
    std::int64_t scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    std::string digits = std::to_string((scale + n - 1) / n);
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    return "< " + digits;
}

}  // namespace lifetable_core
