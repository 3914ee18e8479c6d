// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine.h"

namespace stats_bootstrap {

// The draws of a resampling run, iteration after iteration, from the one generator: for each
// iteration, for each size n of `sizes` in order, n draws over 0 .. n-1. Anything that must see
// the very draws of a run (its replicates, or a later pass over the same samples) takes them
// from here, in order.
class DrawStream {
  public:
    // Unseeded: a fresh seed from the system's entropy.
    DrawStream(const std::optional<std::uint64_t>& seed, std::vector<std::size_t> sizes);

    // Draws of one iteration: the sum of the sizes.
    std::size_t per_iteration() const { return per_iteration_; }

    // The draws of the next `iterations` iterations into out, one iteration after the other.
    void next(std::size_t iterations, std::uint32_t* out);

  private:
    Engine engine_;
    std::vector<std::size_t> sizes_;
    std::size_t per_iteration_ = 0;
};

}  // namespace stats_bootstrap
