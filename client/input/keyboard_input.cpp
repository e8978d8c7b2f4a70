#include "client/input/keyboard_input.h"

#include "client/dialogs/dialog_keyboard.h"
#include "client/screen/game_screen.h"

namespace qm::client {

bool on_keyboard_input(GameScreen&, const render::Assets&, const ScreenLayout&, std::uint8_t, KeyCode)
{
    // FIXME: the hotkey capture, user hotkeys and the walking keys.
    return false;
}

void on_key_press(GameScreen& screen, const render::Assets& assets, const ScreenLayout&, KeyCode code)
{
    // While a dialog is open (and no popup menu), every key is the dialog's.
    if (screen.dialog && !screen.popup_menu) {
        dialog_on_key(screen, assets, code);
        return;
    }
    // FIXME: the console's input line and the game's keys.
}

} // namespace qm::client
