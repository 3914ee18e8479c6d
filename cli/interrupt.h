// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <signal.h>

#include <atomic>

namespace cli {

// Set by the first Ctrl-C (or SIGTERM) while an InterruptCancels lives; a long action polls
// it as its cancel.
const std::atomic<bool>& interrupt_flag();
inline bool interrupted() {
    return interrupt_flag().load();
}

// The status of a command stopped by the signal that set interrupt_flag(): 130 after a
// Ctrl-C, 143 after a SIGTERM, as a shell reports a program that signal ended.
int interrupted_status();

// While it lives, the first Ctrl-C or SIGTERM sets interrupt_flag() rather than ending the
// process, and puts the default action back, so that a second one ends it. It clears the flag
// when made.
class InterruptCancels {
  public:
    InterruptCancels();
    ~InterruptCancels();
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

  private:
    struct sigaction previous_interrupt_ {};
    struct sigaction previous_terminate_ {};
};

}  // namespace cli
