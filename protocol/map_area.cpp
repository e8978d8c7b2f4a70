#include "protocol/map_area.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qm::protocol {

namespace {

Position clamped(int64_t x, int64_t y, int64_t z)
{
    constexpr int64_t low16 = std::numeric_limits<int16_t>::min();
    constexpr int64_t high16 = std::numeric_limits<int16_t>::max();
    return { int16_t(std::clamp(x, low16, high16)), int16_t(std::clamp(y, low16, high16)),
        int8_t(std::clamp<int64_t>(z, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max())) };
}

} // namespace

std::vector<Position> area_positions(const Position& centre, const FloorList& floors)
{
    std::vector<Position> positions;
    positions.reserve(floors.size() * map_area_columns * map_area_rows);
    for (const int32_t floor : floors) {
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
    std::vector<Position> positions;
    for (const int32_t floor : floors_for_description(centre.z)) {
        const int64_t shift = int64_t(floor) - centre.z;
        const int64_t left = centre.x - 8 + shift;
        const int64_t top = centre.y - 6 + shift;
        switch (side) {
        case Facing::North:
        case Facing::South: {
            const int64_t y = side == Facing::North ? top : top + map_area_rows - 1;
            for (int64_t x = left; x < left + map_area_columns; ++x)
                positions.push_back(clamped(x, y, floor));
            break;
        }
        case Facing::East:
        case Facing::West: {
            const int64_t x = side == Facing::West ? left : left + map_area_columns - 1;
            for (int64_t y = top; y < top + map_area_rows; ++y)
                positions.push_back(clamped(x, y, floor));
            break;
        }
        }
    }
    return positions;
}

void push_map_tile(std::vector<MapTile>& entries, std::vector<Thing>&& things)
{
    if (!things.empty()) {
        entries.push_back(MapTileThings { std::move(things) });
        return;
    }
    things = {};
    if (!entries.empty()) {
        if (auto* run = std::get_if<MapTileEmpty>(&entries.back()); run && run->count < 65535) {
            ++run->count;
            return;
        }
    }
    entries.push_back(MapTileEmpty { 1 });
}

} // namespace qm::protocol
