// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace stats_bootstrap {

// About the memory a run of n_boot iterations needs at its peak: the replicates (`values` per
// iteration, in arrays that grow, so up to twice their size) and, once they are complete, the
// working copies of one parameter's replicates that each of `threads` threads summarises.
std::uint64_t run_memory(std::int64_t n_boot, std::size_t values, unsigned threads);

// Throws lifetable_core::Error naming both figures when `needed` is above `available`; an
// unknown amount available lets every run try.
void check_run_memory(std::int64_t n_boot, std::uint64_t needed,
                      std::optional<std::uint64_t> available);

}  // namespace stats_bootstrap
