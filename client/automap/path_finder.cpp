#include "client/automap/path_finder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace qm::client {

namespace {

constexpr int32_t reach = 110;                 // Fields searched each way from the player.
constexpr int32_t side = 2 * reach + 1;        // 221.
constexpr int32_t unreached = INT32_MAX;
constexpr size_t longest_path = 10;
constexpr int32_t window_x = 8;                // A path stays within these of the player.
constexpr int32_t window_y = 6;

using Cell = PathScratch::Cell;
using OpenEntry = PathScratch::OpenEntry;

// The open list as buckets of equal priority, smallest first and, within a
// bucket, the latest pushed first (a stack). The heuristic is consistent, so
// priorities never fall below the one being expanded, and no entry is pushed
// more than `bucket_span` above it: a ring of that many buckets holds every
// open entry, and taking the next one costs a short scan instead of a heap's
// logarithm. The buckets are the scratch's, so they keep their room.
class BucketQueue {
public:
    // Wider than the largest step between the priority expanded and the one
    // pushed: a leaving cost and an entering cost (at most 255 each) plus
    // twice the heuristic's cheapest field for a diagonal.
    static constexpr int32_t bucket_span = 2048;

    // Empties what an earlier search left in the buckets.
    BucketQueue(std::vector<std::vector<OpenEntry>>& buckets, int32_t start)
        : buckets_(buckets)
        , current_(start)
    {
        buckets_.resize(bucket_span);
        for (auto& bucket : buckets_)
            bucket.clear();
    }

    void push(int32_t priority, OpenEntry entry)
    {
        buckets_[size_t(priority) & (bucket_span - 1)].push_back(entry);
        ++size_;
    }

    bool empty() const { return size_ == 0; }

