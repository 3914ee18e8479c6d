#pragma once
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

}  // namespace stats_bootstrap
