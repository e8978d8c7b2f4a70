#pragma once
// The dialogs' part of the game screen: the open dialog, the queue behind
// it, what the player has done to the open dialog, and the renderers this
// machine offers, which the graphics options list.
//
// `DialogInput` belongs to the open dialog and is reset whenever a dialog
// opens or closes, so each dialog opens centred, unscrolled and with
// nothing selected. Records only; dialog.h opens and closes dialogs, and
// dialog_pointer.h and dialog_keyboard.h give them the player's input.
//
// `DialogScene` is what a dialog's layout reads of the rest of the screen:
// the options and settings its check boxes and lists show, the character
// list, the recordings, the world's VIPs and report rights, the UI area's
// width and the clock. The layout, drawing and hit tests take it rather
// than the whole screen, so they need nothing of the parts above the
// screen's records; the screen fills it (`dialog_scene`, dialog.h). It
// refers to the screen's records and lives no longer than the call it is
// made for.

#include "client/clock/screen_time.h"
#include "client/screen/dialog.h"
#include "client/settings/settings.h"
#include "client/ui/text_field.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

struct Console;
struct LoginState;
struct PanelState;
struct Recordings;

struct DialogInput {
    std::optional<uint64_t> selection;                      // Selected row of the dialog's list.
    std::optional<uint64_t> focus;                          // The focused text input's widget index.
    std::optional<uint64_t> second_selection;               // Selected row of the report form's action list.
    std::optional<std::vector<Hotkey>> hotkey_edit;         // Copy of the "Always" hotkeys being edited.
    std::optional<std::vector<Hotkey>> wasd_hotkey_edit;    // Copy of the WASD-mode hotkeys being edited.
    std::optional<std::vector<uint32_t>> hotkey_keys_edit;    // Copy of the WASD-mode hotkey key codes.
    std::set<uint64_t> toggled;                             // Check boxes the player flipped.
    std::map<uint64_t, int32_t> scroll_values;              // First row of a list or text area, value of a slider.
    std::map<uint64_t, TextField> field_states;             // Edit states of text inputs and text areas.
    int32_t drag_x = 0;                                     // Offset from the centred position, pixels.
    int32_t drag_y = 0;                                     // Offset from the centred position, pixels.
    bool title_grab = false;                                // The title strip is being dragged.
    int32_t grab_x = 0;                                     // Where in the dialog the title was grabbed.
    int32_t grab_y = 0;                                     // Where in the dialog the title was grabbed.
    int32_t last_digit = 0;                                 // Last digit typed into the move-count slider.
    std::optional<uint8_t> choice;                          // Value of the icon button pressed last, or the renderer chosen.
    bool record_key = false;                                // The hotkey dialog waits for a key.
    uint8_t hotkey_page = 0;                                // 0 "Always", 1 "WASD Mode".

    friend bool operator==(const DialogInput&, const DialogInput&) = default;
};

struct DialogState {
    std::optional<Dialog> open;                                         // The open dialog.
    std::deque<Dialog> queue;                                           // Waiting behind it, first in first out.
    DialogInput input;                                                  // The open dialog's input; reset with every change of dialog.
    std::vector<RendererChoice> offered_renderers { RendererChoice::Cpu }; // What this machine can draw with, the CPU first.
};

struct DialogScene {
    const Options& options;           // The player's options.
    bool walking_keys = false;        // The walking-keys mode is on (the screen holds its key map).
    const GraphicsSettings& graphics; // Renderer and scale.
    const Console& console;           // The console's switches.
    const Recordings& recordings;     // The recordings listed.
    const LoginState& login;          // The characters and the account's premium days.
    const state::WorldState& world;   // The VIPs and the report rights.
    const PanelState& panels;         // The player's details of VIPs.
    int32_t ui_width = 0;             // The window's logical width; 0 while not known.
    ScreenMs now = 0;                 // The game clock.
};

} // namespace qm::client
