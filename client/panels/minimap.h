#pragma once
// The mini-map in the sidebar: which part of the automap it shows, the
// compass and the automap buttons that move it, its 106 x 106 picture with
// the player's cross and the marks, and what lies under the pointer.
//
// The picture is built from the loaded automap sectors only (nothing is
// loaded here) and kept in a process-wide cache behind its own mutex, keyed
// by the store's change stamp, the centre, the floor and the zoom; a
// rebuilt picture equal to the cached one keeps the cached object, so the
// renderers keep their texture.
//
// Rules: the zoom is 1, 2, 4 or 8 (a field covers zoom / 2 pixels); the
// view follows the player until a floor button or a compass arm moves it,
// and follows again on "Centre" or the compass's middle, or once the player
// has moved from where it stood when the view stopped following. Without a
// player position nothing is drawn inside the map and the queries find
// nothing.

#include "client/automap/automap.h"
#include "client/automap/automap_view.h"
#include "render/draw_list.h"
#include "render/painter.h"
#include "types/position.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace qm::client {

inline constexpr int32_t minimap_size = 106;

// The 106 x 106 picture around the centre, built from the loaded sectors,
// through the process-wide cache.
render::SharedPicture minimap_picture(const Automap&, const AutomapView&, Position centre);

// Draws the picture, the player's cross and the marks with the mini-map's
// top-left corner at (x, y); nothing without a player position.
void draw_minimap(render::Painter&, const Automap&, const AutomapView&, std::optional<Position> player, int32_t x,
    int32_t y);

// A mark in view, at its pixel of the mini-map.
struct VisibleMark {
    int32_t x = 0;                     // Pixel in the mini-map.
    int32_t y = 0;                     // Pixel in the mini-map.
    const AutomapMark* mark = nullptr; // Borrowed from the automap.
};
std::vector<VisibleMark> visible_minimap_marks(const Automap&, const AutomapView&, std::optional<Position> player);

// The position under the window point (x, y) for a sidebar at (sidebar_x,
// sidebar_y).
std::optional<Position> minimap_position_at(const AutomapView&, std::optional<Position> player, int32_t sidebar_x,
    int32_t sidebar_y, int32_t x, int32_t y);

// The mark under the point: within one sector the one drawn last, between
// sectors the earlier sector's.
const AutomapMark* minimap_mark_at(const Automap&, const AutomapView&, std::optional<Position> player, int32_t sidebar_x,
    int32_t sidebar_y, int32_t x, int32_t y);

// The automap coordinates of the mark under the point.
std::optional<AutomapPoint> minimap_mark_hit(const Automap&, const AutomapView&, std::optional<Position> player,
    int32_t sidebar_x, int32_t sidebar_y, int32_t x, int32_t y);

} // namespace qm::client
