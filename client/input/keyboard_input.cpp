#include "client/input/keyboard_input.h"

#include "client/screen/game_screen.h"

namespace qm::client {

bool on_keyboard_input(GameScreen&, const render::Assets&, const ScreenLayout&, std::uint8_t, KeyCode)
{
    // FIXME: the hotkey capture, user hotkeys and the walking keys.
    return false;
}

void on_key_press(GameScreen&, const render::Assets&, const ScreenLayout&, KeyCode)
{
    // FIXME: dialogs, the console's input line and the game's keys.
}

} // namespace qm::client