    // The next entry; the queue must not be empty. Priorities below the
    // current one are never pushed, so the scan only moves forwards.
    OpenEntry pop()
    {
        while (buckets_[size_t(current_) & (bucket_span - 1)].empty())
            ++current_;
        auto& bucket = buckets_[size_t(current_) & (bucket_span - 1)];
        const OpenEntry entry = bucket.back();
        bucket.pop_back();
        --size_;
        return entry;
    }

private:
    std::vector<std::vector<OpenEntry>>& buckets_;
    int32_t current_ = 0;
    size_t size_ = 0;
};

// The grid has a border of one cell all round that no way can improve, so
// that the search needs no bounds checks on its neighbours.
constexpr int32_t padded_side = side + 2;

size_t cell_index(int32_t dx, int32_t dy)
{
    return size_t(dx + reach + 1) * padded_side + size_t(dy + reach + 1);
}

// The eight neighbours in the order the search tries them.
constexpr std::array<std::array<int32_t, 2>, 8> neighbour_steps { {
    { -1, -1 }, { -1, 0 }, { -1, 1 }, { 0, -1 }, { 0, 1 }, { 1, -1 }, { 1, 0 }, { 1, 1 },
} };

// Whether the way from a field round a diagonal's corner through `corner`
// is cheaper than the diagonal step, which costs twice the field's cost more.
bool cheaper_corner(const Cell& corner, int32_t cost)
{
    return corner.cost != blocked_walk_cost && int32_t(corner.cost) < 2 * cost;
}

// Sizes the grid on the first search: its border never changes after.
void size_grid(std::vector<Cell>& grid)
{
    if (grid.size() == size_t(padded_side) * padded_side)
        return;
    grid.assign(size_t(padded_side) * padded_side, Cell { unreached, blocked_walk_cost, 0 });
    const auto wall = [&](size_t index) { grid[index].best = -1; };
    for (int32_t i = 0; i < padded_side; ++i) {
        wall(size_t(i));
        wall(size_t(padded_side - 1) * padded_side + size_t(i));
        wall(size_t(i) * padded_side);
        wall(size_t(i) * padded_side + size_t(padded_side - 1));
    }
}

Direction step_direction(int32_t dx, int32_t dy)
{
    if (dx < 0)
        return dy < 0 ? Direction::NorthWest : dy > 0 ? Direction::SouthWest : Direction::West;
    if (dx > 0)
        return dy < 0 ? Direction::NorthEast : dy > 0 ? Direction::SouthEast : Direction::East;
    return dy < 0 ? Direction::North : Direction::South;
}

// Sets every cell inside the border for a new search: its cost from the
// automap, no way found yet. The grid is filled column by column: within a
// sector the fields of one column lie one after another, so each run of a
// column inside one sector costs one sector lookup. Gives the lowest cost.
uint8_t fill_costs(std::vector<Cell>& grid, Position from, const Automap& automap)
{
    uint8_t lowest = blocked_walk_cost;
    for (int32_t dx = -reach; dx <= reach; ++dx) {
        const int32_t x = from.x + dx;
        for (int32_t dy = -reach; dy <= reach;) {
            const int32_t y = from.y + dy;
            if (x < lowest_map_x || y < lowest_map_y || x > INT16_MAX || y > INT16_MAX) {
                grid[cell_index(dx, dy)] = { unreached, blocked_walk_cost, 0 };
                ++dy;
                continue;
            }
            const Position position { int16_t(x), int16_t(y), from.z };
            const AutomapPoint point = automap_point(position);
            const int32_t run = std::min({ 256 - int32_t(point.y % 256), reach - dy + 1, INT16_MAX - y + 1 });
            const auto found = automap.sectors.find(sector_key_of(position));
            Cell* cells = &grid[cell_index(dx, dy)];
            if (found == automap.sectors.end()) {
                for (int32_t k = 0; k < run; ++k)
                    cells[k] = { unreached, unknown_walk_cost, 0 };
                lowest = std::min(lowest, unknown_walk_cost);
            } else {
                const uint8_t* costs = &found->second.walk_costs[sector_field_index(point)];
                uint8_t run_lowest = blocked_walk_cost;
                for (int32_t k = 0; k < run; ++k) {
                    cells[k] = { unreached, costs[k], 0 };
                    run_lowest = std::min(run_lowest, costs[k]);
                }
                lowest = std::min(lowest, run_lowest);
            }
            dy += run;
        }
    }
    return lowest;
}

// The most fields `closed_off` looks at: a large house, a cave's chamber.
constexpr int32_t closed_off_most = 1024;
// Marks a field `closed_off` has met; parents are 0 to 8.
constexpr uint8_t met_by_walk = 9;
// The end of `closed_off`'s queue.
constexpr int32_t no_field = -1;

// Whether the fields a walk from the player can reach, not crossing a
// blocked field, are closed off from the destination: then no way leads
// there, and the search from the destination would have flooded every
// field it can reach to find that out. The walk looks at no more than
// `closed_off_most` fields; false when they run out first. The player's
// field must be marked blocked.
//
// Every field of the grid is unreached when this is called, so the fields
// met wait in a queue kept in their own `best`, each holding the index of
// the one met after it; every field met is left unreached again.
bool closed_off(std::vector<Cell>& grid, size_t destination)
{
    int32_t first = no_field;
    int32_t last = no_field;
    int32_t met = 0;
    // False when the field's neighbours reach the destination or too many fields.
    const auto meet_neighbours = [&](size_t field) {
        for (const auto& [step_x, step_y] : neighbour_steps) {
            const size_t next = size_t(ptrdiff_t(field) + step_x * padded_side + step_y);
            if (next == destination)
                return false;
            Cell& cell = grid[next];
            if (cell.cost == blocked_walk_cost || cell.parent == met_by_walk)
                continue;
            if (met == closed_off_most)
                return false;
            ++met;
            cell.parent = met_by_walk;
            cell.best = no_field;
            (last == no_field ? first : grid[size_t(last)].best) = int32_t(next);
            last = int32_t(next);
        }
        return true;
    };
    bool closed = meet_neighbours(cell_index(0, 0));
    for (int32_t field = first; closed && field != no_field; field = grid[size_t(field)].best)
        closed = meet_neighbours(size_t(field));
    for (int32_t field = first; field != no_field;) {
        Cell& cell = grid[size_t(field)];
        field = cell.best;
        cell.best = unreached;
        cell.parent = 0;
    }
    return closed;
}

} // namespace

std::string_view path_result_text(PathResult result)
{
    switch (result) {
    case PathResult::GoUpstairsFirst:
        return "First go upstairs.";
    case PathResult::GoDownstairsFirst:
        return "First go downstairs.";
    case PathResult::OutOfRange:
        return "Destination is out of range.";
    case PathResult::NoWay:
        return "There is no way.";
    case PathResult::NothingToWalk:
    case PathResult::Path:
    case PathResult::FirstPart:
        return {};
    }
    return {};
}

uint8_t automap_walk_cost(const Automap& automap, int32_t x, int32_t y, int8_t z)
{
    if (x < lowest_map_x || y < lowest_map_y || x > INT16_MAX || y > INT16_MAX)
        return blocked_walk_cost;
    return automap_tile_at(automap, { int16_t(x), int16_t(y), z }).walk_cost;
}

