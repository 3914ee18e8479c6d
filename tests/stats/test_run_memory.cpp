// SPDX-License-Identifier: GPL-3.0-or-later
// A run that cannot fit is refused before any work, with both figures in its message.
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/system_memory.h"
#include "run_memory.h"

namespace {

using stats_bootstrap::check_run_memory;
using stats_bootstrap::run_memory;

constexpr std::uint64_t GB = std::uint64_t{1} << 30;

TEST(RunMemory, EstimateGrowsWithIterationsValuesAndThreads) {
    EXPECT_EQ(run_memory(0, 125, 15), 0u);
    // The replicates twice over, then three working arrays per thread.
    EXPECT_EQ(run_memory(1000, 125, 1), 1000u * 125 * 16 + 1000u * 24);
    EXPECT_EQ(run_memory(1000, 125, 4) - run_memory(1000, 125, 1), 3u * 1000 * 24);
    // Ten million iterations of 300 treatments: far beyond any machine, and no wrap-around.
    EXPECT_GT(run_memory(10'000'000, 300 * 25, 15), 1000 * GB);
    EXPECT_EQ(run_memory(10'000'000, std::size_t{1} << 62, 15),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(RunMemory, RefusesOnlyWhatCannotFit) {
    struct Case {
        std::uint64_t needed;
        std::optional<std::uint64_t> available;
        const char* message;  // nullptr: the run may go ahead
    };
    const Case cases[] = {
        {GB, 2 * GB, nullptr},
        {2 * GB, 2 * GB, nullptr},
        {5 * GB, std::nullopt, nullptr},
        {9 * GB + 300 * (GB >> 10), 4 * GB,
         "Not enough memory: 1000000 iterations need about 9.3 GB and 4.0 GB are available. "
         "Run fewer iterations."},
        {1200 * GB, 22 * GB,
         "Not enough memory: 1000000 iterations need about 1.2 TB and 22 GB are available. "
         "Run fewer iterations."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needed);
        try {
            check_run_memory(1'000'000, c.needed, c.available);
            EXPECT_EQ(c.message, nullptr);
        } catch (const lifetable_core::Error& e) {
            ASSERT_NE(c.message, nullptr);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(RunMemory, MachineMemoryIsReadable) {
    // Every Linux system reports it; a run must not go ahead blind on one.
    const auto avail = lifetable_core::available_memory();
    ASSERT_TRUE(avail.has_value());
    EXPECT_GT(*avail, 0u);
    EXPECT_EQ(lifetable_core::memory_text(512), "512 bytes");
    EXPECT_EQ(lifetable_core::memory_text(3 * (GB >> 11)), "1.5 MB");
}

}  // namespace
