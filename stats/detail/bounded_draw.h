// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace stats_bootstrap {

// A uniform draw over 0 .. n-1 (n >= 1) by multiply-and-reject: every value has probability
// exactly 1/n, and the engine's outputs are consumed the same way on every platform.
template <class Engine64>
std::uint64_t draw_below(Engine64& engine, std::uint64_t n) {
    __extension__ using Wide = unsigned __int128;
    Wide m = static_cast<Wide>(engine()) * n;
    auto low = static_cast<std::uint64_t>(m);
    if (low < n) {
        const std::uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            m = static_cast<Wide>(engine()) * n;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<std::uint64_t>(m >> 64);
}

namespace detail {

// The high halves of outputs[i] * n (n < 2^32) into out; returns whether any low half is
// below n, where a rejection may be due.
bool draw_block_below(const std::uint64_t* outputs, std::size_t count, std::uint64_t n,
                      std::uint32_t* out);

// The first position whose low half is below n.
inline std::size_t first_suspect(const std::uint64_t* outputs, std::size_t count, std::uint64_t n) {
    std::size_t i = 0;
    while (i < count && outputs[i] * n >= n) ++i;
    return i;
}

}  // namespace detail

// `count` draws over 0 .. n-1 (1 <= n <= 2^32) into `out`: the values, and the engine
// outputs consumed, are exactly those of `count` calls of draw_below, taken a block of
// engine outputs at a time.
template <class BlockEngine>
void draw_many_below(BlockEngine& engine, std::uint64_t n, std::size_t count, std::uint32_t* out) {
    __extension__ using Wide = unsigned __int128;
    while (count > 0) {
        const auto block = engine.pending();
        const std::size_t take = std::min(count, block.size());
        std::size_t i = take;
        if (n < (std::uint64_t{1} << 32)) {
            if (detail::draw_block_below(block.data(), take, n, out))
                i = detail::first_suspect(block.data(), take, n);
        } else {
            for (i = 0; i < take; ++i) {
                const Wide m = static_cast<Wide>(block[i]) * n;
                if (static_cast<std::uint64_t>(m) < n) break;
                out[i] = static_cast<std::uint32_t>(m >> 64);
            }
        }
        engine.consume(i);
        out += i;
        count -= i;
        // A low half below n may need a rejection: the exact single draw decides.
        if (i < take) {
            *out++ = static_cast<std::uint32_t>(draw_below(engine, n));
            --count;
        }
    }
}

}  // namespace stats_bootstrap
