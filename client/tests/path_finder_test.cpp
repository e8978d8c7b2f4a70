/*
 * Checks what find_path answers for a start, a destination and an automap: a result and a list of
 * directions, which may be only the first part of the way. The earlier tests draw a small map
 * around the player, run one or two searches on it and follow the directions back over the map to
 * see that they keep to walkable fields. The later ones compare whole answers: a search with a
 * reused scratch against one without, and the finder against a plain search written out here. That
 * comparison also covers ties between ways of equal cost, so a change in the order in which the
 * finder takes its entries fails it even when the way found is just as cheap.
 */
#include "client/automap/path_finder.h"
#include "client/testing/walk_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <random>
#include <set>

using namespace qm;
using namespace qm::client;

namespace {

const Position player = client::testing::grid_player;

Position offset(int dx, int dy)
{
    // The sums are ints, and brace initialisation refuses to narrow them without the casts.
    return { int16_t(player.x + dx), int16_t(player.y + dy), player.z };
}

// Walks the directions from the player, checking each field is walkable.
Position walk(const Automap& automap, const std::vector<Direction>& directions)
{
    Position at = player;
    for (const Direction direction : directions) {
        const Step step = direction_step(direction);
        at.x = int16_t(at.x + step.dx);
        at.y = int16_t(at.y + step.dy);
        // Only fields stepped onto are checked, not the one the player stands on. A way that ends
        // on a blocked destination would fail here, so tests with such a destination compare the
        // directions instead.
        EXPECT_NE(automap_walk_cost(automap, at.x, at.y, at.z), blocked_walk_cost) << at.x << "," << at.y;
    }
    return at;
}

} // namespace

TEST(PathFinder, RefusalsHaveTheirTexts)
{
    const Automap automap = client::testing::walk_grid(100);
    struct Case {
        Position to;
        PathResult result;
        std::string_view text;
    };
    const Case cases[] = {
        { { player.x, player.y, int8_t(player.z + 1) }, PathResult::GoUpstairsFirst, "First go upstairs." },
        { { player.x, player.y, int8_t(player.z - 1) }, PathResult::GoDownstairsFirst, "First go downstairs." },
        { offset(111, 0), PathResult::OutOfRange, "Destination is out of range." },
        { offset(0, -111), PathResult::OutOfRange, "Destination is out of range." },
        { player, PathResult::NothingToWalk, "" },
    };
    for (const Case& c : cases) {
        // All the refusals come back without directions, so a caller that walks whatever it is
        // given stays where it is.
        const FoundPath found = find_path(player, c.to, false, true, automap);
        EXPECT_EQ(found.result, c.result);
        EXPECT_TRUE(found.directions.empty());
        EXPECT_EQ(path_result_text(found.result), c.text);
    }
    // The other side of the limit: 110 fields away is still searched, 111 is refused above. The
    // way is far longer than ten steps, hence a first part.
    EXPECT_EQ(find_path(player, offset(110, 0), false, true, automap).result, PathResult::FirstPart);
}

TEST(PathFinder, NeighboursAreSteppedToDirectlyUnlessDiagonalsArePlanned)
{
    Automap automap = client::testing::walk_grid(100);
    client::testing::set_walk_cost(automap, 0, -1, blocked_walk_cost); // Not looked at: one step north is just sent.
    const FoundPath north = find_path(player, offset(0, -1), false, true, automap);
    EXPECT_EQ(north.result, PathResult::Path);
    EXPECT_EQ(north.directions, std::vector { Direction::North });

    // The fourth argument decides this case: false sends a diagonal neighbour as one step, true
    // puts it through the search.
    const FoundPath direct = find_path(player, offset(1, -1), false, false, automap);
    EXPECT_EQ(direct.directions, std::vector { Direction::NorthEast });

    // Planned, a diagonal costs three times the field, two straight steps
    // twice: the search takes the two steps.
    client::testing::set_walk_cost(automap, 0, -1, 100);
    // At 100 a field the diagonal would cost 300 and either way round the corner 200.
    const FoundPath planned = find_path(player, offset(1, -1), false, true, automap);
    EXPECT_EQ(planned.result, PathResult::Path);
    // Going north first or east first costs the same, so only the number of steps and the field
    // reached are checked, not the order.
    ASSERT_EQ(planned.directions.size(), 2u);
    EXPECT_EQ(walk(automap, planned.directions), offset(1, -1));
}

