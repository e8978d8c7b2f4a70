/*
 * Drives the world model with protocol messages and checks what it holds afterwards: tiles,
 * creature records, looks, containers and the rest. Helpers build items, creatures and positions
 * relative to one home square, and most tests start from the small logged-in world made from them.
 * Later tests run the other way: a snapshot turns a world into message batches, a shadow remembers
 * what a recording already contains, and replaying the batches into an empty world must give the
 * same picture. The same shadow has to be passed from one call to the next, because it decides
 * whether a login, a container close or a creature's name is written. A seeded generator supplies
 * a long session for that round trip, and the last tests run the command-line tool and compare its
 * text.
 */
#include "client-state/state.h"
#include "client-state/tests/support.h"
#include "content/hex.h"
#include "protocol/map_area.h"
#include "protocol/testing/message_batch.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <tuple>

#include <fmt/format.h>

namespace qm::state {
namespace {

using content::StackOrder;
using protocol::Facing;
using protocol::MapTile;
using protocol::ServerMessage;
using protocol::testing::batch_of;

// Items of the test world: 100-109 ground, 110-119 clip, 120-129 bottom,
// 130-139 top, 140-149 splashes (clip), everything else ordinary.
StackLayerTables test_layers()
{
    StackLayerTables tables;
    for (uint16_t id = 100; id < 110; ++id)
        tables.ground_items.insert(id);
    // The bounds are tried from low to high, so 115 stops at Clip, 125 at Bottom and 135 at Top.
    // An id such as 145 passes all three and comes out as Clip again, and only those ids also go
    // into the splash set.
    for (uint16_t id = 110; id < 150; ++id) {
        const StackOrder order = id < 120 ? StackOrder::Clip
            : id < 130                    ? StackOrder::Bottom
            : id < 140                    ? StackOrder::Top
                                          : StackOrder::Clip;
        tables.stack_orders.emplace(id, order);
        if (id >= 140)
            tables.splash_items.insert(id);
    }
    return tables;
}

WorldState test_world()
{
    // The layer tables have to be in place before a message puts items on squares. An id found in
    // no table counts as ordinary, so without them the ground item 100 would be stacked below the
    // creatures.
    WorldState world = new_world_state();
    world.stack_layers = test_layers();
    return world;
}

protocol::Thing item(uint16_t id, uint8_t data = 1)
{
    return ItemThing { id, data };
}

// A full creature thing with fixed health 100 and speed 220, which later checks rely on.
// `replaces` stays unset, so a test that wants the creature to take a slot in the known list sets
// it to 0 itself. The facing keeps its default, north.
CreatureThing creature(uint32_t id, std::optional<std::string> name = std::nullopt)
{
    CreatureThing thing;
    thing.id = id;
    thing.name = std::move(name);
    thing.health = 100;
    thing.speed = 220;
    thing.outfit.look_type = 128;
    return thing;
}

// Only the id and the facing mean anything here. The other fields hold defaults, and `turn_only`
// tells the model to ignore them and keep what it already knows about the creature.
CreatureThing turning(uint32_t id, Facing facing)
{
    CreatureThing thing;
    thing.id = id;
    thing.facing = facing;
    thing.turn_only = true;
    return thing;
}

protocol::Thing being(const CreatureThing& thing)
{
    return thing;
}

const Position home { 100, 100, 7 };

// The sums are computed as int, so they must be cast back: the braces would reject a narrowing
// conversion. at(1, -1) is { 101, 99, 7 }.
Position at(int dx, int dy, int dz = 0)
{
    return { int16_t(home.x + dx), int16_t(home.y + dy), int8_t(home.z + dz) };
}

// The map-area entries that put `things` at the positions given by index
// into `positions` and leave every other position empty.
std::vector<MapTile> area_with(
    const std::vector<Position>& positions, const std::vector<std::pair<Position, std::vector<protocol::Thing>>>& tiles)
{
    std::vector<MapTile> entries;
    // The loop follows the positions and not the tiles, because an entry carries no position of
    // its own and is matched by order alone. A tile whose position is not in the list is therefore
    // dropped without a word, and if a position is given twice the later contents win.
    for (const Position& position : positions) {
        std::vector<protocol::Thing> things;
        for (const auto& [where, content] : tiles) {
            if (where == position)
                things = content;
        }
        // Empty squares are pushed too. Leaving one out would shift the contents of every later
        // square by one position.
        protocol::push_map_tile(entries, std::move(things));
    }
    return entries;
}

protocol::server::MapDescription description(const Position& centre, const std::vector<std::pair<Position, std::vector<protocol::Thing>>>& tiles)
{
    return protocol::server::MapDescription { centre, area_with(protocol::description_positions(centre), tiles) };
}

void apply_all(WorldState& world, const std::vector<ServerMessage>& messages)
{
    // Order matters: a message is applied to the state left by those before it, so a login has to
    // precede the description that places the player.
    for (const ServerMessage& message : messages)
        apply_message(world, message);
}

// The player (id 1, "Aldric") at home on grass, a creature 2 ("Rat") east
// of them, creature 3 ("Wolf") north of them on a square with a wall.
WorldState logged_in_world()
{
    // Each of the three creatures gets `replaces` 0 and so takes the next free slot of the known
    // list. A later thing for one of them can then come without a name and still be matched to its
    // record.
    WorldState world = test_world();
    CreatureThing player = creature(1, "Aldric");
    player.replaces = 0;
    CreatureThing rat = creature(2, "Rat");
    rat.replaces = 0;
    CreatureThing wolf = creature(3, "Wolf");
    wolf.replaces = 0;
    // The resulting stacks are "100 c1" at home, "101 c2 500" to the east, "102 120 c3" to the
    // north and "103" to the west. Tests address things by index into these: the rat is at 1, the
    // wolf at 2 behind the wall, and the western square is the one bare ground.
    apply_all(world,
        batch_of(
            protocol::server::Login { 1, 50, true },
            description(home,
                {
                    { home, { item(100), being(player) } },
                    { at(1, 0), { item(101), being(rat), item(500, 3) } },
                    { at(0, -1), { item(102), item(120), being(wolf) } },
                    { at(-1, 0), { item(103) } },
                })));
    return world;
}

std::string stack_ids(const Tile* tile)
{
    // A square without a tile reads "no tile" while a tile with an empty stack reads "", and
    // several tests depend on that difference. Items show only their id, so a change of data alone
    // does not appear in this text.
    if (!tile)
        return "no tile";
    std::string text;
    for (const Thing& thing : tile->stack) {
        if (!text.empty())
            text += ' ';
        if (const auto* it = std::get_if<ItemThing>(&thing))
            text += std::to_string(it->item_id);
        else if (const auto* c = std::get_if<CreatureThing>(&thing))
            text += "c" + std::to_string(c->id);
    }
    return text;
}

// ----------------------------------------------------------------------------
// Creature bookkeeping.

TEST(KnownCreatures, ReplacementRuleFillsSlotsInOrder)
{
    // With `replaces` 0 a creature goes to the lowest free slot. An id held by a slot hands that
    // slot over, and any other id falls back to the last slot.
    WorldState world = test_world();
    EXPECT_TRUE(world.known_creatures.empty());

    CreatureThing first = creature(11);
    first.replaces = 0;
    see_creature(world, first, home);
    // The list has its full length after the first creature, with unused slots in it. Its size
    // therefore says nothing about how many creatures are known.
    ASSERT_EQ(world.known_creatures.size(), known_creature_slots);
    EXPECT_EQ(world.known_creatures[0], 11u);

    CreatureThing second = creature(12);
    second.replaces = 0;
    see_creature(world, second, home);
    EXPECT_EQ(world.known_creatures[1], 12u);

    // Replacing a known id takes its slot and forgets its record.
    CreatureThing third = creature(13);
    third.replaces = 11;
    see_creature(world, third, home);
    EXPECT_EQ(world.known_creatures[0], 13u);
    EXPECT_FALSE(world.creatures.contains(11));

    // Replacing an id in no slot overwrites the last slot.
    CreatureThing fourth = creature(14);
    fourth.replaces = 999;
    see_creature(world, fourth, home);
    // Only slots 0 and 1 were in use, so 2 to 148 were still free. An id that matches nothing goes
    // to slot 149 all the same and does not look for a free one.
    EXPECT_EQ(world.known_creatures[149], 14u);
    EXPECT_EQ(world.known_creatures.size(), known_creature_slots);
}

TEST(KnownCreatures, FullListOverwritesTheLastSlot)
{
    WorldState world = test_world();
    // Ids 1 to 150 fill slots 0 to 149. Id 151 finds no free slot and overwrites the last one, so
    // 150 is gone while slot 148 still holds 149.
    for (uint32_t id = 1; id <= 151; ++id) {
        CreatureThing thing = creature(id);
        thing.replaces = 0;
        see_creature(world, thing, home);
    }
    EXPECT_EQ(world.known_creatures.size(), known_creature_slots);
    EXPECT_EQ(world.known_creatures[148], 149u);
    EXPECT_EQ(world.known_creatures[149], 151u);
}

TEST(SeeCreature, UpdatesRecordsAndLooks)
{
    WorldState world = test_world();
    // The player is given an id different from creature 5, so the sightings of 5 below must leave
    // the player's position unset.
    world.player_id = 7;

    // A facing-only thing for an unknown id makes a nameless record and no looks.
    see_creature(world, turning(5, Facing::East), home);
    // This has to be asserted before the lines that use operator[], which would itself insert an
    // empty record for 5 and hide that none was made.
    ASSERT_TRUE(world.creatures.contains(5));
    EXPECT_EQ(world.creatures[5].name, "");
    EXPECT_EQ(world.creatures[5].facing, Facing::East);
    EXPECT_EQ(world.creatures[5].position, home);
    // The lack of looks is what later marks a creature as known by its facing only, and it stops
    // complete_thing from filling it in with invented values.
    EXPECT_FALSE(world.looks.contains(5));

    // A full thing fills in the record and the looks; a name arrives.
    CreatureThing full = creature(5, "Orc");
    full.health = 40;
    full.light_level = 3;
    see_creature(world, full, at(1, 1));
    EXPECT_EQ(world.creatures[5].name, "Orc");
    EXPECT_EQ(world.creatures[5].health, 40);
    EXPECT_EQ(world.creatures[5].position, at(1, 1));
    EXPECT_EQ(world.looks[5], (CreatureLooks { full.outfit, 3, 0 }));

    // Without a name the record keeps its name; an empty name is a name.
    see_creature(world, creature(5), home);
    // An unset name and an empty name are different things: the first means nothing was said and
    // "Orc" survives, the second overwrites it.
    EXPECT_EQ(world.creatures[5].name, "Orc");
    see_creature(world, creature(5, ""), home);
    EXPECT_EQ(world.creatures[5].name, "");

    // A facing-only thing changes only the facing.
    see_creature(world, turning(5, Facing::West), at(2, 2));
    EXPECT_EQ(world.creatures[5].facing, Facing::West);
    // Health is 100 and not 40 because the two full things just above overwrote it; the
    // facing-only thing left it alone. The position follows the argument of the call, so it moves
    // to (2, 2) even for such a thing.
    EXPECT_EQ(world.creatures[5].health, 100);
    EXPECT_EQ(world.creatures[5].position, at(2, 2));

    // Seeing the player moves the player.
    EXPECT_FALSE(world.player_position);
    // Id 7 matches `player_id`, so the sighting also writes `player_position`. Before it the
    // position was unset, although creature 5 had been seen several times.
    see_creature(world, creature(7), at(3, 3));
    EXPECT_EQ(world.player_position, at(3, 3));
}

TEST(CompleteThing, FillsFacingOnlyCreaturesFromRecordAndLooks)
{
    WorldState world = test_world();
    CreatureThing full = creature(5, "Orc");
    full.outfit = { 130, 1, 2, 3, 4, 1 };
    full.light_level = 6;
    full.light_color = 215;
    full.skull = 2;
    see_creature(world, full, home);

    // The sources have an order: what the message itself carries wins, here the facing and the
    // name "Orcish" over the recorded "Orc". The outfit, light, skull and speed are then taken
    // from what the earlier full sighting left in the record and the looks.
    CreatureThing turned = turning(5, Facing::South);
    turned.name = "Orcish";
    const CreatureThing completed = std::get<CreatureThing>(complete_thing(world, turned));
    EXPECT_FALSE(completed.turn_only);
    EXPECT_EQ(completed.facing, Facing::South);
    EXPECT_EQ(completed.name, "Orcish");
    EXPECT_EQ(completed.outfit, full.outfit);
    EXPECT_EQ(completed.light_color, 215);
    EXPECT_EQ(completed.skull, 2);
    EXPECT_EQ(completed.speed, 220);

    // Without looks (only a facing was ever seen) the thing stays as it is.
    see_creature(world, turning(6, Facing::North), home);
    // Creature 6 has a record but no looks, so it comes back unchanged with `turn_only` still set.
    // An item has nothing to complete and passes through as well.
    EXPECT_EQ(complete_thing(world, Thing(turning(6, Facing::East))), Thing(turning(6, Facing::East)));
    EXPECT_EQ(complete_thing(world, Thing(ItemThing { 3031, 100 })), Thing(ItemThing { 3031, 100 }));
}

TEST(CreatureAt, NamesTheCreatureAMessageMeans)
{
    WorldState world = test_world();
    Tile one;
    // The stack becomes "100 c21 500", so index 1 is the creature and index 2 the item above which
    // it stands in the list.
    insert_thing(one, ItemThing { 100, 1 }, StackLayer::ground());
    insert_thing(one, creature(21), StackLayer::creature());
    insert_thing(one, ItemThing { 500, 1 }, StackLayer::ordinary());
    put_tile(world, at(1, 0), one);
    // A creature is inserted in front of those already there, which makes this stack "100 c22 c21
    // 500". Index 2 is therefore 21, and index 3 is an item with two candidates beside it.
    Tile two = one;
    insert_thing(two, creature(22), StackLayer::creature());
    put_tile(world, at(2, 0), two);
    put_tile(world, at(3, 0), Tile {});
    // These four exist as records only and stand on no tile. They exercise the search by recorded
    // position, which comes into play when a square has no creature on a tile.
    world.creatures[31] = CreatureRecord { "", at(4, 0), 31 };
    world.creatures[32] = CreatureRecord { "", at(5, 0), 32 };
    world.creatures[33] = CreatureRecord { "", at(5, 0), 33 };
    world.creatures[34] = CreatureRecord { "", at(3, 0), 34 };

    // The lookup goes from precise to vague: the creature at the stack position, then the single
    // creature on the tile, then the single record at that position. As soon as a step finds two
    // candidates the answer is empty, since a guess could change the wrong creature.
    const struct {
        Position position;
        size_t stack_position;
        std::optional<uint32_t> expected;
    } cases[] = {
        { at(1, 0), 1, 21 },            // The creature at the position.
        { at(1, 0), 2, 21 },            // An item there, but the only creature.
        { at(2, 0), 2, 21 },            // The second of two creatures.
        { at(2, 0), 3, std::nullopt },  // An item there and two creatures.
        { at(4, 0), 0, 31 },            // No tile: the one record there.
        { at(5, 0), 0, std::nullopt },  // No tile: two records there.
        { at(6, 0), 0, std::nullopt },  // Nothing known.
        { at(3, 0), 0, 34 },            // A tile without creatures: the records.
    };
    for (const auto& test : cases)
        EXPECT_EQ(creature_at(world, test.position, test.stack_position), test.expected)
            << test.position.x << " " << test.stack_position;
}

TEST(PruneCreatures, KeepsAtMost2048WithoutPositionAndThePlayer)
{
    WorldState world = test_world();
    world.player_id = 1;
    // The player, id 1, is one of these 2048 records without a position, so it would be a
    // candidate for removal if it were not exempt.
    for (uint32_t id = 1; id <= 2048; ++id)
        world.creatures[id] = CreatureRecord { "", std::nullopt, id };
    // Not described, so it loses its position: one too many.
    world.creatures[5000] = CreatureRecord { "", home, 5000 };
    // The description places nobody, so record 5000 loses its position and the count reaches 2049.
    // Exactly one record has to go, and which one is left open except that it must not be the
    // player.
    apply_message(world, description(home, {}));
    EXPECT_EQ(world.creatures.size(), 2048u);
    EXPECT_TRUE(world.creatures.contains(1));

    WorldState few = test_world();
    for (uint32_t id = 1; id <= 2048; ++id)
        few.creatures[id] = CreatureRecord { "", std::nullopt, id };
    // 2048 is the limit itself and not one too many, so nothing is removed.
    prune_creatures(few);
    EXPECT_EQ(few.creatures.size(), 2048u);
}

TEST(StackLayers, IndexedFromItemAppearances)
{
    content::AppearanceTable table;
    table.items.resize(106);
    table.item_count = 105;
    // Being ground takes precedence over a stack order. Item 100 has both and must come out as
    // ground.
    table.items[100].ground = true;
    table.items[100].stack_order = StackOrder::Top;
    table.items[101].stack_order = StackOrder::Bottom;
    // Splash alone does not make a top item: 102 has no stack order and stays ordinary, while 103
    // has both and becomes a clip item with the splash mark.
    table.items[102].splash = true;
    table.items[103].splash = true;
    table.items[103].stack_order = StackOrder::Clip;
    table.items[50].ground = true; // Below 100: not an item.

    StackLayerTables tables;
    // A leftover from an earlier table. Indexing has to rebuild the sets from nothing, so 9 must
    // be ordinary afterwards.
    tables.ground_items.insert(9);
    index_stack_layers(tables, table);
    EXPECT_EQ(stack_layer_of(tables, 100), StackLayer::ground());
    EXPECT_EQ(stack_layer_of(tables, 101), StackLayer::top(StackOrder::Bottom, false));
    EXPECT_EQ(stack_layer_of(tables, 102), StackLayer::ordinary());
    EXPECT_EQ(stack_layer_of(tables, 103), StackLayer::top(StackOrder::Clip, true));
    EXPECT_EQ(stack_layer_of(tables, 50), StackLayer::ordinary());
    EXPECT_EQ(stack_layer_of(tables, 9), StackLayer::ordinary());

    content::AppearanceTable none;
    // Item ids begin at 100, so a table of 100 entries, ending at index 99, contains no item. All
    // three tables must end up empty, including what the previous call put there.
    none.items.resize(100);
    none.items[99].ground = true;
    index_stack_layers(tables, none);
    EXPECT_TRUE(tables.ground_items.empty());
    EXPECT_TRUE(tables.stack_orders.empty());
    EXPECT_TRUE(tables.splash_items.empty());
}

// ----------------------------------------------------------------------------
// Applying messages.

TEST(StepDirection, OnlyOneStepOnOneLevelHasADirection)
{
    // The numbers run north, east, south, west as 0 to 3, then the diagonals clockwise from
    // north-east as 4 to 7. North is towards smaller y. A change of level rules out a direction
    // even when the rest of the step is a single square.
    const struct {
        Position from;
        Position to;
        uint8_t expected;
    } cases[] = {
        { home, at(0, -1), 0 },
        { home, at(1, 0), 1 },
        { home, at(0, 1), 2 },
        { home, at(-1, 0), 3 },
        { home, at(1, -1), 4 },
        { home, at(1, 1), 5 },
        { home, at(-1, 1), 6 },
        { home, at(-1, -1), 7 },
        { home, home, no_direction },
        { home, at(2, 0), no_direction },
        { home, at(0, 1, 1), no_direction },
        { { 32767, 0, 0 }, { -32768, 0, 0 }, 1 }, // Coordinates wrap around.
    };
    for (const auto& test : cases)
        EXPECT_EQ(step_direction(test.from, test.to), test.expected) << test.to.x << "," << test.to.y;
}

// One row per message kind that changes the model: the message applied to
// the logged-in world, and what must hold afterwards.
TEST(ApplyMessage, EachKindChangesWhatItNames)
{
    // The braces set the remaining fields to zero, so the whole struct can be compared later and a
    // field that was dropped or mixed up shows.
    protocol::server::PlayerStats stats {};
    stats.health = 150;
    stats.experience = 4200;
    protocol::server::PlayerSkills skills {};
    skills.skills[3] = { 12, 40 };
    protocol::Outfit outfit { 136, 78, 69, 58, 76, 3 };
    std::array<uint8_t, 32> rights {};
    // Marking the last of the 32 bytes shows that the array is copied to its end.
    rights[31] = 9;

    struct Case {
        const char* name;
        std::vector<ServerMessage> messages;
        std::function<void(const WorldState&)> check;
    };
    // Rows are independent, as each gets a fresh logged-in world. Checks that need `rights`,
    // `outfit`, `stats` or `skills` capture them by reference, so those locals have to be declared
    // before the table and outlive it.
    const Case cases[] = {
        { "Login", batch_of(protocol::server::Login { 77, 100, false }),
            [](const WorldState& w) {
                EXPECT_EQ(w.player_id, 77u);
                EXPECT_EQ(w.beat, 100);
                EXPECT_FALSE(w.can_report_bugs);
            } },
        { "ViolationRights", batch_of(protocol::server::ViolationRights { rights }),
            [&](const WorldState& w) { EXPECT_EQ(w.rights, rights); } },
        { "ErrorText", batch_of(protocol::server::ErrorText { "Go away." }),
            [](const WorldState& w) { EXPECT_EQ(w.error_text, "Go away."); } },
        { "AddThingItem", batch_of(protocol::server::AddThing { at(-1, 0), item(130) }),
            [](const WorldState& w) { EXPECT_EQ(stack_ids(tile_at(w, at(-1, 0))), "103 130"); } },
        { "AddThingCreatesTile", batch_of(protocol::server::AddThing { at(3, 3), being(creature(9, "Bat")) }),
            [](const WorldState& w) {
                // Adding to a square without a tile creates the tile, and the creature is entered
                // in the records at the same position with its name.
                EXPECT_EQ(stack_ids(tile_at(w, at(3, 3))), "c9");
                EXPECT_EQ(w.creatures.at(9).position, at(3, 3));
                EXPECT_EQ(w.creatures.at(9).name, "Bat");
            } },
        { "TransformThing", batch_of(protocol::server::TransformThing { at(1, 0), 2, item(501, 7) }),
            [](const WorldState& w) { EXPECT_EQ(stack_ids(tile_at(w, at(1, 0))), "101 c2 501"); } },
        { "TransformThingWithoutTile", batch_of(protocol::server::TransformThing { at(4, 4), 0, being(creature(9, "Bat")) }),
            [](const WorldState& w) {
                // Unlike an addition, a transformation does not create a tile. The creature it
                // carries still counts as seen, so its record gets the position.
                EXPECT_EQ(tile_at(w, at(4, 4)), nullptr);
                EXPECT_EQ(w.creatures.at(9).position, at(4, 4));
            } },
        { "CreatureTurn", batch_of(protocol::server::CreatureTurn { at(7, 7), 0, 2, Facing::West }),
            [](const WorldState& w) {
                // The message points at (7, 7), where there is nothing, yet the rat turns: it is
                // found by its id. Both the record and the copy on its tile must change, or the
                // two would disagree about the facing.
                EXPECT_EQ(w.creatures.at(2).facing, Facing::West);
                EXPECT_EQ(std::get<CreatureThing>(thing_at(*tile_at(w, at(1, 0)), 1)).facing, Facing::West);
            } },
        { "RemoveThingCreature", batch_of(protocol::server::RemoveThing { at(1, 0), 1 }),
            [](const WorldState& w) {
                // The record loses its position but stays, so the name is still known when the
                // creature comes back without one.
                EXPECT_EQ(stack_ids(tile_at(w, at(1, 0))), "101 500");
                EXPECT_FALSE(w.creatures.at(2).position);
            } },
        { "RemoveThingPastTheEnd", batch_of(protocol::server::RemoveThing { at(1, 0), 9 }, protocol::server::RemoveThing { at(9, 9), 0 }),
            [](const WorldState& w) {
                // Index 9 lies past a stack of three and the other square has no tile. Both
                // removals do nothing, and in particular the rat's record keeps its position.
                EXPECT_EQ(stack_ids(tile_at(w, at(1, 0))), "101 c2 500");
                EXPECT_EQ(w.creatures.at(2).position, at(1, 0));
            } },
        { "ContainerOpen", batch_of(protocol::server::ContainerOpen { 3, 1987, "bag", 8, true, { item(3031, 5) } }),
            [](const WorldState& w) {
                EXPECT_EQ(w.containers.at(3), (Container { 1987, "bag", 8, true, { item(3031, 5) } }));
            } },
        { "ContainerClose",
            batch_of(protocol::server::ContainerOpen { 3, 1987, "bag", 8, false, {} }, protocol::server::ContainerClose { 3 },
                protocol::server::ContainerClose { 4 }),
            [](const WorldState& w) { EXPECT_TRUE(w.containers.empty()); } },
        { "ContainerAddUpdateRemove",
            batch_of(
                protocol::server::ContainerOpen { 0, 1987, "bag", 1, false, { item(1), item(2) } },
                protocol::server::ContainerAdd { 0, item(3) },           // Past the capacity: still added.
                protocol::server::ContainerUpdate { 0, 2, item(4) },     // 3 1 2 -> 3 1 4
                protocol::server::ContainerUpdate { 0, 3, item(5) },     // Slot equal to the count: ignored.
                protocol::server::ContainerRemove { 0, 0 },              // -> 1 4
                protocol::server::ContainerRemove { 0, 2 },              // Ignored.
                protocol::server::ContainerAdd { 9, item(6) }           // Not open: ignored.
            ),
            [](const WorldState& w) {
                // New items go to the front, so adding 3 gives 3 1 2 even though the capacity is
                // 1. A slot is valid only below the current count: with three items slot 3 is
                // ignored, and with two items slot 2 is.
                EXPECT_EQ(w.containers.at(0).items, (std::vector<protocol::Thing> { item(1), item(4) }));
                EXPECT_EQ(w.containers.size(), 1u);
            } },
        { "Inventory",
            batch_of(
                protocol::server::InventorySet { 0, item(3350) },
                protocol::server::InventorySet { 10, item(3351) },
                protocol::server::InventorySet { 11, item(3352) },
                protocol::server::InventorySet { 5, item(3353) },
                protocol::server::InventoryClear { 5 },
                protocol::server::InventoryClear { 200 }
            ),
            [](const WorldState& w) {
                // Slots 0 and 10 are the ends of the range that holds items. The set for 11 and
                // the clear for 200 lie outside it and must pass without effect. A cleared slot
                // holds an explicit NoThing.
                EXPECT_EQ(w.inventory[0], Thing(ItemThing { 3350, 1 }));
                EXPECT_EQ(w.inventory[10], Thing(ItemThing { 3351, 1 }));
                EXPECT_EQ(w.inventory[5], Thing(NoThing {}));
            } },
        { "WorldLight", batch_of(protocol::server::WorldLight { 250, 215 }),
            [](const WorldState& w) { EXPECT_EQ(w.world_light, (WorldLightRecord { 250, 215 })); } },
        { "CreatureMark", batch_of(protocol::server::CreatureMark { 2, 5 }, protocol::server::CreatureMark { 3, 0 }),
            [](const WorldState& w) { EXPECT_EQ(w.marked_creature, 2u); } },
        { "CreatureUnmark", batch_of(protocol::server::CreatureMark { 2, 5 }, protocol::server::CreatureMark { 2, 0 }),
            [](const WorldState& w) { EXPECT_FALSE(w.marked_creature); } },
        { "CreatureHealthSpeedSkullShield",
            batch_of(
                protocol::server::CreatureHealth { 2, 30 },
                protocol::server::CreatureSpeed { 2, 300 },
                protocol::server::CreatureSkull { 2, 4 },
                protocol::server::CreatureShield { 2, 1 },
                protocol::server::CreatureHealth { 99, 30 }
            ),
            [](const WorldState& w) {
                const CreatureRecord& rat = w.creatures.at(2);
                EXPECT_EQ(rat.health, 30);
                EXPECT_EQ(rat.speed, 300);
                EXPECT_EQ(rat.skull, 4);
                EXPECT_EQ(rat.shield, 1);
                // A health message for an unknown id must not create a record, or stray ids would
                // pile up as nameless creatures.
                EXPECT_FALSE(w.creatures.contains(99));
            } },
        { "CreatureLight", batch_of(protocol::server::CreatureLight { 2, 7, 215 }),
            [](const WorldState& w) {
                // The light is stored in the looks and also in the creature copies on the tile. It
                // is checked through thing_at and through the stack, because a tile keeps its
                // creatures in a list of their own as well as in the combined stack.
                EXPECT_EQ(w.looks.at(2).light_level, 7);
                const auto rat = std::get<CreatureThing>(thing_at(*tile_at(w, at(1, 0)), 1));
                EXPECT_EQ(rat.light_level, 7);
                EXPECT_EQ(rat.light_color, 215);
                EXPECT_EQ(std::get<CreatureThing>(tile_at(w, at(1, 0))->stack[1]).light_color, 215);
            } },
        { "CreatureOutfit", batch_of(protocol::server::CreatureOutfit { 3, outfit }),
            [&](const WorldState& w) {
                EXPECT_EQ(w.looks.at(3).outfit, outfit);
                // Index 2 because ground 102 and wall 120 come before the wolf. The stack copy
                // must change together with the looks.
                EXPECT_EQ(std::get<CreatureThing>(tile_at(w, at(0, -1))->stack[2]).outfit, outfit);
            } },
        { "TextWindow", batch_of(protocol::server::TextWindow { 9, 2819, 512, "text", "Tibor" }),
            [](const WorldState& w) {
                EXPECT_EQ(w.text_window, (TextWindowRecord { 9, 2819, 512, "text", "Tibor" }));
            } },
        { "PlayerStatsSkillsIcons", batch_of(stats, skills, protocol::server::PlayerIcons { 0x21 }),
            [&](const WorldState& w) {
                EXPECT_EQ(w.stats, stats);
                EXPECT_EQ(w.skills, skills);
                EXPECT_EQ(w.icons, 0x21);
            } },
        { "Vips",
            batch_of(
                protocol::server::VipEntry { 40, "Mira", false, 2 },
                protocol::server::VipStatus { 40, true },
                protocol::server::VipStatus { 41, true }
            ),
            [](const WorldState& w) {
                // The status for 41 has no entry to change and adds none. The status for 40
                // switches only the online flag and keeps the name and the number 2.
                EXPECT_EQ(w.vips.size(), 1u);
                EXPECT_EQ(w.vips.at(40), (VipRecord { "Mira", true, 2 }));
            } },
    };
    for (const Case& test : cases) {
        // Puts the row's name into any failure message, as the checks themselves are shared by
        // many rows.
        SCOPED_TRACE(test.name);
        WorldState world = logged_in_world();
        apply_all(world, test.messages);
        test.check(world);
    }
}

// The messages the model leaves alone must really leave all of it alone.
TEST(ApplyMessage, ScreenOnlyMessagesChangeNothing)
{
    const std::vector<ServerMessage> messages = batch_of(
        protocol::server::InfoText { "hi" },
        protocol::server::WaitingList { "wait", 3 },
        protocol::server::Ping {},
        protocol::server::TradeOffer { true, "Tibor", { item(3031) } },
        protocol::server::TradeClose {},
        protocol::server::MagicEffect { home, 5 },
        protocol::server::AnimatedText { home, 3, "12" },
        protocol::server::Missile { home, at(1, 1), 4 },
        protocol::server::CancelTarget {},
        protocol::server::TextMessage { 17, "hi" },
        protocol::server::ChannelClose { 4 },
        protocol::server::CancelWalk { Facing::South },
        protocol::server::ReportLocked {}
    );
    // A full copy is kept as the reference. Several of the messages name occupied squares such as
    // home, so an accidental effect on tiles would show in the comparison.
    const WorldState before = logged_in_world();
    WorldState world = before;
    apply_all(world, messages);
    EXPECT_EQ(world.tiles, before.tiles);
    EXPECT_EQ(world.creatures, before.creatures);
    EXPECT_EQ(world.player_position, before.player_position);
}

TEST(ApplyMessage, MapDescriptionReplacesTheMap)
{
    WorldState world = logged_in_world();
    EXPECT_EQ(world.player_position, home);
    EXPECT_EQ(stack_ids(tile_at(world, home)), "100 c1");
    EXPECT_EQ(stack_ids(tile_at(world, at(0, -1))), "102 120 c3");
    EXPECT_EQ(world.creatures.at(3).position, at(0, -1));
    // Only the squares with contents become tiles; the empty squares of the described area leave
    // nothing behind.
    EXPECT_EQ(world.tiles.size(), 4u);

    // The player and the rat only, on other squares: the wolf is no longer
    // placed, nor is the player's record (it is exempt but not described).
    const Position away = at(10, 0);
    // The player is not among the things sent, but its position is still taken from the centre of
    // the description. The rat comes without a name, so "Rat" has to survive from its record.
    apply_message(world,
        description(away, { { away, { item(100), being(creature(2)) } } }));
    EXPECT_EQ(world.player_position, away);
    // A description drops the tiles from before it, so of the four old squares none remains.
    EXPECT_EQ(world.tiles.size(), 1u);
    EXPECT_EQ(world.creatures.at(2).position, away);
    EXPECT_FALSE(world.creatures.at(3).position);
    EXPECT_EQ(world.creatures.at(1).position, home);
    EXPECT_EQ(world.creatures.at(2).name, "Rat");
}

TEST(ApplyMessage, MapEntriesMatchPositionsInOrder)
{
    WorldState world = logged_in_world();
    const std::vector<Position> positions = protocol::slice_positions(home, Facing::East);
    // Runs and tiles: 2 empty, a tile, a tile with no things, 3 empty, a tile.
    std::vector<MapTile> entries = {
        protocol::MapTileEmpty { 2 },
        protocol::MapTileThings { { item(104) } },
        protocol::MapTileThings { {} },
        protocol::MapTileEmpty { 3 },
        protocol::MapTileThings { { item(105), item(600) } },
    };
    // Bare tiles are put where nothing should happen. A square that is left alone then reads ""
    // and one that was wrongly removed reads "no tile".
    put_tile(world, positions[0], Tile {});
    put_tile(world, positions[3], Tile {});
    // The entries cover positions as follows: the run of 2 takes 0 and 1, item 104 is at 2, the
    // empty list at 3, the run of 3 takes 4 to 6, and 105 with 600 is at 7. Position 8 gets no
    // entry.
    apply_message(world, protocol::server::MapSlice { Facing::East, entries, home });
    EXPECT_EQ(stack_ids(tile_at(world, positions[0])), ""); // Left as it was.
    EXPECT_EQ(stack_ids(tile_at(world, positions[2])), "104");
    EXPECT_EQ(stack_ids(tile_at(world, positions[3])), ""); // An empty list leaves the tile.
    EXPECT_EQ(stack_ids(tile_at(world, positions[7])), "105 600");
    EXPECT_EQ(tile_at(world, positions[8]), nullptr);

    // Entries past the end of the positions are dropped.
    const std::vector<Position> few(positions.begin(), positions.begin() + 1);
    // Two entries for one position: the first replaces what is at position 0, and the second has
    // nowhere to go and must not spill over to position 1.
    apply_area(world, { protocol::MapTileThings { { item(106) } }, protocol::MapTileThings { { item(107) } } }, few);
    EXPECT_EQ(stack_ids(tile_at(world, positions[0])), "106");
    EXPECT_EQ(stack_ids(tile_at(world, positions[1])), "no tile");
}

TEST(ApplyMessage, SliceOntoSquaresWhoseListsHoldNothing)
{
    // Squares never seen, squares whose tile holds no lists at all, and one
    // whose lists were emptied but keep their room: each is built from the
    // things sent, and the lists' storage is never reached for beyond what
    // it has.
    WorldState world = logged_in_world();
    const std::vector<Position> positions = protocol::slice_positions(home, Facing::West);
    put_tile(world, positions[1], Tile {});
    Tile emptied;
    // Room for one thing is reserved while two will arrive, so the stack has to grow during the
    // rebuild. A rebuild that trusted the old capacity would write past it.
    emptied.stack.reserve(1);
    emptied.top_items.reserve(1);
    put_tile(world, positions[2], std::move(emptied));
    std::vector<MapTile> entries;
    // The ids cycle through the ten ground items, so square 23 gets 103. The second condition
    // keeps the index within the slice should it have fewer than 40 positions.
    for (size_t square = 0; square < 40 && square < positions.size(); ++square)
        protocol::push_map_tile(entries, { item(uint16_t(100 + square % 10)), item(600) });
    apply_message(world, protocol::server::MapSlice { Facing::West, entries, home });
    for (size_t square = 0; square < 40 && square < positions.size(); ++square)
        EXPECT_EQ(stack_ids(tile_at(world, positions[square])), std::to_string(100 + square % 10) + " 600") << square;
}

TEST(ApplyMessage, MapTilesKeepTheirSentOrderAndCompleteCreatures)
{
    WorldState world = logged_in_world();
    const Position square = at(2, 2);
    // Top items out of order stay as sent; a second ground replaces the
    // first; a facing-only rat is completed from its record.
    apply_message(world,
        protocol::server::TileUpdate { square,
            { item(100), item(130), item(110), item(101), being(turning(2, Facing::South)), item(700), item(701) } });
    const Tile* tile = tile_at(world, square);
    ASSERT_TRUE(tile);
    // Ground 101 has taken the place of 100. Then come 130 and 110 as sent, although inserting
    // them one by one would put the clip item 110 ahead of the top item 130.
    EXPECT_EQ(stack_ids(tile), "101 130 110 c2 700 701");
    const CreatureThing rat = tile->creatures[0];
    EXPECT_FALSE(rat.turn_only);
    EXPECT_EQ(rat.facing, Facing::South);
    // The message held nothing but a facing for the rat. A speed of 220 shows that the rest came
    // from what was known before.
    EXPECT_EQ(rat.speed, 220);
    EXPECT_EQ(world.creatures.at(2).position, square);
    // The rat left its old square, which is not touched itself.
    EXPECT_EQ(stack_ids(tile_at(world, at(1, 0))), "101 c2 500");
}

TEST(ApplyMessage, DescribedSquaresHoldWhatTheirThingsSayWhateverWasThere)
{
    // Squares described again and again, each time over what the last
    // description left (longer or shorter lists, creatures where items were),
    // mostly in stack order and sometimes not: every tile must hold exactly
    // the lists its things give and a stack made of them, as a fresh tile
    // would.
    WorldState world = logged_in_world();
    // The fixed seed repeats the same contents in each run, so a failure reported with its round
    // number can be reproduced.
    std::mt19937 random(2029);
    // Gives a value from 0 to below - 1, so `below` must not be zero.
    const auto pick = [&](size_t below) { return size_t(random() % below); };
    const std::vector<Position> squares = { at(2, 2), at(3, 2), at(2, 3) };
    for (int round = 0; round < 300; ++round) {
        std::vector<MapTile> entries;
        // What is expected is worked out before the entries are applied, because completing a
        // facing-only creature reads the world. Doing it afterwards would let this round's own
        // sightings into the answer.
        std::vector<Tile> expected;
        for (size_t square = 0; square < squares.size(); ++square) {
            // Ground, clip, bottom, top, splash, then creatures (named,
            // facing-only known and unknown), then ordinary items.
            std::vector<protocol::Thing> things;
            if (pick(4) != 0)
                things.push_back(item(uint16_t(100 + pick(10))));
            for (size_t count = pick(4); count > 0; --count)
                things.push_back(item(uint16_t(110 + pick(40))));
            for (size_t count = pick(3); count > 0; --count) {
                // The ids are 2 to 5. The login placed 2 and 3, so they can be completed from the
                // start, while 4 and 5 have no looks until a full thing for them has been applied.
                const uint32_t id = uint32_t(2 + pick(4));
                things.push_back(pick(2) == 0 ? being(creature(id, "n" + std::to_string(id)))
                                              : being(turning(id, Facing(pick(4)))));
            }
            for (size_t count = pick(4); count > 0; --count)
                things.push_back(item(uint16_t(500 + pick(50)), uint8_t(pick(9))));
            if (pick(5) == 0 && things.size() > 1)
                std::shuffle(things.begin(), things.end(), random);
            // Besides the occasional second ground, this guarantees at least one thing for the
            // square. An empty list would leave the old tile standing and there would be nothing
            // to compare with.
            if (pick(10) == 0 || things.empty())
                things.push_back(item(uint16_t(100 + pick(10)))); // Perhaps a second ground, last.

            Tile tile;
            // A deliberately simple model of the rebuild: a thing goes to the list of its layer in
            // the order sent, and a later ground overwrites an earlier one.
            for (const protocol::Thing& thing : things) {
                const Thing complete = complete_thing(world, thing_from_wire(thing));
                if (const auto* being = std::get_if<CreatureThing>(&complete)) {
                    tile.creatures.push_back(*being);
                    continue;
                }
                const ItemThing& placed = std::get<ItemThing>(complete);
                const StackLayer layer = stack_layer_of(world.stack_layers, placed.item_id);
                if (layer.kind == StackLayer::Kind::Ground)
                    tile.ground = placed;
                else if (layer.kind == StackLayer::Kind::Top)
                    tile.top_items.push_back({ placed.item_id, placed.data, layer.order, layer.splash });
                else
                    tile.ordinary_items.push_back({ placed.item_id, placed.data });
            }
            // The stack is the four lists joined in a fixed order: ground, top items, creatures,
            // ordinary items. A shuffled input therefore still gives a stack sorted by layer.
            if (tile.ground)
                tile.stack.emplace_back(*tile.ground);
            for (const TopItem& top : tile.top_items)
                tile.stack.emplace_back(ItemThing { top.item_id, top.data });
            for (const CreatureThing& being : tile.creatures)
                tile.stack.emplace_back(being);
            for (const OrdinaryItem& ordinary : tile.ordinary_items)
                tile.stack.emplace_back(ItemThing { ordinary.item_id, ordinary.data });
            expected.push_back(std::move(tile));
            // `things` is moved from here, so this must come after the expected tile was made from
            // it.
            protocol::push_map_tile(entries, std::move(things));
        }
        apply_area(world, entries, squares);
        for (size_t square = 0; square < squares.size(); ++square) {
            const Tile* tile = tile_at(world, squares[square]);
            ASSERT_TRUE(tile) << round;
            // Comparing whole tiles covers the separate lists as well as the stack. The assertion
            // ends the test at once, since later rounds build on this tile and would only repeat
            // the failure.
            ASSERT_EQ(*tile, expected[square]) << "round " << round << ", square " << square << ": "
                                               << stack_ids(tile) << " against " << stack_ids(&expected[square]);
        }
    }
}

TEST(ApplyMessage, EmptyTileUpdateForgetsTheSquare)
{
    WorldState world = logged_in_world();
    // Here an empty list removes the tile. In a map slice an empty list leaves the tile as it was,
    // so the two cases must not share one rule.
    apply_message(world, protocol::server::TileUpdate { at(0, -1), {} });
    EXPECT_EQ(tile_at(world, at(0, -1)), nullptr);
    EXPECT_FALSE(world.creatures.at(3).position);

    // A new content without the rat unplaces the rat only.
    apply_message(world, protocol::server::TileUpdate { at(1, 0), { item(101), being(creature(4, "Bug")) } });
    // The new contents hold a different creature, so the rat loses its place, while the newcomer
    // takes over the same position.
    EXPECT_FALSE(world.creatures.at(2).position);
    EXPECT_EQ(world.creatures.at(4).position, at(1, 0));
}

TEST(ApplyMessage, TilesFarFromThePlayerAreForgotten)
{
    WorldState world = logged_in_world();
    // 48 squares away on both axes is still within the limit and 49 on a single axis is beyond it.
    // The level plays no part: this tile is three levels off and is kept.
    put_tile(world, at(48, -48, -3), Tile {});
    put_tile(world, at(49, 0), Tile {});
    put_tile(world, at(0, -49, 2), Tile {});
    // The slice brings no entries, so the only thing it can do to these tiles is to trigger the
    // forgetting around the player.
    apply_message(world, protocol::server::MapSlice { Facing::North, {}, home });
    EXPECT_NE(tile_at(world, at(48, -48, -3)), nullptr);
    EXPECT_EQ(tile_at(world, at(49, 0)), nullptr);
    EXPECT_EQ(tile_at(world, at(0, -49, 2)), nullptr);
}

TEST(ApplyMessage, EdgeOfTheCoordinateRangeIsSkipped)
{
    WorldState world = test_world();
    // Each of the first two positions misses the usable range by one: x -32641 is skipped where
    // -32640 is kept, and y -32257 is skipped where -32256 is kept. Only the third passes on both
    // axes, so a single tile is made.
    const Position corner { -32641, -32000, 7 };
    const std::vector<Position> positions = { corner, { -32640, -32257, 7 }, { -32640, -32256, 7 } };
    apply_area(world,
        { protocol::MapTileThings { { item(100) } }, protocol::MapTileThings { { item(100) } },
            protocol::MapTileThings { { item(100) } } },
        positions);
    EXPECT_EQ(world.tiles.size(), 1u);
    EXPECT_NE(tile_at(world, positions[2]), nullptr);
}

TEST(ApplyMessage, FloorChangeKeepsNearbyFloorsPlaced)
{
    WorldState world = logged_in_world();
    // Home is on level 7, so record 50 is on level 4, three away, and record 51 on level 5, two
    // away. They sit on either side of the limit of two levels.
    world.creatures[50] = CreatureRecord { "", at(0, 0, -3), 50 };
    world.creatures[51] = CreatureRecord { "", at(0, 0, -2), 51 };

    // Same level: the player's position stays as it was.
    apply_message(world, protocol::server::FloorChange { true, at(5, 5), {} });
    EXPECT_EQ(world.player_position, home);
    EXPECT_FALSE(world.creatures.at(50).position);
    EXPECT_TRUE(world.creatures.at(51).position);

    // Going below ground: the floors that come into view get their tiles,
    // and records more than two floors away lose their place, the player's
    // included.
    world.creatures[52] = CreatureRecord { "", Position { 100, 100, -3 }, 52 };
    const Position below { 101, 101, -1 };
    const std::vector<Position> positions = protocol::floor_change_positions(below, false);
    // Guards the use of the first element below.
    ASSERT_FALSE(positions.empty());
    // The player goes to level -1. Record 52 on level -3 is two away and stays placed, record 51
    // is six away, and the player's own record is still on level 7, eight away, so both lose their
    // position.
    apply_message(world, protocol::server::FloorChange { false, below, { protocol::MapTileThings { { item(101) } } } });
    EXPECT_EQ(world.player_position, below);
    EXPECT_EQ(stack_ids(tile_at(world, positions[0])), "101");
    EXPECT_EQ(positions[0].z, -1);
    EXPECT_FALSE(world.creatures.at(51).position);
    EXPECT_FALSE(world.creatures.at(1).position);
    EXPECT_EQ(world.creatures.at(52).position, (Position { 100, 100, -3 }));
}

TEST(ApplyMessage, CreatureMoveCarriesTheCreatureAndItsFacing)
{
    struct Case {
        const char* name;
        Position from;
        uint8_t stack_position;
        Position to;
        Facing facing;
    };
    // The facing comes from the step taken. A diagonal step gives the horizontal side, so
    // south-west faces west. A jump of two squares has no direction, and the rat keeps the north
    // it started with. In the last row index 2 is the item 500, so the mover is found as the only
    // creature on the square.
    const Case cases[] = {
        { "east", at(1, 0), 1, at(2, 0), Facing::East },
        { "south-west", at(1, 0), 1, at(0, 1), Facing::West },
        { "north-east", at(1, 0), 1, at(2, -1), Facing::East },
        { "two squares", at(1, 0), 1, at(3, 0), Facing::North },
        { "by the only creature", at(1, 0), 2, at(1, 1), Facing::South },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WorldState world = logged_in_world();
        apply_message(world, protocol::server::CreatureMove { test.from, test.stack_position, test.to });
        EXPECT_EQ(stack_ids(tile_at(world, test.from)), "101 500");
        const Tile* destination = tile_at(world, test.to);
        // The destination had no tile, so the move has to create one. The assertion protects the
        // dereferences that follow.
        ASSERT_TRUE(destination);
        EXPECT_EQ(stack_ids(destination), "c2");
        EXPECT_EQ(destination->creatures[0].facing, test.facing);
        EXPECT_EQ(world.creatures.at(2).facing, test.facing);
        EXPECT_EQ(world.creatures.at(2).position, test.to);
    }
}

TEST(ApplyMessage, CreatureMoveOntoAnOccupiedSquareGoesFirst)
{
    WorldState world = logged_in_world();
    apply_message(world, protocol::server::CreatureMove { at(1, 0), 1, home });
    // An arriving creature is placed ahead of those present, which pushes the player from index 1
    // to index 2. The next message has to use that new index.
    EXPECT_EQ(stack_ids(tile_at(world, home)), "100 c2 c1");
    EXPECT_EQ(world.player_position, home);

    apply_message(world, protocol::server::CreatureMove { home, 2, at(0, 1) });
    // The mover was the player this time, so `player_position` follows. The rat's arrival before
    // it left that position alone.
    EXPECT_EQ(world.player_position, at(0, 1));
    EXPECT_EQ(stack_ids(tile_at(world, home)), "100 c2");
}

TEST(ApplyMessage, CreatureMoveWithoutTheCreatureOnTheTile)
{
    // The record says the rat is at (1, 0) but its tile was replaced without it.
    WorldState world = logged_in_world();
    // The tile is exchanged directly and not through a message, so the rat's record is not told
    // and keeps its position.
    put_tile(world, at(1, 0), tile_from_things(world, { item(101) }));
    world.creatures.at(2).position = at(1, 0);
    apply_message(world, protocol::server::CreatureMove { at(1, 0), 1, at(1, 1) });
    // The move is resolved through the record: its position changes, and it faces south because y
    // grew by one. No creature was on the tile to be carried over, so the destination gets no tile
    // either.
    EXPECT_EQ(world.creatures.at(2).position, at(1, 1));
    EXPECT_EQ(world.creatures.at(2).facing, Facing::South);
    EXPECT_EQ(stack_ids(tile_at(world, at(1, 0))), "101");
    EXPECT_EQ(tile_at(world, at(1, 1)), nullptr);

    // Nobody known at the player's square: it was the player who moved.
    WorldState lonely = test_world();
    // This world has no player id and no creatures, only a position. A move starting on exactly
    // that square is taken as the player's own and shifts the position without creating a tile.
    lonely.player_position = home;
    apply_message(lonely, protocol::server::CreatureMove { home, 1, at(0, 1) });
    EXPECT_EQ(lonely.player_position, at(0, 1));
    EXPECT_TRUE(lonely.tiles.empty());
}

// Bad input: every message aimed at things that are not there.
TEST(ApplyMessage, MissingTargetsDoNotCrash)
{
    WorldState world = test_world();
    // The values sit at the limits of their types: stack position and slot 255, runs that claim
    // 131070 squares between them, and level -128, the lowest an int8_t holds. In an empty world
    // none of it may leave a tile or a record behind.
    const std::vector<ServerMessage> messages = batch_of(
        protocol::server::RemoveThing { home, 255 },
        protocol::server::TransformThing { home, 255, item(1) },
        protocol::server::CreatureTurn { home, 255, 42, Facing::East },
        protocol::server::CreatureMove { home, 255, at(1, 1) },
        protocol::server::CreatureLight { 42, 1, 1 },
        protocol::server::CreatureOutfit { 42, {} },
        protocol::server::ContainerUpdate { 200, 255, item(1) },
        protocol::server::ContainerRemove { 200, 255 },
        protocol::server::VipStatus { 42, true },
        protocol::server::MapSlice { Facing::West, { protocol::MapTileEmpty { 65535 }, protocol::MapTileEmpty { 65535 } }, home },
        protocol::server::TileUpdate { home, {} },
        protocol::server::FloorChange { true, { 0, 0, -128 }, {} }
    );
    apply_all(world, messages);
    EXPECT_TRUE(world.tiles.empty());
    EXPECT_TRUE(world.creatures.empty());
}

// ----------------------------------------------------------------------------
// Snapshots.

TEST(Snapshot, NeedsAPlayerWithAPosition)
{
    WorldState world = test_world();
    world.player_id = 1;
    RecordingShadow shadow;
    // Without a position there is no centre to describe. The shadow must stay untouched as well:
    // marking the login as written here would make a later, complete snapshot leave it out.
    EXPECT_TRUE(snapshot_messages(shadow, world).empty());
    EXPECT_FALSE(shadow.login_written);
}

TEST(Snapshot, WritesTheWorldInOrder)
{
    WorldState world = logged_in_world();
    apply_all(world,
        batch_of(
            protocol::server::InventorySet { 0, item(1) },
            protocol::server::InventorySet { 3, item(3) },
            protocol::server::WorldLight { 40, 215 },
            protocol::server::CreatureLight { 1, 6, 206 },
            protocol::server::ContainerOpen { 7, 1987, "bag", 8, false, {} },
            protocol::server::ContainerOpen { 2, 1988, "box", 4, true, { item(5) } },
            protocol::server::VipEntry { 9, "Mira", true, 0 },
            protocol::server::VipEntry { 4, "Odo", false, 1 }
        ));
    // The snapshot still writes 50 in the login, so a beat of 0 is replaced on the way out.
    world.beat = 0;
    RecordingShadow shadow;
    // The recording is taken to have containers 5 and 2 open. Number 5 no longer exists in the
    // world and 2 does; both must be closed before anything is opened.
    shadow.container_ids = { 5, 2 };

    const std::vector<MessageBatch> batches = snapshot_messages(shadow, world);
    ASSERT_EQ(batches.size(), 2u);
    const MessageBatch& first = batches[0];
    // One login, one description, ten inventory slots, then stats, skills, world light, the
    // player's light and icons: 1 + 1 + 10 + 5 = 17. Slots 1 to 10 are at indices 2 to 11, so slot
    // 3 is at 4. Slot 0 was set above but is not written.
    ASSERT_EQ(first.size(), 17u);
    EXPECT_EQ(first[0], ServerMessage(protocol::server::Login { 1, 50, true }));
    EXPECT_TRUE(std::holds_alternative<protocol::server::MapDescription>(first[1]));
    EXPECT_EQ(first[2], ServerMessage(protocol::server::InventoryClear { 1 }));
    EXPECT_EQ(first[4], ServerMessage(protocol::server::InventorySet { 3, item(3) }));
    EXPECT_EQ(first[11], ServerMessage(protocol::server::InventoryClear { 10 }));
    EXPECT_TRUE(std::holds_alternative<protocol::server::PlayerStats>(first[12]));
    EXPECT_TRUE(std::holds_alternative<protocol::server::PlayerSkills>(first[13]));
    EXPECT_EQ(first[14], ServerMessage(protocol::server::WorldLight { 40, 215 }));
    EXPECT_EQ(first[15], ServerMessage(protocol::server::CreatureLight { 1, 6, 206 }));
    EXPECT_EQ(first[16], ServerMessage(protocol::server::PlayerIcons { 0 }));

    // Closing comes before opening, and within each kind the order is by number: containers 2 then
    // 7, entries 4 then 9, though both were added the other way round. That makes the output
    // repeatable.
    const MessageBatch expected_second = batch_of(
        protocol::server::ContainerClose { 2 },
        protocol::server::ContainerClose { 5 },
        protocol::server::ContainerOpen { 2, 1988, "box", 4, true, { item(5) } },
        protocol::server::ContainerOpen { 7, 1987, "bag", 8, false, {} },
        protocol::server::VipEntry { 4, "Odo", false, 1 },
        protocol::server::VipEntry { 9, "Mira", true, 0 }
    );
    EXPECT_EQ(batches[1], expected_second);
    EXPECT_TRUE(shadow.login_written);
    // The shadow now lists what is open in the recording, which is what the next snapshot has to
    // close.
    EXPECT_EQ(shadow.container_ids, (std::unordered_set<uint8_t> { 2, 7 }));

    // A second snapshot in the same recording: no Login, no VIPs, the
    // containers closed and opened again, creatures no longer named.
    const std::vector<MessageBatch> again = snapshot_messages(shadow, world);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<protocol::server::MapDescription>(again[0][0]));
    // Two closes and two opens, for containers 2 and 7.
    EXPECT_EQ(again[1].size(), 4u);
    for (const protocol::Thing& thing : std::get<protocol::server::MapDescription>(again[0][0]).tiles.things) {
        if (const auto* c = std::get_if<CreatureThing>(&thing)) {
            // The creatures were introduced by the first snapshot, so a name or a claim on a slot
            // would be redundant here.
            EXPECT_FALSE(c->name);
            EXPECT_FALSE(c->replaces);
        }
    }
}

TEST(Snapshot, SquaresGiveAtMostTenThingsAndCreaturesAreNamedOnce)
{
    WorldState world = logged_in_world();
    // Twelve things: ground, two top items, two creatures, seven items.
    std::vector<protocol::Thing> things = { item(100), item(110), item(130) };
    things.push_back(being(creature(2)));
    things.push_back(being(creature(8, "Snake")));
    for (uint16_t id = 600; id < 607; ++id)
        things.push_back(item(id));
    // The rat is sent without a name and ends up on two squares, because its old tile is not
    // changed by an update of another one.
    apply_message(world, protocol::server::TileUpdate { at(2, 2), things });
    // The rat stands on two squares now (its old one was not updated).
    world.creatures.at(2).health = 55;

    RecordingShadow shadow;
    const auto batches = snapshot_messages(shadow, world);
    ASSERT_FALSE(batches.empty());
    const auto& description = std::get<protocol::server::MapDescription>(batches[0][1]);

    // Applying the description to an empty world shows what a reader of the recording would get,
    // without knowledge from the original session.
    WorldState replay = test_world();
    apply_message(replay, description);
    const Tile* crowded = tile_at(replay, at(2, 2));
    ASSERT_TRUE(crowded);
    // The limit of ten cuts from the end: five things up to c8 and then 600 to 604, so 605 and 606
    // are lost.
    EXPECT_EQ(stack_ids(crowded), "100 110 130 c2 c8 600 601 602 603 604");

    // Walk the description in position order to see how the rat is written.
    std::vector<CreatureThing> rats;
    for (const protocol::Thing& thing : description.tiles.things) {
        if (const auto* c = std::get_if<CreatureThing>(&thing); c && c->id == 2)
            rats.push_back(*c);
    }
    ASSERT_EQ(rats.size(), 2u);
    // Of the two appearances only the earlier in the description carries the name and `replaces`
    // 0. Repeating the slot claim would use up a second slot for the same creature.
    EXPECT_EQ(rats[0].name, "Rat");
    EXPECT_EQ(rats[0].replaces, 0u);
    EXPECT_EQ(rats[0].health, 55);
    EXPECT_FALSE(rats[1].name);
    EXPECT_FALSE(rats[1].replaces);
    EXPECT_EQ(replay.creatures.at(2).name, "Rat");
    EXPECT_EQ(replay.creatures.at(8).name, "Snake");
}

// ----------------------------------------------------------------------------
// Recordable messages.

TEST(RecordableMessages, IntroducesNamelessCreaturesOnANearbyBareGround)
{
    WorldState world = logged_in_world();
    RecordingShadow shadow;
    // This call is needed for its effect: it enters creatures 1, 2 and 3 in the shadow as already
    // introduced.
    ASSERT_FALSE(snapshot_messages(shadow, world).empty());

    // Creature 2 was introduced by the snapshot; 60 never was.
    world.creatures[60] = CreatureRecord { "Ghost", std::nullopt, 60 };
    // Creature 60 appears twice but may be introduced only once, and creature 2 must not be
    // introduced at all.
    const MessageBatch batch = batch_of(
        protocol::server::AddThing { at(2, 0), being(creature(60)) },
        protocol::server::TransformThing { at(2, 0), 1, being(creature(60)) },
        protocol::server::AddThing { at(2, 0), being(creature(2)) }
    );
    const std::vector<MessageBatch> extra = recordable_messages(shadow, batch, world);
    ASSERT_EQ(extra.size(), 1u);
    // The introduction is a pair, an addition and its removal, so that it leaves a name and a slot
    // in the known list but nothing on the square.
    ASSERT_EQ(extra[0].size(), 2u);
    // The nearest bare ground is west of the player (distance 1, smallest x).
    CreatureThing introduced = creature(60);
    introduced.name = "Ghost";
    introduced.replaces = 0;
    EXPECT_EQ(extra[0][0], ServerMessage(protocol::server::AddThing { at(-1, 0), introduced }));
    // Stack position 1, because the creature lands directly on the bare ground at index 0. On a
    // square with top items the index would differ.
    EXPECT_EQ(extra[0][1], ServerMessage(protocol::server::RemoveThing { at(-1, 0), 1 }));
    EXPECT_TRUE(shadow.creature_ids.contains(60));

    // Played back, the pair names the creature and leaves the square as it was.
    WorldState replay = test_world();
    // A separate shadow, so that the replay's snapshot writes everything again and the shadow
    // under test is not altered.
    RecordingShadow fresh;
    for (const MessageBatch& snapshot : snapshot_messages(fresh, world))
        apply_all(replay, snapshot);
    // Copied by value, since the messages applied next change the tile in place.
    const Tile before = *tile_at(replay, at(-1, 0));
    apply_all(replay, extra[0]);
    EXPECT_EQ(*tile_at(replay, at(-1, 0)), before);
    EXPECT_EQ(replay.creatures.at(60).name, "Ghost");
    EXPECT_NE(std::find(replay.known_creatures.begin(), replay.known_creatures.end(), 60u), replay.known_creatures.end());

    // Now known: nothing more.
    EXPECT_TRUE(recordable_messages(shadow, batch, world).empty());
}

TEST(RecordableMessages, ReplacedCreaturesAreIntroducedAgain)
{
    WorldState world = logged_in_world();
    RecordingShadow shadow;
    // Starts with creature 2 as the only one introduced. The messages are read in order: the
    // newcomer takes the slot of 2 and drops it from the shadow, so the facing-only 2 in the next
    // message needs its name again.
    shadow.creature_ids = { 2 };
    CreatureThing newcomer = creature(70, "Fox");
    newcomer.replaces = 2;
    const MessageBatch batch = batch_of(
        protocol::server::MapSlice { Facing::North, { protocol::MapTileThings { { item(100), being(newcomer) } } }, home },
        protocol::server::TileUpdate { at(1, 0), { item(101), being(turning(2, Facing::East)) } },
        protocol::server::Login { 1, 50, true },
        protocol::server::ContainerOpen { 4, 1, "", 1, false, {} }
    );
    const auto extra = recordable_messages(shadow, batch, world);
    ASSERT_EQ(extra.size(), 1u);
    ASSERT_EQ(extra[0].size(), 2u);
    EXPECT_EQ(std::get<CreatureThing>(std::get<protocol::server::AddThing>(extra[0][0]).thing).id, 2u);
    // The newcomer brought its own name and needs no introduction, but it has to be remembered as
    // introduced. The login and the open container in the batch are noted in the shadow in the
    // same way.
    EXPECT_TRUE(shadow.creature_ids.contains(70));
    EXPECT_TRUE(shadow.login_written);
    EXPECT_TRUE(shadow.container_ids.contains(4));
}

TEST(RecordableMessages, NoStagingSquareNoIntroduction)
{
    WorldState world = logged_in_world();
    // Every bare ground within reach is taken: the grass west of the player
    // gets a creature, the others have none to start with.
    apply_message(world, protocol::server::AddThing { at(-1, 0), being(creature(80, "Cat")) });
    put_tile(world, at(9, 0), tile_from_things(world, { item(100) })); // Too far east.
    put_tile(world, at(0, 7), tile_from_things(world, { item(100) })); // Too far south.
    put_tile(world, at(0, 0, -1), tile_from_things(world, { item(100) })); // Another level.
    RecordingShadow shadow;
    const MessageBatch batch = batch_of(protocol::server::AddThing { at(1, 1), being(creature(81)) });
    EXPECT_TRUE(recordable_messages(shadow, batch, world).empty());

    // A square with nine things does not qualify either; with eight it does.
    std::vector<protocol::Thing> things = { item(100) };
    // Ground and eight items make nine things. Taking one away below leaves eight, which is
    // accepted.
    for (int count = 0; count < 8; ++count)
        things.push_back(item(700));
    put_tile(world, at(3, 3), tile_from_things(world, things));
    EXPECT_TRUE(recordable_messages(shadow, batch, world).empty());
    things.pop_back();
    put_tile(world, at(3, 3), tile_from_things(world, things));
    // This can only succeed because the failed attempts above did not enter 81 in the shadow. A
    // creature counts as introduced only once its introduction has really been produced.
    EXPECT_EQ(recordable_messages(shadow, batch, world).size(), 1u);
}

// ----------------------------------------------------------------------------
// The snapshot round trip over a long generated session.

// Plays a server: a valid stream of messages drawn from a fixed seed,
// choosing its targets from the model it has built so far.
class SessionGenerator {
public:
    explicit SessionGenerator(uint32_t seed)
        : m_random(seed)
    {
    }

