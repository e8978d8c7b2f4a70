#pragma once
// The small map types every library shares: a map position, a step
// direction and the floor lists that map descriptions and floor changes
// cover. Pure values; nothing here keeps state or fails.

#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

// A field of the map.
struct Position {
    int16_t x = 0; // Column, growing towards the east.
    int16_t y = 0; // Row, growing towards the south.
    int8_t z = 0;  // Floor level: 0 ground, 1..7 above, -1..-8 below.

    friend bool operator==(const Position&, const Position&) = default;
};

// The lowest column and row a field of the map can have. Coordinates below
// them are never real fields (the server's geometry clamps into them), and
// the automap numbers fields from them: automap x is x - lowest_map_x.
inline constexpr int32_t lowest_map_x = -32640;
inline constexpr int32_t lowest_map_y = -32256;

// A step to one of the eight neighbouring fields on the same level.
enum class Direction : uint8_t {
    North = 0,
    East = 1,
    South = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    SouthWest = 6,
    NorthWest = 7,
};

// The byte that stands for "no direction" where one may be absent.
inline constexpr uint8_t no_direction = 255;

struct Step {
    int dx = 0;
    int dy = 0;
};

Step direction_step(Direction);

// Floor levels in the order the wire carries their data.
using FloorList = std::vector<int32_t>;

// The floors a full map description around a position on `level` covers.
FloorList floors_for_description(int32_t level);

// The floors that enter the view after a change to `level`, coming from the
// floor below (`up` true) or the floor above (`up` false).
FloorList floors_for_change(int32_t level, bool up);

} // namespace qm

template<>
struct std::hash<qm::Position> {
    size_t operator()(const qm::Position& position) const noexcept
    {
        const uint64_t packed = uint64_t(uint16_t(position.x)) | uint64_t(uint16_t(position.y)) << 16
            | uint64_t(uint8_t(position.z)) << 32;
        // A multiplicative mix keeps neighbouring fields in different buckets.
        return size_t((packed * 0x9E3779B97F4A7C15ull) >> 16);
    }
};