TEST(PathFinder, WalksAroundAWall)
{
    Automap automap = client::testing::walk_grid(100);
    for (int dy = -1; dy <= 1; ++dy)
        client::testing::set_walk_cost(automap, 2, dy, blocked_walk_cost);
    // The wall covers rows -1 to 1, so the way has to go round by row 2 or -2: four steps east and
    // four up and down, eight in all, which still fits in one path.
    const FoundPath found = find_path(player, offset(4, 0), false, true, automap);
    ASSERT_EQ(found.result, PathResult::Path);
    EXPECT_EQ(walk(automap, found.directions), offset(4, 0));
    EXPECT_GT(found.directions.size(), 4u);

    // A longer wall makes the way longer than one path: its first ten steps.
    for (int dy = -4; dy <= 4; ++dy)
        client::testing::set_walk_cost(automap, 2, dy, blocked_walk_cost);
    // Now the way goes round by row 5 or -5: four steps east and ten up and down make 14, and the
    // answer is cut after ten.
    const FoundPath part = find_path(player, offset(4, 0), false, true, automap);
    EXPECT_EQ(part.result, PathResult::FirstPart);
    EXPECT_EQ(part.directions.size(), 10u);
    walk(automap, part.directions);
}

TEST(PathFinder, AnEnclosedDestinationHasNoWay)
{
    Automap automap = client::testing::walk_grid(100);
    // The ring includes its corners, so no diagonal slips through. The plain search below, which
    // starts at the destination, would run out of entries after the nine fields inside.
    for (int dx = 3; dx <= 7; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (dx == 3 || dx == 7 || dy == -2 || dy == 2)
                client::testing::set_walk_cost(automap, dx, dy, blocked_walk_cost);
    const FoundPath found = find_path(player, offset(5, 0), false, true, automap);
    EXPECT_EQ(found.result, PathResult::NoWay);
    EXPECT_EQ(path_result_text(found.result), "There is no way.");
}

TEST(PathFinder, AFarDestinationGivesTheFirstTenSteps)
{
    const Automap automap = client::testing::walk_grid(100);
    const FoundPath found = find_path(player, offset(30, 4), false, true, automap);
    EXPECT_EQ(found.result, PathResult::FirstPart);
    ASSERT_FALSE(found.directions.empty());
    // Fewer than ten is possible, because the way is also cut before it leaves the area of 8
    // columns and 6 rows around the player: going straight east ends after eight steps.
    EXPECT_LE(found.directions.size(), 10u);
    const Position reached = walk(automap, found.directions);
    EXPECT_LE(std::abs(reached.x - player.x), 8);
    EXPECT_LE(std::abs(reached.y - player.y), 6);
    EXPECT_GT(reached.x, player.x);
}

TEST(PathFinder, UnknownFieldsAreWalkableAtTheirCost)
{
    const Automap nothing_known; // No sector loaded: every field 250.
    const FoundPath found = find_path(player, offset(3, 0), false, true, nothing_known);
    EXPECT_EQ(found.result, PathResult::Path);
    // The directions can be compared exactly because three straight steps have only one order
    // here; any detour or diagonal costs more.
    EXPECT_EQ(found.directions, (std::vector { Direction::East, Direction::East, Direction::East }));
}

TEST(PathFinder, AvoidingTheUnknownStopsBeforeABlockedDestination)
{
    Automap automap = client::testing::walk_grid(100);
    client::testing::set_walk_cost(automap, 3, 0, blocked_walk_cost);
    // Without the flag a blocked destination is still walked onto: it is where the search begins,
    // so its cost never keeps it from being reached.
    const FoundPath onto = find_path(player, offset(3, 0), false, true, automap);
    EXPECT_EQ(onto.result, PathResult::Path);
    EXPECT_EQ(onto.directions.size(), 3u);
    // With the flag the same way is found, but its last step is left out and the result is still a
    // complete path.
    const FoundPath before = find_path(player, offset(3, 0), true, true, automap);
    EXPECT_EQ(before.result, PathResult::Path);
    EXPECT_EQ(before.directions, (std::vector { Direction::East, Direction::East }));
}

TEST(PathFinder, WalkCostsOutsideTheAutomapAreBlocked)
{
    // With nothing loaded, a blocked answer can only come from the coordinates. The last check
    // takes the lowest column and the lowest row together, so both limits are fixed to the exact
    // field.
    const Automap automap;
    EXPECT_EQ(automap_walk_cost(automap, -32641, 0, 7), blocked_walk_cost);
    EXPECT_EQ(automap_walk_cost(automap, 0, -32257, 7), blocked_walk_cost);
    EXPECT_EQ(automap_walk_cost(automap, -32640, -32256, 7), unknown_walk_cost);
}

TEST(PathFinder, AKeptScratchFindsWhatAFreshOneFinds)
{
    // Walls, dearer ground and a sector left unknown, so that one search
    // leaves costs, parents and open entries the next must not see.
    Automap walls = client::testing::walk_grid(100);
    for (int dy = -4; dy <= 4; ++dy)
        client::testing::set_walk_cost(walls, 2, dy, blocked_walk_cost);
    for (int dx = -20; dx <= 20; ++dx)
        client::testing::set_walk_cost(walls, dx, 3, 140);
    walls.sectors.erase(sector_key_of(offset(-200, -200)));
    Automap walled_in = client::testing::walk_grid(100);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0)
                client::testing::set_walk_cost(walled_in, dx, dy, blocked_walk_cost);
    const Automap nothing_known;
    struct Search {
        const Automap* automap;
        Position from;
        Position to;
        bool avoid_unknown;
    };
    // The order matters, as all entries share one scratch. The search that floods the grid comes
    // first to leave as much behind as it can, and the last entry repeats the second to show that
    // the searches between them changed nothing.
    const Search searches[] = {
        { &walled_in, player, offset(100, 100), false }, // Floods the whole grid: no way.
        { &walls, player, offset(4, 0), false },
        { &walls, player, offset(30, 4), false },
        { &walled_in, player, offset(-3, 2), false },
        { &nothing_known, player, offset(3, 0), false },
        { &walls, offset(5, -1), offset(-6, 5), true },
        { &walls, player, offset(-100, -95), false },
        { &walls, player, offset(2, 0), true },
        { &walled_in, offset(1, 1), offset(6, 6), false },
        { &walls, player, offset(4, 0), false },
    };
    PathScratch scratch;
    std::set<PathResult> results;
    for (size_t i = 0; i < std::size(searches); ++i) {
        const Search& search = searches[i];
        // This call gets no scratch from the test, so its answer cannot depend on the searches
        // before it.
        const FoundPath fresh = find_path(search.from, search.to, search.avoid_unknown, true, *search.automap);
        const FoundPath kept = find_path(search.from, search.to, search.avoid_unknown, true, *search.automap, scratch);
        EXPECT_EQ(kept.result, fresh.result) << "search " << i;
        EXPECT_EQ(kept.directions, fresh.directions) << "search " << i;
        results.insert(kept.result);
    }
    // The searches end every way a search can.
    EXPECT_EQ(results, (std::set { PathResult::NoWay, PathResult::Path, PathResult::FirstPart }));
}