    // A login comes until there is a player id, then a description until there is a position. Only
    // then is a random kind drawn, so the helpers may dereference `player_position` without
    // checking it. The returned message must be applied before the next call, since targets are
    // read from the world.
    ServerMessage next(const WorldState& world)
    {
        if (!world.player_id)
            return protocol::server::Login { 1, 50, true };
        // About one message in 400 is a fresh description around the player, which also clears
        // away what has piled up elsewhere.
        if (!world.player_position || roll(400) == 0)
            return full_description(world.player_position.value_or(home));
        // Sixteen equal chances. Steps have two of them, and 15 goes to the default branch.
        switch (roll(16)) {
        case 0:
        case 1:
            return step(world);
        case 2:
            return add_thing(world);
        case 3:
            return remove_thing(world);
        case 4:
            return transform_thing(world);
        case 5:
            return move_creature(world);
        case 6:
            return tile_update(world);
        case 7:
            return protocol::server::CreatureHealth { pick_creature(world), uint8_t(roll(101)) };
        case 8:
            return protocol::server::CreatureOutfit { pick_creature(world), random_outfit() };
        case 9:
            return protocol::server::CreatureLight { pick_creature(world), uint8_t(roll(8)), uint8_t(roll(216)) };
        case 10:
            // Position and stack index are placeholders, because the creature is found by its id.
            return protocol::server::CreatureTurn { home, 0, pick_creature(world), Facing(roll(4)) };
        case 11:
            return container_message();
        case 12:
            // The condition is true for 1 and 2 out of 0 to 2, so slots are filled twice as often
            // as they are cleared.
            return roll(3) ? ServerMessage(protocol::server::InventorySet { uint8_t(roll(11)), item(uint16_t(3000 + roll(50))) })
                           : ServerMessage(protocol::server::InventoryClear { uint8_t(roll(11)) });
        case 13:
            return protocol::server::WorldLight { uint8_t(roll(256)), uint8_t(roll(216)) };
        case 14: {
            protocol::server::PlayerStats stats {};
            stats.health = uint16_t(roll(500));
            stats.level = uint16_t(roll(100));
            return stats;
        }
        default:
            return roll(2) ? ServerMessage(protocol::server::VipEntry { uint32_t(roll(20)), "vip", bool(roll(2)), 0 })
                           : ServerMessage(protocol::server::PlayerIcons { uint8_t(roll(256)) });
        }
    }

private:
    // Yields 0 to below - 1. With 0 the upper bound would wrap round to the largest size_t, so
    // callers check for empty lists first.
    size_t roll(size_t below) { return std::uniform_int_distribution<size_t>(0, below - 1)(m_random); }

