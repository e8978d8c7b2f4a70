/*
 * Turns a centre position into the ordered positions a map message covers, and builds tile lists
 * meant to be read in that same order. The two meet only by counting: a stack entry uses up one
 * position and an empty run uses up its count. Pushing one tile per position, empty ones included,
 * therefore keeps every later tile in place.
 */
#include "protocol/map_area.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

namespace qm::protocol {

namespace {

// Takes 64 bits so that sums past the int16_t range reach the clamp intact. With a centre x of
// 32767, the last nine columns all become 32767: positions repeat, but none is dropped, so the
// count holds.
int16_t clamp_coordinate(int64_t value)
{
    return int16_t(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

Position clamped(int64_t x, int64_t y, int64_t z)
{
    return { clamp_coordinate(x), clamp_coordinate(y),
        int8_t(std::clamp<int64_t>(z, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max())) };
}

} // namespace

std::vector<Position> area_positions(const Position& centre, const FloorList& floors)
{
    std::vector<Position> positions;
    positions.reserve(floors.size() * map_area_columns * map_area_rows);
    for (const int32_t floor : floors) {
        // For a centre at x 100, y 100, z 7, floor 5 has shift -2 and covers x 90 to 107 and y 92
        // to 105.
        const int64_t shift = int64_t(floor) - centre.z;
        const int64_t left = centre.x - 8 + shift;
        const int64_t top = centre.y - 6 + shift;
        for (int64_t x = left; x < left + map_area_columns; ++x)
            for (int64_t y = top; y < top + map_area_rows; ++y)
                positions.push_back(clamped(x, y, floor));
    }
    return positions;
}

std::vector<Position> description_positions(const Position& centre)
{
    return area_positions(centre, floors_for_description(centre.z));
}

std::vector<Position> floor_change_positions(const Position& centre, bool up)
{
    return area_positions(centre, floors_for_change(centre.z, up));
}

std::vector<Position> slice_positions(const Position& centre, Facing side)
{
    // A slice runs along x (a row, north or south) or along y (a column,
    // east or west), one run per floor; the vector is sized once and each
    // position written in place, field by field.
    const bool row = side == Facing::North || side == Facing::South;
    const int64_t length = row ? map_area_columns : map_area_rows;
    const FloorList floors = floors_for_description(centre.z);
    std::vector<Position> positions(floors.size() * size_t(length));
    Position* out = positions.data();
    for (const int32_t floor : floors) {
        const int64_t shift = int64_t(floor) - centre.z;
        const int64_t left = centre.x - 8 + shift;
        const int64_t top = centre.y - 6 + shift;
        const int64_t x = row || side == Facing::West ? left : left + map_area_columns - 1;
        const int64_t y = !row || side == Facing::North ? top : top + map_area_rows - 1;
        const Position first = clamped(x, y, floor);
        for (int64_t step = 0; step < length; ++step, ++out) {
            // Steps from the unclamped start: from x -32770, step 3 gives -32767, as in the full
            // area, where stepping from the clamped -32768 would give -32765.
            out->x = row ? clamp_coordinate(x + step) : first.x;
            out->y = row ? first.y : clamp_coordinate(y + step);
            out->z = first.z;
        }
    }
    return positions;
}

namespace {

// Counts one more empty position into the run that ends the list, when
// there is one with room.
template<typename Entry>
bool extend_empty_run(std::vector<Entry>& entries)
{
    if (entries.empty())
        return false;
    auto* run = std::get_if<MapTileEmpty>(&entries.back());
    // One more would wrap the 16-bit count to 0, so 65536 empty positions become runs of 65535 and
    // 1.
    if (!run || run->count == 65535)
        return false;
    ++run->count;
    return true;
}

} // namespace

void push_map_tile(std::vector<MapTile>& entries, std::vector<Thing>&& things)
{
    if (!things.empty()) {
        entries.push_back(MapTileThings { std::move(things) });
        return;
    }
    things = {};
    if (!extend_empty_run(entries))
        entries.push_back(MapTileEmpty { 1 });
}

void push_map_tile(MapTiles& tiles, std::vector<Thing>&& things)
{
    if (!things.empty()) {
        // The count is taken before the things are cleared, and both lists grow in step, because a
        // stack's things are found only by adding up the counts before it.
        tiles.entries.push_back(MapTileStack { things.size() });
        tiles.things.insert(tiles.things.end(), std::make_move_iterator(things.begin()), std::make_move_iterator(things.end()));
        // Moving the elements out leaves the vector's size unchanged, so it is emptied here for
        // the caller.
        things = {};
        return;
    }
    things = {};
    if (!extend_empty_run(tiles.entries))
        tiles.entries.push_back(MapTileEmpty { 1 });
}

} // namespace qm::protocol
