#pragma once
// Frame pacing: when the next turn runs and when the event loop wakes.
//
// The loop sleeps until the next turn is due, the next emulated key repeat
// comes, or an event arrives. A turn is due at `next_turn`; a wake-up from
// another thread or a pointer movement brings it forward to one frame-cap
// interval after the last turn. After a turn the next one is set from what
// the turn found: a screen that animates is drawn at the frame cap, one
// that does not sleeps until its next timed change (at least one interval)
// plus a millisecond, so that the change has surely happened when it wakes.
//
// These are pure functions of the pacing state and the time, so that the
// timings can be checked in a table; the App's pacing step (app.h) calls
// them around the turn itself.

#include <chrono>
#include <cstdint>
#include <optional>

namespace qm::client {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

struct Pacing {
    Instant next_turn;                // When the next turn is due.
    Instant last_turn;                // When the last turn began.
    Instant fps_window_start;         // Start of the frame-rate measuring window.
    std::uint32_t fps_frames = 0;     // Frames presented in that window.
    std::optional<Instant> repeat_at; // The next emulated key repeat.
    bool woken = false;               // A wake-up arrived since the last pacing step.
    bool pointer_moved = false;       // The pointer moved since the last turn.
};

// A frame cap of 0 is no cap; otherwise 1 / cap seconds to the nanosecond.
std::chrono::nanoseconds frame_interval(std::uint32_t frame_cap);

// Whether a turn is due now; clears `woken`. When a wake-up or a pointer
// movement came but no turn is due yet, the next turn moves to one interval
// after the last one if that is earlier.
bool turn_due(Pacing&, Instant now, std::chrono::nanoseconds interval);

// What the turn found about the screen.
struct TurnOutlook {
    bool animating = false;            // The screen has no redraw key: draw at the frame cap.
    std::int32_t wait_ms = 0;          // Otherwise the milliseconds to its next timed change.
    bool framerate_shown = false;      // The frame-rate overlay is on: refresh it every second.
    std::optional<std::chrono::nanoseconds> replay_wait = std::nullopt; // While a recording plays: the wait in its place.
};

// Sets `next_turn` after a turn that began at `now`.
void schedule_next_turn(Pacing&, Instant now, std::chrono::nanoseconds interval, const TurnOutlook&);

// The frame rate of the window that ends now, when a second has passed
// since it started (then the window restarts); none before that.
std::optional<std::uint32_t> take_frame_rate(Pacing&, Instant now);

// When the loop should wake: the earlier of the next turn and the next
// key repeat.
Instant wake_instant(const Pacing&);

} // namespace qm::client
