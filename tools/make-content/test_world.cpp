/*
 * Builds a small town in memory and writes it, with a few events, as server messages in
 * hexadecimal. build_town stacks things square by square in a Town; description_tiles reads those
 * stacks back in the order that the protocol's position list asks for. test_world_text is the
 * entry point: it sends the log-in, the map and then the events through hex_line, which serialises
 * one message per line. Positions and creature ids in the events repeat the ones used in
 * build_town, so the two must be changed together.
 */
#include "tools/make-content/test_world.h"

#include "content/hex.h"
#include "protocol/map_area.h"
#include "protocol/server_messages.h"
#include "protocol/wire.h"

#include <fmt/format.h>

#include <map>
#include <string_view>
#include <vector>

namespace qm::make_content {
namespace {

using protocol::CreatureThing;
using protocol::ItemThing;
using protocol::Thing;
namespace server = protocol::server;

// Object types of the generated content.
constexpr uint16_t grass = 100;
// The numbers in this list are the item numbers that make_things writes, repeated by hand, so a
// renumbering there has to be made here too.
constexpr uint16_t sand = 101;
constexpr uint16_t stone = 102;
constexpr uint16_t water = 103;
constexpr uint16_t roof = 104;
constexpr uint16_t wall_ns = 110;
constexpr uint16_t wall_we = 111;
constexpr uint16_t wall_corner = 112;
constexpr uint16_t hook_wall_south = 113;
constexpr uint16_t open_door = 116;
constexpr uint16_t oak = 120;
constexpr uint16_t gold = 130;
constexpr uint16_t vial = 131;
constexpr uint16_t round_shield = 133;
constexpr uint16_t bag = 134;
constexpr uint16_t torch = 135;
constexpr uint16_t dead_traveller = 136;
constexpr uint16_t magic_pane = 137;
constexpr uint16_t stairs = 138;
constexpr uint16_t hole = 139;
constexpr uint16_t street_lamp = 140;
constexpr uint16_t camp_fire = 141;

// Creatures.
constexpr uint32_t player_id = 0x10000001;
constexpr uint32_t friend_id = 0x10000002;
constexpr uint32_t keeper_id = 0x40000001;
constexpr uint32_t wolf_id = 0x40000002;
constexpr uint32_t troll_id = 0x40000003;

// The player's creature is put on this square and the map is described around it. The house and
// everything else use absolute coordinates and do not follow when it moves.
constexpr Position player_at { 100, 100, 0 };

// Squares are keyed floor first, then y, then x. A square's vector is its stack in the order
// things were added, so ground has to go in before what stands on it.
struct Town {
    std::map<std::tuple<int8_t, int16_t, int16_t>, std::vector<Thing>> squares;

