// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw_stream.h"

#include <random>

#include "bounded_draw.h"

namespace stats_bootstrap {
namespace {

// random_device yields 32-bit words, so an unseeded run joins two of them into one 64-bit seed; a
// given seed, zero included, is used as it is.
Engine seeded(const std::optional<std::uint64_t>& seed) {
    if (seed) return Engine(*seed);
    std::random_device entropy;
    return Engine((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
}

}  // namespace

DrawStream::DrawStream(const std::optional<std::uint64_t>& seed, std::vector<std::size_t> sizes)
    : engine_(seeded(seed)), sizes_(std::move(sizes)) {
    for (const std::size_t n : sizes_) per_iteration_ += n;
}

// With sizes 3 and 2 and two iterations, out receives 3, 2, 3, 2 draws, ten in all.
void DrawStream::next(std::size_t iterations, std::uint32_t* out) {
    for (std::size_t b = 0; b < iterations; ++b)
        for (const std::size_t n : sizes_) {
            draw_many_below(engine_, n, n, out);
            out += n;
        }
}

}  // namespace stats_bootstrap
