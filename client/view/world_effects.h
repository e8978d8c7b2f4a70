#pragma once
// Reads of the picture's timed state at a time of the game clock: the world
// light as its fade stands, and the squares put on creatures as they blink.
//
// Rules: `now` is the held clock, the time the picture is drawn for; a time
// before a stored one shows the stored value.

#include "client/clock/screen_time.h"
#include "client/view/effects_state.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

// The world light shown at `now`.
LightValue current_world_light(const WorldLightFade&, ScreenMs now);

// Each value moved toward its target by at most `step`.
std::array<int32_t, 3> step_toward(std::array<int32_t, 3> values, std::array<int32_t, 3> targets, int32_t step);

// The colour of a square put on the creature less than 4 whole seconds
// before `now`.
std::optional<uint8_t> creature_square(const WorldEffects&, uint32_t creature_id, ScreenMs now);

// The colour of the frame around the creature at `now`: a square blinks in
// odd 300-ms periods; without one the world's mark for the creature; 0 none.
uint8_t creature_square_colour(const WorldEffects&, const state::WorldState&, uint32_t creature_id, ScreenMs now);

} // namespace qm::client
