#pragma once
#include <signal.h>

#include <atomic>

namespace cli {

// The status of a command that a Ctrl-C stopped after it printed what it had completed, as a
// shell reports a program ended by that signal: a script can tell it from a full run.
inline constexpr int kExitInterrupted = 130;

// Set by the first Ctrl-C while an InterruptCancels lives; a long action polls it as its cancel.
const std::atomic<bool>& interrupt_flag();
inline bool interrupted() {
    return interrupt_flag().load();
}

// While it lives, the first Ctrl-C sets interrupt_flag() rather than ending the process, and
// puts the default action back, so that a second one ends it. It clears the flag when made.
class InterruptCancels {
  public:
    InterruptCancels();
    ~InterruptCancels();
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

  private:
    struct sigaction previous_ {};
};

}  // namespace cli
