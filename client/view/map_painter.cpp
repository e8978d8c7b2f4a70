/*
 * Adds a light to the grid after testing the rows it reaches against the hidden bits of each
 * column, so light_hidden and ground_covered have to be filled before the call.
 */
#include "client/view/map_painter.h"

#include <algorithm>

namespace qm::client {

void add_map_light(MapPainter& map, int32_t x, int32_t y, int32_t radius, render::Color colour)
{
    if (radius < 1)
        return;
    // The fields the light reaches, as add_light walks them.
    const int32_t first_x = std::max((x >> 5) - radius + 1, 0);
    const int32_t last_x = std::min((x >> 5) + radius - 1, render::light_grid_columns - 1);
    const int32_t first_y = std::max((y >> 5) - radius + 1, 0);
    const int32_t last_y = std::min((y >> 5) + radius - 1, render::light_grid_rows - 1);
    if (first_x > last_x || first_y > last_y)
        return;
    // One bit for each row from first_y to last_y: rows 2 to 4 give 7 << 2 = 28.
    const uint32_t rows = ((1u << (last_y - first_y + 1)) - 1) << first_y;
    bool shows = false;
    for (int32_t fx = first_x; fx <= last_x && !shows; ++fx)
        shows = (rows & ~uint32_t(map.state.light_hidden[size_t(fx)])) != 0;
    if (shows)
        render::add_light(map.state.light, x, y, radius, colour, map.state.ground_covered);
}

} // namespace qm::client
