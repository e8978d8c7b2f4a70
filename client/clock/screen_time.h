#pragma once
// Times of the game screen.
//
// The game clock is the time since the game screen's time origin, written
// by the per-frame tick. Every time the screen keeps (dialog deadlines,
// status texts, step animations, marks, the watchdog's times) is a
// `ScreenMs`: 64-bit milliseconds of that clock, so that nothing stops or
// wraps however long the program runs. Only where a wire field or a file
// holds 32 bits is a time saturated (`saturated_ms`).

#include <chrono>
#include <cstdint>

namespace qm::client {

// Milliseconds of the game clock.
using ScreenMs = int64_t;

struct GameClock {
    uint64_t seconds = 0;     // Whole seconds since the time origin.
    uint32_t nanoseconds = 0; // 0 to 999 999 999.

    friend bool operator==(const GameClock&, const GameClock&) = default;
};

// The clock for a duration since the origin; negative durations give 0.
GameClock game_clock_from(std::chrono::nanoseconds since_origin);

// seconds x 1000 + nanoseconds / 1 000 000, saturated at the largest value.
ScreenMs clock_milliseconds(const GameClock&);

// Whole seconds of a time, rounded toward zero.
constexpr int64_t whole_seconds(ScreenMs time) { return time / 1000; }

// A time for a 32-bit field: saturated to 0 .. 2 147 483 647.
int32_t saturated_ms(ScreenMs);

// The clock of the panels' blinks and repeats: tenths of a second.
uint32_t clock_tenths(ScreenMs);

} // namespace qm::client