TEST(PathFinder, ADiagonalIsPlannedOnlyWhenNoWayRoundItsCornerIsCheaper)
{
    // Cheap ground under the player and the destination north-east of it;
    // the two fields round the corner cost what each case says. A diagonal
    // costs three times the field it leaves (120 here), the way round a
    // corner the field left plus the corner (40 + corner).
    struct Case {
        uint8_t north;
        uint8_t east;
        std::vector<Direction> directions;
    };
    // In order: 40 + 200 = 240 loses to 120; two blocked corners do not stop a diagonal between
    // them; 40 + 60 = 100 beats 120 by the east; the same by the north.
    const Case cases[] = {
        { 200, 200, { Direction::NorthEast } },
        { blocked_walk_cost, blocked_walk_cost, { Direction::NorthEast } },
        { 200, 60, { Direction::East, Direction::North } },
        { 60, blocked_walk_cost, { Direction::North, Direction::East } },
    };
    for (const Case& c : cases) {
        Automap automap = client::testing::walk_grid(200);
        client::testing::set_walk_cost(automap, 0, 0, 40);
        client::testing::set_walk_cost(automap, 1, -1, 40);
        client::testing::set_walk_cost(automap, 0, -1, c.north);
        client::testing::set_walk_cost(automap, 1, 0, c.east);
        const FoundPath found = find_path(player, offset(1, -1), false, true, automap);
        EXPECT_EQ(found.result, PathResult::Path);
        EXPECT_EQ(found.directions, c.directions) << int(c.north) << " " << int(c.east);
    }
}

