#pragma once
// Where a walking creature is drawn between its two fields and which way
// it faces meanwhile. The map view, the field drawing and the map's hit
// test all read a creature's step through these two, so that what is drawn
// and what is picked agree.
//
// A step animation holds the step (dx, dy fields), the animation time
// (`duration_ms`) and, for a diagonal step, the longer time until the next
// step may start (`diagonal_duration_ms`; a straight step's is its
// duration).

#include "client/clock/screen_time.h"
#include "client/view/effects_state.h"
#include "client/view/view_scene.h"

#include <cstdint>

namespace qm::client {

struct PixelOffset {
    int32_t x = 0; // Pixels.
    int32_t y = 0; // Pixels.

    friend bool operator==(const PixelOffset&, const PixelOffset&) = default;
};

// The offset still to go of a step at a time: from (-32 dx, -32 dy) at its
// start to (0, 0) when its animation time is over.
PixelOffset step_offset(const StepAnimation&, ScreenMs time);

// The time until the next step may start.
int32_t step_time(const StepAnimation&);

// The creature's drawn offset from its field at a time; for the player it
// includes 32 x the steps sent and not yet confirmed.
PixelOffset creature_walk_offset(const ViewScene&, uint32_t creature, ScreenMs time);

// The direction (0 north, 1 east, 2 south, 3 west) of the creature's step
// at the scene's clock, or 255 when it is not stepping.
uint8_t creature_walk_direction(const ViewScene&, uint32_t creature);

} // namespace qm::client
