#include "client/input/path_finder.h"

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

struct Cell {
    int32_t best = unreached; // The best cost from the destination so far.
    uint32_t counter = 0;     // The push that holds this cell's current entry.
    int8_t parent_dx = 0;     // The neighbour the best way came from, as an offset from the player.
    int8_t parent_dy = 0;
    uint8_t cost = 0;         // The automap's walk cost.
    bool has_parent = false;
};

struct OpenEntry {
    uint32_t counter = 0;
    int16_t dx = 0;
    int16_t dy = 0;
};

// The open list as buckets of equal priority, smallest first and, within a
// bucket, the latest pushed first (a stack). The heuristic is consistent, so
// priorities never fall below the one being expanded, and no entry is pushed
// more than `bucket_span` above it: a ring of that many buckets holds every
// open entry, and taking the next one costs a short scan instead of a heap's
// logarithm.
class BucketQueue {
public:
    // Wider than the largest step between the priority expanded and the one
    // pushed: a leaving cost and an entering cost (at most 255 each) plus
    // twice the heuristic's cheapest field for a diagonal.
    static constexpr int32_t bucket_span = 2048;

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

    void start_at(int32_t priority) { current_ = priority; }

private:
    std::array<std::vector<OpenEntry>, bucket_span> buckets_ {};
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

std::vector<Cell> new_grid()
{
    std::vector<Cell> grid(size_t(padded_side) * padded_side);
    const auto wall = [&](size_t index) {
        grid[index].best = -1;
        grid[index].cost = blocked_walk_cost;
    };
    for (int32_t i = 0; i < padded_side; ++i) {
        wall(size_t(i));
        wall(size_t(padded_side - 1) * padded_side + size_t(i));
        wall(size_t(i) * padded_side);
        wall(size_t(i) * padded_side + size_t(padded_side - 1));
    }
    return grid;
}

Direction step_direction(int32_t dx, int32_t dy)
{
    if (dx < 0)
        return dy < 0 ? Direction::NorthWest : dy > 0 ? Direction::SouthWest : Direction::West;
    if (dx > 0)
        return dy < 0 ? Direction::NorthEast : dy > 0 ? Direction::SouthEast : Direction::East;
    return dy < 0 ? Direction::North : Direction::South;
}

// Fills the grid's costs column by column. Within a sector the fields of
// one column lie one after another, so each run of a column inside one
// sector costs one sector lookup and a plain copy.
void fill_costs(std::vector<Cell>& grid, Position from, const Automap& automap)
{
    for (int32_t dx = -reach; dx <= reach; ++dx) {
        const int32_t x = from.x + dx;
        for (int32_t dy = -reach; dy <= reach;) {
            const int32_t y = from.y + dy;
            if (x < -32640 || y < -32256 || x > INT16_MAX || y > INT16_MAX) {
                grid[cell_index(dx, dy)].cost = blocked_walk_cost;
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
                    cells[k].cost = unknown_walk_cost;
            } else {
                const uint8_t* costs = &found->second.walk_costs[sector_field_index(point)];
                for (int32_t k = 0; k < run; ++k)
                    cells[k].cost = costs[k];
            }
            dy += run;
        }
    }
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
    if (x < -32640 || y < -32256 || x > INT16_MAX || y > INT16_MAX)
        return blocked_walk_cost;
    return automap_tile_at(automap, { int16_t(x), int16_t(y), z }).walk_cost;
}

FoundPath find_path(Position from, Position to, bool avoid_unknown, bool plan_diagonal, const Automap& automap)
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

    std::vector<Cell> grid = new_grid();
    fill_costs(grid, from, automap);
    uint8_t lowest = blocked_walk_cost;
    for (const Cell& cell : grid)
        lowest = std::min(lowest, cell.cost);

    Cell& player = grid[cell_index(0, 0)];
    BucketQueue open;
    uint32_t counter = 0;
    // Relaxes the neighbours of an expanded cell; false once the player's
    // best way can no longer improve, which ends the search.
    const auto expand = [&](OpenEntry entry) {
        const Cell& popped = grid[cell_index(entry.dx, entry.dy)];
        const int32_t reached = popped.best + popped.cost;
        if (reached >= player.best)
            return false;
        const int32_t popped_cost = popped.cost;
        Cell* const centre = &grid[cell_index(entry.dx, entry.dy)];
        for (const auto& [step_x, step_y] : neighbour_steps) {
            Cell& neighbour = centre[step_x * padded_side + step_y];
            const bool diagonal = step_x != 0 && step_y != 0;
            const int32_t candidate = diagonal ? reached + 2 * popped_cost : reached;
            if (candidate >= neighbour.best)
                continue;
            const int32_t ndx = entry.dx + step_x;
            const int32_t ndy = entry.dy + step_y;
            neighbour.best = candidate;
            neighbour.parent_dx = int8_t(-step_x);
            neighbour.parent_dy = int8_t(-step_y);
            neighbour.has_parent = true;
            const bool is_player = ndx == 0 && ndy == 0;
            if (is_player || neighbour.cost == blocked_walk_cost)
                continue;
            neighbour.counter = ++counter;
            const int32_t estimate = int32_t(lowest) * (std::abs(ndx) + std::abs(ndy) - 1);
            open.push(estimate + candidate + neighbour.cost, { neighbour.counter, int16_t(ndx), int16_t(ndy) });
        }
        return true;
    };
    Cell& destination = grid[cell_index(target_dx, target_dy)];
    destination.best = 0;
    open.start_at(destination.cost + int32_t(lowest) * (std::abs(target_dx) + std::abs(target_dy) - 1));
    bool searching = expand({ 0, int16_t(target_dx), int16_t(target_dy) });
    while (searching && !open.empty()) {
        const OpenEntry entry = open.pop();
        if (entry.counter != grid[cell_index(entry.dx, entry.dy)].counter)
            continue; // A cell pushed again since, with a better cost.
        searching = expand(entry);
    }
    if (player.best == unreached)
        return { PathResult::NoWay, {} };

    // Follow the parents from the player; parents are kept as steps.
    FoundPath found { PathResult::NothingToWalk, {} };
    int32_t x = 0;
    int32_t y = 0;
    const Cell* cell = &player;
    bool first = true;
    while (cell->has_parent) {
        const int32_t next_x = x + cell->parent_dx;
        const int32_t next_y = y + cell->parent_dy;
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

} // namespace qm::client
