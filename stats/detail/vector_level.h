// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace stats_bootstrap {

// The widest vector instructions the processor offers to the bootstrap's integer loops:
// 2 for AVX-512, 1 for AVX2, 0 for the baseline. Every level gives the same bits.
inline int vector_level() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const int level =
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") ? 2
        : __builtin_cpu_supports("avx2")                                         ? 1
                                                                                 : 0;
    return level;
#else
    return 0;
#endif
}

}  // namespace stats_bootstrap
