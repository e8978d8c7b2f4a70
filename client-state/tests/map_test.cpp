#include "client-state/map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qm::state {
namespace {

using content::StackOrder;

CreatureThing creature(uint32_t id)
{
    CreatureThing thing;
    thing.id = id;
    thing.name = "c" + std::to_string(id);
    return thing;
}

// A compact description of a stack, read from `stack` only: "g1 t2 c3 o4"
// for ground item 1, top item 2, creature 3, ordinary item 4. The lists are
// told apart by comparing with the tile's own lists, so a stack that drifts
// from the lists shows up as a wrong letter.
std::string describe(const Tile& tile)
{
    std::string text;
    size_t position = 0;
    for (const Thing& thing : tile.stack) {
        if (!text.empty())
            text += ' ';
        const size_t ground = tile.ground ? 1 : 0;
        char part = '?';
        if (position < ground)
            part = 'g';
        else if (position < ground + tile.top_items.size())
            part = 't';
        else if (position < ground + tile.top_items.size() + tile.creatures.size())
            part = 'c';
        else
            part = 'o';
        if (const auto* item = std::get_if<ItemThing>(&thing))
            text += part + std::to_string(item->item_id);
        else if (const auto* being = std::get_if<CreatureThing>(&thing))
            text += part + std::to_string(being->id);
        else
            text += "none";
        ++position;
    }
    EXPECT_EQ(tile.stack.size(), stack_size(tile)) << "stack out of step with the lists";
    return text;
}

StackLayerTables tables()
{
    StackLayerTables tables;
    tables.ground_items = { 100, 105 };
    tables.stack_orders = { { 101, StackOrder::Clip }, { 102, StackOrder::Bottom }, { 103, StackOrder::Top },
        { 104, StackOrder::Bottom }, { 105, StackOrder::Top }, { 106, StackOrder::Clip } };
    tables.splash_items = { 106, 107 };
    return tables;
}

// Builds a tile by inserting items (by id) and creatures (ids of 1000 and
// more) in order, each with its classified layer.
Tile build(std::initializer_list<uint32_t> ids)
{
    const StackLayerTables layers = tables();
    Tile tile;
    for (const uint32_t id : ids) {
        if (id >= 1000)
            insert_thing(tile, creature(id), StackLayer::creature());
        else
            insert_thing(tile, ItemThing { uint16_t(id), 1 }, stack_layer_of(layers, uint16_t(id)));
    }
    return tile;
}

TEST(StackLayerOf, ClassifiesByTheThreeTables)
{
    const StackLayerTables layers = tables();
    const struct {
        uint16_t id;
        StackLayer layer;
    } cases[] = {
        { 100, StackLayer::ground() },
        { 105, StackLayer::ground() }, // Ground wins over a stack order.
        { 101, StackLayer::top(StackOrder::Clip, false) },
        { 103, StackLayer::top(StackOrder::Top, false) },
        { 106, StackLayer::top(StackOrder::Clip, true) },
        { 107, StackLayer::ordinary() }, // A splash without a stack order.
        { 999, StackLayer::ordinary() },
    };
    for (const auto& test : cases)
        EXPECT_EQ(stack_layer_of(layers, test.id), test.layer) << test.id;
}

TEST(StackLayerTables, FlatTablesMatchPlainContainersUnderRandomUse)
{
    // Ids from the whole range, crowded at both ends where the tables grow
    // and stop; the orders include none, which is an order like any other.
    std::mt19937 random(29);
    const auto random_id = [&] {
        switch (random() % 3) {
        case 0:
            return uint16_t(random() % 130);
        case 1:
            return uint16_t(65535 - random() % 70);
        default:
            return uint16_t(random());
        }
    };
    for (int round = 0; round < 20; ++round) {
        ItemIdSet set;
        ItemOrderMap orders;
        std::unordered_set<uint16_t> plain_set;
        std::unordered_map<uint16_t, StackOrder> plain_orders;
        for (int step = 0; step < 400; ++step) {
            const uint16_t id = random_id();
            const auto order = StackOrder(random() % 4);
            if (random() % 100 == 0) {
                set.clear();
                orders.clear();
                plain_set.clear();
                plain_orders.clear();
            }
            ASSERT_EQ(set.insert(id), plain_set.insert(id).second) << id;
            ASSERT_EQ(orders.emplace(id, order), plain_orders.emplace(id, order).second) << id;
            const uint16_t probe = random_id();
            ASSERT_EQ(set.contains(probe), plain_set.contains(probe)) << probe;
            const auto plain_order = plain_orders.find(probe);
            ASSERT_EQ(orders.order_of(probe),
                plain_order == plain_orders.end() ? std::nullopt : std::optional(plain_order->second))
                << probe;
            ASSERT_EQ(set.size(), plain_set.size());
            ASSERT_EQ(orders.size(), plain_orders.size());
            ASSERT_EQ(set.empty(), plain_set.empty());
        }
        for (const uint16_t id : plain_set)
            EXPECT_TRUE(set.contains(id)) << id;
        for (const auto& [id, order] : plain_orders)
            EXPECT_EQ(orders.order_of(id), order) << id;
    }
}

TEST(StackLayerTables, EqualContentIsEqualHoweverBuilt)
{
    // A table that once held a large id reaches further than one that never
    // did; equality goes by the ids held.
    ItemIdSet grown { 5, 60000 };
    grown.clear();
    grown.insert(5);
    EXPECT_EQ(grown, (ItemIdSet { 5 }));
    EXPECT_NE(grown, (ItemIdSet { 6 }));
    EXPECT_NE(grown, ItemIdSet {});
    ItemOrderMap orders { { 7, StackOrder::Top } };
    orders.emplace(7, StackOrder::Clip); // A known id keeps its first order.
    EXPECT_EQ(orders.order_of(7), StackOrder::Top);
    ItemOrderMap wide { { 40000, StackOrder::Clip } };
    wide.clear();
    wide.emplace(7, StackOrder::Top);
    EXPECT_EQ(wide, orders);
    EXPECT_NE(wide, (ItemOrderMap { { 7, StackOrder::None } }));
}

TEST(Tile, InsertionKeepsTheServersOrder)
{
    const struct {
        std::initializer_list<uint32_t> inserted;
        const char* stack;
    } cases[] = {
        { {}, "" },
        { { 100, 101, 1001, 200 }, "g100 t101 c1001 o200" },
        { { 200, 1001, 101, 100 }, "g100 t101 c1001 o200" },
        // Newer creatures and ordinary items go first.
        { { 200, 201, 1001, 1002 }, "c1002 c1001 o201 o200" },
        // A top item goes after every top item of the same or a lower order.
        { { 101, 102, 103, 104 }, "t101 t102 t104 t103" },
        { { 103, 102, 101 }, "t101 t102 t103" },
        // A second ground replaces the first.
        { { 100, 105 }, "g105" },
        // A second splash overwrites the first in place.
        { { 102, 106, 103, 106 }, "t106 t102 t103" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(describe(build(test.inserted)), test.stack);
}

TEST(Tile, SplashOverwriteTakesTheNewItemInPlace)
{
    Tile tile = build({ 102, 106 });
    insert_thing(tile, ItemThing { 107, 9 }, StackLayer::top(StackOrder::Top, true));
    ASSERT_EQ(tile.top_items.size(), 2u);
    EXPECT_EQ(tile.top_items[0], (TopItem { 107, 9, StackOrder::Top, true }));
    EXPECT_EQ(tile.top_items[1].item_id, 102);
}

TEST(Tile, StackPositionsCountFromTheGround)
{
    const Tile with_ground = build({ 100, 101, 102, 1001 });
    const Tile without_ground = build({ 101, 102, 1001 });
    const struct {
        const Tile* tile;
        size_t position;
        Thing expected;
    } cases[] = {
        { &with_ground, 0, ItemThing { 100, 1 } },
        { &with_ground, 1, ItemThing { 101, 1 } },
        { &with_ground, 2, ItemThing { 102, 1 } },
        { &with_ground, 3, creature(1001) },
        { &with_ground, 4, NoThing {} },
        { &with_ground, 255, NoThing {} },
        { &without_ground, 2, creature(1001) },
        { &without_ground, 3, NoThing {} },
    };
    for (const auto& test : cases)
        EXPECT_EQ(thing_at(*test.tile, test.position), test.expected) << test.position;
}

TEST(Tile, ReplacementFollowsWhatThePositionAddresses)
{
    const StackLayerTables layers = tables();
    const struct {
        std::initializer_list<uint32_t> start;
        size_t position;
        uint32_t replacement;
        const char* stack;
    } cases[] = {
        // The ground takes any item, whatever its layer.
        { { 100, 200 }, 0, 201, "g201 o200" },
        // A top item keeps its place; an ordinary replacement keeps the old order.
        { { 101, 103 }, 0, 200, "t200 t103" },
        { { 101, 103 }, 1, 102, "t101 t102" },
        // A creature is replaced whole.
        { { 100, 1001, 1002 }, 2, 1003, "g100 c1002 c1003" },
        // An ordinary item in place.
        { { 200, 201, 202 }, 1, 203, "o202 o203 o200" },
        // A thing of the other kind is removed and the new one inserted.
        { { 100, 1001, 200 }, 1, 201, "g100 o201 o200" },
        { { 100, 1001, 200 }, 2, 1002, "g100 c1002 c1001" },
        // Past the end the replacement is an insertion.
        { { 100 }, 7, 200, "g100 o200" },
        { { 100 }, 1, 1001, "g100 c1001" },
    };
    for (const auto& test : cases) {
        Tile tile = build(test.start);
        if (test.replacement >= 1000)
            replace_thing(tile, test.position, creature(test.replacement), StackLayer::creature());
        else
            replace_thing(tile, test.position, ItemThing { uint16_t(test.replacement), 1 },
                stack_layer_of(layers, uint16_t(test.replacement)));
        EXPECT_EQ(describe(tile), test.stack) << "replacing at " << test.position;
    }
}

TEST(Tile, ReplacingASplashByAnOrdinaryItemClearsTheFlag)
{
    Tile tile = build({ 106 });
    replace_thing(tile, 0, ItemThing { 200, 3 }, StackLayer::ordinary());
    ASSERT_EQ(tile.top_items.size(), 1u);
    EXPECT_EQ(tile.top_items[0], (TopItem { 200, 3, StackOrder::Clip, false }));
    // The flag is gone, so a new splash no longer overwrites this entry.
    insert_thing(tile, ItemThing { 107, 1 }, StackLayer::top(StackOrder::Clip, true));
    EXPECT_EQ(tile.top_items.size(), 2u);
}

TEST(Tile, RemovalTakesOutOneThing)
{
    const struct {
        std::initializer_list<uint32_t> start;
        size_t position;
        const char* stack;
    } cases[] = {
        { { 100, 101, 1001, 200 }, 0, "t101 c1001 o200" },
        { { 100, 101, 1001, 200 }, 1, "g100 c1001 o200" },
        { { 100, 101, 1001, 200 }, 2, "g100 t101 o200" },
        { { 100, 101, 1001, 200 }, 3, "g100 t101 c1001" },
        { { 100, 101, 1001, 200 }, 4, "g100 t101 c1001 o200" },
        { {}, 0, "" },
    };
    for (const auto& test : cases) {
        Tile tile = build(test.start);
        remove_thing(tile, test.position);
        EXPECT_EQ(describe(tile), test.stack) << "removing at " << test.position;
    }
}

TEST(Tile, RemoveCreatureTakesTheFirstWithTheId)
{
    Tile tile = build({ 100, 1001, 1002, 1001 });
    CreatureThing named = creature(1002);
    named.name = "Ferrand";
    replace_thing(tile, 2, named, StackLayer::creature());

    const std::optional<CreatureThing> taken = remove_creature(tile, 1002);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->name, "Ferrand");
    EXPECT_EQ(describe(tile), "g100 c1001 c1001");

    const Tile before = tile;
    EXPECT_FALSE(remove_creature(tile, 4242));
    EXPECT_EQ(tile, before);
}

TEST(Tile, HandChangedListsNeedARebuild)
{
    Tile tile = build({ 100, 1001 });
    tile.creatures[0].facing = protocol::Facing::West;
    rebuild_tile_stack(tile);
    EXPECT_EQ(std::get<CreatureThing>(thing_at(tile, 1)).facing, protocol::Facing::West);
    EXPECT_EQ(std::get<CreatureThing>(tile.stack[1]).facing, protocol::Facing::West);
    EXPECT_FALSE(tile_is_empty(tile));
    drop_tile(tile);
    EXPECT_TRUE(tile_is_empty(tile));
}

} // namespace
} // namespace qm::state