namespace {

// The search as plainly as it can be written: a heap of (f, counter),
// smallest f first and among equal f the latest pushed, every cell's cost
// read from the automap, no shortcuts. What the finder gives must be this.
FoundPath plain_find_path(Position from, Position to, bool avoid_unknown, const Automap& automap)
{
    // The same limit the finder refuses beyond, so a destination it accepts lies inside this
    // square of 221 by 221 fields. Offsets are relative to the start, which is always at 0, 0.
    constexpr int32_t reach = 110;
    constexpr int32_t side = 2 * reach + 1;
    const int32_t tx = to.x - from.x;
    const int32_t ty = to.y - from.y;
    struct Cell {
        int32_t g = INT32_MAX;
        uint32_t counter = 0;
        uint8_t cost = 0;
        bool has_parent = false;
        int32_t parent_dx = 0;
        int32_t parent_dy = 0;
    };
    std::vector<Cell> grid(size_t(side) * side);
    const auto at = [&](int32_t dx, int32_t dy) -> Cell& { return grid[size_t(dx + reach) * side + size_t(dy + reach)]; };
    // The cheapest field in the square becomes the price of each field still ahead in the
    // estimate, which therefore never exceeds the real cost.
    int32_t lowest = blocked_walk_cost;
    for (int32_t dx = -reach; dx <= reach; ++dx)
        for (int32_t dy = -reach; dy <= reach; ++dy) {
            at(dx, dy).cost = automap_walk_cost(automap, from.x + dx, from.y + dy, from.z);
            lowest = std::min<int32_t>(lowest, at(dx, dy).cost);
        }
    struct Entry {
        int32_t f;
        uint32_t counter;
        int32_t dx;
        int32_t dy;
    };
    // priority_queue puts the greatest on top, so the comparison is turned round: a larger f, or
    // an equal f with a smaller counter, ranks lower.
    const auto later = [](const Entry& a, const Entry& b) { return a.f != b.f ? a.f > b.f : a.counter < b.counter; };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
    uint32_t counter = 0;
    // The search runs from the destination to the player, so the parents can be followed forwards
    // when walking. A cell's g leaves out its own cost, which is added when it is taken from the
    // heap.
    at(tx, ty).g = 0;
    open.push({ INT32_MAX, 0, tx, ty });
    while (!open.empty()) {
        const Entry entry = open.top();
        open.pop();
        Cell& popped = at(entry.dx, entry.dy);
        // A cell reached again more cheaply is pushed again and the older entry stays in the heap.
        // Only the entry with the cell's current counter counts.
        if (entry.counter != popped.counter)
            continue;
        const int32_t reached = popped.g + popped.cost;
        // An entry's f is at least its reached cost, and the heap gives the smallest f first, so
        // nothing left in it can improve on the way already found.
        if (reached >= at(0, 0).g)
            break;
        for (int32_t sx = -1; sx <= 1; ++sx)
            for (int32_t sy = -1; sy <= 1; ++sy) {
                const int32_t nx = entry.dx + sx;
                const int32_t ny = entry.dy + sy;
                if ((sx == 0 && sy == 0) || std::abs(nx) > reach || std::abs(ny) > reach)
                    continue;
                // The popped cell's cost is in `reached` once, so two more make the threefold
                // price of a diagonal: at 40 a field, 40 straight and 120 across.
                const int32_t candidate = sx != 0 && sy != 0 ? reached + 2 * popped.cost : reached;
                Cell& neighbour = at(nx, ny);
                if (candidate >= neighbour.g)
                    continue;
                neighbour.g = candidate;
                neighbour.has_parent = true;
                neighbour.parent_dx = entry.dx;
                neighbour.parent_dy = entry.dy;
                // This comes after the parent is stored: the player's cell needs one for the walk
                // back, though the search never goes on from it. Blocked cells are not expanded
                // either.
                if ((nx == 0 && ny == 0) || neighbour.cost == blocked_walk_cost)
                    continue;
                neighbour.counter = ++counter;
                // With every field at 100 and the destination at 4, 0, the cell at 3, 0 gets 100 *
                // 2 + 100 + 100 = 400, exactly the cost of the whole way.
                open.push({ lowest * (std::abs(nx) + std::abs(ny) - 1) + candidate + neighbour.cost, counter, nx, ny });
            }
    }
    if (at(0, 0).g == INT32_MAX)
        return { PathResult::NoWay, {} };
    FoundPath found { PathResult::NothingToWalk, {} };
    int32_t x = 0;
    int32_t y = 0;
    for (const Cell* cell = &at(0, 0); cell->has_parent;) {
        const int32_t nx = cell->parent_dx;
        const int32_t ny = cell->parent_dy;
        if (std::abs(nx) > 8 || std::abs(ny) > 6) {
            if (!found.directions.empty())
                found.result = PathResult::FirstPart;
            break;
        }
        const bool destination = nx == tx && ny == ty;
        // Leaves before the last step is added, so the way ends on the field in front of the
        // blocked destination.
        if (destination && avoid_unknown && automap_walk_cost(automap, from.x + nx, from.y + ny, from.z) == blocked_walk_cost) {
            found.result = PathResult::Path;
            break;
        }
        const int32_t sx = nx - x;
        const int32_t sy = ny - y;
        // By column (west, same, east), then row (north, same, south).
        constexpr Direction steps[3][3] = { { Direction::NorthWest, Direction::West, Direction::SouthWest },
            { Direction::North, Direction::North, Direction::South },
            { Direction::NorthEast, Direction::East, Direction::SouthEast } };
        // The middle entry of the table only fills the gap, as a parent is always a different
        // field.
        found.directions.push_back(steps[sx + 1][sy + 1]);
        x = nx;
        y = ny;
        cell = &at(x, y);
        if (destination) {
            found.result = PathResult::Path;
            break;
        }
        // Tested after the destination, so a way of exactly ten steps counts as a whole path and
        // not as a first part.
        if (found.directions.size() == 10) {
            found.result = PathResult::FirstPart;
            break;
        }
    }
    // Reached when start and destination are the same, or when the only step would lead onto a
    // blocked destination that is to be avoided.
    if (found.directions.empty())
        return { PathResult::NothingToWalk, {} };
    return found;
}

} // namespace

