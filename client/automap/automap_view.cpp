/*
 * Buttons and compass clicks edit an AutomapView in place, and automap_view_centre turns it into
 * the position to draw around. Floor buttons and compass arms go through stop_following first,
 * which pins the centre to the player's position before it is moved. When that gives false, the
 * view stays as it was.
 */
#include "client/automap/automap_view.h"

#include <algorithm>

namespace qm::client {

namespace {

// Stops following at the player's position; false without one.
bool stop_following(AutomapView& view, const std::optional<Position>& player)
{
    // Already detached: the centre is kept, so repeated moves add up.
    if (!view.follow)
        return true;
    if (!player)
        return false;
    view.centre = *player;
    view.left_at = *player;
    view.follow = false;
    return true;
}

} // namespace

int32_t valid_zoom(int32_t zoom)
{
    return std::max(zoom, 1);
}

int16_t clamped_coordinate(int64_t value)
{
    return int16_t(std::clamp<int64_t>(value, -32768, 32767));
}

void change_automap_view(AutomapView& view, uint8_t button, const std::optional<Position>& player)
{
    switch (button) {
    case 0:
        if (view.zoom > 1)
            view.zoom /= 2;
        return;
    case 1:
        if (view.zoom < 8)
            view.zoom *= 2;
        return;
    case 2:
        // At floor 7 following still stops, though the centre keeps its floor.
        if (stop_following(view, player) && view.centre.z < 7)
            ++view.centre.z;
        return;
    case 3:
        if (stop_following(view, player) && view.centre.z > -8)
            --view.centre.z;
        return;
    case 4:
        view.follow = true;
        return;
    default:
        return;
    }
}

void compass_click(AutomapView& view, int32_t dx, int32_t dy, const std::optional<Position>& player)
{
    int32_t step_x = 0;
    int32_t step_y = 0;
    if (dx >= 26 && dx <= 43 && dy >= 16 && dy <= 26)
        step_x = 1;
    else if (dx >= 0 && dx <= 16 && dy >= 16 && dy <= 26)
        step_x = -1;
    else if (dx >= 16 && dx <= 26 && dy >= 0 && dy <= 16)
        step_y = -1;
    else if (dx >= 16 && dx <= 26 && dy >= 26 && dy <= 43)
        step_y = 1;
    else {
        // The arms include their edges, leaving 17 to 25 on both axes; (16, 20) already scrolls
        // left.
        if (dx > 16 && dx < 26 && dy > 16 && dy < 26)
            view.follow = true;
        return;
    }
    if (!stop_following(view, player))
        return;
    // Zoom 1 moves 24 fields, zoom 8 moves 3; valid_zoom prevents a division by zero.
    const int32_t step = 24 / valid_zoom(view.zoom);
    view.centre.x = clamped_coordinate(int64_t(view.centre.x) + step_x * step);
    view.centre.y = clamped_coordinate(int64_t(view.centre.y) + step_y * step);
}

std::optional<Position> automap_view_centre(const AutomapView& view, const std::optional<Position>& player)
{
    if (view.follow)
        return player;
    return view.centre;
}

} // namespace qm::client
