#pragma once
// What the map view reads of the game screen: the world model, the
// picture's timed state, the held clock and the few values of other parts
// that show on the map (the player's steps sent ahead of the server, the
// followed, attacked and hovered creatures, what is drawn over creatures).
//
// The view's operations take this rather than the whole screen, so the
// view needs nothing of the parts above it; the screen fills it
// (`view_scene`, game_screen.h). It refers to the screen's records and
// lives no longer than the call it is made for.

#include "client/clock/screen_time.h"
#include "client/view/effects_state.h"

#include <cstdint>
#include <optional>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

struct ViewScene {
    const state::WorldState& world; // The world model.
    const WorldEffects& effects;    // Effects, light fade, marks, steps, messages, status line.
    ScreenMs now = 0;               // The held clock.
    int32_t walk_dx = 0;            // Fields of the player's steps sent and not yet confirmed.
    int32_t walk_dy = 0;
    uint8_t facing = 255;           // The player's facing kept by the walking code; 255 none.
    std::optional<uint32_t> followed;       // The creature followed.
    std::optional<uint32_t> attacked;       // The creature attacked.
    std::optional<uint32_t> battle_hovered; // The Battle row's creature under the pointer.
    int32_t creature_info = 2;      // What is drawn over creatures: the options' value.
};

} // namespace qm::client
