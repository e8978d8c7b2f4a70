// The tile store must forget exactly the tiles that a pass over every tile
// would, whatever was stored, removed and stored again before.

#include "client-state/tile_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

using namespace qm;
using qm::state::Tile;
using qm::state::TileStore;

namespace {

Tile tile_of(uint16_t item_id)
{
    Tile tile;
    tile.ground = protocol::ItemThing { item_id, 0 };
    return tile;
}

// The rule as a plain pass over every tile.
void forget_by_scan(std::unordered_map<Position, Tile>& tiles, const Position& centre, int distance)
{
    std::erase_if(tiles, [&](const auto& entry) {
        return std::abs(int(entry.first.x) - int(centre.x)) > distance
            || std::abs(int(entry.first.y) - int(centre.y)) > distance;
    });
}

void expect_same(const TileStore& store, const std::unordered_map<Position, Tile>& expected)
{
    ASSERT_EQ(store.size(), expected.size());
    for (const auto& [position, tile] : expected) {
        const auto found = store.find(position);
        ASSERT_NE(found, store.end()) << position.x << "," << position.y << "," << int(position.z);
        EXPECT_EQ(found->second, tile);
    }
}

} // namespace

TEST(TileStore, ForgetsWhatAScanWouldAfterRandomChanges)
{
    std::mt19937 random(2026);
    TileStore store;
    std::unordered_map<Position, Tile> expected;
    Position centre { 1000, 1000, 7 };
    for (int round = 0; round < 400; ++round) {
        // A walk that sometimes jumps far, as a teleport does.
        if (random() % 50 == 0)
            centre.x = int16_t(centre.x + 200 - int(random() % 400));
        centre.x = int16_t(centre.x + int(random() % 3) - 1);
        centre.y = int16_t(centre.y + int(random() % 3) - 1);
        for (int change = 0; change < 60; ++change) {
            const Position position { int16_t(centre.x + int(random() % 121) - 60),
                int16_t(centre.y + int(random() % 121) - 60), int8_t(random() % 3 + 6) };
            const uint16_t item = uint16_t(100 + random() % 50);
            switch (random() % 4) {
            case 0:
                store.insert_or_assign(position, tile_of(item));
                expected.insert_or_assign(position, tile_of(item));
                break;
            case 1:
                store[position].ground = protocol::ItemThing { item, 1 };
                expected[position].ground = protocol::ItemThing { item, 1 };
                break;
            default:
                EXPECT_EQ(store.erase(position), expected.erase(position));
                break;
            }
        }
        store.forget_beyond(centre, 48);
        forget_by_scan(expected, centre, 48);
        expect_same(store, expected);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(TileStore, EdgesOfTheKeptSquare)
{
    const Position centre { 0, 0, 7 };
    const struct {
        Position position;
        bool kept;
    } cases[] = {
        { { 48, 48, 7 }, true },
        { { -48, -48, 0 }, true },
        { { 49, 0, 7 }, false },
        { { -49, 0, 7 }, false },
        { { 0, 49, 7 }, false },
        { { 0, -49, 7 }, false },
        { { 32767, -32768, 7 }, false },
    };
    TileStore store;
    for (const auto& c : cases)
        store.insert_or_assign(c.position, tile_of(100));
    store.forget_beyond(centre, 48);
    for (const auto& c : cases)
        EXPECT_EQ(store.contains(c.position), c.kept) << c.position.x << "," << c.position.y;
    // A tile stored again after being forgotten is forgotten again.
    store.insert_or_assign({ 60, 0, 7 }, tile_of(101));
    store.forget_beyond(centre, 48);
    EXPECT_FALSE(store.contains({ 60, 0, 7 }));
    store.clear();
    EXPECT_TRUE(store.empty());
    store.forget_beyond(centre, 48);
    EXPECT_TRUE(store.empty());
}

namespace {

// A tile whose every list holds something, so that a square stored again
// shows whether anything of its earlier tile was left behind.
Tile full_tile(uint16_t item_id)
{
    Tile tile;
    tile.ground = protocol::ItemThing { item_id, 0 };
    tile.top_items.push_back({ uint16_t(item_id + 1), 0, content::StackOrder::Bottom, false });
    tile.creatures.push_back(protocol::CreatureThing { .id = item_id, .name = "A rather long creature name" });
    tile.ordinary_items.push_back({ uint16_t(item_id + 2), 3 });
    state::rebuild_tile_stack(tile);
    return tile;
}

std::unordered_map<Position, Tile> contents_by_walking(const TileStore& store)
{
    std::unordered_map<Position, Tile> seen;
    for (const auto& [position, tile] : store)
        EXPECT_TRUE(seen.emplace(position, tile).second) << "walked twice: " << position.x << "," << position.y;
    return seen;
}

} // namespace

// Every way in and out of the store against a plain map: squares on both
// sides of block edges and of zero, removal while walking, tiles made anew
// where a fuller one was, copies, the southward lookup.
TEST(TileStore, MatchesAPlainMapUnderRandomUse)
{
    std::mt19937 random(77);
    TileStore store;
    std::unordered_map<Position, Tile> expected;
    const auto random_position = [&] {
        return Position { int16_t(int(random() % 40) - 20), int16_t(int(random() % 40) - 20), int8_t(random() % 3 - 1) };
    };
    for (int round = 0; round < 300; ++round) {
        for (int change = 0; change < 40; ++change) {
            const Position position = random_position();
            const uint16_t item = uint16_t(100 + random() % 50);
            switch (random() % 6) {
            case 0:
                store.insert_or_assign(position, full_tile(item));
                expected.insert_or_assign(position, full_tile(item));
                break;
            case 1: {
                // A square made where a full tile was removed starts empty.
                Tile& made = store[position];
                Tile& wanted = expected[position];
                EXPECT_EQ(made, wanted);
                made.ordinary_items.push_back({ item, 1 });
                wanted.ordinary_items.push_back({ item, 1 });
                state::rebuild_tile_stack(made);
                state::rebuild_tile_stack(wanted);
                break;
            }
            case 2: {
                const Tile* found = store.find_tile(position);
                const auto wanted = expected.find(position);
                ASSERT_EQ(found != nullptr, wanted != expected.end());
                if (found != nullptr) {
                    EXPECT_EQ(*found, wanted->second);
                }
                break;
            }
            default:
                EXPECT_EQ(store.erase(position), expected.erase(position));
                break;
            }
        }
        if (round % 10 == 9) {
            // Removal while walking reaches every tile once.
            const int parity = int(random() % 2);
            for (auto where = store.begin(); where != store.end();) {
                if ((where->first.x + where->first.y) % 2 == parity) {
                    expected.erase(where->first);
                    where = store.erase(where);
                } else {
                    ++where;
                }
            }
        }
        ASSERT_EQ(store.size(), expected.size());
        EXPECT_EQ(contents_by_walking(store), expected);
        const Position first = random_position();
        std::vector<const Tile*> column(21);
        store.find_southward(first, column);
        for (size_t step = 0; step < column.size(); ++step) {
            const auto wanted = expected.find({ first.x, int16_t(first.y + int(step)), first.z });
            ASSERT_EQ(column[step] != nullptr, wanted != expected.end()) << step;
            if (column[step] != nullptr) {
                EXPECT_EQ(*column[step], wanted->second);
            }
        }
        if (testing::Test::HasFatalFailure())
            return;
        // An area visits each of its stored squares once.
        const Position corner = random_position();
        const int32_t east = corner.x + int32_t(random() % 20);
        const int32_t south = corner.y + int32_t(random() % 20);
        std::unordered_map<Position, Tile> visited;
        store.for_each_in_area(corner.z, corner.x, corner.y, east, south, [&](const Position& position, const Tile& tile) {
            EXPECT_TRUE(visited.emplace(position, tile).second);
        });
        std::unordered_map<Position, Tile> in_area;
        for (const auto& [position, tile] : expected)
            if (position.z == corner.z && position.x >= corner.x && position.x <= east && position.y >= corner.y
                && position.y <= south)
                in_area.emplace(position, tile);
        EXPECT_EQ(visited, in_area);
    }
    const TileStore copy = store;
    EXPECT_EQ(copy, store);
    EXPECT_EQ(contents_by_walking(copy), expected);
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.begin(), store.end());
    EXPECT_FALSE(copy == store);
}

TEST(TileStore, SouthwardLookupStopsAtTheEdgeOfTheCoordinates)
{
    TileStore store;
    store[{ 5, 32766, 7 }].ground = protocol::ItemThing { 100, 0 };
    store[{ 5, 32767, 7 }].ground = protocol::ItemThing { 101, 0 };
    std::vector<const Tile*> column(4, reinterpret_cast<const Tile*>(&store));
    store.find_southward({ 5, 32765, 7 }, column);
    EXPECT_EQ(column[0], nullptr);
    ASSERT_NE(column[1], nullptr);
    EXPECT_EQ(column[1]->ground->item_id, 100);
    ASSERT_NE(column[2], nullptr);
    EXPECT_EQ(column[2]->ground->item_id, 101);
    EXPECT_EQ(column[3], nullptr);
}

TEST(TileStore, AreaLookupStopsAtTheEdgesOfTheCoordinates)
{
    // Squares at the four corners of the coordinates and one step in, with
    // areas reaching past the ends, and one floor off that no area holds.
    TileStore store;
    const Position corners[] = { { INT16_MIN, INT16_MIN, 7 }, { INT16_MAX, INT16_MIN, 7 }, { INT16_MIN, INT16_MAX, 7 },
        { INT16_MAX, INT16_MAX, 7 }, { INT16_MIN + 1, INT16_MAX - 1, 7 }, { INT16_MAX, INT16_MAX, 6 } };
    for (const Position& corner : corners)
        store[corner].ground = protocol::ItemThing { 100, 0 };
    const struct {
        int32_t west, north, east, south;
        size_t visits;
    } areas[] = {
        { INT16_MIN - 7, INT16_MIN - 5, INT16_MIN + 7, INT16_MIN + 5, 1 },
        { INT16_MAX - 7, INT16_MAX - 5, INT16_MAX + 7, INT16_MAX + 5, 1 },
        { INT16_MIN - 7, INT16_MAX - 5, INT16_MIN + 7, INT16_MAX + 5, 2 },
        { INT16_MIN + 2, INT16_MAX - 1, INT16_MIN + 9, INT16_MAX, 0 },
        { INT16_MIN + 1, INT16_MAX - 1, INT16_MIN + 1, INT16_MAX - 1, 1 },
    };
    for (const auto& area : areas) {
        size_t visits = 0;
        store.for_each_in_area(7, area.west, area.north, area.east, area.south, [&](const Position& position, const Tile&) {
            EXPECT_EQ(position.z, 7);
            EXPECT_TRUE(position.x >= area.west && position.x <= area.east && position.y >= area.north
                && position.y <= area.south);
            ++visits;
        });
        EXPECT_EQ(visits, area.visits) << area.west << "," << area.north;
    }
}

TEST(TileStore, AnAreaOfOneRowOrColumnComesInTheOrderOfItsSquares)
{
    // Every third square of a cross over block edges (negative coordinates
    // too) is stored; a row or a column of it, whole or cut at either end,
    // is visited west to east or north to south.
    TileStore store;
    for (int16_t step = -30; step <= 30; step += 3) {
        store[{ step, 5, 7 }] = tile_of(100);
        store[{ 5, step, 7 }] = tile_of(101);
    }
    const struct {
        int32_t west, north, east, south;
    } lines[] = { { -30, 5, 30, 5 }, { -13, 5, 17, 5 }, { 5, -30, 5, 30 }, { 5, -9, 5, 22 }, { 6, -30, 6, 30 } };
    for (const auto& line : lines) {
        std::vector<Position> visited;
        store.for_each_in_area(7, line.west, line.north, line.east, line.south,
            [&](const Position& position, const Tile&) { visited.push_back(position); });
        std::vector<Position> expected;
        for (int32_t x = line.west; x <= line.east; ++x)
            for (int32_t y = line.north; y <= line.south; ++y)
                if (store.find_tile({ int16_t(x), int16_t(y), 7 }))
                    expected.push_back({ int16_t(x), int16_t(y), 7 });
        EXPECT_EQ(visited, expected) << line.west << "," << line.north << " to " << line.east << "," << line.south;
    }
}

TEST(TileStore, TilesStayPutWhileOthersComeAndGo)
{
    TileStore store;
    Tile& kept = store[{ 3, 3, 7 }];
    kept.ground = protocol::ItemThing { 100, 0 };
    for (int16_t x = -300; x < 300; ++x)
        store[{ x, 40, 7 }].ground = protocol::ItemThing { 101, 0 };
    store.forget_beyond({ 0, 0, 7 }, 48);
    EXPECT_EQ(&store.at({ 3, 3, 7 }), &kept);
    EXPECT_EQ(store.size(), 98u);
}

TEST(TileStore, TilesOfBlocksPastThePoolServeNewSquaresEmptied)
{
    // Far more blocks than the pool keeps are filled and forgotten, so their
    // tiles go spare; squares stored afterwards (some where tiles were, some
    // new) must start empty, hold what is stored, and copies must match.
    TileStore store;
    std::unordered_map<Position, Tile> expected;
    for (int16_t x = -400; x < 400; x += 2)
        for (int16_t y = 0; y < 64; y += 8) {
            Tile& tile = store[{ x, y, 7 }];
            tile.ground = protocol::ItemThing { 100, 0 };
            tile.ordinary_items.assign(size_t(20 + x % 3), { 2000, 1 });
        }
    store.forget_beyond({ 0, -1000, 7 }, 48);
    ASSERT_TRUE(store.empty());
    for (int16_t x = -200; x < 200; x += 3)
        for (int16_t y = 3; y < 40; y += 5) {
            Tile& tile = store[{ x, y, 6 }];
            EXPECT_TRUE(state::tile_is_empty(tile)) << x << "," << y;
            tile = tile_of(uint16_t(100 + (x + 200) % 50));
            expected[{ x, y, 6 }] = tile;
        }
    expect_same(store, expected);
    const TileStore copy = store;
    expect_same(copy, expected);
    EXPECT_TRUE(copy == store);
}

TEST(TileStore, TilesOfManySquaresAreTheTilesOfEachSquare)
{
    // Squares stored before (kept), squares never stored, squares whose
    // tiles were forgotten (their room reused), the same square twice, and
    // more squares than one pass of the lookup takes.
    TileStore store;
    for (int16_t x = 0; x < 40; ++x)
        store[{ x, 10, 7 }] = tile_of(uint16_t(100 + x));
    store.forget_beyond({ 60, 10, 7 }, 48);
    std::vector<Position> positions;
    for (int16_t x = 0; x < 100; ++x)
        positions.push_back({ x, 10, 7 });
    positions.push_back({ 30, 10, 7 });
    positions.push_back({ -5, 3, 6 });
    positions.push_back({ -5, 3, 6 });
    std::vector<Tile*> tiles(positions.size());
    store.tiles_at(positions, tiles);

    EXPECT_EQ(store.size(), 101u);
    for (size_t i = 0; i < positions.size(); ++i) {
        const Position& position = positions[i];
        ASSERT_NE(tiles[i], nullptr);
        EXPECT_EQ(tiles[i], &store[position]) << position.x << "," << position.y << "," << int(position.z);
        const bool kept = position.z == 7 && position.x >= 12 && position.x < 40;
        EXPECT_EQ(*tiles[i], kept ? tile_of(uint16_t(100 + position.x)) : Tile {}) << position.x;
    }
}