TEST(PathFinder, FindsWhatThePlainSearchFinds)
{
    // Few distinct costs, so that many ways cost the same and the order in
    // which the search takes its entries decides which one is walked; walls
    // in lines and blobs, a room round the player now and then, a sector
    // left unknown and a player near a sector's corner.
    std::mt19937 random(44);
    PathScratch scratch;
    std::set<PathResult> results;
    for (int round = 0; round < 24; ++round) {
        const uint8_t ground = uint8_t(80 + random() % 3 * 40);
        Automap automap = client::testing::walk_grid(ground);
        if (round % 3 == 1)
            automap.sectors.erase(sector_key_of(offset(int(random() % 200) - 100, int(random() % 200) - 100)));
        // Even rounds crowd their 400 strokes into 25 by 25 fields around the player, odd ones
        // scatter them over the whole range.
        const int spread = round % 2 == 0 ? 12 : 110;
        for (int k = 0; k < 400; ++k) {
            const int dx = int(random() % (2 * spread + 1)) - spread;
            const int dy = int(random() % (2 * spread + 1)) - spread;
            // Blocked is listed twice, so about two strokes in five are walls. On ground of 80 the
            // others cost 120, 40 or the unknown cost.
            const uint8_t costs[] = { blocked_walk_cost, blocked_walk_cost, uint8_t(ground + 40), uint8_t(ground / 2),
                unknown_walk_cost };
            const uint8_t cost = costs[random() % std::size(costs)];
            const int length = 1 + int(random() % 6);
            const bool across = random() % 2 == 0;
            for (int i = 0; i < length; ++i)
                client::testing::set_walk_cost(automap, across ? dx + i : dx, across ? dy : dy + i, cost);
        }
        // Drawn after the strokes, so none of them can open a gap in the room. Destinations
        // outside it then have no way.
        if (round % 4 == 3)
            for (int dx = -3; dx <= 3; ++dx)
                for (int dy = -3; dy <= 3; ++dy)
                    if (std::max(std::abs(dx), std::abs(dy)) == 3)
                        client::testing::set_walk_cost(automap, dx, dy, blocked_walk_cost);
        for (int search = 0; search < 10; ++search) {
            const int range = search % 2 == 0 ? 10 : 110;
            const Position to = offset(int(random() % (2 * range + 1)) - range, int(random() % (2 * range + 1)) - range);
            const bool avoid_unknown = search % 3 == 0;
            const FoundPath expected = plain_find_path(player, to, avoid_unknown, automap);
            // The player's own field is skipped here as well.
            if (std::abs(to.x - player.x) + std::abs(to.y - player.y) <= 2
                && std::max(std::abs(to.x - player.x), std::abs(to.y - player.y)) <= 1)
                continue; // Neighbours are stepped to without a search.
            // One scratch serves all rounds, so leftovers from another map would show as a
            // difference too.
            const FoundPath found = find_path(player, to, avoid_unknown, true, automap, scratch);
            EXPECT_EQ(found.result, expected.result) << "round " << round << " search " << search;
            EXPECT_EQ(found.directions, expected.directions) << "round " << round << " search " << search;
            results.insert(found.result);
        }
    }
    // Guards the test itself: if the random maps stopped producing one of the three endings, the
    // comparisons above would pass without covering it.
    EXPECT_EQ(results, (std::set { PathResult::NoWay, PathResult::Path, PathResult::FirstPart }));
}
