#pragma once
// The window's event loop: what start-up hands over, the steps of start-up
// that build the game screen, and the loop that runs the program's window
// until the player quits.

#include "client/net/native.h"
#include "client/screen/game_screen.h"
#include "client/shell/pacing.h"
#include "client/shell/startup.h"
#include "client/shell/window.h"
#include "client/update/updater.h"
#include "render/assets.h"
#include "types/error.h"

#include <memory>
#include <optional>
#include <string>

namespace qm::client {

// What start-up built for the loop besides the game screen.
struct StartState {
    StartupChoices choices;                       // The paths and options of start-up.
    std::shared_ptr<const render::Assets> assets; // Shared by the screen, the drawer and the icon cache.
    std::unique_ptr<Network> network;             // The game loop's handle on the connections.
    Instant started;                              // The origin of the game clock.
    bool effects_log = false;                     // KORVA_EFFECTS.
    bool no_stretching_setting = false;           // The settings file's no-stretching flag.
    std::optional<UpdateState> update;            // The update check of a portable install, when it runs.
};

// The steps of start-up from the game screen to the first request: the
// screen at the login screen, the settings read and applied, the graphics
// options of the command line put in, the recordings folder, and the
// message of the day asked for.
[[nodiscard]] Result<GameScreen> prepare_screen(StartState&);

// Runs the window until the player quits, in the session start-up began.
[[nodiscard]] Status run_event_loop(StartState, GameScreen, std::unique_ptr<VideoSession>);

// The text of the key press just taken from SDL's queue: the text input
// queued with it, taken from the queue too. Any other text input (an input
// method's) has no key to go with.
std::optional<std::string> take_paired_text();

} // namespace qm::client