    protocol::Outfit random_outfit()
    {
        // A braced list is evaluated from left to right, so the rolls reach the fields in a fixed
        // order.
        return { uint16_t(128 + roll(20)), uint8_t(roll(133)), uint8_t(roll(133)), uint8_t(roll(133)),
            uint8_t(roll(133)), uint8_t(roll(4)) };
    }

    protocol::Thing random_item()
    {
        // One item in ten is a clip, bottom or top item, one is a splash and the other eight are
        // ordinary. Ground ids are not produced, so adding an item cannot give a square a second
        // ground.
        const size_t kind = roll(10);
        if (kind == 0)
            return item(uint16_t(110 + roll(30)));
        if (kind == 1)
            return item(uint16_t(140 + roll(10)));
        return item(uint16_t(500 + roll(200)), uint8_t(roll(100)));
    }

    // A creature as the server describes one: new ones named, taking a slot
    // of the known list; known ones by facing only or without a name.
    CreatureThing random_creature()
    {
        // Ids run from 2 to 61, as 1 belongs to the player. With the player that is at most 61
        // creatures for 150 slots, so the known list does not overflow.
        const uint32_t id = uint32_t(2 + roll(60));
        // The first time an id is drawn it comes with a name and claims a slot. From then on it is
        // sent facing-only or full but nameless, which makes the model rely on its records.
        if (!m_named.contains(id)) {
            m_named.insert(id);
            CreatureThing fresh = creature(id, "creature " + std::to_string(id));
            fresh.replaces = 0;
            fresh.outfit = random_outfit();
            fresh.health = uint8_t(roll(101));
            return fresh;
        }
        if (roll(2))
            return turning(id, Facing(roll(4)));
        CreatureThing known = creature(id);
        known.outfit = random_outfit();
        known.facing = Facing(roll(4));
        return known;
    }

