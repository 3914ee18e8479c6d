// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/progress_bar.h"

namespace {

using cli::ProgressBar;
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct FakeClock {
    ProgressBar::Clock::time_point now{};
    // The returned function reads the clock through a pointer at every call, so a later change to
    // now is seen by the bar. The clock must therefore outlive the bar and stay where it is.
    ProgressBar::Now source() {
        return [this] { return now; };
    }
};

// Each drawing contains one carriage return, so counting them counts the drawings.
std::size_t redraws(const std::string& err) {
    return static_cast<std::size_t>(std::count(err.begin(), err.end(), '\r'));
}

// Without a carriage return, npos + 1 wraps to 0 and the whole text is returned.
std::string last_line(const std::string& err) {
    return err.substr(err.rfind('\r') + 1);
}

TEST(ProgressBar, RedrawsByTimeNotByReports) {
    FakeClock clock;
    std::ostringstream err;
    ProgressBar bar(err, true, "it", clock.source());
    struct Step {
        std::chrono::milliseconds at;
        std::int64_t done;
        bool drawn;
    };
    const Step steps[] = {
        {0ms, 1, true},       // the first report shows the bar at once
        {10ms, 11, false},    // reports faster than ten a second are not drawn
        {99ms, 21, false},    //
        {100ms, 31, true},    // a tenth of a second after the last drawing
        {150ms, 41, false},   //
        {400ms, 51, true},    // a slow report is drawn when it comes
        {401ms, 100, true},   // the end is always drawn
        {402ms, 100, false},  // and only once
    };
    std::size_t expected = 0;
    for (const Step& s : steps) {
        // Step times count from the clock's starting point, not from the step before.
        clock.now = ProgressBar::Clock::time_point{} + s.at;
        bar.update(s.done, 100);
        // A bool adds 0 or 1, so expected is the running number of drawings.
        expected += s.drawn;
        EXPECT_EQ(redraws(err.str()), expected) << "report at " << s.at.count() << " ms";
    }
    EXPECT_EQ(last_line(err.str()).rfind("[##############################] 100%  100/100 it", 0),
              0u)
        << err.str();
    // Finishing ends the bar's line, so that later output starts on a new one.
    bar.finish();
    EXPECT_EQ(err.str().back(), '\n');
}

TEST(ProgressBar, GuessesRateAndTimeLeftOnlyAfterHalfASecond) {
    FakeClock clock;
    std::ostringstream err;
    ProgressBar bar(err, true, "it", clock.source());
    bar.update(1, 1000);
    EXPECT_EQ(last_line(err.str()), "[------------------------------]   0%  1/1000 it");
    clock.now += 400ms;
    bar.update(134, 1000);
    // This report is drawn, but only 400 ms have passed, so it shows no rate yet.
    EXPECT_EQ(last_line(err.str()).find("it/s"), std::string::npos) << err.str();
    clock.now += 100ms;
    bar.update(250, 1000);
    // 250 in half a second: 500 a second, 750 left take 1.5 s, shown as 2 s.
    EXPECT_EQ(last_line(err.str()),
              "[#######-----------------------]  25%  250/1000 it  500 it/s  2 s left");
    clock.now += 1s;
    bar.update(1000, 1000);
    EXPECT_EQ(last_line(err.str()).find("left"), std::string::npos)
        << "a finished bar guesses nothing";
}

TEST(ProgressBar, DrawsNothingOffATerminalOrWithoutATotal) {
    std::ostringstream err;
    ProgressBar off(err, false, "files");
    off.update(1, 10);
    off.update(10, 10);
    off.finish();
    // A total of 0 allows no percentage, so even on a terminal nothing is drawn, and finish must
    // not add a newline either.
    ProgressBar no_total(err, true, "files");
    no_total.update(0, 0);
    no_total.finish();
    EXPECT_EQ(err.str(), "");
}

TEST(ProgressBar, AShorterLineBlanksTheRestOfTheLongerOne) {
    FakeClock clock;
    std::ostringstream err;
    ProgressBar bar(err, true, "it", clock.source());
    clock.now += 1s;
    bar.update(500, 1000);
    const std::size_t long_line = last_line(err.str()).size();
    clock.now += 1s;
    bar.update(1000, 1000);
    // A carriage return moves the cursor back without erasing. The finished line has no time left
    // to show, so spaces must fill it to the old length.
    EXPECT_EQ(last_line(err.str()).size(), long_line);
}

// Even a fraction of a second shows as 1 s. Longer times split into two units: 725 is 12 * 60 + 5,
// and 12000 is 3 * 3600 + 20 * 60.
TEST(ProgressBar, DurationText) {
    EXPECT_EQ(cli::duration_text(0.2), "1 s");
    EXPECT_EQ(cli::duration_text(42), "42 s");
    EXPECT_EQ(cli::duration_text(725), "12 min 5 s");
    EXPECT_EQ(cli::duration_text(12000), "3 h 20 min");
}

}  // namespace
