/*
 * Turns SIGINT into a flag that long work can poll, for as long as a guard object lives.
 */
#include "cli/interrupt.h"

namespace cli {
namespace {

std::atomic<bool> flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    flag.store(true);
}

}  // namespace

const std::atomic<bool>& interrupt_flag() {
    return flag;
}

InterruptCancels::InterruptCancels() {
    // Cleared before the handler is installed, so that a Ctrl-C arriving just afterwards is not
    // lost.
    flag.store(false);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &previous_);
}

InterruptCancels::~InterruptCancels() {
    sigaction(SIGINT, &previous_, nullptr);
}

}  // namespace cli
