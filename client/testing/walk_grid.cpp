/*
 * Lays out an automap of uniform walk cost around `grid_player`, which `set_walk_cost` then
 * changes field by field at offsets from that same position.
 */
#include "client/testing/walk_grid.h"

namespace qm::client::testing {

Automap walk_grid(uint8_t cost)
{
    Automap automap;
    for (int dx = -300; dx <= 300; dx += 128)
        for (int dy = -300; dy <= 300; dy += 128)
            load_map_sector(automap, sector_key_of({ int16_t(grid_player.x + dx), int16_t(grid_player.y + dy), grid_player.z }));
    // Filling follows all the loading, so it replaces whatever costs `load_map_sector` left.
    for (auto& [key, sector] : automap.sectors)
        sector.walk_costs.fill(cost);
    return automap;
}

void set_walk_cost(Automap& automap, int dx, int dy, uint8_t cost)
{
    const Position position { int16_t(grid_player.x + dx), int16_t(grid_player.y + dy), grid_player.z };
    load_map_sector(automap, sector_key_of(position)).walk_costs[sector_field_index(automap_point(position))] = cost;
}

} // namespace qm::client::testing
