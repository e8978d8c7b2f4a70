#pragma once
// The application state that the window's event loop owns, and its
// handlers: window creation, window events, the pacing step with the
// per-frame update, the redraw, and quitting.
//
// Everything here runs on the main thread. The game screen talks to the
// shell only through its queues and fields (commands, connection requests,
// links, the clipboard text, the full-screen switch, quit); the App takes
// them each turn or after each input. Redraws are asked for in two forms:
// an input redraw (input, a resize, the window system) always presents,
// while a change redraw (the pacing step saw the screen's redraw key
// change) is skipped when the frame equals the one on screen.

#include "client-state/recording/file.h"
#include "client/frame/frame_build.h"
#include "client/present/drawer.h"
#include "client/present/frame.h"
#include "client/screen/game_screen.h"
#include "client/screen/redraw_key.h"
#include "client/settings/key_map.h"
#include "client/settings/settings.h"
#include "client/shell/cpu_present.h"
#include "client/shell/event_loop.h"
#include "client/shell/held_keys.h"
#include "client/shell/keys.h"
#include "client/shell/pacing.h"
#include "client/shell/replay.h"
#include "client/shell/stats.h"
#include "client/shell/window.h"
#include "client/ui/layout.h"
#include "types/latin1.h"

#include <SDL2/SDL_events.h>

#include <memory>
#include <optional>
#include <string>

namespace qm::client {

// Where the window was last seen, for the settings file.
struct RememberedPlacement {
    enum class Kind : std::uint8_t {
        SizeOnly = 0,    // The window layer reports no position (Wayland).
        PositionAndSize = 1,
        Nothing = 2,
    };
    Kind kind = Kind::Nothing;
    std::int32_t x = 0; // Outer position, physical pixels.
    std::int32_t y = 0;
    std::uint32_t width = 0; // Outer size, physical pixels.
    std::uint32_t height = 0;
};

struct App {
    StartState start;                    // Network, assets, start-up instant and choices.
    GameScreen screen;                   // The live game screen.
    std::optional<Replay> replay;        // A recording being played; shown in place of the live screen.
    std::optional<state::Recorder> recorder; // The recording of the live game being written.
    GraphicsSettings graphics;           // The graphics settings in force for the window.
    std::optional<RedrawKey> previous_key; // The key of the last redraw; none: always different.
    std::string window_title;            // The title last set on the window.
    HeldKeys held;                       // Keys whose repeat the shell drives.
    std::optional<std::string> clipboard_read;  // The text last pasted from the system clipboard, as the screen took it.
    std::optional<Frame> previous_frame; // The last frame presented.
    CpuDrawnFrame cpu_drawn;             // What the CPU drawer's pictures and the window's buffer hold.
    WindowHandle window;                 // Absent until the window exists.
    Drawer drawer;                       // The window's drawing back end.
    Pacing pacing;                       // Turn and wake-up times.
    std::optional<LoopStats> stats;      // Present with KORVA_STATS on.
    std::int32_t pointer_x = 0;          // Logical pixels.
    std::int32_t pointer_y = 0;
    RememberedPlacement placement;       // For the settings file.
    FullscreenState fullscreen;          // How the window is in full screen, if it is.
    ScreenLayout layout;                 // The current screen layout.
    ModifierState modifiers;             // As last reported.
    std::int32_t wheel_remainder = 0;    // Wheel movement short of a whole step.
    bool no_stretching = true;           // The effective "--no-stretching".
    bool turn_ran = false;               // A turn ran since the last redraw.
    bool redraw_pending = false;         // A redraw was asked for and not done.
    bool redraw_for_change = false;      // Only the pacing step's change check asked for it.
    std::uint8_t cursor_in_force = 255;  // The cursor last set; 255 none yet.
    std::unique_ptr<CursorSet> cursors;  // Made with the window.
    bool exit_requested = false;         // `quit_app` asked the loop to end.
    std::uint32_t wake_event = 0;        // The user event of wake-ups.
    bool renderers_listed = false;       // The screens' available renderers were asked of the machine.

    App() = default;
    App(App&&) = default;
    App& operator=(App&&) = default;
    // With statistics on, prints the peak memory.
    ~App();
};

App new_app(StartState, GameScreen, std::uint32_t wake_event);

// The game screen that is shown, takes the input and runs the turn's
// work: the played recording's while there is one, else the live screen.
GameScreen& shown_screen(App&);
const GameScreen& shown_screen(const App&);

// The assets the shown screen draws with.
const render::Assets& shown_assets(const App&);

// A recording is played with the game view alone: the pointer is ignored.
bool playing_view_only(const App&);

// Physical pixels per logical pixel: the scale setting or the window's
// factor, whole on the CPU drawer, at least 1.
double presentation_scale(const App&);

void request_input_redraw(App&);
void request_change_redraw(App&);

// Creates the window and its drawer on the first call.
void resumed(App&);

// One event of the window layer.
void handle_event(App&, const SDL_Event&, const std::optional<std::string>& paired_text);

// The pacing step; the instant to wake at, or none to wait for an event.
std::optional<Instant> about_to_wait(App&, Instant now);

// One turn; whether something changed that needs a redraw.
bool frame_update(App&);

// The redraw: builds the frame and presents it unless it may be skipped.
void redraw(App&);

// Saves the settings and the automap and asks the loop to end.
void quit_app(App&);

// Shrinks the side windows from the last one up until they fit the
// height; a window that cannot shrink enough closes with those after it.
void fit_side_windows(SideWindowColumn&, std::int32_t available);

// Chooses the cursor from the pointer's state and sets it when it changed.
void apply_cursor(App&);

// The screen layout of the window's current size.
ScreenLayout current_layout(const App&);

} // namespace qm::client
