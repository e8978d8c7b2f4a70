#pragma once
// The geometry of the map area that map descriptions, slices and floor
// changes cover: 18 columns by 14 rows per floor around a centre, floors
// above and below shifted diagonally by their distance from the centre's
// floor. None of those messages carries a position per tile; server and
// client derive the positions from the message's own position by this
// geometry, columns outermost, and every coordinate is clamped to its type.
//
// `push_map_tile` builds a tile list the way the server does, collapsing
// empty positions into runs of at most 65535.

#include "protocol/server_messages.h"
#include "protocol/wire.h"
#include "types/position.h"

#include <vector>

namespace qm::protocol {

inline constexpr int map_area_columns = 18; // Tiles per row of one floor's block.
inline constexpr int map_area_rows = 14;    // Tiles per column of one floor's block.

// The positions of the area around `centre` on each floor of `floors`, in
// wire order: 252 per floor.
std::vector<Position> area_positions(const Position& centre, const FloorList& floors);

// The positions that a map description around `centre` covers.
std::vector<Position> description_positions(const Position& centre);

// The positions that a floor change to `centre` brings into view.
std::vector<Position> floor_change_positions(const Position& centre, bool up);

// The outermost row or column on `side` of the area around `centre`, on each
// floor that a description covers.
std::vector<Position> slice_positions(const Position& centre, Facing side);

// Appends the entry for the next position of a tile list being built.
void push_map_tile(std::vector<MapTile>& entries, std::vector<Thing>&& things);
void push_map_tile(MapTiles& tiles, std::vector<Thing>&& things);

} // namespace qm::protocol
