#pragma once
// The keyboard's part of the game screen: the walking-keys mode's typing
// switch, the walking key held for the shell's repeat, and what the input
// line remembers of the keys that filled it.
//
// Records only; keyboard_input.h works on them.

#include "client/clock/screen_time.h"
#include "client/settings/key_map.h"

#include <cstdint>
#include <optional>

namespace qm::client {

// A walking key being held, for the shell's repeat.
struct HeldWalkKey {
    KeyCode key = 0; // Its key code.
};

struct KeyboardState {
    bool typing_mode = false;                 // In the walking-keys mode, letters go to the input line.
    std::optional<HeldWalkKey> held_walk_key; // The walking key held, for the shell's repeat.
    uint16_t typed_keys = 0;                  // Key presses of the input line, saturating.
    ScreenMs first_key_ms = 0;                // The input line's first key press.
    ScreenMs last_key_ms = 0;                 // Its last key press.
    bool line_from_hotkey = false;            // The input line was filled by a hotkey.
    uint8_t line_hotkey = 0;                  // Which: 0-35 plain hotkeys, 36-71 walking-keys mode.
};

} // namespace qm::client
