// SPDX-License-Identifier: GPL-3.0-or-later
#include "cell_text.h"

#include <charconv>
#include <cstdint>

#include "core/utf8.h"
#include "workbook/cell_parse.h"

namespace workbook::detail {

using lifetable_core::CellValue;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

// The UTF-16 code unit of an "_xHHHH_" escape starting at i, if there is one.
std::optional<char32_t> escape_at(std::string_view s, std::size_t i) {
    // An escape is seven characters long, so the length test has to come before the fixed
    // positions are read. "_x000D_" gives 13, a carriage return; both hexadecimal cases are
    // accepted.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return std::nullopt;
    char32_t unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int v = hex_value(s[i + k]);
        if (v < 0) return std::nullopt;
        unit = unit * 16 + static_cast<char32_t>(v);
    }
    return unit;
}

}  // namespace

// Goes through the text once and does not look again at what it has decoded. That is what makes
// "_x005F_x000D_" come out as the literal "_x000D_": the first escape yields "_", and the "x000D_"
// after it no longer starts with an underscore.
std::string unescape_text(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto unit = escape_at(s, i);
        if (!unit) {
            out += s[i++];
            continue;
        }
        i += 7;
        char32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A character beyond U+FFFF is spelled as two escapes in a row. If the next one is no
            // low surrogate, i stays on it and the next pass handles it by itself.
            const auto low = escape_at(s, i);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                i += 7;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        // U+0000 is dropped, so an escape cannot put a null character into a cell's text.
        if (code != 0) lifetable_core::append_utf8(out, code);
    }
    return out;
}

CellValue text_cell(std::string text) {
    if (text.empty()) return std::monostate{};
    return repair_utf8(std::move(text));
}

std::string_view trimmed_ascii(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

namespace {

// Days since 1970-01-01 in the Gregorian calendar. The year is counted from March, so a leap day
// is the last day of its year and month lengths need no table; January and February belong to the
// year before. For 1970-01-01 this gives era 4, year 369 of it and day 306, which add up to
// 719468, and the constant brings that to 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads the fixed-width decimal field s[at, at + width).
std::optional<unsigned> field(std::string_view s, std::size_t at, std::size_t width) {
    if (at + width > s.size()) return std::nullopt;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + width, v);
    // The number must fill the width, so "5-" or "+5" is no two-digit field. The unsigned type
    // refuses a minus sign as well.
    if (ec != std::errc() || end != s.data() + at + width) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> iso_date_serial(std::string_view s, bool date1904) {
    const auto year = field(s, 0, 4), month = field(s, 5, 2), day = field(s, 8, 2);
    // A day that was read means at least ten characters, so positions 4 and 7 exist when they are
    // looked at.
    if (!year || !month || !day || s[4] != '-' || s[7] != '-') return std::nullopt;
    // Serial days count from 1899-12-30, or from 1904-01-01 in the other date system: 2024-03-05
    // is 45356 in the first and 43894 in the second.
    const std::int64_t epoch =
        date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
    double serial = static_cast<double>(days_from_civil(*year, *month, *day) - epoch);
    // The time is added as a fraction of a day: T10:30:00 is 37800 / 86400 = 0.4375. Seconds may
    // be missing and may have decimals.
    if (s.size() > 10 && (s[10] == 'T' || s[10] == ' ')) {
        const auto hour = field(s, 11, 2), minute = field(s, 14, 2);
        if (!hour || !minute) return std::nullopt;
        double seconds = 0;
        if (s.size() > 17 && s[16] == ':') {
            std::string_view rest = s.substr(17);
            // The text from a zone mark on is cut off and not converted, so the clock time counts
            // as written.
            const auto cut = rest.find_first_of("Z+-");
            rest = rest.substr(0, cut);
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
            if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
        }
        serial += (*hour * 3600.0 + *minute * 60.0 + seconds) / 86400.0;
    }
    return serial;
}

}  // namespace workbook::detail
