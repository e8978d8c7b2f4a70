#pragma once
// Which part of the automap the mini-map shows: the zoom, and the centre
// the view keeps once it stopped following the player, with the buttons
// and the compass that move it.
//
// Rules: the zoom is 1, 2, 4 or 8 (a field covers zoom / 2 pixels); the
// view follows the player until a floor button or a compass arm moves it,
// and follows again on "Centre" or the compass's middle. Without a player
// position a move that would stop following does nothing.

#include "types/position.h"

#include <cstdint>
#include <optional>

namespace qm::client {

struct AutomapView {
    int32_t zoom = 2;   // 1, 2, 4 or 8: a field covers zoom / 2 map pixels.
    Position centre;    // The viewed centre while not following the player.
    bool follow = true; // The view follows the player.
    Position left_at;   // Where the player stood when following stopped.

    friend bool operator==(const AutomapView&, const AutomapView&) = default;
};

// The automap buttons: 0 zoom out, 1 zoom in, 2 one floor up, 3 one floor
// down, 4 follow the player again.
void change_automap_view(AutomapView&, uint8_t button, const std::optional<Position>& player);

// A click at (dx, dy) inside the 43 x 43 compass rose: an arm scrolls the
// view by 24 / zoom fields, the middle follows the player again.
void compass_click(AutomapView&, int32_t dx, int32_t dy, const std::optional<Position>& player);

// The position the view is centred on: the player's while following.
std::optional<Position> automap_view_centre(const AutomapView&, const std::optional<Position>& player);

// The zoom a view draws with: at least 1, whatever a settings file held.
int32_t valid_zoom(int32_t zoom);

// A map coordinate clamped into the 16 bits a position holds.
int16_t clamped_coordinate(int64_t);

} // namespace qm::client
