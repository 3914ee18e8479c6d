// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/cell_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/utf8.h"

namespace workbook {
namespace {

using lifetable_core::decode_utf8;
using lifetable_core::Utf8Char;

// Covers the control characters and Unicode blanks that spreadsheets and pasted text bring along,
// such as the no-break space 0xA0. The zero-width space 0x200B lies just past the last range and
// counts as text.
bool is_space(char32_t c) {
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return true;
    if (c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x202F ||
        c == 0x205F || c == 0x3000)
        return true;
    return c >= 0x2000 && c <= 0x200A;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the run of ASCII digits starting at i.
std::size_t digit_run(std::string_view s, std::size_t i) {
    std::size_t n = 0;
    while (i + n < s.size() && is_digit(s[i + n])) ++n;
    return n;
}

// Length of the well-formed UTF-8 sequence at i, or 0 when none starts there.
std::size_t well_formed_length(std::string_view s, std::size_t i) {
    const Utf8Char ch = decode_utf8(s, i);
    return ch.valid ? ch.length : 0;
}

// Whether a well-formed number text that no double can hold is tiny rather than huge: its
// decimal exponent (of the first nonzero digit) is negative. Tiny numbers read as zero, as
// they would round to it; huge ones are no number.
bool below_every_double(std::string_view number) {
    // Expects the form parse_number_text builds: no leading plus, a '.' as the point and a
    // lower-case 'e'.
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    const std::size_t e = number.find('e');
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        // The cap keeps a very long exponent from overflowing: at most 1e9 * 10 + 9 is ever
        // computed, which fits a long long.
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    // Without a point, the point is taken to stand after the last digit.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    // A mantissa of zeros alone is zero whatever its exponent.
    if (first == std::string_view::npos) return true;
    const auto first_pos = static_cast<long long>(first);
    const auto point_pos = static_cast<long long>(point);
    // For "0.001e-400" the point is at 1 and the first nonzero digit at 4, giving -3, and with the
    // exponent -403: tiny. For "12e400" it is 2 - 0 - 1 = 1, then 401: huge.
    const long long position = first < point ? point_pos - first_pos - 1 : point_pos - first_pos;
    return position + exponent < 0;
}

}  // namespace

std::string repair_utf8(std::string text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = well_formed_length(text, i);
        if (n == 0) break;
        i += n;
    }
    // Text that is well formed throughout is returned as it came, without building a copy piece by
    // piece.
    if (i == text.size()) return text;
    std::string out(text, 0, i);
    while (i < text.size()) {
        const std::size_t n = well_formed_length(text, i);
        if (n == 0) {
            lifetable_core::append_utf8(out, 0xFFFD);
            // Moves on by one byte only, so each bad byte gets its own replacement character and a
            // good character right after it is kept.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string trim_text(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Char ch = decode_utf8(text, begin);
        if (!ch.valid || !is_space(ch.code)) break;
        begin += ch.length;
    }
    std::size_t end = begin;
    // Characters are decoded forwards, and end remembers where the last one that is no blank
    // stopped, so inner blanks survive. Invalid bytes count as text. The loop needs a nonzero
    // length from decode_utf8 even for those.
    for (std::size_t i = begin; i < text.size();) {
        const Utf8Char ch = decode_utf8(text, i);
        i += ch.length;
        if (!ch.valid || !is_space(ch.code)) end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string lower_text(std::string_view text) {
    return lifetable_core::fold_text(text);
}

std::optional<double> parse_number_text(std::string_view text) {
    const std::string trimmed = trim_text(text);
    // The view points into trimmed, which must therefore live as long as s is used.
    std::string_view s = trimmed;
    std::string digits;  // the number in the form std::from_chars reads: no '+', a '.' point
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') digits += '-';
        ++i;
    }
    const std::size_t whole = digit_run(s, i);
    digits.append(s.substr(i, whole));
    i += whole;
    std::size_t fraction = 0;
    // A comma is read as the decimal point, so "1,234" is 1.234. Only one separator is taken:
    // "1.234,5" leaves ",5" over and is refused at the end.
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        fraction = digit_run(s, i);
        digits += '.';
        digits.append(s.substr(i, fraction));
        i += fraction;
    }
    // Digits on one side of the point are enough, so "5." and ",5" pass, while "-", "." and empty
    // text are no number.
    if (whole + fraction == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        digits += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) digits += s[i++];
        const std::size_t exponent = digit_run(s, i);
        if (exponent == 0) return std::nullopt;
        digits.append(s.substr(i, exponent));
        i += exponent;
    }
    // Anything left over, such as the unit in "5 d", makes the whole text no number.
    if (i != s.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports too small and too large alike, so the text itself has to tell them apart:
    // "-1e-400" becomes -0.0, while "1e400" falls through and is refused.
    if (ec == std::errc::result_out_of_range && below_every_double(digits))
        return digits.front() == '-' ? -0.0 : 0.0;
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace workbook
