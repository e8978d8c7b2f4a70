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
// list, the recordings, the world's VIPs and report rights, the pointer's
// pressed and hovered elements, the UI area's width and the clock. The
// layout, drawing and hit tests take it rather than the whole screen, so
// they need nothing of the parts above the screen's records; the screen
// fills it (`dialog_scene`, game_screen.h). It refers to the screen's
// records and lives no longer than the call it is made for.
//
// `DialogParts` is what the dialogs' input and actions change of the rest of
// the screen: the options and settings their pages store, the outbox their
// commands go to, the pointer's pressed and hovered elements and its last
// press (`DialogPointer`), the recordings, the automap's marks, the status
// line, and the console's input line, which takes the focus when the last
// dialog closes. What only the whole screen can do (logging in, choosing a
// character, giving up a connection, moving a thing in the world, writing
// the settings file, switching help mode on) an action asks for as a
// `ScreenStep`, which the caller that holds the screen runs once the dialog
// has answered (input/dialog_input.h). The screen fills it (`dialog_parts`,
// game_screen.h), for one call.

#include "client/clock/screen_time.h"
#include "client/screen/dialog.h"
#include "client/settings/key_map.h"
#include "client/settings/settings.h"
#include "client/ui/double_click.h"
#include "client/ui/elements.h"
#include "client/ui/text_field.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

struct Automap;
struct Console;
struct LoginState;
struct Outbox;
struct PanelState;
struct Recordings;
struct WorldEffects;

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
    const Options& options;                  // The player's options.
    bool walking_keys = false;               // The walking-keys mode is on (the screen holds its key map).
    const GraphicsSettings& graphics;        // Renderer and scale.
    const Console& console;                  // The console's switches.
    const Recordings& recordings;            // The recordings listed.
    const LoginState& login;                 // The characters and the account's premium days.
    const state::WorldState& world;          // The VIPs and the report rights.
    const PanelState& panels;                // The player's details of VIPs.
    const std::optional<UiElement>& grab;    // The element pressed with the left button, drawn pressed.
    const std::optional<UiElement>& hovered; // The element under the pointer.
    int32_t ui_width = 0;                    // The window's logical width; 0 while not known.
    ScreenMs now = 0;                        // The game clock.
};

// What the dialogs read and change of the pointer's record
// (ui/pointer_state.h), which the screen fills (`dialog_pointer`,
// game_screen.h): a dialog that owns the pointer presses, hovers and drags
// its own elements and takes its own double clicks.
struct DialogPointer {
    std::optional<UiElement>& grab;       // The element pressed with the left button.
    int32_t& grab_offset;                 // Where inside it the press was.
    std::optional<UiElement>& hovered;    // The element under the pointer.
    std::optional<LastPress>& last_press; // The previous left press, for double clicks.
    uint32_t modifiers = 0;               // Held modifier bits, which a recorded hotkey keeps.
};

namespace screen_step {

// The log-in dialog's typed account text and password; wiped once used.
struct LogIn {
    std::string account_text;
    std::string password;
};
// The character list's chosen row.
struct ChooseCharacter {
    size_t index = 0;
};
// The untimed wait notice's Abort: the connection being made is given up.
struct AbortConnection { };
// The "Please wait" notice, then the character list behind it.
struct WaitForCharacterList { };
// The move-count dialog's confirmed move.
struct MoveThing {
    protocol::ItemPlace from = protocol::ItemPlaceMap {};
    uint16_t object_id = 0;
    uint8_t stack_position = 0;
    protocol::ItemPlace to = protocol::ItemPlaceMap {};
    uint8_t count = 0;
};
// The settings file with the screen's live settings.
struct SaveSettings { };
// The settings file's graphics half, from the screen's graphics settings.
struct SaveGraphics { };
// The client help's help mode, switched on in the pointer's record.
struct StartHelpMode { };

} // namespace screen_step

using ScreenStep = std::variant<screen_step::LogIn, screen_step::ChooseCharacter, screen_step::AbortConnection,
    screen_step::WaitForCharacterList, screen_step::MoveThing, screen_step::SaveSettings, screen_step::SaveGraphics,
    screen_step::StartHelpMode>;

struct DialogParts {
    DialogState& dialogs;
    Options& options;                 // The player's options.
    std::optional<KeyMap>& key_map;   // Present in the walking-keys mode.
    GraphicsSettings& graphics;       // Renderer, scale, frame cap, overlays.
    Console& console;                 // The console's switches and its input line's focus.
    Recordings& recordings;           // The recordings listed and the one chosen to play.
    LoginState& login;                // The characters; the quit request.
    PanelState& panels;               // The player's details of VIPs.
    Automap& automap;                 // The marks.
    Outbox& outbox;                   // Commands, links, clipboard text, full screen, update request.
    const ProductPages& pages;        // The product's web pages that buttons open.
    DialogPointer pointer;            // Modifiers, last press, grab, hover.
    WorldEffects& effects;            // The status line.
    const state::WorldState& world;   // The VIPs and the report rights.
    bool& input_seen;                 // The screen's: set when the last dialog closes on the game screen.
    bool screen_active = true;        // The game screen (not the login screen) is shown.
    std::optional<std::string_view> own_name; // The player creature's name; none while not known.
    int32_t ui_width = 0;             // The window's logical width; 0 while not known.
    ScreenMs now = 0;                 // The game clock.
    std::vector<ScreenStep> steps;    // Asked of the whole screen, in order.
};

} // namespace qm::client
