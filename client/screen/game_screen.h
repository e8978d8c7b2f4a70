#pragma once
// The game screen: the one record that holds everything the screen knows
// between two frames.
//
// It holds the session phase and login data, the world model, the console
// and side windows, the dialogs, the outbox to the shell, walking,
// pointer and drag state, the options and settings, and the small
// time-dependent state of the picture (timed effects, world-light fade,
// coloured creature squares, step animations). Every input handler,
// the per-frame tick, the server-message applier and the drawing code take
// the `GameScreen` by reference; its operations live in the modules of
// their subsystems (client/screen, client/input, client/panels, ...). This
// module holds the record, its constructor, the game clock and a handful of
// small reads of the picture's state.
//
// Rules: the screen lives on the main thread and is used without locks. It
// talks to the shell only through its outbox (commands, connection
// requests, links, the clipboard text, the full-screen switch, the update
// request) and the recording controls; no game-screen operation
// touches the network, a file, the clipboard or the window. Times are
// 64-bit milliseconds of the game clock (screen_time.h).
//
// Operations that need only some of the screen take those parts, or a
// record of references to them that this module fills for one call
// (`dialog_scene`, `dialog_parts`, `dialog_pointer`, `dialog_focus`,
// `session_parts`, `thing_command_parts`, `view_scene`, `panel_scene`).

#include "client-state/state.h"
#include "client/automap/automap.h"
#include "client/automap/automap_view.h"
#include "client/clock/screen_time.h"
#include "client/console/console.h"
#include "client/net/link_monitor.h"
#include "client/net/outbox.h"
#include "client/net/session_types.h"
#include "client/screen/dialog_state.h"
#include "client/screen/keyboard_state.h"
#include "client/screen/login_state.h"
#include "client/screen/panel_scene.h"
#include "client/screen/panel_state.h"
#include "client/screen/recording_state.h"
#include "client/screen/walking_state.h"
#include "client/settings/key_map.h"
#include "client/settings/settings.h"
#include "client/ui/combat_state.h"
#include "client/ui/elements.h"
#include "client/ui/popup_menu.h"
#include "client/view/effects_state.h"
#include "client/view/view_scene.h"
#include "content/appearance.h"
#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "render/draw_list.h"
#include "types/boxed.h"
#include "types/position.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace qm::client {

// Hints given and not yet shown, and the hint button's blink.
struct PendingHints {
    std::deque<uint8_t> hints;   // First in, first out.
    std::optional<uint8_t> blink; // The button's phase 0 or 1 while hints wait; none: the button is hidden.
    ScreenMs next_blink = 0;      // Live clock of the next blink step.
};

struct PointerState;
struct ThingCommandParts;

} // namespace qm::client

// The pointer's box makes, copies, moves and frees the record in one unit,
// game_screen_pointer.cpp, which includes pointer_state.h: so the screen's
// own constructors, copies and moves compile without it.
extern template class qm::Boxed<qm::client::PointerState>;

namespace qm::client {

struct GameScreen {
    // The construction, the copies, the moves and the destruction are
    // compiled once, out of line: inline, each unit that holds a screen
    // compiled the code of every member's type again (a copy took the
    // compiler some 30 s, a move 6 s), and the client has many such units.
    // Out of line, a unit that holds a screen needs no complete type of a
    // boxed member.
    GameScreen();
    GameScreen(const GameScreen&);
    GameScreen(GameScreen&&);
    GameScreen& operator=(const GameScreen&);
    GameScreen& operator=(GameScreen&&);
    ~GameScreen();

    // Graphics.
    GraphicsSettings graphics;                    // Renderer, frame cap, overlays.
    std::optional<uint32_t> fps;                  // Frame rate shown in the corner.

    // Dialogs.
    DialogState dialogs;                          // The open dialog, its queue and input, the renderers offered.

    // Session and queues.
    SessionPhase session_phase = SessionPhase::InGame; // Start-up sets Idle after construction.
    LoginState login;                             // Password, characters, message of the day, account.
    Outbox outbox;                                // Commands, requests, links, clipboard, full screen, update.
    LinkMonitor link_monitor;                     // Round trips and jitter of the connection.

