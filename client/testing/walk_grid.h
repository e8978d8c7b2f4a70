#pragma once
// Automap grids for the path finder's tests and benchmark: the sectors
// around a player's field loaded with one walk cost, and single fields set
// to another (a wall is 255).

#include "client/automap/automap.h"
#include "types/position.h"

#include <cstdint>

namespace qm::client::testing {

// The player's field the grids are laid around.
inline constexpr Position grid_player { 1000, 1000, 7 };

// An automap whose sectors within 300 fields of `grid_player` are loaded,
// every field with that cost.
Automap walk_grid(uint8_t cost);

// Gives the field (dx, dy) from `grid_player` that cost, loading its sector.
void set_walk_cost(Automap&, int dx, int dy, uint8_t cost);

} // namespace qm::client::testing
