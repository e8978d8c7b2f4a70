/*
 * Checks the loop statistics: the setting that turns them on, the rates line built from counters
 * over a five-second window, and the peak memory picked out of process status text. Instants are
 * passed in, so no test waits. count_wake both counts a wake and closes the window, so its calls
 * must come in time order on one LoopStats.
 */
#include "client/shell/stats.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using namespace std::chrono_literals;

TEST(Stats, EnabledUnlessUnsetOrZero)
{
    EXPECT_FALSE(statistics_enabled(nullptr));
    EXPECT_FALSE(statistics_enabled("0"));
    EXPECT_TRUE(statistics_enabled(""));
    EXPECT_TRUE(statistics_enabled("1"));
    EXPECT_TRUE(statistics_enabled("00"));
}

TEST(Stats, LineEveryFiveSeconds)
{
    const Instant start = Instant {} + 100s;
    LoopStats stats;
    EXPECT_EQ(count_wake(stats, start), std::nullopt);
    stats.turns = 300;
    stats.draws = 10;
    stats.draws_skipped = 5;
    stats.window_events = 25;
    stats.mouse_moves = 20;
    EXPECT_EQ(count_wake(stats, start + 4999ms), std::nullopt);
    const auto line = count_wake(stats, start + 5s);
    ASSERT_TRUE(line);
    // Three count_wake calls in 5 s make 3 / 5 = 0.6 wakes, and 300 turns make 60.0.
    EXPECT_EQ(*line, "stats: 0.6 wakes/s, 60.0 turns/s, 2.0 draws/s (+1.0 skipped as the same), "
                     "5.0 window events/s (4.0 mouse moves/s)\n");
    EXPECT_EQ(stats.turns, 0u);
    EXPECT_EQ(stats.wakes, 0u);
    EXPECT_EQ(stats.window_start, start + 5s);
}

TEST(Stats, GpuPart)
{
    LoopStats stats;
    stats.draws = 50;
    // 45 frames / 5.0 s = 9.0 shown, and 12345 microseconds round to 12.3 ms.
    EXPECT_EQ(stats_line(stats, 5.0, GpuFrameStats { 45, 12345 }),
        "stats: 0.0 wakes/s, 0.0 turns/s, 10.0 draws/s (+0.0 skipped as the same), 9.0 shown/s (longest 12.3 ms), "
        "0.0 window events/s (0.0 mouse moves/s)\n");
}

TEST(Stats, PeakMemory)
{
    EXPECT_EQ(peak_memory_of_status("Name:\tq\r\nVmPeak:\t 9 kB\nVmHWM:\t  123456 kB\r\nVmRSS: 1 kB\n"), "123456 kB");
    EXPECT_EQ(peak_memory_of_status("VmHWM: 5 kB"), "5 kB");
    EXPECT_EQ(peak_memory_of_status("Name: q\n"), std::nullopt);
    // The name has to start its line, so the leading space hides it.
    EXPECT_EQ(peak_memory_of_status(" VmHWM: 5 kB\n"), std::nullopt);
    EXPECT_TRUE(peak_memory_line().starts_with("stats: peak memory "));
}

} // namespace
} // namespace qm::client
