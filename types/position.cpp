/*
 * Turns directions into coordinate steps and works out, from the level alone, which floors a
 * description or a one-floor change covers.
 */
#include "types/position.h"

namespace qm {

Step direction_step(Direction direction)
{
    switch (direction) {
    case Direction::North: return { 0, -1 };
    case Direction::East: return { 1, 0 };
    case Direction::South: return { 0, 1 };
    case Direction::West: return { -1, 0 };
    case Direction::NorthEast: return { 1, -1 };
    case Direction::SouthEast: return { 1, 1 };
    case Direction::SouthWest: return { -1, 1 };
    case Direction::NorthWest: return { -1, -1 };
    }
    return {};
}

FloorList floors_for_description(int32_t level)
{
    if (level >= 0)
        return { 0, 1, 2, 3, 4, 5, 6, 7 };
    FloorList floors;
    if (level < -10)
        return floors;
    // Two floors each way, highest first, cut at -8: level -7 gives -5, -6, -7, -8.
    for (int32_t floor = level + 2; floor >= level - 2 && floor >= -8; --floor)
        floors.push_back(floor);
    return floors;
}

FloorList floors_for_change(int32_t level, bool up)
{
    if (up) {
        if (level < 0)
            return { level + 2 };
        // Level -1 already showed floors 1 and 0, so only those from 2 up are new.
        if (level == 0)
            return { 2, 3, 4, 5, 6, 7 };
        return {};
    }
    if (level == -1)
        return { -1, -2, -3 };
    // From -7 down, the floor two below would lie past -8.
    if (level >= -6 && level <= -2)
        return { level - 2 };
    return {};
}

} // namespace qm
