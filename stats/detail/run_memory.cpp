// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_memory.h"

#include <limits>
#include <string>

#include "core/error.h"
#include "core/system_memory.h"

namespace stats_bootstrap {

// Estimates a run's peak memory in floating point, then refuses the run with an error if that
// estimate exceeds what is available.
std::uint64_t run_memory(std::int64_t n_boot, std::size_t values, unsigned threads) {
    if (n_boot <= 0) return 0;
    const auto n = static_cast<long double>(n_boot);
    // With 1000 iterations, 10 values and 4 threads this is 160000 + 96000 = 256000 bytes.
    const long double bytes = n * static_cast<long double>(values) * 2 * sizeof(double) +
                              n * static_cast<long double>(threads) * 3 * sizeof(double);
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    // Converting an out-of-range floating value to an integer is undefined, so huge estimates
    // saturate; >= also covers a limit that rounds up to 2^64.
    return bytes >= static_cast<long double>(most) ? most : static_cast<std::uint64_t>(bytes);
}

void check_run_memory(std::int64_t n_boot, std::uint64_t needed,
                      std::optional<std::uint64_t> available) {
    // A need exactly equal to the available amount passes.
    if (!available || needed <= *available) return;
    throw lifetable_core::Error("Not enough memory: " + std::to_string(n_boot) +
                                " iterations need about " + lifetable_core::memory_text(needed) +
                                " and " + lifetable_core::memory_text(*available) +
                                " are available. Run fewer iterations.");
}

}  // namespace stats_bootstrap