    std::vector<protocol::Thing> random_square()
    {
        // Built in stack order: one ground, up to two top items, a creature one time in six, up to
        // three ordinary items. That is at most seven things, so squares sent this way stay under
        // the limit of ten.
        std::vector<protocol::Thing> things = { item(uint16_t(100 + roll(10))) };
        for (size_t count = roll(3); count > 0; --count)
            things.push_back(item(uint16_t(110 + roll(30))));
        if (roll(6) == 0)
            things.push_back(random_creature());
        for (size_t count = roll(4); count > 0; --count)
            things.push_back(item(uint16_t(500 + roll(200))));
        return things;
    }

    ServerMessage full_description(const Position& centre)
    {
        std::vector<MapTile> entries;
        for (const Position& position : protocol::description_positions(centre)) {
            std::vector<protocol::Thing> things;
            // About a third of the squares stay empty, so descriptions contain runs as well as
            // tiles.
            if (roll(3) != 0)
                things = random_square();
            // The centre always holds ground and the player alone. This replaces whatever was
            // drawn for the square.
            if (position == centre) {
                CreatureThing player = creature(1, "Player");
                // The player claims a slot only in the first description. A second claim would put
                // id 1 into another slot.
                player.replaces = m_named.contains(1) ? std::nullopt : std::optional<uint32_t>(0);
                m_named.insert(1);
                things = { item(100), player };
            }
            protocol::push_map_tile(entries, std::move(things));
        }
        return protocol::server::MapDescription { centre, std::move(entries) };
    }

