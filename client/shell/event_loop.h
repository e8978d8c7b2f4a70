#pragma once
// The window's event loop: what start-up hands over, and the loop that runs
// the program's window until the player quits.

#include "client/net/native.h"
#include "client/shell/pacing.h"
#include "client/shell/startup.h"
#include "render/assets.h"
#include "types/error.h"

#include <memory>

namespace qm::client {

// What start-up built for the loop.
struct StartState {
    StartupChoices choices;                       // The paths and options of start-up.
    std::shared_ptr<const render::Assets> assets; // Shared by the screen, the drawer and the icon cache.
    std::unique_ptr<Network> network;             // The game loop's handle on the connections.
    Instant started;                              // The origin of the game clock.
    bool effects_log = false;                     // KORVA_EFFECTS.
    ScaleOption scale;                            // "--scale", when given.
    std::optional<std::uint8_t> renderer;         // "--renderer", when given.
};

// The steps of start-up that build the game screen and read the settings.
[[nodiscard]] Status prepare_screen(StartState&);

// Runs the window until the player quits.
[[nodiscard]] Status run_event_loop(StartState);

} // namespace qm::client
