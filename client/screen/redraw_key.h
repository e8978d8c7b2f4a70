#pragma once
// The redraw key: everything on the game screen that changes with time,
// summarised into a value, so that the event loop redraws only when the
// picture would change; and the time to the screen's next timed change,
// so that an idle loop sleeps until then.
//
// No key (none) means the screen animates (steps, effects, a countdown)
// and is drawn at the frame rate. Both functions run every turn of an idle
// window, so they only read the screen and allocate nothing beyond the
// overlay lines.

#include "client/screen/game_screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// A corner overlay line: the frame rate or the connection's state.
struct OverlayLine {
    std::string text;
    std::uint8_t level = 0; // 0 plain, 1 warning, 2 alarm.

    friend bool operator==(const OverlayLine&, const OverlayLine&) = default;
};

// What the playback bar shows of a playing recording, as the replay
// publishes it: the clock in whole seconds, the seek track's fill in
// thousandths of the length, play or pause, and the speed.
struct ReplayKeyFields {
    std::uint64_t seconds = 0;
    std::uint64_t thousandths = 0;   // Time x 1000 / length, a length of 0 taken as 1.
    std::uint8_t state = 0;          // 0 playing, 1 paused.
    double speed = 1;

    friend bool operator==(const ReplayKeyFields&, const ReplayKeyFields&) = default;
};

struct RedrawKey {
    bool dialog_open = false;
    std::uint8_t dialog_kind = 0;                     // Meaningful only when a dialog is open.
    std::optional<std::vector<OverlayLine>> overlay;  // `overlay_texts`.
    std::uint32_t squares_shown = 0;                  // Coloured creature squares shown.
    bool blink_phase = false;                         // Their blink, when any is shown.
    std::optional<ReplayKeyFields> replay;            // While a recording plays into this screen.
    std::uint32_t expiring_messages = 0;              // Screen messages run out since they were last aged.
    std::uint32_t recent_marks = 0;                   // Creature marks of the last second.
    std::uint32_t recent_vip_logins = 0;              // VIP log-ins of the last second.
    std::int32_t walk_dx = 0;                         // Steps sent and not yet confirmed.
    std::int32_t walk_dy = 0;
    std::uint64_t queued_dialogs = 0;
    std::int64_t live_tick = 0;                       // Live clock / 100.
    std::int64_t held_tick = 0;                       // Held clock / 100.
    bool status_shown = false;
    std::uint8_t hint_blink = 0;

    friend bool operator==(const RedrawKey&, const RedrawKey&) = default;
};

std::optional<RedrawKey> redraw_key(const GameScreen&, const render::Assets&);

// Milliseconds until the screen's next timed change: at most 100, as the
// live tick is part of the key.
std::int32_t next_wakeup(const GameScreen&);

// Milliseconds until the connection lines change by themselves, while they
// are shown (in game, with the connection information on) and something
// has arrived; none otherwise.
std::optional<std::int32_t> link_wakeup(const GameScreen&);

// The hint button's 100-ms step, once a turn while the screen is shown:
// it blinks while hints wait and new hints are to be shown; the first
// hint opens its dialog by itself.
void hint_tick(GameScreen&);

// The frame rate line when it is shown, then the connection lines; none
// when neither is.
std::optional<std::vector<OverlayLine>> overlay_texts(const GameScreen&);

} // namespace qm::client
