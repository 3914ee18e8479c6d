// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt.h"

namespace cli {
namespace {

// Turns a SIGINT or SIGTERM that arrives during guarded work into two atomics, the flag the work
// polls and the signal number behind the exit status, which keep their values after the guard is
// gone.
std::atomic<bool> flag{false};
std::atomic<int> stopped_by{SIGINT};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_interrupt(int signal) {
    // Stored before the flag, so code that sees the flag set also reads the matching signal.
    stopped_by.store(signal);
    flag.store(true);
}

}  // namespace

const std::atomic<bool>& interrupt_flag() {
    return flag;
}

int interrupted_status() {
    return 128 + stopped_by.load();
}

InterruptCancels::InterruptCancels() {
    flag.store(false);
    stopped_by.store(SIGINT);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &previous_interrupt_);
    sigaction(SIGTERM, &action, &previous_terminate_);
}

InterruptCancels::~InterruptCancels() {
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    sigaction(SIGTERM, &previous_terminate_, nullptr);
}

}  // namespace cli