    // The player steps: the model learns the move and then the new edge.
    ServerMessage step(const WorldState& world)
    {
        const Position from = *world.player_position;
        // A step takes two calls. The first sends the move and notes the side; the next one,
        // possibly after other messages, sends the slice for that side. By then `from` is the
        // square moved to, because the move has been applied.
        if (m_pending_slice) {
            const Facing side = *m_pending_slice;
            m_pending_slice.reset();
            std::vector<MapTile> entries;
            // One entry per position of the slice, empty or not, since entries are matched by
            // order.
            for (size_t index = 0; index < protocol::slice_positions(from, side).size(); ++index)
                protocol::push_map_tile(entries, roll(2) ? random_square() : std::vector<protocol::Thing> {});
            return protocol::server::MapSlice { side, std::move(entries), from };
        }
        const Facing side = Facing(roll(4));
        // The cast works because sides 0 to 3 are numbered like the first four directions.
        const Step delta = direction_step(Direction(uint8_t(side)));
        const Tile* tile = tile_at(world, from);
        if (!tile)
            return full_description(from);
        // A move names its creature by stack index, so the player has to be looked up first. If it
        // is not found or lies past index 9, a full description is sent instead, which puts it
        // back on its square.
        size_t position = 0;
        for (; position < tile->stack.size(); ++position) {
            const auto* c = std::get_if<CreatureThing>(&tile->stack[position]);
            if (c && c->id == 1)
                break;
        }
        if (position >= tile->stack.size() || position > 9)
            return full_description(from);
        m_pending_slice = side;
        return protocol::server::CreatureMove {
            from, uint8_t(position), { int16_t(from.x + delta.dx), int16_t(from.y + delta.dy), from.z } };
    }

