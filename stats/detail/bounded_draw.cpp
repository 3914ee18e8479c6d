// SPDX-License-Identifier: GPL-3.0-or-later
#include "bounded_draw.h"

#include "vector_level.h"

namespace stats_bootstrap::detail {
namespace {

// Written from 32-bit halves, without a branch, so that the compiler vectorizes it: the
// drawing thread of a run takes every draw, and its speed bounds the whole run's.
[[gnu::always_inline]] inline bool block_below(const std::uint64_t* __restrict outputs,
                                               std::size_t count, std::uint64_t n,
                                               std::uint32_t* __restrict out) {
    std::uint64_t suspect = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t x = outputs[i];
        const std::uint64_t low_part = (x & 0xffffffffULL) * n;
        const std::uint64_t high_part = (x >> 32) * n;
        out[i] = static_cast<std::uint32_t>((high_part + (low_part >> 32)) >> 32);
        suspect |= static_cast<std::uint64_t>((high_part << 32) + low_part < n);
    }
    return suspect != 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop in wider vectors, for processors that have them.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] bool block_below_avx512(
    const std::uint64_t* outputs, std::size_t count, std::uint64_t n, std::uint32_t* out) {
    return block_below(outputs, count, n, out);
}

[[gnu::target("avx2")]] bool block_below_avx2(const std::uint64_t* outputs, std::size_t count,
                                              std::uint64_t n, std::uint32_t* out) {
    return block_below(outputs, count, n, out);
}
#endif

}  // namespace

bool draw_block_below(const std::uint64_t* outputs, std::size_t count, std::uint64_t n,
                      std::uint32_t* out) {
#if defined(__x86_64__) && defined(__GNUC__)
    switch (vector_level()) {
        case 2:
            return block_below_avx512(outputs, count, n, out);
        case 1:
            return block_below_avx2(outputs, count, n, out);
        default:
            break;
    }
#endif
    return block_below(outputs, count, n, out);
}

}  // namespace stats_bootstrap::detail
