#pragma once
// The game view: the map around the player with its floors, light,
// creatures, effects, names, bars and on-screen messages, drawn into the
// map view rectangle.
//
// FIXME: the map view's draw list comes with the map-view work; until then
// `draw_game_view` draws nothing and the map view shows the window's black.

#include "render/painter.h"

#include <cstdint>

namespace qm::client {

struct GameScreen;

// The size of the drawn view and whether it is stretched to the rectangle.
struct ViewSize {
    int32_t width = 480;  // Pixels.
    int32_t height = 352; // Pixels.
    bool stretch = true;  // Stretched to the map view rectangle.
};

// Draws the game view for the animation time (tenths of a second) into the
// map view rectangle.
void draw_game_view(render::Painter&, const GameScreen&, uint32_t view_time, const ViewSize&,
    const render::Rect& map_view);

} // namespace qm::client
