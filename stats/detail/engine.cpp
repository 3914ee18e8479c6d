// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine.h"

#include "vector_level.h"

namespace stats_bootstrap {
namespace {

constexpr std::size_t kShift = 156;
constexpr std::uint64_t kMatrix = 0xb5026f5aa96619e9ULL;
constexpr std::uint64_t kUpper = 0xffffffff80000000ULL;
constexpr std::uint64_t kLower = 0x7fffffffULL;

// Joins the top 33 bits of word to the low 31 of next. 0 - (y & 1) is all ones for odd y and zero
// for even, so kMatrix is applied without a branch.
std::uint64_t twist(std::uint64_t word, std::uint64_t next, std::uint64_t far) {
    const std::uint64_t y = (word & kUpper) | (next & kLower);
    return far ^ (y >> 1) ^ ((0 - (y & 1)) & kMatrix);
}

std::uint64_t temper(std::uint64_t x) {
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71d67fffeda60000ULL;
    x ^= (x << 37) & 0xfff7eee000000000ULL;
    return x ^ (x >> 43);
}

}  // namespace

// Fills only state_; next_ starts at kStateSize, so the first read refills out_ before anything is
// taken from it.
Engine::Engine(std::uint64_t seed) {
    state_[0] = seed;
    for (std::size_t i = 1; i < kStateSize; ++i)
        state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
}

namespace {

// The loops are written so that the compiler vectorizes them.
[[gnu::always_inline]] inline void next_state(std::uint64_t* state, std::uint64_t* out) {
    constexpr std::size_t n = Engine::kStateSize;
    // The update is in place, so order matters: words 0 to 155 read far words not yet replaced, at
    // i + 156.
    for (std::size_t i = 0; i < n - kShift; ++i)
        state[i] = twist(state[i], state[i + 1], state[i + kShift]);
    // From word 156 on, the far word is one already renewed above: word 156 reads the new word 0.
    for (std::size_t i = n - kShift; i < n - 1; ++i)
        state[i] = twist(state[i], state[i + 1], state[i + kShift - n]);
    // The last word wraps round, taking the new state[0] as its next.
    state[n - 1] = twist(state[n - 1], state[0], state[kShift - 1]);
    // Tempered values go to out alone, since the next twist needs the raw state.
    for (std::size_t i = 0; i < n; ++i) out[i] = temper(state[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loops in wider vectors, for processors that have them.
[[gnu::target("avx512f,avx512vl,avx512dq,avx512bw")]] void next_state_avx512(std::uint64_t* state,
                                                                             std::uint64_t* out) {
    next_state(state, out);
}

[[gnu::target("avx2")]] void next_state_avx2(std::uint64_t* state, std::uint64_t* out) {
    next_state(state, out);
}
#endif

}  // namespace

void Engine::refill() {
    next_ = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    // Each case runs the same integer loops, so the level changes speed, not the sequence.
    switch (vector_level()) {
        case 2:
            return next_state_avx512(state_.data(), out_.data());
        case 1:
            return next_state_avx2(state_.data(), out_.data());
        default:
            break;
    }
#endif
    next_state(state_.data(), out_.data());
}

}  // namespace stats_bootstrap
