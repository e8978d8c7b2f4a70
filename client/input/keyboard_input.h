#pragma once
// Keyboard input on the game screen: hotkeys and the key map first, then
// each key code of a press.

#include "client/input/key_map.h"
#include "client/ui/layout.h"

#include <cstdint>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// Whether the press was taken whole (the hotkey dialog's capture, a user
// hotkey or the walking keys); `letter` is 'A' to 'Z', '0' to '9' or 0.
bool on_keyboard_input(GameScreen&, const render::Assets&, const ScreenLayout&, std::uint8_t letter, KeyCode modifiers);

// One key code of a press. A key that should repeat while held leaves its
// code in the screen's `held_walk_key`.
void on_key_press(GameScreen&, const render::Assets&, const ScreenLayout&, KeyCode);

} // namespace qm::client
