// SPDX-License-Identifier: GPL-3.0-or-later
// The whole numbers a user types for a run: the iteration count and the seed.
#include <cctype>
#include <limits>

#include "core/error.h"
#include "stats/bootstrap.h"

namespace stats_bootstrap {
namespace {

struct WholeNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool too_large = false;  // beyond 2^64-1; `magnitude` then holds no value
};

// A whole decimal number with an optional sign and blanks around it, of any length.
std::optional<WholeNumber> read_whole_number(const std::string& text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    WholeNumber n;
    if (begin < end && (text[begin] == '+' || text[begin] == '-'))
        n.negative = text[begin++] == '-';
    if (begin == end) return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (n.magnitude > (max - digit) / 10)
            n.too_large = true;
        else
            n.magnitude = n.magnitude * 10 + digit;
    }
    return n;
}

}  // namespace

std::optional<std::uint64_t> parse_seed(const std::string& text) {
    const auto n = read_whole_number(text);
    if (!n) return std::nullopt;
    // Any whole number reads; only its size decides whether it is a seed.
    if (n->too_large || (n->negative && n->magnitude != 0))
        throw lifetable_core::Error("Seed must be a non-negative whole number.");
    return n->magnitude;
}

std::optional<std::int64_t> parse_iterations(const std::string& text) {
    const auto n = read_whole_number(text);
    if (!n) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto value = static_cast<std::int64_t>(n->too_large ? max : std::min(n->magnitude, max));
    return n->negative ? -value : value;
}

}  // namespace stats_bootstrap