    // Asking for a square that does not exist creates it empty. The arguments come as x, y, z
    // although the key is z, y, x.
    std::vector<Thing>& at(int x, int y, int z = 0) { return squares[{ int8_t(z), int16_t(y), int16_t(x) }]; }
    // The data byte comes before the floor, so a thing on an upper floor must spell out its data:
    // `item(x, y, stone, 0, 1)` is data 0 on floor 1.
    void item(int x, int y, uint16_t id, uint8_t data = 0, int z = 0)
    {
        at(x, y, z).emplace_back(std::in_place_type<ItemThing>, id, data);
    }
};

CreatureThing creature(uint32_t id, std::string name, uint8_t health, protocol::Outfit outfit, protocol::Facing facing)
{
    CreatureThing thing;
    thing.id = id;
    thing.name = std::move(name);
    thing.health = health;
    thing.facing = facing;
    thing.outfit = outfit;
    thing.speed = 220;
    return thing;
}

// The order of the steps matters: the meadow covers everything first, the house then replaces its
// squares by assignment, and later items and creatures are appended on top.
Town build_town()
{
    Town town;
    // The ground floor: a meadow with a road, a pond in the south-west.
    for (int x = 88; x <= 113; ++x)
        for (int y = 90; y <= 111; ++y) {
            // The pond fills x 88 to 94 from row 104 down and meets the road without overlapping
            // it: (90, 103) is sand, (90, 104) is water.
            const bool pond = x <= 94 && y >= 104;
            const bool road = (y >= 102 && y <= 103) || (x >= 95 && x <= 96);
            town.item(x, y, pond ? water : (road ? sand : grass));
        }

    // The house: a stone floor from (98, 97) to (102, 100) inside walls, the
    // player just inside its door.
    for (int x = 97; x <= 103; ++x)
        for (int y = 96; y <= 101; ++y)
            town.at(x, y) = { ItemThing { stone, 0 } };
    // The hook is at x 101 because the shield is put on (101, 97), the square just south of it.
    // The corner (97, 96) is left out here and gets its own piece.
    for (int x = 98; x <= 103; ++x)
        town.item(x, 96, x == 101 ? hook_wall_south : wall_we);
    for (int y = 97; y <= 101; ++y)
        town.item(97, y, wall_ns);
    town.item(97, 96, wall_corner);
    for (int y = 97; y <= 101; ++y)
        town.item(103, y, wall_ns);
    // The door at (100, 101) lies directly south of the player's square.
    for (int x = 98; x <= 102; ++x) {
        if (x == 100)
            town.item(x, 101, open_door);
        else
            town.item(x, 101, x == 102 ? magic_pane : wall_we);
    }
    // Inside: a shield on the wall hook, a torch, a bag, coins, a vial and
    // the stairs up.
    town.item(101, 97, round_shield);
    town.item(98, 97, torch);
    town.item(102, 99, bag);
    town.item(102, 99, gold, 30);
    town.item(98, 100, vial, 10);
    // Assigned rather than added, because the stairs are a ground of their own and take the place
    // of the stone floor. The hole in the street is set the same way.
    town.at(102, 97) = { ItemThing { stairs, 0 } };

    // The upper floor straight above, and its roof above that.
    for (int x = 97; x <= 103; ++x)
        for (int y = 96; y <= 101; ++y) {
            // Floors count upwards from 0, so the upper room is floor 1 and its roof floor 2. Only
            // the 7 × 6 squares of the house exist up there.
            town.item(x, y, stone, 0, 1);
            town.item(x, y, roof, 0, 2);
        }
    for (int x = 98; x <= 103; ++x)
        town.item(x, 96, wall_we, 0, 1);
    for (int y = 97; y <= 101; ++y)
        town.item(97, y, wall_ns, 0, 1);
    town.item(101, 99, torch, 0, 1);

    // The street: lamps, a camp fire, trees, a hole and a fallen traveller.
    town.item(94, 101, street_lamp);
    town.item(104, 102, street_lamp);
    town.item(106, 102, camp_fire);
    town.item(93, 96, oak);
    town.item(108, 96, oak);
    town.at(97, 104) = { ItemThing { hole, 0 } };
    town.item(103, 104, dead_traveller);

    // The creatures.
    town.at(player_at.x, player_at.y).push_back(
        creature(player_id, "Ayla", 100, { 1, 78, 88, 58, 76, 3 }, protocol::Facing::South));
    // Creatures go in last and so end up above the items of their square. The first outfit value
    // is the number of an outfit block from make_things: 1 the person, 3 the wolf, 4 the troll.
    town.at(95, 103).push_back(creature(friend_id, "Brin", 85, { 1, 114, 94, 79, 116, 1 }, protocol::Facing::East));
    town.at(104, 99).push_back(creature(keeper_id, "Marten", 100, { 1, 95, 6, 20, 40, 0 }, protocol::Facing::South));
    town.at(94, 97).push_back(creature(wolf_id, "Wolf", 45, { 3, 0, 0, 0, 0, 0 }, protocol::Facing::West));
    town.at(106, 104).push_back(creature(troll_id, "Troll", 20, { 4, 0, 0, 0, 0, 0 }, protocol::Facing::West));
    return town;
}

// Yields one entry per described position, in the list's order. A position the town never filled
// is passed on with no things instead of being skipped, since the entries themselves carry no
// coordinates here.
std::vector<protocol::MapTile> description_tiles(Town& town)
{
    std::vector<protocol::MapTile> entries;
    for (const Position& position : protocol::description_positions(player_at)) {
        std::vector<Thing> things;
        // A lookup with find, because `at` would add an empty square for every position outside
        // the town.
        if (const auto found = town.squares.find({ position.z, position.y, position.x }); found != town.squares.end())
            things = found->second;
        protocol::push_map_tile(entries, std::move(things));
    }
    return entries;
}

std::string hex_line(const protocol::ServerMessage& message)
{
    // A fresh writer for each message keeps the bytes of one message on one line.
    protocol::WireWriter writer;
    protocol::serialize_server_message(message, writer);
    return content::hex_text(writer.bytes()) + "\n";
}

} // namespace

std::string test_world_text()
{
    Town town = build_town();
    std::string text = "# The test world of the map view: a town at night, the player inside a house\n"
                       "# two floors high, with lamps, a fire, creatures, a missile, an effect and speech.\n";
    // The comment must be a single line, since only its start gets the `#` mark.
    const auto add = [&](std::string_view comment, const protocol::ServerMessage& message) {
        text += fmt::format("# {}\n", comment);
        text += hex_line(message);
    };
    add("Log-in of the player.", server::Login { player_id, 50, false });
    add("The map around the player.", server::MapDescription { player_at, description_tiles(town) });
    add("Night: a dim blue world light.", server::WorldLight { 30, 131 });
    // The player's id has to be the one in the log-in and on the map, which is why the map comes
    // before this message.
    add("The player's own light.", server::CreatureLight { player_id, 2, 215 });
    add("The troll is on fire.", server::MagicEffect { { 106, 104, 0 }, 4 });
    add("Brin's fire ball flies at the troll.", server::Missile { { 95, 103, 0 }, { 106, 104, 0 }, 2 });
    add("The troll loses health.", server::AnimatedText { { 106, 104, 0 }, 180, "-12" });
    add("Marten greets the player.",
        server::Speech { 1, "Marten", 1, protocol::TalkTargetPosition { { 104, 99, 0 } },
            "Welcome to Quillmere! The inn is just up the road." });
    add("A server text in the middle of the view.", server::TextMessage { 19, "You see a troll burning." });
    return text;
}

} // namespace qm::make_content