    // World and its time-dependent state.
    state::WorldState world;                      // The world model.
    WorldEffects effects;                         // Effects, light fade, marks, steps, messages, status line.
    std::unordered_set<Position> requested_tiles; // Tiles asked of the server and not come yet.
    CombatState combat;                           // Fight, chase and secure modes; the creature attacked or followed.

    // Panels.
    PanelState panels;                            // Side windows, battle list, trade, VIPs, the inventory's size.
    Console console = new_console(0);             // Chat channels and tabs, the input line, the area's height.
    int64_t local_time_second = -1;               // The system clock's second the console's local time is of.
    Automap automap;                              // Automap sectors.
    AutomapView automap_view;                     // The mini-map view.
    std::optional<OpenPopupMenu> popup_menu;      // The open context menu.
    PendingHints pending_hints;                   // Hints given and not yet shown.
    Recordings recordings;                        // Recordings folder, list and controls.

    // Options and settings.
    Settings settings = unread_settings();        // The player's options and what the settings file keeps of the screen.
    std::optional<KeyMap> key_map;                // Present in the walking-keys mode.
    std::optional<std::filesystem::path> settings_path; // Where the settings file is written.

    // Keyboard.
    KeyboardState keyboard;                       // Typing switch, held walking key, the input line's keys.

    // Walking.
    Walking walking;                              // The auto-walk, the predicted steps, the path finder's room.

    // Pointer, press and drag. Boxed, so that only the units that read or
    // change it include client/ui/pointer_state.h and rebuild when it changes.
    Boxed<PointerState> pointer;                  // Position, mode, press, drag, tooltip, help mode.

    // The screen shown and the window.
    bool input_seen = false;                      // A press or key came while no dialog was open.
    bool screen_active = true;                    // The game screen (not the login screen) is shown.
    render::Size ui_area;                         // The window's logical size, set by the shell; 0 x 0 until known.

    // The game clock, written by the tick, and the hold an error text sets.
    GameClock clock;                              // Time since the screen's origin.
    bool clock_held = false;                      // Held by an error text, until the screen is replaced.
    ScreenMs hold_ms = 0;                         // Where it is held.
};

// A screen with its start values: an empty world whose stack tables come
// from the item appearances, a console with its "Default" channel, the
// default key map, and the settings of a screen no file was read for.
GameScreen new_game_screen(const content::AppearanceTable& items);

// The clock in milliseconds.
ScreenMs clock_ms(const GameScreen&);
// The clock as the picture sees it: held at `hold_ms` once it reached it
// while the hold is set.
ScreenMs held_clock_ms(const GameScreen&);
// Sets the clock to the time since the screen's origin.
void set_clock(GameScreen&, std::chrono::nanoseconds since_origin);

// The player creature's name; none while it is not known.
std::optional<std::string_view> own_name(const GameScreen&);

// The element pressed with the left button and the one under the pointer,
// for the units that read only these of the pointer's record.
const std::optional<UiElement>& pressed_element(const GameScreen&);
const std::optional<UiElement>& hovered_element(const GameScreen&);

// What the map view reads of the screen, at the held clock.
ViewScene view_scene(const GameScreen&);

// What the panels read of the screen.
PanelScene panel_scene(const GameScreen&);

// What a dialog's layout reads of the screen besides the dialogs' own
// state (dialog_state.h).
DialogScene dialog_scene(const GameScreen&);

// What the dialogs' input and actions change of the screen, with no steps
// asked yet.
DialogParts dialog_parts(GameScreen&);

// What a dialog that owns the pointer reads and changes of the pointer.
DialogPointer dialog_pointer(GameScreen&);

// Who takes the focus when the screen's last dialog closes.
DialogFocus dialog_focus(GameScreen&);

// What the login flow changes of the screen, at the clock.
SessionParts session_parts(GameScreen&);

// What moving a thing changes of the screen, at the clock.
ThingCommandParts thing_command_parts(GameScreen&);

// The hint button's state: 2 hidden, else its blink phase 0 or 1.
uint8_t hint_button_state(const GameScreen&);

} // namespace qm::client
