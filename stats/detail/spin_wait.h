#pragma once
#include <chrono>

namespace stats_bootstrap {

// A hint to the processor that this thread is waiting in a loop.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Polls `ready` for up to `how_long`; whether it became true. Work handed between threads
// often arrives within microseconds, far sooner than a sleeping thread wakes.
template <class Ready>
bool spin_until(std::chrono::microseconds how_long, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + how_long;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

}  // namespace stats_bootstrap
