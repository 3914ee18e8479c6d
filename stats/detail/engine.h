// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <span>

namespace stats_bootstrap {

// The bootstrap generator: the 64-bit Mersenne twister, giving exactly the sequence of
// std::mt19937_64 constructed with the same seed, but tempering its outputs a whole state
// at a time, which the drawing thread of a run needs to keep up with its workers.
class Engine {
  public:
    using result_type = std::uint64_t;
    static constexpr std::size_t kStateSize = 312;

    explicit Engine(std::uint64_t seed);

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    result_type operator()() {
        if (next_ == kStateSize) refill();
        return out_[next_++];
    }

    // The outputs still unread in the current state (at least one), for callers that take
    // many at once; they must then consume() as many as they used.
    std::span<const result_type> pending() {
        if (next_ == kStateSize) refill();
        return {out_.data() + next_, kStateSize - next_};
    }
    void consume(std::size_t count) { next_ += count; }

  private:
    void refill();

    std::array<std::uint64_t, kStateSize> state_;
    std::array<std::uint64_t, kStateSize> out_;
    std::size_t next_ = kStateSize;
};

}  // namespace stats_bootstrap
