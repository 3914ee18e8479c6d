/*
 * Reads typed text as an unsigned 64-bit seed by dropping outer blanks and one sign and adding up
 * decimal digits; text that is no whole number gives nothing, and one that cannot be a seed
 * throws.
 */
#include <cctype>
#include <limits>

#include "core/error.h"
#include "stats/bootstrap.h"

namespace stats_bootstrap {

std::optional<std::uint64_t> parse_seed(const std::string& text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) negative = text[begin++] == '-';
    if (begin == end) return std::nullopt;

    // A whole number of any length reads; only its size decides whether it is a seed.
    bool too_large = false;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before multiplying, so value never wraps: for digit 6 the bound is
        // 1844674407370955160, and a value of 1844674407370955161 is too large.
        if (value > (max - digit) / 10)
            too_large = true;
        else
            value = value * 10 + digit;
    }
    // Thrown only after every character has proved a digit; "-0" passes as 0.
    if (too_large || (negative && value != 0))
        throw lifetable_core::Error("Seed must be a non-negative whole number.");
    return value;
}

}  // namespace stats_bootstrap
