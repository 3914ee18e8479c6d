// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace cli {

// Draws a progress line over itself by carriage returns and words the time left. update drops
// reports that come too soon, builds the text with line, pads it over the previous one and
// remembers its width; finish ends the line. The clock is a function handed in and first read
// here, so now_ must stay declared before start_ in the class.
ProgressBar::ProgressBar(std::ostream& out, bool draw, std::string unit, Now now)
    : out_(&out), draw_(draw), unit_(std::move(unit)), now_(std::move(now)), start_(now_()) {}

ProgressBar ProgressBar::on_stderr(std::string unit) {
    return ProgressBar(std::cerr, ::isatty(STDERR_FILENO) == 1, std::move(unit));
}

void ProgressBar::update(std::int64_t done, std::int64_t total) {
    if (!draw_ || total <= 0 || complete_) return;
    const auto now = now_();
    const bool all_done = done >= total;
    // A line not yet open passes, so the first report is drawn at once. A skipped report leaves
    // last_ alone: after a draw at 0 ms, reports at 60 and 120 ms draw just the second.
    if (open_ && !all_done && now - last_ < kRedrawEvery) return;
    last_ = now;
    std::string text = line(done, total, now - start_);
    const std::size_t width = text.size();
    // A line shorter than the one it replaces blanks the rest of it.
    if (width < width_) text.append(width_ - width, ' ');
    // The width without the padding, as those blanks are on screen already and need no second
    // cover.
    width_ = width;
    *out_ << '\r' << text << std::flush;
    open_ = true;
    complete_ = all_done;
}

void ProgressBar::finish() {
    if (open_) *out_ << '\n' << std::flush;
    open_ = false;
}

std::string ProgressBar::line(std::int64_t done, std::int64_t total,
                              Clock::duration elapsed) const {
    constexpr int kWidth = 30;
    const double fraction =
        std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    // Rounded down: 420 of 1000 gives 0.42 * 30 = 12.6, so 12 '#' and 18 '-'.
    const int filled = static_cast<int>(fraction * kWidth);
    std::string text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] ";
    char count[96];
    std::snprintf(count, sizeof count, "%3d%%  %lld/%lld %s", static_cast<int>(fraction * 100),
                  static_cast<long long>(done), static_cast<long long>(total), unit_.c_str());
    text += count;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // These tests also keep the divisions sound: time has passed and done is above 0, so the rate
    // is too.
    if (elapsed >= kRateAfter && done > 0 && done < total) {
        const double rate = static_cast<double>(done) / seconds;
        char tail[64];
        std::snprintf(tail, sizeof tail, "  %.*f %s/s  ", rate < 10 ? 1 : 0, rate, unit_.c_str());
        text += tail;
        text += duration_text(static_cast<double>(total - done) / rate) + " left";
    }
    return text;
}

std::string duration_text(double seconds) {
    // Rounded up before the unit is chosen, so 59.2 becomes 60 and reads "1 min 0 s".
    const auto s = static_cast<long long>(std::ceil(std::max(0.0, seconds)));
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

}  // namespace cli
