/*
 * Checks when the client's next turn runs, using made-up instants so that no test has to sleep. A
 * turn ends by planning the next one from the frame interval and an outlook on what is coming;
 * until then a wake-up or pointer movement may bring that plan forward. The tests share one Pacing
 * value as their state and compare exact instants, so a change of a single nanosecond in the
 * rounding or the added millisecond fails them.
 */
#include "client/shell/pacing.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using namespace std::chrono_literals;

// Lying 1000 s after the zero instant, it leaves room to subtract a window age such as 990 ms.
const Instant origin = Instant {} + 1000s;

// The fields not given here keep their defaults; tests that need a wake-up, a held key or a frame
// count set them afterwards.
Pacing pacing_at(Instant next_turn, Instant last_turn, Instant fps_window_start)
{
    Pacing pacing;
    pacing.next_turn = next_turn;
    pacing.last_turn = last_turn;
    pacing.fps_window_start = fps_window_start;
    return pacing;
}

// A cap of 0 means no limit and gives an interval of zero. Other intervals are rounded to whole
// nanoseconds: a second over 60 is 16666666.67 ns, which becomes 16666667.
TEST(Pacing, FrameInterval)
{
    EXPECT_EQ(frame_interval(0), 0ns);
    EXPECT_EQ(frame_interval(60), 16666667ns);
    EXPECT_EQ(frame_interval(240), 4166667ns);
    EXPECT_EQ(frame_interval(50), 20ms);
}

TEST(Pacing, APlayedRecordingWaitsForItsNextEntry)
{
    const Instant origin = Clock::now();
    // The playback's own wait replaces the screen's, to the nanosecond.
    for (const auto& [wait, due] : { std::pair { 5ms, 21ms }, std::pair { 300ms, 301ms }, std::pair { -3ms, 21ms } }) {
        Pacing pacing = pacing_at(origin, origin, origin);
        TurnOutlook outlook;
        // A screen wait this long would give 1001 ms if it were used, so it shows that the
        // playback's wait takes its place.
        outlook.wait_ms = 1000;
        outlook.replay_wait = wait;
        schedule_next_turn(pacing, origin, 20ms, outlook);
        EXPECT_EQ(pacing.next_turn - origin, due) << wait.count();
    }
    Pacing pacing = pacing_at(origin, origin, origin);
    TurnOutlook outlook;
    outlook.replay_wait = 2500us;
    schedule_next_turn(pacing, origin, 0ns, outlook);
    EXPECT_EQ(pacing.next_turn - origin, 3500us);
}

// The expected time is the longer of the wait and the frame interval, plus 1 ms: a cap of 50 with
// a wait of 5 gives 20 + 1 = 21 ms. With the overlay shown, the end of its one-second window can
// come first, so an age of 990 ms leaves 10 ms.
TEST(Pacing, NextTurnAfterATurn)
{
    struct Case {
        std::uint32_t frame_cap;
        TurnOutlook outlook;
        std::chrono::nanoseconds fps_window_age; // How long ago the frame-rate window began.
        std::chrono::nanoseconds expected;       // From the turn's start.
    };
    const Case cases[] = {
        { 0, { .wait_ms = 250 }, 0ns, 251ms },
        { 0, { .wait_ms = 0 }, 0ns, 1ms },
        { 0, { .wait_ms = -40 }, 0ns, 1ms },
        { 60, { .wait_ms = 0 }, 0ns, 16666667ns + 1ms },
        { 60, { .wait_ms = 250 }, 0ns, 251ms },
        { 240, { .wait_ms = 3 }, 0ns, 4166667ns + 1ms },
        { 240, { .wait_ms = 100 }, 0ns, 101ms },
        { 50, { .wait_ms = 5 }, 0ns, 21ms },
        // The frame-rate overlay is refreshed once a second.
        { 50, { .wait_ms = 5, .framerate_shown = true }, 990ms, 10ms },
        { 0, { .wait_ms = 250, .framerate_shown = true }, 900ms, 100ms },
        { 0, { .wait_ms = 250, .framerate_shown = true }, 0ms, 251ms },
    };
    for (const Case& each : cases) {
        Pacing pacing = pacing_at(origin, origin, origin - each.fps_window_age);
        schedule_next_turn(pacing, origin, frame_interval(each.frame_cap), each.outlook);
        EXPECT_EQ(pacing.next_turn - origin, each.expected) << each.frame_cap << " " << each.outlook.wait_ms;
    }
}

