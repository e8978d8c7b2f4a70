#pragma once
// Keyboard input on the game screen: hotkeys and the key map first, then
// each key code of a press.
//
// The window layer offers every physical key to `on_keyboard_input` with
// its letter and the held modifiers; what that does not take becomes key
// codes for `on_key_press`. Every press hides the tooltip and ends its
// one-second rest wait. A press goes, in this order, to the help
// overlay (which it closes), the popup menu, the open dialog, the user's
// hotkeys, the walking-keys mode, the Ctrl shortcuts, walking and turning,
// and last the console's input line.
//
// In the walking-keys mode letters walk (through the key map) until Enter
// opens typing; the next Enter sends the line and Escape leaves typing, and
// both go back to walking.
//
// Rules: only the screen changes and commands are queued; the clipboard,
// the full-screen switch and the window are the shell's (`clipboard_text`,
// `fullscreen`).

#include "client/settings/key_map.h"
#include "client/ui/elements.h"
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
// code in the screen's `keyboard.held_walk_key`.
void on_key_press(GameScreen&, const render::Assets&, const ScreenLayout&, KeyCode);

// Scrolls a side window, the console or the open dialog's list by steps
// of its own (negative: up); shared by the wheel, the scroll arrows and
// their repeat.
void scroll_by_steps(GameScreen&, const render::Assets&, const ScreenLayout&, const ScrollTarget&, int32_t steps);

} // namespace qm::client
