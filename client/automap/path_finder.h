#pragma once
// The path finder of the auto-walk: an A* search over the automap's walk
// costs around the player, for walks to fields farther than one step.
//
// The search runs from the destination towards the player over a grid of
// 221 x 221 fields (110 each way) on the player's floor, so that the parents
// it leaves lead from the player to the destination. Only the first part of
// the way is kept: at most ten steps, inside the 8 x 6 fields around the
// player that the server accepts as one path; a longer way is walked in
// parts, searching again from where the last part ended.
//
// Walk costs come from the automap: 255 is blocked, 250 is a field nothing
// is known of (walkable, at that cost), anything lower the ground's speed.
// The search never loads a sector: fields of sectors not loaded count as
// unknown.
//
// A search works in a `PathScratch` its caller keeps (the game screen holds
// one), so that after the first search none allocates: the grid and the
// open list keep their room, and each search sets only what it reads
// before reading it.

#include "client/automap/automap.h"
#include "types/position.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::client {

enum class PathResult : uint8_t {
    GoUpstairsFirst = 0,   // The destination is on a higher floor.
    GoDownstairsFirst = 1, // The destination is on a lower floor.
    OutOfRange = 2,        // More than 110 fields away in x or y.
    NoWay = 3,             // No way leads there.
    NothingToWalk = 4,     // Already there, or no first step to take.
    Path = 5,              // The whole way, 1 to 10 directions.
    FirstPart = 6,         // The first part of a longer way; the destination is kept.
};

struct FoundPath {
    PathResult result = PathResult::NothingToWalk;
    std::vector<Direction> directions; // At most 10.
};

// The working room of the search, owned by whoever searches. Its contents
// mean nothing between searches; an empty one is sized by the first search.
struct PathScratch {
    struct Cell {
        int32_t best = 0;    // The best cost from the destination so far.
        uint8_t cost = 0;    // The automap's walk cost.
        uint8_t parent = 0;  // 1-8: the neighbour the best way came from; 0 none yet.
    };
    // An open cell, with the best cost it was pushed at: an entry whose cell
    // has a better cost since was pushed again and is passed over.
    struct OpenEntry {
        int32_t best = 0;
        int16_t dx = 0;
        int16_t dy = 0;
    };
    std::vector<Cell> cells;                      // The grid, with a border of walls.
    std::vector<std::vector<OpenEntry>> buckets;  // The open list, by priority.
};

// The text the status line shows for a result; empty for results that show none.
std::string_view path_result_text(PathResult);

// The walk cost the automap holds for a field (255 where the automap cannot
// hold the position).
uint8_t automap_walk_cost(const Automap&, int32_t x, int32_t y, int8_t z);

// A way from `from` to `to` on `from`'s floor. With `avoid_unknown`, a
// destination the automap marks 255 is not stepped onto; with
// `plan_diagonal`, even a diagonal neighbour is searched (it may be cheaper
// as two straight steps), otherwise it is stepped to directly.
FoundPath find_path(Position from, Position to, bool avoid_unknown, bool plan_diagonal, const Automap&, PathScratch&);

// The same with room of its own, for a single search.
FoundPath find_path(Position from, Position to, bool avoid_unknown, bool plan_diagonal, const Automap&);

} // namespace qm::client
