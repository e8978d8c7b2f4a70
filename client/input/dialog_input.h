#pragma once
// The screen's keys, presses and button actions handed to the open dialog.
//
// The dialogs' input and actions take the parts of the screen they change
// (`DialogParts`, dialog_state.h) and ask for what only the whole screen can
// do (logging in, choosing a character, giving up a connection, moving a
// thing, writing the settings file) as steps. Each operation here fills the
// parts from the screen, lets the dialog answer, and runs the steps it asked
// for, in order, before it returns: the keyboard's and the mouse's handlers
// call these while a dialog is open.

#include "client/screen/dialog.h"
#include "client/screen/dialog_state.h"
#include "client/settings/key_map.h"
#include "client/ui/elements.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct DialogLayout;
struct GameScreen;

// Runs the steps over the screen and empties the list; a log-in's typed
// texts are wiped once it has taken them.
void run_screen_steps(GameScreen&, const render::Assets&, std::vector<ScreenStep>&);

// As the dialogs' operations of the same names (dialog_keyboard.h,
// dialog_pointer.h, dialog_actions.h), with their steps run.
void dialog_on_key(GameScreen&, const render::Assets&, KeyCode);
bool dialog_list_press(GameScreen&, const render::Assets&, int32_t width, int32_t height, int32_t x, int32_t y);
void activate_dialog_widget(GameScreen&, const render::Assets&, uint64_t widget, uint64_t item);
void dialog_left_press(GameScreen&, const render::Assets&, int32_t width, int32_t height, int32_t x, int32_t y);
std::optional<element::ScrollArrow> dialog_left_release(GameScreen&, const render::Assets&, int32_t width,
    int32_t height, int32_t x, int32_t y);
void dialog_action(GameScreen&, const render::Assets&, const DialogLayout&, const Dialog&, std::string_view label);

} // namespace qm::client
