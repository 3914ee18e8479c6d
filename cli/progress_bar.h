// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace cli {

// The progress line of a long command: "[#####-----]  42%  420/1000 it  134 it/s  4 s left",
// redrawn in place. It is drawn only on a terminal (a log file or a pipe gets none of it),
// at most ten times a second whatever the rate of the reports, and shows a rate and the time
// left only once half a second has passed, when they mean something. The last report (all
// done) is always drawn.
class ProgressBar {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // `unit` names what is counted ("it", "files"). Nothing is drawn unless `draw` is set.
    ProgressBar(std::ostream& out, bool draw, std::string unit, Now now = Clock::now);
    // On stderr, drawn when stderr is a terminal.
    static ProgressBar on_stderr(std::string unit);

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ProgressBar(ProgressBar&&) = default;

    void update(std::int64_t done, std::int64_t total);
    // Ends a line left open, so that what follows starts on its own line.
    void finish();

    static constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
    static constexpr auto kRateAfter = std::chrono::milliseconds(500);

  private:
    std::string line(std::int64_t done, std::int64_t total, Clock::duration elapsed) const;

    std::ostream* out_;
    bool draw_;
    std::string unit_;
    Now now_;
    Clock::time_point start_;
    Clock::time_point last_;
    bool open_ = false;      // a line is on screen and not yet ended
    bool complete_ = false;  // the all-done state is drawn
    std::size_t width_ = 0;  // of the line on screen, so a shorter one can blank its tail
};

// "42 s", "12 min 5 s", "3 h 20 min".
std::string duration_text(double seconds);

}  // namespace cli