FoundPath find_path(Position from, Position to, bool avoid_unknown, bool plan_diagonal, const Automap& automap, PathScratch& scratch)
{
    if (from.z < to.z)
        return { PathResult::GoUpstairsFirst, {} };
    if (from.z > to.z)
        return { PathResult::GoDownstairsFirst, {} };
    const int32_t target_dx = int32_t(to.x) - from.x;
    const int32_t target_dy = int32_t(to.y) - from.y;
    if (std::abs(target_dx) > reach || std::abs(target_dy) > reach)
        return { PathResult::OutOfRange, {} };
    if (target_dx == 0 && target_dy == 0)
        return { PathResult::NothingToWalk, {} };
    const bool straight_neighbour = std::abs(target_dx) + std::abs(target_dy) == 1;
    const bool diagonal_neighbour = std::abs(target_dx) == 1 && std::abs(target_dy) == 1;
    if (straight_neighbour || (diagonal_neighbour && !plan_diagonal))
        return { PathResult::Path, { step_direction(target_dx, target_dy) } };

    std::vector<Cell>& grid = scratch.cells;
    size_grid(grid);
    const uint8_t lowest = fill_costs(grid, from, automap);

    // The player's field is where the search ends, never a field to go on
    // from: marked blocked, it is reached but never opened.
    Cell& player = grid[cell_index(0, 0)];
    player.cost = blocked_walk_cost;
    // A player shut in (in a closed house, walled in) is found out from
    // the player's side in a few fields.
    if (closed_off(grid, cell_index(target_dx, target_dy)))
        return { PathResult::NoWay, {} };
    // Relaxes the neighbours of an expanded cell; false once the player's
    // best way can no longer improve, which ends the search.
    const auto expand = [&](OpenEntry entry, BucketQueue& open) {
        Cell* const centre = &grid[cell_index(entry.dx, entry.dy)];
        const int32_t popped_cost = centre->cost;
        const int32_t reached = centre->best + popped_cost;
        if (reached >= player.best)
            return false;
#pragma GCC unroll 8
        for (size_t i = 0; i < neighbour_steps.size(); ++i) {
            const auto [step_x, step_y] = neighbour_steps[i];
            Cell& neighbour = centre[step_x * padded_side + step_y];
            const bool diagonal = step_x != 0 && step_y != 0;
            // A diagonal step is worth trying only while no way round its
            // corner is cheaper: a field beside both that is open and costs
            // less than the diagonal's extra is expanded before this entry
            // would be taken, and improves the diagonal field before then.
            if (diagonal && (cheaper_corner(centre[step_x * padded_side], popped_cost) || cheaper_corner(centre[step_y], popped_cost)))
                continue;
            const int32_t candidate = diagonal ? reached + 2 * popped_cost : reached;
            if (candidate >= neighbour.best)
                continue;
            neighbour.best = candidate;
            // The step back is the opposite one, which the table holds at 7 - i.
            neighbour.parent = uint8_t(neighbour_steps.size() - i);
            if (neighbour.cost == blocked_walk_cost)
                continue;
            const int32_t ndx = entry.dx + step_x;
            const int32_t ndy = entry.dy + step_y;
            const int32_t estimate = int32_t(lowest) * (std::abs(ndx) + std::abs(ndy) - 1);
            open.push(estimate + candidate + neighbour.cost, { candidate, int16_t(ndx), int16_t(ndy) });
        }
        return true;
    };
    Cell& destination = grid[cell_index(target_dx, target_dy)];
    destination.best = 0;
    BucketQueue open(scratch.buckets, destination.cost + int32_t(lowest) * (std::abs(target_dx) + std::abs(target_dy) - 1));
    bool searching = expand({ 0, int16_t(target_dx), int16_t(target_dy) }, open);
    while (searching && !open.empty()) {
        const OpenEntry entry = open.pop();
        if (entry.best != grid[cell_index(entry.dx, entry.dy)].best)
            continue; // A cell pushed again since, with a better cost.
        searching = expand(entry, open);
    }
    if (player.best == unreached)
        return { PathResult::NoWay, {} };

    // Follow the parents from the player; parents are kept as steps.
    FoundPath found { PathResult::NothingToWalk, {} };
    int32_t x = 0;
    int32_t y = 0;
    const Cell* cell = &player;
    bool first = true;
    while (cell->parent != 0) {
        const int32_t next_x = x + neighbour_steps[cell->parent - 1][0];
        const int32_t next_y = y + neighbour_steps[cell->parent - 1][1];
        const bool inside = std::abs(next_x) <= window_x && std::abs(next_y) <= window_y;
        if (!inside) {
            if (first)
                return { PathResult::NothingToWalk, {} };
            found.result = PathResult::FirstPart;
            break;
        }
        first = false;
        const bool at_destination = next_x == target_dx && next_y == target_dy;
        if (at_destination && avoid_unknown
            && automap_walk_cost(automap, from.x + next_x, from.y + next_y, from.z) == blocked_walk_cost) {
            found.result = PathResult::Path;
            break;
        }
        found.directions.push_back(step_direction(next_x - x, next_y - y));
        x = next_x;
        y = next_y;
        cell = &grid[cell_index(x, y)];
        if (at_destination) {
            found.result = PathResult::Path;
            break;
        }
        if (found.directions.size() == longest_path) {
            found.result = PathResult::FirstPart;
            break;
        }
    }
    if (found.directions.empty())
        return { PathResult::NothingToWalk, {} };
    return found;
}

FoundPath find_path(Position from, Position to, bool avoid_unknown, bool plan_diagonal, const Automap& automap)
{
    PathScratch scratch;
    return find_path(from, to, avoid_unknown, plan_diagonal, automap, scratch);
}

} // namespace qm::client