    // A stored square near the player, if there is one to pick.
    std::optional<Position> pick_square(const WorldState& world)
    {
        std::vector<Position> near;
        for (const auto& [position, tile] : world.tiles) {
            // Limits the choice to 7 squares sideways and 5 up or down on the player's level, so
            // most changes fall where the final comparison looks.
            if (std::abs(position.x - world.player_position->x) <= 7 && std::abs(position.y - world.player_position->y) <= 5
                && position.z == world.player_position->z)
                near.push_back(position);
        }
        if (near.empty())
            return std::nullopt;
        // Sorting makes the pick depend on the positions and the seed alone and not on the order
        // in which the map happens to be walked.
        std::sort(near.begin(), near.end(), [](const Position& a, const Position& b) {
            return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        });
        return near[roll(near.size())];
    }

    uint32_t pick_creature(const WorldState& world)
    {
        std::vector<uint32_t> ids;
        for (const auto& [id, record] : world.creatures)
            ids.push_back(id);
        if (ids.empty())
            return 1;
        // Sorted for the same reason as the squares: one roll has to mean the same creature in
        // each run.
        std::sort(ids.begin(), ids.end());
        return ids[roll(ids.size())];
    }

    ServerMessage add_thing(const WorldState& world)
    {
        const auto square = pick_square(world);
        // A ping changes nothing in the model, so it stands for having no suitable target.
        if (!square)
            return protocol::server::Ping {};
        if (roll(4) == 0)
            return protocol::server::AddThing { *square, random_creature() };
        return protocol::server::AddThing { *square, random_item() };
    }

