// The tile store must forget exactly the tiles that a pass over every tile
// would, whatever was stored, removed and stored again before.

#include "client-state/tile_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>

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