// While animating, the next turn falls one interval after the last one, without the extra
// millisecond: planned at 2 ms, it is due at 20 ms, not 22.
TEST(Pacing, AnimatingScreenRunsAtTheFrameCap)
{
    Pacing pacing = pacing_at(origin, origin, origin);
    schedule_next_turn(pacing, origin + 2ms, 20ms, { .animating = true });
    EXPECT_EQ(pacing.next_turn, origin + 20ms);
    // A late turn never schedules the next one in the past.
    schedule_next_turn(pacing, origin + 100ms, 20ms, { .animating = true });
    EXPECT_EQ(pacing.next_turn, origin + 100ms);
    // Without a cap, turns follow one another at once.
    schedule_next_turn(pacing, origin + 101ms, 0ns, { .animating = true });
    EXPECT_EQ(pacing.next_turn, origin + 101ms);
}

TEST(Pacing, TurnDue)
{
    struct Case {
        bool woken;
        bool pointer_moved;
        std::chrono::nanoseconds since_last_turn;
        bool due;
        std::chrono::nanoseconds next_turn_after; // From the last turn, afterwards.
    };
    // The next turn was planned 250 ms after the last one; the interval is 20 ms.
    const Case cases[] = {
        { false, false, 3ms, false, 250ms },
        { true, false, 3ms, false, 20ms },  // A wake-up 3 ms after a turn: brought forward, not run.
        { false, true, 3ms, false, 20ms },  // So is a pointer movement.
        { true, false, 20ms, true, 250ms },
        { false, true, 25ms, true, 250ms },
        { false, false, 250ms, true, 250ms },
        { false, false, 249ms, false, 250ms },
    };
    for (const Case& each : cases) {
        Pacing pacing = pacing_at(origin + 250ms, origin, origin);
        pacing.woken = each.woken;
        pacing.pointer_moved = each.pointer_moved;
        // A wake-up moves the planned turn to 20 ms after the last one when it comes too early.
        // When the turn is due, the plan stays at 250 ms.
        EXPECT_EQ(turn_due(pacing, origin + each.since_last_turn, 20ms), each.due)
            << each.woken << each.pointer_moved << " " << each.since_last_turn.count();
        EXPECT_EQ(pacing.next_turn - origin, each.next_turn_after);
        EXPECT_FALSE(pacing.woken);
        // The pointer flag is the turn's to clear.
        EXPECT_EQ(pacing.pointer_moved, each.pointer_moved);
    }
}

// The wake-up is the earlier of the planned turn and the key repeat, if one is set.
TEST(Pacing, WakesForHeldKeysFirst)
{
    Pacing pacing = pacing_at(origin + 250ms, origin, origin);
    EXPECT_EQ(wake_instant(pacing), origin + 250ms);
    pacing.repeat_at = origin + 40ms;
    EXPECT_EQ(wake_instant(pacing), origin + 40ms);
    pacing.repeat_at = origin + 400ms;
    EXPECT_EQ(wake_instant(pacing), origin + 250ms);
}

// Before a full second has passed no rate is given and the count is kept. After that the rate is
// frames over the real elapsed time, 61 / 1.016 s = 60.04, shown as 60, and a new window starts.
TEST(Pacing, FrameRateWindow)
{
    Pacing pacing = pacing_at(origin, origin, origin);
    pacing.fps_frames = 59;
    EXPECT_EQ(take_frame_rate(pacing, origin + 999ms), std::nullopt);
    EXPECT_EQ(pacing.fps_frames, 59u);
    pacing.fps_frames = 61;
    EXPECT_EQ(take_frame_rate(pacing, origin + 1016ms), 60u);
    EXPECT_EQ(pacing.fps_frames, 0u);
    EXPECT_EQ(pacing.fps_window_start, origin + 1016ms);
}

} // namespace
} // namespace qm::client