    ServerMessage remove_thing(const WorldState& world)
    {
        const auto square = pick_square(world);
        if (!square)
            return protocol::server::Ping {};
        // The dereference holds because the square was picked from the stored tiles.
        const Tile& tile = *tile_at(world, *square);
        // The extra value is one past the end of the stack, so removals that hit nothing are part
        // of the session too.
        size_t position = roll(tile.stack.size() + 1);
        const auto* c = position < tile.stack.size() ? std::get_if<CreatureThing>(&tile.stack[position]) : nullptr;
        // The player is spared. Removing it would leave its square without id 1, and the next step
        // would have to fall back to a description.
        if (c && c->id == 1)
            return protocol::server::Ping {};
        return protocol::server::RemoveThing { *square, uint8_t(position) };
    }

    // Changes an item into another of the same layer, as the server does
    // when a thing ages or is used.
    ServerMessage transform_thing(const WorldState& world)
    {
        const auto square = pick_square(world);
        if (!square)
            return protocol::server::Ping {};
        const Tile& tile = *tile_at(world, *square);
        if (tile.stack.empty())
            return protocol::server::Ping {};
        const size_t position = roll(tile.stack.size());
        const Thing& target = tile.stack[position];
        if (const auto* c = std::get_if<CreatureThing>(&target)) {
            // The same id with new looks and no name, so the record has to keep the name it has.
            CreatureThing changed = creature(c->id);
            changed.outfit = random_outfit();
            changed.facing = Facing(roll(4));
            return protocol::server::TransformThing { *square, uint8_t(position), changed };
        }
        const StackLayer layer = stack_layer_of_thing(world.stack_layers, target);
        // The new id depends on the layer. An ordinary item becomes another of 500 to 699 and
        // ground another of 100 to 109. A top item keeps its id and changes only its data, because
        // neighbouring ids can have a different order or splash mark.
        uint16_t id = uint16_t(500 + roll(200));
        if (layer.kind == StackLayer::Kind::Ground)
            id = uint16_t(100 + roll(10));
        else if (layer.kind == StackLayer::Kind::Top)
            id = std::get<ItemThing>(target).item_id;
        return protocol::server::TransformThing { *square, uint8_t(position), item(id, uint8_t(roll(100))) };
    }

    ServerMessage move_creature(const WorldState& world)
    {
        const auto square = pick_square(world);
        if (!square)
            return protocol::server::Ping {};
        const Tile& tile = *tile_at(world, *square);
        // Index of the front creature: one for the ground if there is one, plus the top items.
        // Ground and two top items give 3.
        const size_t first = (tile.ground ? 1 : 0) + tile.top_items.size();
        // Only the front creature is moved, and not if it is the player, whose moves are paired
        // with slices in step().
        if (tile.creatures.empty() || tile.creatures[0].id == 1 || first > 9)
            return protocol::server::Ping {};
        const Step delta = direction_step(Direction(uint8_t(roll(8))));
        return protocol::server::CreatureMove { *square, uint8_t(first),
            { int16_t(square->x + delta.dx), int16_t(square->y + delta.dy), square->z } };
    }

