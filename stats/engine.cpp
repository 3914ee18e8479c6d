#include "stats/engine.h"

namespace stats_bootstrap {
namespace {

constexpr std::size_t kShift = 156;
constexpr std::uint64_t kMatrix = 0xb5026f5aa96619e9ULL;
constexpr std::uint64_t kUpper = 0xffffffff80000000ULL;
constexpr std::uint64_t kLower = 0x7fffffffULL;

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

Engine::Engine(std::uint64_t seed) {
    state_[0] = seed;
    for (std::size_t i = 1; i < kStateSize; ++i)
        state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
}

// The loops are written so that the compiler vectorizes them; where the processor offers
// wider vectors a second build of the function is chosen at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void Engine::refill() {
    constexpr std::size_t n = kStateSize;
    for (std::size_t i = 0; i < n - kShift; ++i) state_[i] = twist(state_[i], state_[i + 1], state_[i + kShift]);
    for (std::size_t i = n - kShift; i < n - 1; ++i)
        state_[i] = twist(state_[i], state_[i + 1], state_[i + kShift - n]);
    state_[n - 1] = twist(state_[n - 1], state_[0], state_[kShift - 1]);
    for (std::size_t i = 0; i < n; ++i) out_[i] = temper(state_[i]);
    next_ = 0;
}

}  // namespace stats_bootstrap