    ServerMessage tile_update(const WorldState& world)
    {
        const auto square = pick_square(world);
        // The player's square is left out, because new contents without the player would take it
        // off the map.
        if (!square || *square == world.player_position)
            return protocol::server::Ping {};
        // One update in ten is empty and makes the model forget the square.
        return protocol::server::TileUpdate { *square, roll(10) ? random_square() : std::vector<protocol::Thing> {} };
    }

    ServerMessage container_message()
    {
        // Four numbers for five kinds of message, without a look at what is open. Closes, updates
        // and removals can therefore hit a closed container or a slot past the end, which the
        // model has to ignore.
        const uint8_t number = uint8_t(roll(4));
        switch (roll(5)) {
        case 0:
            return protocol::server::ContainerOpen { number, uint16_t(1987 + roll(3)), "bag", 8, bool(roll(2)),
                { random_item(), random_item() } };
        case 1:
            return protocol::server::ContainerClose { number };
        case 2:
            return protocol::server::ContainerAdd { number, random_item() };
        case 3:
            return protocol::server::ContainerUpdate { number, uint8_t(roll(3)), random_item() };
        default:
            return protocol::server::ContainerRemove { number, uint8_t(roll(3)) };
        }
    }

    // Each choice draws from this one generator, so adding, dropping or reordering a roll changes
    // the whole rest of the session.
    std::mt19937 m_random;
    // Ids already handed out with a name, the player's included. It is not read back from the
    // world.
    std::unordered_set<uint32_t> m_named;
    // The side whose new edge is still owed after a step of the player; empty when no slice is
    // due.
    std::optional<Facing> m_pending_slice;
};

// What a player sees of a square: the first ten things, creatures with the
// looks on the tile and the rest from their records.
std::string visible_square(const WorldState& world, const Tile& tile)
{
    std::string text;
    // Ten is also the most a snapshot writes per square. Comparing further would report
    // differences that are intended.
    for (size_t index = 0; index < std::min<size_t>(tile.stack.size(), 10); ++index) {
        const Thing& thing = tile.stack[index];
        if (const auto* it = std::get_if<ItemThing>(&thing)) {
            text += fmt::format("item {}:{} ", it->item_id, it->data);
        } else if (const auto* c = std::get_if<CreatureThing>(&thing)) {
            const auto found = world.creatures.find(c->id);
            // Name, facing, health, speed and marks come from the record because the copy on the
            // tile can be out of date: a health message, for example, changes the record. Without
            // a record the defaults are shown.
            const CreatureRecord record = found == world.creatures.end() ? CreatureRecord {} : found->second;
            text += fmt::format("creature {} '{}' look {} {} {} {} {} {} light {} {} facing {} health {} speed {} "
                                "marks {} {} ",
                c->id, record.name, c->outfit.look_type, c->outfit.head, c->outfit.body, c->outfit.legs,
                c->outfit.feet, c->outfit.addons, c->light_level, c->light_color, int(record.facing), record.health,
                record.speed, record.skull, record.shield);
        }
    }
    return text;
}

TEST(Snapshot, RebuildsTheVisibleWorldAfterALongSession)
{
    for (const uint32_t seed : { 7u, 1234u }) {
        SCOPED_TRACE(seed);
        SessionGenerator generator(seed);
        WorldState world = test_world();
        // The message is made from the world as it stands and applied before the next one is asked
        // for. The generator's picture of the session depends on that rhythm.
        for (int count = 0; count < 12000; ++count) {
            const ServerMessage message = generator.next(world);
            apply_message(world, message);
            // The game screen trims squares that grow past ten things.
            const Position* grown = nullptr;
            if (const auto* add = std::get_if<protocol::server::AddThing>(&message))
                grown = &add->position;
            else if (const auto* transform = std::get_if<protocol::server::TransformThing>(&message))
                grown = &transform->position;
            else if (const auto* move = std::get_if<protocol::server::CreatureMove>(&message))
                grown = &move->to;
            if (grown) {
                if (Tile* tile = tile_at(world, *grown)) {
                    while (tile->stack.size() > 10)
                        remove_thing(*tile, 10);
                }
            }
        }
        // The position is dereferenced further down.
        ASSERT_TRUE(world.player_position);

        RecordingShadow shadow;
        WorldState replay = test_world();
        for (const MessageBatch& batch : snapshot_messages(shadow, world))
            apply_all(replay, batch);

        EXPECT_EQ(replay.player_id, world.player_id);
        EXPECT_EQ(replay.player_position, world.player_position);
        // Slot 0 is skipped because a snapshot does not write it, although the session may have
        // filled it.
        EXPECT_TRUE(std::equal(world.inventory.begin() + 1, world.inventory.end(), replay.inventory.begin() + 1));
        EXPECT_EQ(replay.stats, world.stats);
        EXPECT_EQ(replay.skills, world.skills);
        EXPECT_EQ(replay.world_light, world.world_light);
        EXPECT_EQ(replay.icons, world.icons);
        EXPECT_EQ(replay.containers, world.containers);
        EXPECT_EQ(replay.vips, world.vips);
        EXPECT_EQ(replay.can_report_bugs, world.can_report_bugs);

        size_t squares = 0;
        size_t creatures = 0;
        const Position centre = *world.player_position;
        // Only the area a description covers is compared. The session's world also remembers
        // squares further away, which the replay cannot have.
        for (const Position& position : protocol::area_positions(centre, floors_for_description(centre.z))) {
            const Tile* original = tile_at(world, position);
            const Tile* rebuilt = tile_at(replay, position);
            // No tile and an empty tile look the same to a player, so either will do on the
            // rebuilt side.
            if (!original || tile_is_empty(*original)) {
                EXPECT_TRUE(!rebuilt || tile_is_empty(*rebuilt));
                continue;
            }
            ASSERT_TRUE(rebuilt) << position.x << "," << position.y << "," << int(position.z);
            EXPECT_EQ(visible_square(replay, *rebuilt), visible_square(world, *original))
                << position.x << "," << position.y << "," << int(position.z);
            ++squares;
            for (const CreatureThing& c : rebuilt->creatures) {
                ++creatures;
                // A creature on the map that holds no slot of the known list would be one the
                // snapshot placed without introducing it.
                EXPECT_NE(std::find(replay.known_creatures.begin(), replay.known_creatures.end(), c.id),
                    replay.known_creatures.end());
            }
        }
        // The session must have built something worth comparing.
        EXPECT_GT(squares, 500u);
        EXPECT_GT(creatures, 10u);
    }
}

// ----------------------------------------------------------------------------
// qmtool world.

content::testing::CommandResult run_world_tool(const std::filesystem::path& file)
{
    // The tool's error output is merged into its normal output, so tests of refusals can read the
    // message from the same string. The path is quoted for the shell.
    return testing::run_command(std::string(QM_QMTOOL) + " world " + content::testing::quoted(file) + " 2>&1");
}

std::string hex_line(const ServerMessage& message)
{
    protocol::WireWriter writer;
    protocol::serialize_server_message(message, writer);
    return content::hex_text(writer.bytes()) + "\n";
}

TEST(WorldTool, RefusesWhatIsNotARegularFile)
{
    // The device exists and can be read without end, so the tool has to look at the file type
    // before reading or it would not return.
    const content::testing::CommandResult run = run_world_tool("/dev/zero");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "reading /dev/zero: not a regular file\n");
}

TEST(WorldTool, SummarisesAppliedMessages)
{
    testing::TemporaryFolder folder;
    CreatureThing rat = creature(2, "Rat");
    rat.replaces = 0;
    // The text also holds a comment, an empty line and a last line of spaces with a carriage
    // return. None of them is a message, and the summary must come out as if they were not there.
    const std::string text = "# a short session\n" + hex_line(protocol::server::Login { 1, 50, true }) + "\n"
        + hex_line(protocol::server::TileUpdate { home, { item(100), being(rat), item(3031, 7) } })
        + hex_line(protocol::server::ContainerOpen { 0, 1987, "bag", 8, false, { item(3031, 2) } })
        + hex_line(protocol::server::InventorySet { 3, item(3350) }) + "  \r\n";
    testing::write_file(folder / "session.txt", text);

    const content::testing::CommandResult run = run_world_tool(folder / "session.txt");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The player is nowhere because only the rat was placed by a message. "0:2" is creature 2 in
    // slot 0, claimed by its `replaces` 0.
    EXPECT_EQ(run.output,
        "player 1 nowhere\n"
        "tiles 1\n"
        // Without content every item is an ordinary item, below the creatures.
        "  100,100,7: creature 2, item 100:1, item 3031:7\n"
        "creatures 1\n"
        "  2 \"Rat\" at 100,100,7 facing north health 100 speed 220 skull 0 shield 0\n"
        "known 1 of 150 0:2\n"
        "containers 1\n"
        "  0 item 1987 \"bag\" capacity 8: item 3031:2\n"
        "inventory 3:item 3350:1\n");
}

TEST(WorldTool, AcceptsSpacesInsideAHexLine)
{
    testing::TemporaryFolder folder;
    const std::string digits = hex_line(protocol::server::Login { 1, 50, true });
    std::string spaced = "  ";
    // Takes the digits in pairs and stops before the line break at the end. The offsets go 0, 2,
    // 4, so a space and a tab follow the pairs in turn.
    for (size_t at = 0; at + 1 < digits.size(); at += 2)
        spaced += digits.substr(at, 2) + (at % 4 == 0 ? " " : "\t");
    testing::write_file(folder / "spaced.txt", spaced + "\n");
    const content::testing::CommandResult run = run_world_tool(folder / "spaced.txt");
    EXPECT_EQ(run.exit_code, 0) << spaced << run.output;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "player 1 nowhere") << spaced;
}

TEST(WorldTool, RefusesBadLines)
{
    testing::TemporaryFolder folder;
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        { "05\nzz\n", "session.txt:2: not hexadecimal\n" },
        { "05\n\n39\n", "session.txt:3: " + std::string(protocol::wire_error_text(protocol::WireError::BadValue)) + "\n" },
        { "0505\n", "session.txt:1: 1 bytes after the message\n" },
        { "02\n", "session.txt:1: " + std::string(protocol::wire_error_text(protocol::WireError::EndOfInput)) + "\n" },
    };
    for (const auto& test : cases) {
        testing::write_file(folder / "session.txt", test.text);
        const content::testing::CommandResult run = run_world_tool(folder / "session.txt");
        EXPECT_EQ(run.exit_code, 1) << test.text;
        // The start of the tail is computed by subtraction on unsigned sizes. A shorter output
        // would wrap it round and make substr throw.
        ASSERT_GE(run.output.size(), test.error.size());
        // Only the end is compared, since the text in front of it includes the path of the
        // temporary folder.
        EXPECT_EQ(run.output.substr(run.output.size() - test.error.size()), test.error) << test.text;
    }
    const content::testing::CommandResult missing = run_world_tool(folder / "missing.txt");
    EXPECT_EQ(missing.exit_code, 1);
    // The reason a file cannot be opened is worded elsewhere, so only the path has to appear in
    // the message.
    EXPECT_NE(missing.output.find((folder / "missing.txt").string()), std::string::npos) << missing.output;
}

} // namespace
} // namespace qm::state
