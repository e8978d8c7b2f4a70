/*
 * Runs a small game world in memory: it builds an island, lets players enter and leave, applies
 * their commands and moves time on. Commands are dispatched by type to a short-lived handler,
 * while advance_world runs creatures, the companion, blows, returns, light and pings. Nothing is
 * written to a network; each change queues messages in the outboxes of the players it concerns,
 * and take_outbox hands them over. Clients name things by stack position or index, so the tiles
 * and containers here must change in the same order as the messages tell. Calls share one World
 * without locking and must not overlap.
 */
#include "tools/practice-server/world.h"

#include "client-state/state.h"
#include "content/appearance.h"
#include "content/objects.h"
#include "protocol/map_area.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace qm::practice {

using namespace std::chrono_literals;
using protocol::Facing;
using protocol::ItemThing;
using protocol::ServerMessage;
namespace server = protocol::server;

namespace {

using protocol::server::TextKind;

// Speech carries its talk kind as a number.
constexpr uint8_t talk_say = protocol::kind_number(protocol::TalkKind::Say);
constexpr uint8_t talk_private = protocol::kind_number(protocol::TalkKind::PrivateMessage);
constexpr uint8_t talk_channel = protocol::kind_number(protocol::TalkKind::Channel);

constexpr uint8_t effect_blood = 1;
constexpr uint8_t effect_arrival = 10;
constexpr uint8_t effect_healing = 12;
constexpr uint8_t healing_text_colour = 30;
constexpr uint8_t party_skull = 2;       // "You are a member of a party".

// Slots are numbered as clients name them. place_of takes 1 to 10 as inventory slots, and
// enter_player starts at 1 when it sends what is worn, so index 0 of a viewer's inventory stays
// out of use.
constexpr uint8_t inventory_bag_slot = 3;
constexpr uint8_t inventory_torch_slot = 5;
constexpr uint8_t inventory_shield_slot = 6;

// These spans are counted from the moment the last event ran, not from when it was due. A round of
// blows that falls at 1050 ms puts the next at 2050 ms, and one long gap between calls brings a
// single round, not several to catch up.
constexpr auto light_interval = 10'000ms;
constexpr auto attack_interval = 1000ms;
constexpr auto respawn_delay = 30'000ms;

Error content_failure(const content::ContentError& error)
{
    return Error { content::describe_content_error(error), {} };
}

int chebyshev(const Position& a, const Position& b)
{
    // This is the number of steps between two places when a diagonal step counts as one: (100,
    // 100) to (93, 103) is 7. Floors are left out, so callers that care compare z themselves or
    // use near_on_floor.
    return std::max(std::abs(int(a.x) - int(b.x)), std::abs(int(a.y) - int(b.y)));
}

bool near_on_floor(const Position& a, const Position& b, int distance)
{
    // The distance is inclusive, so 1 means the tile itself and its eight neighbours. Two places
    // straight above each other are not near.
    return a.z == b.z && chebyshev(a, b) <= distance;
}

Facing facing_of(Direction direction)
{
    // There are four facings for eight directions. A diagonal step shows the creature from the
    // side, east or west; the default takes West together with the two western diagonals.
    switch (direction) {
    case Direction::North: return Facing::North;
    case Direction::South: return Facing::South;
    case Direction::East:
    case Direction::NorthEast:
    case Direction::SouthEast: return Facing::East;
    default: return Facing::West;
    }
}

Position moved(const Position& position, int dx, int dy)
{
    // The floor stays as it is; steps that change it go through step_destination. The sums are
    // made as int and narrowed back to the coordinate's width.
    return { int16_t(position.x + dx), int16_t(position.y + dy), position.z };
}

// True when the client of a player standing at `centre` holds the tile at
// `position`: it lies inside the area a map description around `centre` covers.
bool in_view(const Position& centre, const Position& position)
{
    // A tile on a floor that is not described for the viewer's own floor is not held by the
    // client, however near it is, and must not be the subject of a message to it.
    const FloorList floors = floors_for_description(centre.z);
    if (std::find(floors.begin(), floors.end(), int32_t(position.z)) == floors.end())
        return false;
    // Each floor above the viewer's is seen one column and one row further on. Around (100, 100,
    // 0) the window starts at (92, 94) on floor 0 but at (94, 96) on floor 2. The far edges are
    // exclusive.
    const int shift = int(position.z) - int(centre.z);
    const int left = int(centre.x) - 8 + shift, top = int(centre.y) - 6 + shift;
    return position.x >= left && position.x < left + protocol::map_area_columns && position.y >= top
        && position.y < top + protocol::map_area_rows;
}

state::StackLayer layer_of(const World& world, uint16_t item_id)
{
    return state::stack_layer_of(world.catalogue.layers, item_id);
}

void put_item(World& world, const Position& position, ItemThing item)
{
    // The layer decides where in the stack the item goes, so it need not end up last. The tile is
    // created if there was none. No client is told, which suits building the world; add_to_map is
    // the way to do this once players are watching.
    state::insert_thing(world.tiles[position], item, layer_of(world, item.item_id));
}

std::optional<uint8_t> creature_stack_position(const state::Tile& tile, uint32_t id)
{
    // Stack positions travel as one byte, so the search ends at index 255. A creature that is
    // deeper, or not on the tile, gives nothing, and callers then send no message about it. It
    // must be asked before the tile is changed, because clients count in the tile as they still
    // have it.
    for (size_t index = 0; index < tile.stack.size() && index < 256; ++index)
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&tile.stack[index]); creature && creature->id == id)
            return uint8_t(index);
    return std::nullopt;
}

const Party* party_of(const World& world, uint32_t id)
{
    // An invitation does not count as belonging. The first match is returned, which is enough
    // because the commands keep a creature in at most one party. The pointer goes into
    // world.parties and does not outlast a party being added or removed.
    for (const Party& party : world.parties)
        if (party.leader == id || party.members.contains(id))
            return &party;
    return nullptr;
}

// The party shield `viewer_id` sees on `creature_id`: 4 the leader and 3 a
// member of the viewer's own party, 2 a player the viewer's party invited,
// 1 a leader whose party invited the viewer.
uint8_t shield_seen(const World& world, uint32_t viewer_id, uint32_t creature_id)
{
    const Party* own = party_of(world, viewer_id);
    const Party* theirs = party_of(world, creature_id);
    // The test of `theirs` matters: two players without a party both give null and would compare
    // equal. With A leading, B a member and C invited, A sees 4 on itself, 3 on B and 2 on C,
    // while C sees 1 on A. Membership is tried first, so it wins over an invitation.
    if (theirs && own == theirs)
        return theirs->leader == creature_id ? 4 : 3;
    if (own && own->leader == viewer_id && own->invited.contains(creature_id))
        return 2;
    if (theirs && theirs->leader == creature_id && theirs->invited.contains(viewer_id))
        return 1;
    return 0;
}

// The members of a party of two or more see its skull on each other.
uint8_t skull_seen(const World& world, uint32_t viewer_id, uint32_t creature_id)
{
    // A leader whose invitations are all still open has no members and so shows no skull. The
    // comparison is by party, so viewers see the mark on themselves as well.
    const Party* own = party_of(world, viewer_id);
    return own && !own->members.empty() && own == party_of(world, creature_id) ? party_skull : 0;
}

// The creature as a viewer's client is told of it: named the first time,
// with the marks that viewer sees on it.
protocol::CreatureThing creature_thing(const World& world, const Creature& creature, Viewer* viewer)
{
    protocol::CreatureThing thing;
    thing.id = creature.id;
    // Putting the id in known_creatures is what decides whether the name goes along, so making
    // this thing already counts as telling the viewer. It should be made only for a message that
    // is then sent; otherwise the client would later get the creature without ever having learned
    // its name. Without a viewer the name is always included.
    if (!viewer || viewer->known_creatures.insert(creature.id).second) {
        thing.replaces = 0;
        thing.name = creature.name;
    }
    // Health goes out as a whole percentage rounded down: 130 of 150 gives 86. The lower bound of
    // 1 keeps the division defined for a creature without hit points, and the clamp covers a last
    // blow that went below zero.
    thing.health = uint8_t(std::clamp(creature.hit_points * 100 / std::max(creature.max_hit_points, 1), 0, 100));
    thing.facing = creature.facing;
    thing.outfit = creature.outfit;
    thing.light_level = creature.light_level;
    thing.light_color = creature.light_color;
    thing.speed = creature.speed;
    if (viewer) {
        thing.shield = shield_seen(world, viewer->player_id, creature.id);
        thing.skull = skull_seen(world, viewer->player_id, creature.id);
        // What was sent is remembered, so that refresh_marks later tells this viewer only of marks
        // that have changed.
        viewer->marks[creature.id] = { thing.shield, thing.skull };
    }
    return thing;
}

std::vector<protocol::Thing> wire_things(const World& world, const state::Tile& tile, Viewer* viewer)
{
    // A tile keeps just the id of a creature, so name, health and outfit are looked up at the
    // moment of sending. An id with no creature record behind it is left out of the list.
    std::vector<protocol::Thing> things;
    things.reserve(tile.stack.size());
    for (const state::Thing& thing : tile.stack) {
        if (const auto* item = std::get_if<ItemThing>(&thing)) {
            things.emplace_back(*item);
        } else if (const auto* placed = std::get_if<protocol::CreatureThing>(&thing)) {
            const auto found = world.creatures.find(placed->id);
            if (found != world.creatures.end())
                things.emplace_back(creature_thing(world, found->second, viewer));
        }
    }
    return things;
}

void send(Viewer& viewer, ServerMessage message)
{
    // Sending means queueing: the order of calls is the order in which the client will apply the
    // messages, and several functions below depend on it.
    viewer.outbox.push_back(std::move(message));
}

// Sends to every player whose client holds `position` a message made for it.
template<typename Make>
void tell_viewers_of(World& world, const Position& position, const Make& make)
{
    // The view is judged from where each player stands now, so a caller that moves somebody must
    // mind whether it tells before or after the move. `make` runs once for each viewer in range,
    // including the player who caused the change.
    for (auto& [id, viewer] : world.viewers) {
        const auto player = world.creatures.find(id);
        if (player != world.creatures.end() && in_view(player->second.position, position))
            send(viewer, make(viewer));
    }
}

void send_text(Viewer& viewer, TextKind kind, std::string text)
{
    send(viewer, server::TextMessage { protocol::kind_number(kind), std::move(text) });
}

// Names as players type them: ASCII letters in either case.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    // std::tolower is undefined for negative values, so the characters go through unsigned char
    // first. Ranges of different length are unequal, which keeps "Brenn" from matching "Brenna".
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

void refuse(Viewer& viewer)
{
    send_text(viewer, TextKind::Failure, "Sorry, not possible.");
}

// Tells every client the party marks it sees changed on the creatures it knows.
void refresh_marks(World& world)
{
    // Call this after every change to a party's leader, members or invitations. It compares what
    // each viewer should see with what it was last told and sends only the differences, so an
    // extra call costs no messages.
    for (auto& [id, viewer] : world.viewers)
        for (const uint32_t known : viewer.known_creatures) {
            // The set of known creatures can hold ids of some that have since died or left; there
            // is nothing to show on those.
            if (!world.creatures.contains(known))
                continue;
            const std::pair<uint8_t, uint8_t> now { shield_seen(world, id, known), skull_seen(world, id, known) };
            // A creature without an entry yet starts at 0 and 0, which means no shield and no
            // skull, so the first mark it gets is seen as a change.
            auto& told = viewer.marks[known];
            if (told.first != now.first)
                send(viewer, server::CreatureShield { known, now.first });
            if (told.second != now.second)
                send(viewer, server::CreatureSkull { known, now.second });
            told = now;
        }
}

Viewer* viewer_of(World& world, uint32_t id)
{
    // Only players have a viewer. For monsters, townspeople and the companion this gives null, and
    // callers use that to skip messages nobody would read.
    const auto found = world.viewers.find(id);
    return found == world.viewers.end() ? nullptr : &found->second;
}

// A text for a player, or nothing for the companion, who reads no texts.
void tell(World& world, uint32_t id, TextKind kind, std::string text)
{
    if (Viewer* viewer = viewer_of(world, id))
        send_text(*viewer, kind, std::move(text));
}

std::string name_of(const World& world, uint32_t id)
{
    // An id that is no longer in the world gives an empty name, so texts that name somebody should
    // be made while that creature is still there.
    const auto found = world.creatures.find(id);
    return found == world.creatures.end() ? std::string() : found->second.name;
}

bool plays(const Creature& creature)
{
    // The companion counts as a player wherever parties, trades, channels and names are concerned,
    // though it has no viewer and takes no commands.
    return creature.kind == CreatureKind::Player || creature.kind == CreatureKind::Companion;
}

// The player or companion of that name (any case) in the world.
Creature* player_named(World& world, std::string_view name)
{
    for (auto& [id, creature] : world.creatures)
        if (plays(creature) && equal_ignoring_case(creature.name, name))
            return &creature;
    return nullptr;
}

server::PlayerStats player_stats(const Creature& player)
{
    // Only the hit points come from the creature; the other figures are the same for everyone. The
    // lower bound of 0 keeps a negative value from turning into a large one when it is made
    // unsigned.
    return { uint16_t(std::max(player.hit_points, 0)), uint16_t(player.max_hit_points), 400, 4200, 8, 30, 40, 40, 1, 10, 100 };
}

// ---------------------------------------------------------------------------
// Making the island.

void fill_ground(World& world, const Position& position, uint16_t ground)
{
    // The whole tile is replaced, with anything that lay on it. While the world is built, ground
    // therefore has to be laid before things are put on it, and laying it again is also how a wall
    // or a floor is cleared away.
    state::Tile tile;
    state::insert_thing(tile, ItemThing { ground, 0 }, layer_of(world, ground));
    world.tiles[position] = std::move(tile);
}

// The house: walls round a stone floor on two floors, a door to the south,
// stairs between the floors and a roof over the whole.
void build_house(World& world)
{
    // The bounds are inclusive, so the house is 7 by 7 tiles, walls included, and its south wall
    // runs along y = 96.
    constexpr int left = 104, right = 110, top = 90, bottom = 96;
    for (int8_t floor = 0; floor <= 1; ++floor) {
        for (int x = left; x <= right; ++x)
            for (int y = top; y <= bottom; ++y) {
                const Position position { int16_t(x), int16_t(y), floor };
                fill_ground(world, position, items::stone_floor);
                // A tile on both a side and an end is a corner, such as (104, 90). (107, 90) is on
                // an end only and gets the horizontal wall, (104, 93) on a side only and gets the
                // vertical one. Inner tiles keep the bare floor.
                const bool side = x == left || x == right, end = y == top || y == bottom;
                if (side && end)
                    put_item(world, position, { items::wall_corner, 0 });
                else if (end)
                    put_item(world, position, { items::wall_horizontal, 0 });
                else if (side)
                    put_item(world, position, { items::wall_vertical, 0 });
            }
        // The stairs take the place of the stone floor as the tile's ground. The two ends are
        // different tiles on the two floors, and step_destination links them.
        const Position steps = floor == 0 ? stairs_up : stairs_down;
        fill_ground(world, steps, items::stairs);
    }
    // The door: the wall of the south side gives way to it.
    const Position door { 107, bottom, 0 };
    // Laying the floor afresh removes the wall that the loop above put here. This is done for the
    // ground floor alone, so the upper floor keeps its south wall unbroken.
    fill_ground(world, door, items::stone_floor);
    put_item(world, door, { items::open_door, 0 });
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            fill_ground(world, { int16_t(x), int16_t(y), 2 }, items::roof);
}

Creature& add_creature(World& world, Creature creature)
{
    // Players' numbers lie below the others': the client offers what it
    // offers players (messages, trades, parties) by the number.
    creature.id = plays(creature) ? world.next_player_id++ : world.next_creature_id++;
    // Home is the place where the creature is added, and wandering is measured from it. A creature
    // that returns after dying must have its position set to its old home before it comes here.
    creature.home = creature.position;
    const uint32_t id = creature.id;
    // The creature goes into two places that must agree: its id on the tile and its full record in
    // world.creatures. Clients are not told, as callers differ in what they send; enter_player and
    // the respawn loop each add that themselves. Ids are counted up and handed out anew, so a
    // reborn monster is a different creature to the clients.
    state::Tile& tile = world.tiles[creature.position];
    protocol::CreatureThing placed;
    placed.id = id;
    state::insert_thing(tile, placed, state::StackLayer::creature());
    return world.creatures[id] = std::move(creature);
}

Creature slime(std::string name, Position position, CreatureKind kind, int hit_points)
{
    Creature creature;
    creature.kind = kind;
    creature.name = std::move(name);
    creature.position = position;
    creature.outfit = { 2, 0, 0, 0, 0, 0 };
    creature.speed = 120;
    creature.hit_points = creature.max_hit_points = hit_points;
    return creature;
}

// ---------------------------------------------------------------------------
// Moving creatures.

// The creature goes from its position to `to`; every client that holds
// either end is told in the form it can follow.
void move_creature(World& world, Creature& creature, const Position& to)
{
    const Position from = creature.position;
    state::Tile& source = world.tiles[from];
    // The position is read before anything moves, because the messages name the creature by where
    // it is in the tile the clients still have. If it is not found, the move is dropped before any
    // change or message.
    const std::optional<uint8_t> stack_position = creature_stack_position(source, creature.id);
    if (!stack_position)
        return;
    std::vector<std::pair<Position, uint8_t>> leaving; // Creatures that drop out of a moving player's view.
    const bool is_player = world.viewers.contains(creature.id);
    // Each other viewer falls into one of four cases. One that holds both ends can follow a move,
    // one that holds only the start must drop the creature, and one that holds only the end needs
    // it described in full. One that holds neither gets nothing.
    for (auto& [id, viewer] : world.viewers) {
        if (id == creature.id)
            continue;
        const Position eye = world.creatures.at(id).position;
        const bool sees_from = in_view(eye, from), sees_to = in_view(eye, to);
        if (sees_from && sees_to)
            send(viewer, server::CreatureMove { from, *stack_position, to });
        else if (sees_from)
            send(viewer, server::RemoveThing { from, *stack_position });
        else if (sees_to)
            send(viewer, server::AddThing { to, creature_thing(world, creature, &viewer) });
    }
    if (is_player) {
        // Other creatures that this step takes out of the player's view.
        for (const auto& [id, other] : world.creatures) {
            // Creatures that stay put can still drop out of sight when the viewer moves. Their
            // stack positions are collected now, before the tile changes, and the removals go out
            // at the end, after the map messages.
            if (id == creature.id || !in_view(from, other.position) || in_view(to, other.position))
                continue;
            if (const auto position = creature_stack_position(world.tiles[other.position], id))
                leaving.emplace_back(other.position, *position);
        }
    }
    // The thing is taken off the old tile and put on the new one before the map is described
    // below, so a description that covers the new place already shows the player there.
    const auto taken = state::remove_creature(source, creature.id);
    creature.position = to;
    if (taken)
        state::insert_thing(world.tiles[to], *taken, state::StackLayer::creature());
    if (is_player) {
        Viewer& viewer = world.viewers.at(creature.id);
        // The player's own client gets its move first, since that sets the centre for the map
        // messages that follow. Then come the strips that came into view, and last the creatures
        // left behind.
        send(viewer, server::CreatureMove { from, *stack_position, to });
        for (ServerMessage& message : view_change_messages(world, from, to, &viewer))
            send(viewer, std::move(message));
        // Highest stack positions first, so that each one still counts right.
        std::sort(leaving.begin(), leaving.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [position, index] : leaving)
            send(viewer, server::RemoveThing { position, index });
    }
}

void turn_creature(World& world, Creature& creature, Facing facing)
{
    // The facing is stored even when no message can be sent. The turning player is among the
    // viewers told, so its own client learns of the turn in the same way as the others.
    creature.facing = facing;
    const state::Tile& tile = world.tiles[creature.position];
    const auto stack_position = creature_stack_position(tile, creature.id);
    if (!stack_position)
        return;
    tell_viewers_of(world, creature.position, [&](Viewer&) -> ServerMessage {
        return server::CreatureTurn { creature.position, *stack_position, creature.id, facing };
    });
}

} // namespace

std::vector<ServerMessage> view_change_messages(const World& world, Position from, Position to, Viewer* viewer)
{
    std::vector<ServerMessage> messages;
    const int dx = int(to.x) - int(from.x), dy = int(to.y) - int(from.y), dz = int(to.z) - int(from.z);
    // A jump of more than one floor, or of a full view's width or height, leaves no overlap worth
    // keeping, so the whole view is sent anew. Anything smaller is sent as the strips that came
    // into view.
    if (std::abs(dz) > 1 || std::abs(dx) >= protocol::map_area_columns || std::abs(dy) >= protocol::map_area_rows) {
        messages.push_back(server::MapDescription { to, describe_positions(world, protocol::description_positions(to), viewer) });
        return messages;
    }
    // The centre travels from `from` to `to` one tile at a time, and each strip is described
    // around where it is at that moment. The client moves its own view along in the same order, so
    // these messages must not be reordered.
    Position centre = from;
    const auto slice = [&](Facing side) {
        messages.push_back(server::MapSlice { side, describe_positions(world, protocol::slice_positions(centre, side), viewer), centre });
    };
    if (dz != 0) {
        // The floors shift diagonally with the change: the blocks above and
        // below gain a column and a row on the side the view moves towards.
        const bool up = dz > 0;
        // The floor is changed first and the strips come after, since they are to cover the floors
        // of the new level. Going from (108, 95, 0) to (108, 93, 1) gives the floor change, a west
        // and a north slice, and then two more north slices centred on y = 94 and y = 93.
        centre.z = to.z;
        messages.push_back(server::FloorChange { up, centre, describe_positions(world, protocol::floor_change_positions(centre, up), viewer) });
        slice(up ? Facing::West : Facing::East);
        slice(up ? Facing::North : Facing::South);
    }
    // Columns are walked before rows, so a diagonal step brings a strip at the side and then one
    // at the top or bottom, which by then already reaches into the new column.
    while (centre.x != to.x) {
        centre.x = int16_t(centre.x + (dx > 0 ? 1 : -1));
        slice(dx > 0 ? Facing::East : Facing::West);
    }
    while (centre.y != to.y) {
        centre.y = int16_t(centre.y + (dy > 0 ? 1 : -1));
        slice(dy > 0 ? Facing::South : Facing::North);
    }
    return messages;
}

namespace {

// ---------------------------------------------------------------------------
// Things in places: the map, the inventory and open containers.

struct MapPlace {
    // The stack position counts from 0 at the bottom of the tile. It is whatever the client sent,
    // and a place by itself says nothing about whether a thing is there or within reach.
    Position position;
    uint8_t stack_position = 0;
};
struct InventoryPlace {
    // place_of lets through only 1 to 10, and the code that indexes the inventory with this relies
    // on that.
    uint8_t slot = 0;
};
struct ContainerPlace {
    // This is the number of one of the player's own open windows, 0 to 15, and not a container as
    // such; the same chest can have different numbers for two players. Whether the window is open
    // and the index inside its contents is checked where the place is used.
    uint8_t container = 0;
    uint8_t index = 0;
};
using Place = std::variant<MapPlace, InventoryPlace, ContainerPlace>;

// "Move up" names the container's own window with this index.
constexpr uint8_t move_up_index = 254;

std::optional<Place> place_of(const protocol::ItemPlace& place, uint8_t stack_position)
{
    // Clients name three kinds of place in one form. Slots 1 to 10 are what is worn, and 64 to 79
    // are open windows 0 to 15, so slot 66 with index 3 is the fourth thing in window 2. Other
    // slots name nothing. The stack position matters for the map alone.
    if (const auto* map = std::get_if<protocol::ItemPlaceMap>(&place))
        return MapPlace { map->position, stack_position };
    const auto& slot = std::get<protocol::ItemPlaceSlot>(place);
    if (slot.slot >= 1 && slot.slot <= 10)
        return InventoryPlace { uint8_t(slot.slot) };
    if (slot.slot >= 64 && slot.slot < 64 + 16)
        return ContainerPlace { uint8_t(slot.slot - 64), slot.index };
    return std::nullopt;
}

std::vector<HeldItem>* open_contents(World& world, Viewer& viewer, uint8_t container)
{
    // Null means that this player has no such window open. An open container that has no contents
    // stored yet gets an empty list here, so callers need not tell the two kinds of empty apart.
    const auto open = viewer.open_containers.find(container);
    if (open == viewer.open_containers.end())
        return nullptr;
    return &world.containers[open->second];
}

// The item at a place, if the player can reach it there.
std::optional<ItemThing> item_at(World& world, Viewer& viewer, const Place& place)
{
    const Position player = world.creatures.at(viewer.player_id).position;
    if (const auto* map = std::get_if<MapPlace>(&place)) {
        const auto tile = world.tiles.find(map->position);
        // Things on the map can be taken or used from the same tile or a neighbouring one on the
        // same floor. Looking has a wider range and does its own check in describe.
        if (tile == world.tiles.end() || !near_on_floor(player, map->position, 1))
            return std::nullopt;
        const state::Thing thing = state::thing_at(tile->second, map->stack_position);
        if (const auto* item = std::get_if<ItemThing>(&thing))
            return *item;
        return std::nullopt;
    }
    if (const auto* slot = std::get_if<InventoryPlace>(&place))
        return viewer.inventory[slot->slot];
    const auto& inside = std::get<ContainerPlace>(place);
    const auto* contents = open_contents(world, viewer, inside.container);
    // The index comes from the client, whose window may be out of date, so it is checked here. A
    // place that passed this can be handed to replace_at and remove_at, which do not check again.
    if (!contents || inside.index >= contents->size())
        return std::nullopt;
    return (*contents)[inside.index].item;
}

// Where the contents of the container item at `place` are kept; an inner
// container gets its serial the first time it is asked for.
std::optional<ContainerKey> container_key_at(World& world, Viewer& viewer, const Place& place, uint16_t item_id)
{
    // A container's contents are stored under where it is: a tile and item id, a player's slot, or
    // a serial number for one inside another. Moving the container changes that key, so whoever
    // moves it has to carry the contents over to the new one.
    if (const auto* map = std::get_if<MapPlace>(&place))
        return GroundContainer { map->position, item_id };
    if (const auto* slot = std::get_if<InventoryPlace>(&place))
        return InventoryContainer { viewer.player_id, slot->slot };
    const auto& inside = std::get<ContainerPlace>(place);
    const auto open = viewer.open_containers.find(inside.container);
    if (open == viewer.open_containers.end())
        return std::nullopt;
    auto& contents = world.containers[open->second];
    if (inside.index >= contents.size())
        return std::nullopt;
    HeldItem& held = contents[inside.index];
    // An `inner` of 0 means that no serial has been given yet. Asking for the key gives one and
    // records the container around it, which is the link that parent_of and the way up in a window
    // go by.
    if (held.inner == 0) {
        held.inner = world.next_inner_serial++;
        world.inner_parents[held.inner] = open->second;
    }
    return InnerContainer { held.inner };
}

// The container that holds an inner container, if it is one.
std::optional<ContainerKey> parent_of(const World& world, const ContainerKey& key)
{
    // Containers on the ground or worn by a player are outermost and have no parent, so every
    // chain of parents ends at one of those.
    const auto* inner = std::get_if<InnerContainer>(&key);
    if (!inner)
        return std::nullopt;
    const auto parent = world.inner_parents.find(inner->serial);
    if (parent == world.inner_parents.end())
        return std::nullopt;
    return parent->second;
}

// True when `key` is `outer` or lies somewhere inside it.
bool lies_within(const World& world, ContainerKey key, const ContainerKey& outer)
{
    // For a pouch in a bag worn in a slot, the first round compares the pouch and the second the
    // bag, so the pouch lies within the bag but the bag does not lie within the pouch. move_item
    // asks this to keep a container from being put into itself or into something it holds.
    for (int depth = 0; depth < 64; ++depth) {
        if (key == outer)
            return true;
        const auto parent = parent_of(world, key);
        if (!parent)
            return false;
        key = *parent;
    }
    return true; // Deeper than any chain the world makes: taken as inside.
}

// Every open window on `key` is told of the change.
template<typename Make>
void tell_container_watchers(World& world, const ContainerKey& key, const Make& make)
{
    // The number differs from player to player for the same container, so the message is made for
    // each window separately. The messages carry indexes, so each change must be told once and in
    // order.
    for (auto& [id, viewer] : world.viewers)
        for (const auto& [number, open] : viewer.open_containers)
            if (open == key)
                send(viewer, make(number));
}

void close_container_windows(World& world, const ContainerKey& key)
{
    // Windows on containers nested inside `key` close as well, since they go along with it. This
    // is used when a container moves away, because its contents then get a new key and the open
    // windows would still point at the old one.
    for (auto& [id, viewer] : world.viewers)
        for (auto open = viewer.open_containers.begin(); open != viewer.open_containers.end();)
            if (lies_within(world, open->second, key)) {
                send(viewer, server::ContainerClose { open->first });
                open = viewer.open_containers.erase(open);
            } else {
                ++open;
            }
}

void remove_from_map(World& world, const MapPlace& place)
{
    // The tile is changed first, yet the message carries the position as it was before. That is
    // right for the clients, which still have the thing at that position when they read it.
    state::Tile& tile = world.tiles[place.position];
    state::remove_thing(tile, place.stack_position);
    tell_viewers_of(world, place.position, [&](Viewer&) -> ServerMessage { return server::RemoveThing { place.position, place.stack_position }; });
}

void add_to_map(World& world, const Position& position, const ItemThing& item)
{
    // No stack position is sent with an added thing: the client puts it into the stack by the same
    // layers as put_item does here, and both end up with the same order.
    put_item(world, position, item);
    tell_viewers_of(world, position, [&](Viewer&) -> ServerMessage { return server::AddThing { position, item }; });
}

// Puts an item in front of a container's contents.
void add_to_container(World& world, const ContainerKey& key, HeldItem held)
{
    // Room is not checked here, so callers do that first. A held container with a serial gets this
    // container as its parent. Going in at the front moves all other indexes up by one, and
    // ContainerAdd makes each watching client do the same.
    auto& contents = world.containers[key];
    const ItemThing item = held.item;
    if (held.inner != 0)
        world.inner_parents[held.inner] = key;
    contents.insert(contents.begin(), held);
    tell_container_watchers(world, key, [&](uint8_t number) -> ServerMessage { return server::ContainerAdd { number, item }; });
}

const ItemKind* kind_of(const World& world, const ItemThing& item)
{
    return find_kind(world.catalogue, item.item_id);
}

uint8_t capacity_of(const World& world, const ContainerKey& key)
{
    // The key says where the container is, but the capacity belongs to its kind, so the item
    // itself has to be found first. When it is not there any more the result is 0, and nothing
    // will fit.
    const uint16_t item_id = std::visit(
        [&](const auto& place) -> uint16_t {
            using T = std::decay_t<decltype(place)>;
            if constexpr (std::is_same_v<T, GroundContainer>) {
                return place.item_id;
            } else if constexpr (std::is_same_v<T, InventoryContainer>) {
                const auto viewer = world.viewers.find(place.player_id);
                if (viewer == world.viewers.end() || place.slot >= viewer->second.inventory.size())
                    return 0;
                const auto& slot = viewer->second.inventory[place.slot];
                return slot ? slot->item_id : 0;
            } else {
                const auto parent = world.inner_parents.find(place.serial);
                if (parent == world.inner_parents.end())
                    return 0;
                const auto contents = world.containers.find(parent->second);
                if (contents == world.containers.end())
                    return 0;
                // An inner container is known by its serial alone, so its item is looked for among
                // the contents of its parent.
                for (const HeldItem& held : contents->second)
                    if (held.inner == place.serial)
                        return held.item.item_id;
                return 0;
            }
        },
        key);
    const ItemKind* kind = find_kind(world.catalogue, item_id);
    return kind ? kind->capacity : 0;
}

std::string item_name(const World& world, const ItemThing& item)
{
    const ItemKind* kind = find_kind(world.catalogue, item.item_id);
    if (!kind)
        return "something";
    // A stack of 12 whose kind is named "a gold coin" becomes "12 gold coins": the article is cut
    // off, and the number and a plain s are added. A stack of one keeps the name as it is. An id
    // the catalogue does not know is called "something".
    if (kind->cumulative && item.data > 1) {
        // "a gold coin" counted: "12 gold coins".
        std::string_view name = kind->name;
        if (name.starts_with("a "))
            name.remove_prefix(2);
        else if (name.starts_with("an "))
            name.remove_prefix(3);
        return fmt::format("{} {}s", item.data, name);
    }
    if (kind->fluid_container && item.data == life_fluid)
        return kind->name + " of life fluid";
    return kind->name;
}

// The things a trade window lists for an offered item: a container shows
// what it holds after it.
std::vector<protocol::Thing> trade_listing(const World& world, const ItemThing& item, const std::optional<ContainerKey>& contents)
{
    // The offered item comes first, so index 0 of the list is the item itself. Contents are listed
    // one level deep, and the list stops at 100 things with the container counted among them.
    std::vector<protocol::Thing> shown { item };
    if (!contents)
        return shown;
    const auto held = world.containers.find(*contents);
    if (held != world.containers.end())
        for (const HeldItem& inside : held->second)
            if (shown.size() < 100)
                shown.emplace_back(inside.item);
    return shown;
}

// A step of `from` that brings it nearer `to`: straight or diagonal, onto
// walkable ground; none when no step does.
std::optional<Direction> step_towards(const World& world, const Position& from, const Position& to)
{
    // These are the signs of the way to go on each axis, -1, 0 or 1, which a step's own offsets
    // can be compared with.
    const int dx = (to.x > from.x) - (to.x < from.x), dy = (to.y > from.y) - (to.y < from.y);
    const int distance = chebyshev(from, to);
    std::optional<Direction> best;
    int best_score = 0;
    for (int direction = 0; direction < 8; ++direction) {
        const Step step = direction_step(Direction(direction));
        const Position target = moved(from, step.dx, step.dy);
        // Stairs and the hole are passed over because stepping on them would lead to another
        // floor, and a chase stays on its own. This is also why callers may move the creature
        // straight to the tile without asking step_destination.
        if (!is_walkable(world, target) || step_destination(target) != target)
            continue;
        // One step changes the distance by at most one, so this is 1 for a useful step. Steps that
        // only go sideways are left out, which means a creature behind a wall waits and does not
        // search for a way round.
        const int nearer = distance - chebyshev(target, to);
        if (nearer <= 0)
            continue;
        // Prefer the step that heads the right way on both axes.
        const int score = nearer * 4 + (step.dx == dx) + (step.dy == dy);
        if (!best || score > best_score) {
            best = Direction(direction);
            best_score = score;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Rules of the practice world's commands.

constexpr auto companion_delay = 800ms;        // The companion thinks this long before it acts.
constexpr auto companion_party_time = 60'000ms; // A party it joined, it leaves after this long.
// This many plans may wait at once. plan_for_companion drops any further one without an answer.
constexpr size_t companion_plan_limit = 64;
// The next walk is put this far ahead each time one comes due, whether or not the companion then
// goes.
constexpr auto companion_walk_interval = 6000ms;
constexpr auto chase_step_interval = 500ms;    // Between the steps of a chase or a follow.
constexpr int healing = 40;                    // Hit points a vial of life fluid gives.
// The length is sent along with the book's window and checked again on the reply, as a client may
// send more than it was allowed.
constexpr size_t book_length = 512;
constexpr uint8_t guest_list_kind = 1;
constexpr size_t guest_list_length = 2048;
constexpr size_t vip_limit = 50;
constexpr size_t report_length = 1000;
// This counts all the private channels in the world together, not those of one player. It also
// leaves plenty of free numbers, which the search in open_own_channel needs to come to an end.
constexpr size_t own_channel_limit = 64;
constexpr int stack_limit = 100;               // Most things of a kind in one stack.
constexpr uint16_t practice_chat_channel = 1;
constexpr uint16_t help_channel = 7;           // The tutors' channel, which "Tutor Help" opens.
constexpr uint16_t own_channel_entry = 65535;  // The channel list's entry for the player's own channel.
constexpr std::string_view sign_text = "Practice Town\n\nThe house to the east is open to every player:\n"
                                       "its key and a rope are in your bag.\nThe bog slime lives by the south-west beach.";


// A report's text as one line of the server's log.
std::string one_line(std::string_view text)
{
    // Line breaks and other control characters become spaces, so that a report cannot start a log
    // line of its own: "a", a line break and "b" come out as "a b". Only the first 200 bytes are
    // kept.
    std::string line;
    for (const char c : text.substr(0, 200))
        line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    return line;
}

// Every character of this world, in the order of their VIP-list numbers.
constexpr std::array<std::string_view, 6> character_names { practice_characters[0], practice_characters[1], companion_name,
    absent_characters[0], absent_characters[1], absent_characters[2] };

// A character's number is this plus its index in the list above, so the third name has 0x20000003.
// Unlike creature ids, which are given anew at each entry, it stays the same while the order of
// the list does. Lists of friends can therefore outlive a visit.
constexpr uint32_t first_character_number = 0x2000'0001;

// Players who keep `name` on their VIP list see it come online or go.
void tell_friends(World& world, std::string_view name, bool online)
{
    // Friends are recorded under the name of the character who keeps the list. A name that is not
    // one of the world's characters has no number and nobody to tell.
    const auto number = character_number(name);
    if (!number)
        return;
    for (auto& [id, viewer] : world.viewers)
        if (world.vip_lists[world.creatures.at(id).name].contains(*number))
            send(viewer, server::VipStatus { *number, online });
}

bool is_online(const World& world, std::string_view name)
{
    // The companion counts too. The answer comes from the creatures in the world at this moment,
    // so around an arrival or a departure it depends on whether the creature has already been
    // added or removed.
    return std::ranges::any_of(world.creatures, [&](const auto& entry) { return plays(entry.second) && equal_ignoring_case(entry.second.name, name); });
}

// Hit points for a creature, seen by everyone near.
void heal(World& world, Creature& creature, int amount)
{
    // The result is capped at the maximum: 130 of 150 healed by 40 ends at 150, while the floating
    // text shows the +40 that was given. Everyone in view gets the effect, the text and the new
    // percentage; the exact figures go to the healed player alone.
    creature.hit_points = std::min(creature.max_hit_points, creature.hit_points + amount);
    const Position where = creature.position;
    const uint32_t id = creature.id;
    const uint8_t health = uint8_t(std::clamp(creature.hit_points * 100 / std::max(creature.max_hit_points, 1), 0, 100));
    tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage { return server::MagicEffect { where, effect_healing }; });
    tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage { return server::AnimatedText { where, healing_text_colour, fmt::format("+{}", amount) }; });
    tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage { return server::CreatureHealth { id, health }; });
    if (Viewer* viewer = viewer_of(world, id))
        send(*viewer, player_stats(creature));
}

// Declared ahead because the command handler calls it, while its definition further down needs the
// handler in turn to move the goods.
void accept_trade(World&, uint32_t trader);

// ---------------------------------------------------------------------------
// Parties, trades and the companion's plans, shared by the commands and by
// the companion's own deeds.

Party* party_led_by(World& world, uint32_t leader)
{
    // Being a member is not enough here. Commands that only a leader may give use this, and null
    // then covers both having no party and not leading one.
    for (Party& party : world.parties)
        if (party.leader == leader)
            return &party;
    return nullptr;
}

Party* party_with(World& world, uint32_t id)
{
    for (Party& party : world.parties)
        if (party.leader == id || party.members.contains(id))
            return &party;
    return nullptr;
}

// A party left without members or invitations ends.
void tidy_parties(World& world)
{
    // Erasing moves the parties behind the removed one, so a Party pointer taken earlier must not
    // be used after this call. A leader with an open invitation keeps the party alive even without
    // members.
    std::erase_if(world.parties, [](const Party& party) { return party.members.empty() && party.invited.empty(); });
}

void tell_party(World& world, const Party& party, uint32_t except, const std::string& text)
{
    // Passing 0 as `except` leaves nobody out, since 0 stands for no creature throughout this
    // code. The companion may be among the members; tell drops its text.
    if (party.leader != except)
        tell(world, party.leader, TextKind::EventOnStatusLine, text);
    for (const uint32_t member : party.members)
        if (member != except)
            tell(world, member, TextKind::EventOnStatusLine, text);
}

// The deed runs at the first advance_world call at or after its time. The world can change in
// between, so each deed checks again then whether it still makes sense. `text` carries what the
// deed needs besides the player, such as the words to answer or a channel number.
void plan_for_companion(World& world, CompanionDeed deed, uint32_t player, std::chrono::milliseconds delay, std::string text = {})
{
    // A client that floods the companion with messages is not answered
    // beyond what it can take in a moment.
    if (world.companion_plans.size() >= companion_plan_limit)
        return;
    world.companion_plans.push_back({ world.time + delay, deed, player, std::move(text) });
}

void join_party(World& world, uint32_t leader, uint32_t joining)
{
    Party* party = party_led_by(world, leader);
    // Taking the invitation and checking for it are one step: erase gives 0 for somebody who was
    // not invited, and nothing happens. The companion's delayed joining depends on this, as the
    // invitation may have been revoked since.
    if (!party || !party->invited.erase(joining))
        return;
    // The party hears of it before the newcomer is added, and the newcomer gets a text of its own.
    tell_party(world, *party, joining, fmt::format("{} has joined the party.", name_of(world, joining)));
    party->members.insert(joining);
    tell(world, joining, TextKind::EventOnStatusLine, fmt::format("You have joined {}'s party.", name_of(world, leader)));
    if (joining == world.companion_id)
        world.companion_party_until = world.time + companion_party_time;
    refresh_marks(world);
}

void leave_party(World& world, uint32_t leaving)
{
    Party* party = party_with(world, leaving);
    if (!party)
        return;
    if (party->leader == leaving) {
        // A leader with no members takes the open invitations along, so that tidy_parties below
        // removes the party. Otherwise a party led by somebody who had left would stay on.
        if (party->members.empty()) {
            party->invited.clear();
        } else {
            // The first member in the set's order takes over. The new leader is taken out of the
            // members, as a leader is not listed there; pass of leadership keeps the same rule.
            party->leader = *party->members.begin();
            party->members.erase(party->leader);
            tell_party(world, *party, 0, fmt::format("{} is now the leader of the party.", name_of(world, party->leader)));
        }
    } else {
        party->members.erase(leaving);
    }
    tell_party(world, *party, leaving, fmt::format("{} has left the party.", name_of(world, leaving)));
    tell(world, leaving, TextKind::EventOnStatusLine, "You have left the party.");
    // A leader left alone keeps only the invitations still open.
    if (party->members.empty() && party->invited.empty())
        tell(world, party->leader, TextKind::EventOnStatusLine, "Your party has been disbanded.");
    // This comes after all the texts because it may erase the party that `party` points to. The
    // marks are compared last, when the parties are in their final state.
    tidy_parties(world);
    refresh_marks(world);
}

void end_trade(World& world, uint32_t trader, bool say_cancelled)
{
    // A trade is held as one offer for each side, under the id of the one who made it. Without an
    // offer from `trader` there is nothing to end, so calling this twice does no harm.
    const auto found = world.trades.find(trader);
    if (found == world.trades.end())
        return;
    const uint32_t partner = found->second.partner;
    world.trades.erase(found);
    // The trader's offer is already gone, so that side only has its window closed. The partner's
    // offer goes too if it was meant for this trader, but one made to somebody else is left alone.
    // A partner who had not answered yet is told as well.
    for (const uint32_t id : { trader, partner }) {
        Viewer* viewer = viewer_of(world, id);
        const auto other = world.trades.find(id);
        if (id == partner && other != world.trades.end() && other->second.partner == trader)
            world.trades.erase(other);
        else if (id == partner && other != world.trades.end())
            continue; // Trading with someone else: not this trade.
        if (viewer) {
            send(*viewer, server::TradeClose {});
            if (say_cancelled)
                send_text(*viewer, TextKind::Failure, "Trade cancelled.");
        }
    }
}

// The trader's window: its own offer (unless it shows it already) and,
// once the partner offered too, the partner's.
void show_trade(World& world, uint32_t trader, bool own_too = true)
{
    // The companion has no viewer, so nothing is shown for it. When the second side makes its
    // offer, the first is called with `own_too` false and gets only the new half of the window.
    Viewer* viewer = viewer_of(world, trader);
    const auto own = world.trades.find(trader);
    if (!viewer || own == world.trades.end())
        return;
    if (own_too)
        send(*viewer, server::TradeOffer { true, name_of(world, trader), own->second.shown });
    const auto theirs = world.trades.find(own->second.partner);
    if (theirs != world.trades.end() && theirs->second.partner == trader)
        send(*viewer, server::TradeOffer { false, name_of(world, own->second.partner), theirs->second.shown });
}

// ---------------------------------------------------------------------------
// The commands.

struct CommandHandler {
    // One handler is made for each command and holds references, so its const methods still change
    // the world. std::visit picks the overload by the command's type, and the template at the end
    // takes every type without one of its own. A new command that is not given an overload is
    // therefore ignored without a word.
    World& world;
    Viewer& viewer;
    Creature& player;

    void operator()(const protocol::client::Blank&) const { } // The answer to a ping.
    // This only marks the viewer. The player stays in the world, and can still be seen and hit,
    // until leave_player is called.
    void operator()(const protocol::client::Logout&) const { viewer.closing = true; }
    void operator()(const protocol::client::Step& step) const { walk(step.direction); }
    void operator()(const protocol::client::WalkPath& path) const
    {
        // All steps of the path are taken within this one command. The first that is refused ends
        // it, so the client gets a single CancelWalk and no steps from a place it never reached.
        for (const Direction direction : path.steps)
            if (!walk(direction))
                break;
    }
    void operator()(const protocol::client::Turn& turn) const { turn_creature(world, player, turn.facing); }
    // Walks are taken whole as they come: the only walk left to stop is
    // the one that follows a creature.
    void operator()(const protocol::client::StopWalk&) const { viewer.follow_target = 0; }
    void operator()(const protocol::client::Stop&) const
    {
        viewer.attack_target = 0;
        viewer.follow_target = 0;
    }
    void operator()(const protocol::client::Say& say) const { talk(say); }
    void operator()(const protocol::client::SetModes& modes) const
    {
        // A value outside 1 to 3 keeps the mode as it was. land_attacks gives 1 the harder blows
        // and 3 the softer ones.
        if (modes.fight >= 1 && modes.fight <= 3)
            viewer.modes.fight = modes.fight;
        viewer.modes.chase = modes.chase == 1;
        viewer.modes.secure = modes.secure != 0;
    }
    void operator()(const protocol::client::Attack& attack) const { start_attack(attack.creature_id); }
    void operator()(const protocol::client::Follow& follow) const { start_follow(follow.creature_id); }
    void operator()(const protocol::client::Look& look) const
    {
        if (const auto place = place_of(look.place, look.stack_pos))
            describe(*place);
    }
    void operator()(const protocol::client::UseItem& use) const
    {
        const auto place = place_of(use.place, use.stack_pos);
        if (!place) {
            refuse(viewer);
            return;
        }
        use_item(*place, use.container);
    }
    void operator()(const protocol::client::UseWith& use) const
    {
        const auto from = place_of(use.from, use.from_stack_pos);
        const auto to = place_of(use.to, use.to_stack_pos);
        if (!from || !to) {
            refuse(viewer);
            return;
        }
        use_with(*from, use.from_item_id, *to);
    }
    void operator()(const protocol::client::UseOnCreature& use) const
    {
        const auto from = place_of(use.place, use.stack_pos);
        if (!from) {
            refuse(viewer);
            return;
        }
        use_on_creature(*from, use.item_id, use.creature_id);
    }
    void operator()(const protocol::client::MoveThing& move) const
    {
        const auto from = place_of(move.from, move.stack_pos);
        // The stack position of a destination is not needed, since what arrives is placed by its
        // layer.
        const auto to = place_of(move.to, 0);
        if (!from || !to) {
            refuse(viewer);
            return;
        }
        // The client moves creatures and items with the same command and tells them apart by this
        // id. A creature is pushed, which has rules of its own.
        if (move.item_id == protocol::creature_object_id) {
            push_creature(*from, *to);
            return;
        }
        auto destination = *to;
        if (auto* inside = std::get_if<ContainerPlace>(&destination); inside && std::holds_alternative<protocol::ItemPlaceSlot>(move.to))
            inside->index = std::get<protocol::ItemPlaceSlot>(move.to).index;
        move_item(*from, destination, move.item_id, move.count);
    }
    void operator()(const protocol::client::RequestTrade& request) const
    {
        const auto place = place_of(request.place, request.stack_pos);
        if (!place) {
            refuse(viewer);
            return;
        }
        request_trade(request.place, request.stack_pos, *place, request.item_id, request.partner_id);
    }
    void operator()(const protocol::client::LookInTrade& look) const
    {
        const auto own = world.trades.find(player.id);
        if (own == world.trades.end())
            return;
        const auto theirs = world.trades.find(own->second.partner);
        // The second list is the partner's offer, which may not have been made yet. The index
        // counts in the list as it was shown, with the offered item at 0 and the things inside it
        // after that.
        const TradeSide* side = look.second_list ? (theirs == world.trades.end() ? nullptr : &theirs->second) : &own->second;
        if (!side || look.index >= side->shown.size())
            return;
        if (const auto* item = std::get_if<ItemThing>(&side->shown[look.index]))
            describe_item(*item);
    }
    void operator()(const protocol::client::AcceptTrade&) const { accept_trade(world, player.id); }
    void operator()(const protocol::client::CloseTrade&) const { end_trade(world, player.id, true); }
    void operator()(const protocol::client::RotateItem& rotate) const
    {
        const auto place = place_of(rotate.place, rotate.stack_pos);
        const auto* map = place ? std::get_if<MapPlace>(&*place) : nullptr;
        // Each of these lines gives nothing when the one before it did, so the single check below
        // covers a place off the map, a thing out of reach, an item other than the client named,
        // and one that does not turn. The item's data is kept when its id changes.
        const auto item = map ? item_at(world, viewer, *place) : std::nullopt;
        const ItemKind* kind = item && item->item_id == rotate.item_id ? kind_of(world, *item) : nullptr;
        if (!kind || !kind->rotate_target) {
            refuse(viewer);
            return;
        }
        transform_on_map(*map, { *kind->rotate_target, item->data });
    }
    void operator()(const protocol::client::CloseContainer& close) const
    {
        // Only a window that was really open is answered, which keeps a repeated close from
        // sending a second message.
        if (viewer.open_containers.erase(close.container))
            send(viewer, server::ContainerClose { close.container });
    }
    void operator()(const protocol::client::RefreshTile& refresh) const
    {
        const auto tile = world.tiles.find(refresh.position);
        if (tile != world.tiles.end() && in_view(player.position, refresh.position))
            send(viewer, server::TileUpdate { refresh.position, wire_things(world, tile->second, &viewer) });
    }
    void operator()(const protocol::client::ContainerUp& up) const
    {
        const auto open = viewer.open_containers.find(up.container);
        // The parent is shown under the same window number, so the client's window changes its
        // contents and no new one opens. Outermost containers have no parent and are refused.
        const auto parent = open == viewer.open_containers.end() ? std::nullopt : parent_of(world, open->second);
        if (!parent) {
            refuse(viewer);
            return;
        }
        show_container(up.container, *parent);
    }
    void operator()(const protocol::client::TextWindowReply& reply) const
    {
        // Only the book is written on; a reply for any other window, or
        // one held too long, changes nothing.
        if (viewer.text_window != reply.window_id)
            return;
        // The window is used up by its first reply, even one that is then turned away for its
        // length. A second reply with the same id finds no window and changes nothing.
        viewer.text_window.reset();
        if (reply.text.size() > book_length)
            return;
        world.book_text = reply.text;
        world.book_author = player.name;
    }
    void operator()(const protocol::client::EditListReply& reply) const
    {
        if (viewer.guest_list_window != reply.list_id || reply.list_kind != guest_list_kind)
            return;
        // As with the book, the window is spent before the length is looked at. Both the window's
        // id and the kind of list have to match the one that was sent.
        viewer.guest_list_window.reset();
        if (reply.text.size() > guest_list_length)
            return;
        world.guest_list = reply.text;
    }
    void operator()(const protocol::client::RequestChannels&) const
    {
        send(viewer, server::ChannelList { { { practice_chat_channel, "Practice Chat" }, { help_channel, "Help" }, { own_channel_entry, "Private Chat Channel" } } });
    }
    void operator()(const protocol::client::OpenChannel& open) const { open_channel(open.channel_id); }
    void operator()(const protocol::client::LeaveChannel& leave) const { leave_channel(leave.channel_id); }
    // A private channel with a character of this world, online or not,
    // under the character's own spelling.
    void operator()(const protocol::client::OpenPrivateChannel& open) const
    {
        std::string spelled;
        if (character_number(open.name, &spelled)) {
            send(viewer, server::PrivateChannelOpen { spelled });
            return;
        }
        send_text(viewer, TextKind::Failure, "A player with this name does not exist.");
    }
    void operator()(const protocol::client::OpenOwnChannel&) const { open_own_channel(); }
    void operator()(const protocol::client::InviteToChannel& invite) const { invite_to_channel(invite.name); }
    void operator()(const protocol::client::ExcludeFromChannel& exclude) const { exclude_from_channel(exclude.name); }
    void operator()(const protocol::client::PartyInvite& invite) const { invite_to_party(invite.creature_id); }
    void operator()(const protocol::client::PartyJoin& join) const
    {
        const Party* party = party_led_by(world, join.creature_id);
        if (!party || !party->invited.contains(player.id)) {
            send_text(viewer, TextKind::Failure, fmt::format("{} has not invited you.", name_of(world, join.creature_id)));
            return;
        }
        // Accepting while already in a party would put the player in two at once, and the lookups
        // by member take the first party they find. The invitation stays open, so the player may
        // leave the old party and then join.
        if (party_with(world, player.id)) {
            send_text(viewer, TextKind::Failure, "You are already member of a party.");
            return;
        }
        join_party(world, join.creature_id, player.id);
    }
    void operator()(const protocol::client::PartyRevoke& revoke) const
    {
        Party* party = party_led_by(world, player.id);
        // erase both looks for the invitation and removes it. If it was the last one and there are
        // no members, tidy_parties then removes the party, so `party` is not used after that.
        if (!party || !party->invited.erase(revoke.creature_id)) {
            refuse(viewer);
            return;
        }
        send_text(viewer, TextKind::EventOnStatusLine, fmt::format("Invitation for {} has been revoked.", name_of(world, revoke.creature_id)));
        tell(world, revoke.creature_id, TextKind::EventOnStatusLine, fmt::format("{} has revoked the invitation.", player.name));
        tidy_parties(world);
        refresh_marks(world);
    }
    void operator()(const protocol::client::PartyPassLeadership& pass) const
    {
        Party* party = party_led_by(world, player.id);
        // Only a member can be given the lead, and erase checks that while taking it out of the
        // members. The old leader then becomes an ordinary member, which keeps the leader out of
        // the member set.
        if (!party || !party->members.erase(pass.creature_id)) {
            refuse(viewer);
            return;
        }
        party->members.insert(player.id);
        party->leader = pass.creature_id;
        tell_party(world, *party, 0, fmt::format("{} is now the leader of the party.", name_of(world, pass.creature_id)));
        refresh_marks(world);
    }
    void operator()(const protocol::client::PartyLeave&) const
    {
        if (!party_with(world, player.id)) {
            send_text(viewer, TextKind::Failure, "You are not in a party.");
            return;
        }
        leave_party(world, player.id);
    }
    void operator()(const protocol::client::RequestOutfit&) const
    {
        server::OutfitWindow window { player.outfit, {} };
        for (const OutfitOffer& offer : outfit_offers)
            window.choices.push_back({ offer.look_type, std::string(offer.name), offer.addons });
        send(viewer, std::move(window));
    }
    void operator()(const protocol::client::SetOutfit& set) const
    {
        const protocol::Outfit& outfit = set.outfit;
        const auto offer = std::find_if(outfit_offers.begin(), outfit_offers.end(), [&](const OutfitOffer& o) { return o.look_type == outfit.look_type; });
        // All four colours must be in range and the look must be one of those offered. The add-ons
        // asked for must also be among the bits offered: with 1 offered and 3 asked, 3 & ~1 leaves
        // 2 and the request is refused. An offer without add-ons allows none.
        const bool colours = outfit.head < outfit_colours && outfit.body < outfit_colours && outfit.legs < outfit_colours && outfit.feet < outfit_colours;
        if (offer == outfit_offers.end() || !colours || (outfit.addons & ~offer->addons.value_or(0)) != 0) {
            refuse(viewer);
            return;
        }
        player.outfit = outfit;
        const uint32_t id = player.id;
        tell_viewers_of(world, player.position, [&](Viewer&) -> ServerMessage { return server::CreatureOutfit { id, outfit }; });
    }
    void operator()(const protocol::client::AddVip& add) const
    {
        std::string spelled;
        const auto number = character_number(add.name, &spelled);
        if (!number) {
            send_text(viewer, TextKind::Failure, "A player with this name does not exist.");
            return;
        }
        auto& list = world.vip_lists[player.name];
        if (list.contains(*number)) {
            send_text(viewer, TextKind::Failure, "This player is already in your list.");
            return;
        }
        // A name that is already listed is answered before the limit is looked at, so a full list
        // still says which of the two applies. The list belongs to the character's name and stays
        // in the world when the player leaves.
        if (list.size() >= vip_limit) {
            send_text(viewer, TextKind::Failure, "You cannot add more players to your list.");
            return;
        }
        list.insert(*number);
        send(viewer, server::VipEntry { *number, spelled, is_online(world, spelled), 0 });
    }
    // The client takes the entry off its list at once; nothing to answer.
    void operator()(const protocol::client::RemoveVip& remove) const { world.vip_lists[player.name].erase(remove.creature_id); }
    void operator()(const protocol::client::BugReport& report) const
    {
        if (report.text.empty() || report.text.size() > report_length) {
            refuse(viewer);
            return;
        }
        world.notes.push_back(fmt::format("bug report from {}: {}", player.name, one_line(report.text)));
        send_text(viewer, TextKind::EventOnStatusLine, "Thank you. Your report has been sent to the keepers of the practice world.");
    }
    void operator()(const protocol::client::ReportViolation& report) const
    {
        std::string spelled;
        if (!character_number(report.name, &spelled)) {
            send_text(viewer, TextKind::Failure, "A player with this name does not exist.");
            return;
        }
        // The reason is held against the size of the table before it is used as an index. Each
        // entry is a set of bits, one for each action: a value of 5 has bits 0 and 2 set and
        // permits those two actions.
        if (report.reason >= violation_rights.size() || ((violation_rights[report.reason] >> report.action) & 1) == 0
            || report.comment.size() > report_length) {
            send_text(viewer, TextKind::Failure, "You may not make this report.");
            return;
        }
        world.notes.push_back(fmt::format("violation report from {} on {}: reason {} action {} statement {}: {}", player.name, spelled,
            report.reason, report.action, report.statement_id, one_line(report.comment)));
        send_text(viewer, TextKind::EventOnStatusLine, fmt::format("Thank you. Your report on {} has been sent to the keepers of the practice world.", spelled));
    }
    void operator()(const protocol::client::ShortcutJ&) const { send_text(viewer, TextKind::Failure, "Nothing happens."); }
    // The spare commands are never sent by a client of ours: noted, not answered.
    template<typename Other>
    void operator()(const Other&) const { }

    bool walk(Direction direction) const
    {
        const Facing facing = facing_of(direction);
        const Step step = direction_step(direction);
        // The tile stepped on and the place where the step ends can differ. For most tiles they
        // are the same, but stairs and the hole lead on to another floor, so both have to be free.
        const Position target = moved(player.position, step.dx, step.dy);
        const Position destination = step_destination(target);
        if (!is_walkable(world, target) || !is_walkable(world, destination)) {
            // The player turns even when the step is refused, and the cancel message tells the
            // client which way. The result lets a longer path stop here.
            player.facing = facing;
            send(viewer, server::CancelWalk { facing });
            return false;
        }
        player.facing = facing;
        move_creature(world, player, destination);
        return true;
    }

    void talk(const protocol::client::Say& say) const
    {
        // Empty and overlong texts are dropped without an answer. One talk id is then drawn for
        // the whole utterance, so every client that hears it gets the same number.
        if (say.text.empty() || say.text.size() > 255)
            return;
        const uint32_t talk_id = world.next_talk_id++;
        if (say.kind == protocol::TalkKind::Channel) {
            if (!viewer.channels.contains(say.channel)) {
                send_text(viewer, TextKind::Failure, "You are not in this channel.");
                return;
            }
            // The speaker is in the channel too and so gets the text back like everyone else. It
            // reaches members wherever they stand in the world.
            for (auto& [id, other] : world.viewers)
                if (other.channels.contains(say.channel))
                    send(other, server::Speech { talk_id, player.name, talk_channel, protocol::TalkTargetChannel { say.channel }, say.text });
            return;
        }
        if (say.kind == protocol::TalkKind::PrivateMessage) {
            for (auto& [id, other] : world.viewers)
                if (world.creatures.at(id).name == say.receiver) {
                    send(other, server::Speech { talk_id, player.name, talk_private, protocol::TalkTargetNone {}, say.text });
                    return;
                }
            if (equal_ignoring_case(say.receiver, companion_name) && world.companion_id) {
                plan_for_companion(world, CompanionDeed::Reply, player.id, companion_delay, say.text);
                return;
            }
            send_text(viewer, TextKind::Failure, "A player with this name is not online.");
            return;
        }
        const uint8_t kind = uint8_t(say.kind);
        const Position where = player.position;
        tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage {
            return server::Speech { talk_id, player.name, kind, protocol::TalkTargetPosition { where }, say.text };
        });
        // The greeting is answered after the player's own words have gone out, so clients show the
        // two in the right order.
        if (is_greeting(say.text))
            answer_greeting();
    }

    static bool is_greeting(std::string_view text)
    {
        // Only the letters up to the first other character count. "Hi, Mira" gives "hi" and is a
        // greeting, "hither" is not, and a text that starts with a space gives an empty word.
        std::string word;
        for (const char c : text) {
            if (!std::isalpha(static_cast<unsigned char>(c)))
                break;
            word += char(std::tolower(static_cast<unsigned char>(c)));
        }
        return word == "hi" || word == "hello" || word == "hail" || word == "hey";
    }

    void answer_greeting() const
    {
        for (auto& [id, creature] : world.creatures) {
            // The first townsperson within four tiles on the same floor answers, and only that
            // one. The reply names the player and is heard by everyone who has the speaker in
            // view, not just by the one who greeted.
            if (creature.kind != CreatureKind::Townsperson || !near_on_floor(creature.position, player.position, 4))
                continue;
            const std::string answer = fmt::format("Hello, {}! Welcome to the practice world. Have a look round the town, "
                                                   "open your bag, and mind the slime by the beach.",
                player.name);
            const uint32_t talk_id = world.next_talk_id++;
            const Position where = creature.position;
            const std::string speaker = creature.name;
            tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage {
                return server::Speech { talk_id, speaker, talk_say, protocol::TalkTargetPosition { where }, answer };
            });
            return;
        }
    }

    void describe(const Place& place) const
    {
        if (const auto* map = std::get_if<MapPlace>(&place)) {
            const auto tile = world.tiles.find(map->position);
            // Anything in view may be looked at, while item_at further down asks for the thing to
            // be within reach. Creatures are named from their record in the world, since the tile
            // has only their id.
            if (tile == world.tiles.end() || !in_view(player.position, map->position))
                return;
            const state::Thing thing = state::thing_at(tile->second, map->stack_position);
            if (const auto* creature = std::get_if<protocol::CreatureThing>(&thing)) {
                const auto found = world.creatures.find(creature->id);
                if (found == world.creatures.end())
                    return;
                send_text(viewer, TextKind::Information,
                    found->first == player.id ? "You see yourself." : fmt::format("You see {}.", found->second.name));
                return;
            }
            if (const auto* item = std::get_if<ItemThing>(&thing))
                describe_item(*item);
            return;
        }
        if (const auto item = item_at(world, viewer, place))
            describe_item(*item);
    }

    void describe_item(const ItemThing& item) const
    {
        const ItemKind* kind = find_kind(world.catalogue, item.item_id);
        std::string text = fmt::format("You see {}.", item_name(world, item));
        if (kind && kind->description)
            text += "\n" + *kind->description;
        send_text(viewer, TextKind::Information, std::move(text));
    }

    // Shows the container's contents in the window with this number.
    void show_container(uint8_t number, const ContainerKey& key) const
    {
        // A window that already has this number is overwritten, which is how going up changes what
        // a window shows. From here on the player is told of changes to this container through
        // tell_container_watchers.
        viewer.open_containers[number] = key;
        // The key does not hold the container's item id in every case, so it is found by the kind
        // of place. For an inner container that means looking through the parent for its serial.
        // If nothing is found, the window gets a plain name and no room.
        uint16_t item_id = 0;
        if (const auto* ground = std::get_if<GroundContainer>(&key))
            item_id = ground->item_id;
        else if (const auto* slot = std::get_if<InventoryContainer>(&key); slot && viewer.inventory[slot->slot])
            item_id = viewer.inventory[slot->slot]->item_id;
        else if (const auto* inner = std::get_if<InnerContainer>(&key))
            if (const auto parent = parent_of(world, key))
                for (const HeldItem& held : world.containers[*parent])
                    if (held.inner == inner->serial)
                        item_id = held.item.item_id;
        const ItemKind* kind = find_kind(world.catalogue, item_id);
        std::vector<protocol::Thing> contents;
        for (const HeldItem& inside : world.containers[key])
            contents.emplace_back(inside.item);
        send(viewer, server::ContainerOpen { number, item_id, kind ? kind->name : "a container", kind ? kind->capacity : uint8_t(0),
            parent_of(world, key).has_value(), std::move(contents) });
    }

    void use_item(const Place& place, uint8_t container) const
    {
        const auto item = item_at(world, viewer, place);
        if (!item) {
            send_text(viewer, TextKind::Failure, "You are too far away.");
            return;
        }
        const ItemKind* kind = find_kind(world.catalogue, item->item_id);
        // The order of these tests decides what using a thing means: containers open first, then
        // things that change when used, then vials, and after those a few items by id. Something
        // with two of these traits gets the first.
        if (kind && kind->container) {
            const auto key = container_key_at(world, viewer, place, item->item_id);
            if (!key) {
                refuse(viewer);
                return;
            }
            show_container(container_number(container, *key), *key);
            return;
        }
        const auto* map = std::get_if<MapPlace>(&place);
        if (map && kind && kind->use_target) {
            // A door opens or closes, unless it is locked.
            if (std::ranges::find(world.locked_doors, map->position) != world.locked_doors.end()) {
                send_text(viewer, TextKind::Failure, "It is locked.");
                return;
            }
            transform_on_map(*map, { *kind->use_target, item->data });
            return;
        }
        if (kind && kind->fluid_container) {
            // For a vial the data says what it holds, with 0 for empty. After drinking, the same
            // item stays in place with its data set to 0.
            if (item->data == 0) {
                send_text(viewer, TextKind::Failure, "It is empty.");
                return;
            }
            heal(world, player, healing);
            replace_at(place, { item->item_id, 0 });
            return;
        }
        switch (item->item_id) {
        case items::ladder:
            climb(ladder_top);
            return;
        case items::sign:
            // The sign's window number is not remembered, so a reply to it matches nothing. The
            // book's and the guest list's are kept in the viewer, and only the latest of each can
            // be answered.
            send(viewer, server::TextWindow { world.next_window_id++, item->item_id, 0, std::string(sign_text), "" });
            return;
        case items::book:
            viewer.text_window = world.next_window_id++;
            send(viewer, server::TextWindow { *viewer.text_window, item->item_id, uint16_t(book_length), world.book_text, world.book_author });
            return;
        case items::guest_list:
            viewer.guest_list_window = world.next_window_id++;
            send(viewer, server::EditList { guest_list_kind, *viewer.guest_list_window, world.guest_list });
            return;
        case items::key:
        case items::rope:
            send_text(viewer, TextKind::Failure, "Use it with something.");
            return;
        default:
            send_text(viewer, TextKind::Failure, "You cannot use this object.");
        }
    }

    void use_with(const Place& from, uint16_t item_id, const Place& to) const
    {
        const auto item = item_at(world, viewer, from);
        // The client names the item it believes to be at that place. If the place has changed
        // since, the item differs and the command stops before anything is used.
        if (!item || item->item_id != item_id) {
            send_text(viewer, TextKind::Failure, "You are too far away.");
            return;
        }
        const auto* target = std::get_if<MapPlace>(&to);
        const auto tile = target ? world.tiles.find(target->position) : world.tiles.end();
        const bool reachable = target && tile != world.tiles.end() && near_on_floor(player.position, target->position, 1);
        // This searches the whole stack of the target tile, so the client need not hit the exact
        // position of the thing meant. It gives false when the tile is missing or too far away,
        // which keeps the lookup from touching an end iterator.
        const auto holds = [&](uint16_t wanted) {
            return reachable && std::ranges::any_of(tile->second.stack, [&](const state::Thing& thing) {
                const auto* inside = std::get_if<ItemThing>(&thing);
                return inside && inside->item_id == wanted;
            });
        };
        if (item->item_id == items::rope && holds(items::rope_spot)) {
            climb(rope_top);
            return;
        }
        if (item->item_id == items::key && target && target->position == house_door && reachable) {
            turn_key();
            return;
        }
        const ItemKind* kind = kind_of(world, *item);
        // Pouring needs a full vial and a target tile within one step on the same floor that can
        // take an item. The vial stays with the player, empty.
        if (kind && kind->fluid_container && item->data != 0 && target && in_view(player.position, target->position)
            && target->position.z == player.position.z && chebyshev(player.position, target->position) <= 1) {
            // Poured out: the fluid lies on the ground a while.
            if (const auto there = world.tiles.find(target->position); there != world.tiles.end() && there->second.ground && holds_items(target->position)) {
                add_to_map(world, target->position, { items::pool, item->data });
                replace_at(from, { item->item_id, 0 });
                return;
            }
        }
        send_text(viewer, TextKind::Failure, "You cannot use this object.");
    }

    void use_on_creature(const Place& from, uint16_t item_id, uint32_t creature_id) const
    {
        const auto item = item_at(world, viewer, from);
        const auto target = world.creatures.find(creature_id);
        if (!item || item->item_id != item_id || target == world.creatures.end()) {
            send_text(viewer, TextKind::Failure, "You are too far away.");
            return;
        }
        const ItemKind* kind = kind_of(world, *item);
        if (!kind || !kind->fluid_container || item->data == 0) {
            send_text(viewer, TextKind::Failure, kind && kind->fluid_container ? "It is empty." : "You cannot use this object.");
            return;
        }
        // The vial must be within reach, but the creature to be healed may be up to seven tiles
        // away on the same floor. The vial is emptied only after all checks have passed.
        if (!near_on_floor(player.position, target->second.position, 7)) {
            send_text(viewer, TextKind::Failure, "You are too far away.");
            return;
        }
        heal(world, target->second, healing);
        replace_at(from, { item->item_id, 0 });
    }

    // The key locks the house door, closing it, or unlocks and opens it.
    void turn_key() const
    {
        state::Tile& tile = world.tiles[house_door];
        // The door is looked for in the stack, because other things may lie on the tile and its
        // position is not fixed.
        for (size_t index = 0; index < tile.stack.size(); ++index) {
            const auto* door = std::get_if<ItemThing>(&tile.stack[index]);
            if (!door || (door->item_id != items::open_door && door->item_id != items::closed_door))
                continue;
            const MapPlace place { house_door, uint8_t(index) };
            // Erasing the lock tells at the same time whether there was one. If so, the door is
            // unlocked and opened by one turn of the key. If not, an open door is closed first and
            // then locked, and a closed one is only locked.
            if (std::erase(world.locked_doors, house_door) > 0) {
                transform_on_map(place, { items::open_door, 0 });
                return;
            }
            if (door->item_id == items::open_door) {
                // An open door cannot be shut on a creature standing in the doorway. The lock is
                // added after this check, so a refused turn leaves the door as it was.
                if (!is_walkable(world, house_door) && !tile.creatures.empty()) {
                    refuse(viewer);
                    return;
                }
                transform_on_map(place, { items::closed_door, 0 });
            }
            world.locked_doors.push_back(house_door);
            return;
        }
        refuse(viewer);
    }

    void transform_on_map(const MapPlace& place, const ItemThing& changed) const
    {
        state::Tile& tile = world.tiles[place.position];
        // The changed item keeps its stack position, so the same number serves both for the tile
        // here and for the clients' copies.
        state::replace_thing(tile, place.stack_position, changed, layer_of(world, changed.item_id));
        tell_viewers_of(world, place.position, [&](Viewer&) -> ServerMessage {
            return server::TransformThing { place.position, place.stack_position, changed };
        });
    }

    // The item at a place becomes `changed`: a vial emptied, a stack counted down.
    void replace_at(const Place& place, const ItemThing& changed) const
    {
        // The place must have been checked with item_at before, in the same command. For a
        // container the lookup of the window throws when it is not open, and so does an index
        // beyond the contents. No index moves, since the item is changed where it is.
        if (const auto* map = std::get_if<MapPlace>(&place)) {
            transform_on_map(*map, changed);
        } else if (const auto* slot = std::get_if<InventoryPlace>(&place)) {
            viewer.inventory[slot->slot] = changed;
            send(viewer, server::InventorySet { slot->slot, changed });
        } else {
            const auto& inside = std::get<ContainerPlace>(place);
            const ContainerKey key = viewer.open_containers.at(inside.container);
            world.containers[key].at(inside.index).item = changed;
            tell_container_watchers(world, key, [&](uint8_t number) -> ServerMessage { return server::ContainerUpdate { number, inside.index, changed }; });
        }
    }

    // The item at a place goes, whole.
    void remove_at(const Place& place) const
    {
        if (const auto* map = std::get_if<MapPlace>(&place)) {
            remove_from_map(world, *map);
        } else if (const auto* slot = std::get_if<InventoryPlace>(&place)) {
            viewer.inventory[slot->slot].reset();
            send(viewer, server::InventoryClear { slot->slot });
        } else {
            const auto& inside = std::get<ContainerPlace>(place);
            // The key is copied and not looked up again, and all windows on this container are
            // told, not only the player's own. Things behind the removed one move down by one
            // index, so a place further back in the same container is out of date after this call.
            const ContainerKey key = viewer.open_containers.at(inside.container);
            auto& contents = world.containers[key];
            contents.erase(contents.begin() + inside.index);
            tell_container_watchers(world, key, [&](uint8_t number) -> ServerMessage { return server::ContainerRemove { number, inside.index }; });
        }
    }

    // Up a ladder or a rope: the player lands at `destination`.
    void climb(const Position& destination) const
    {
        // Somebody standing at the top blocks the climb, as does a missing floor. The move itself
        // is an ordinary one; the change of floor is worked out in view_change_messages.
        if (!is_walkable(world, destination)) {
            refuse(viewer);
            return;
        }
        move_creature(world, player, destination);
    }

    // The number the client asked for, or the lowest free one; a window
    // already showing the container is reused.
    uint8_t container_number(uint8_t asked, const ContainerKey& key) const
    {
        // A container that is already open keeps its window, so one player does not get two
        // windows on the same contents. Otherwise the number asked for is used if it is below 16
        // and free.
        for (const auto& [number, open] : viewer.open_containers)
            if (open == key)
                return number;
        if (asked < 16 && !viewer.open_containers.contains(asked))
            return asked;
        uint8_t number = 0;
        // The search ends at 15 even if that is taken too. With all sixteen windows open, the new
        // container replaces what window 15 showed, and numbers stay within what place_of can
        // read.
        while (number < 15 && viewer.open_containers.contains(number))
            ++number;
        return number;
    }

    // A creature next to the player is pushed one field.
    void push_creature(const Place& from, const Place& to) const
    {
        const auto* source = std::get_if<MapPlace>(&from);
        const auto* target = std::get_if<MapPlace>(&to);
        const auto tile = source ? world.tiles.find(source->position) : world.tiles.end();
        if (!target || tile == world.tiles.end()) {
            refuse(viewer);
            return;
        }
        const state::Thing thing = state::thing_at(tile->second, source->stack_position);
        const auto* standing = std::get_if<protocol::CreatureThing>(&thing);
        const auto creature = standing ? world.creatures.find(standing->id) : world.creatures.end();
        // The creature must stand next to the player, and its new place next to the old one, free
        // and without stairs. Townspeople stay where they are, and players cannot push themselves;
        // other players, the companion, animals and monsters can all be moved.
        if (creature == world.creatures.end() || creature->first == player.id || creature->second.kind == CreatureKind::Townsperson
            || !near_on_floor(player.position, source->position, 1) || !near_on_floor(source->position, target->position, 1)
            || !is_walkable(world, target->position) || step_destination(target->position) != target->position) {
            refuse(viewer);
            return;
        }
        move_creature(world, creature->second, target->position);
    }

    // Where an item moved to `to` goes: a map place, an empty inventory
    // slot, or a container's contents.
    using Destination = std::variant<MapPlace, InventoryPlace, ContainerKey>;

    std::optional<Destination> destination_of(const Place& to, const ItemThing& item) const
    {
        if (const auto* map = std::get_if<MapPlace>(&to))
            return *map;
        if (const auto* slot = std::get_if<InventoryPlace>(&to)) {
            // Onto a container worn in the slot: into it.
            const auto& worn = viewer.inventory[slot->slot];
            const ItemKind* worn_kind = worn ? kind_of(world, *worn) : nullptr;
            // Dropping a coin on the worn bag puts it into the bag. The exception is for things
            // that stack with what is worn. The item's kind is used here without a check, because
            // move_item has already refused items of no known kind.
            if (worn_kind && worn_kind->container && !(worn->item_id == item.item_id && kind_of(world, item)->cumulative))
                return ContainerKey { InventoryContainer { viewer.player_id, slot->slot } };
            return *slot;
        }
        const auto& inside = std::get<ContainerPlace>(to);
        const auto open = viewer.open_containers.find(inside.container);
        if (open == viewer.open_containers.end())
            return std::nullopt;
        // This index stands for the way up and not for a place among the contents, so the item
        // goes into the container around this one. An outermost container has none, and the move
        // is refused.
        if (inside.index == move_up_index) {
            const auto parent = parent_of(world, open->second);
            if (!parent)
                return std::nullopt;
            return *parent;
        }
        return open->second;
    }

    void move_item(const Place& from, const Place& to, uint16_t item_id, uint8_t count) const
    {
        // The move has three stages: check everything, take the item from its old place, put it in
        // the new one. All refusals come in the first stage, so an item cannot be lost halfway.
        const auto item = item_at(world, viewer, from);
        if (!item || item->item_id != item_id) {
            refuse(viewer);
            return;
        }
        const ItemKind* kind = find_kind(world.catalogue, item->item_id);
        if (!kind || !kind->movable) {
            send_text(viewer, TextKind::Failure, "You cannot move this object.");
            return;
        }
        const auto destination = destination_of(to, *item);
        if (!destination) {
            refuse(viewer);
            return;
        }
        // A stack splits: `count` of it move, the rest stays.
        const uint8_t held = kind->cumulative ? std::max<uint8_t>(item->data, 1) : 1;
        if (kind->cumulative && count == 0) {
            refuse(viewer);
            return;
        }
        // Asking for more than there is moves all. From a stack of 25, a count of 10 moves 10 and
        // leaves 15, and a count of 40 moves the 25 and counts as whole. For other items the data,
        // such as the fluid in a vial, goes along unchanged.
        const uint8_t moving = kind->cumulative ? std::min(count, held) : 1;
        const ItemThing moved_item { item->item_id, kind->cumulative ? moving : item->data };
        const bool whole = moving == held;
        const auto source_key = kind->container ? container_key_at(world, viewer, from, item->item_id) : std::nullopt;
        // The contents are stored under a key made from the container's place, which is about to
        // change. Whether there is anything to carry is settled here, while the old key still
        // holds.
        const bool has_contents = source_key && world.containers.contains(*source_key) && !world.containers[*source_key].empty();

        // Check the destination before anything changes.
        constexpr size_t no_merge = SIZE_MAX;
        size_t merge_with = no_merge; // A stack of the same kind in the destination container.
        if (const auto* map = std::get_if<MapPlace>(&*destination)) {
            // An item can be thrown up to seven tiles on the player's own floor, onto a tile in
            // view that has ground and nothing blocking on it.
            if (!in_view(player.position, map->position) || map->position.z != player.position.z
                || chebyshev(player.position, map->position) > 7 || !holds_items(map->position)) {
                refuse(viewer);
                return;
            }
        } else if (const auto* slot = std::get_if<InventoryPlace>(&*destination)) {
            const auto& there = viewer.inventory[slot->slot];
            // A taken slot accepts more of the same stacking kind up to 100 in all: 60 and 40 fit,
            // 60 and 41 are refused. Nothing is swapped, and moving a thing onto its own slot is
            // refused.
            const bool merges = there && kind->cumulative && there->item_id == item->item_id && int(there->data) + moving <= stack_limit;
            if (!kind->pickupable || (there && !merges) || (std::holds_alternative<InventoryPlace>(from) && std::get<InventoryPlace>(from).slot == slot->slot)) {
                refuse(viewer);
                return;
            }
        } else {
            const ContainerKey& key = std::get<ContainerKey>(*destination);
            // Putting a bag into itself, or into something it holds, would cut its contents off
            // from the rest of the world. `source_key` is set only for containers, which also
            // decides between the two texts.
            if (!kind->pickupable || (source_key && lies_within(world, key, *source_key))) {
                send_text(viewer, TextKind::Failure, source_key ? "This is impossible." : "You cannot move this object.");
                return;
            }
            const auto& contents = world.containers[key];
            if (kind->cumulative)
                for (size_t index = 0; index < contents.size(); ++index)
                    if (contents[index].item.item_id == item->item_id && int(contents[index].item.data) + moving <= stack_limit) {
                        merge_with = index;
                        break;
                    }
            // A whole item moved within its own container frees the place it takes, so a full
            // container does not refuse it. It is not merged either, since the stack found above
            // could be the very one being moved. It simply goes to the front.
            const bool leaves_here = whole && std::holds_alternative<ContainerPlace>(from) && viewer.open_containers.at(std::get<ContainerPlace>(from).container) == key;
            if (merge_with == no_merge && !leaves_here && contents.size() >= capacity_of(world, key)) {
                send_text(viewer, TextKind::Failure, "You cannot put more objects in this container.");
                return;
            }
            if (leaves_here)
                merge_with = no_merge;
        }

        // Take it from where it was.
        std::vector<HeldItem> carried;
        if (has_contents && whole) {
            // The contents are taken out from under the old key before the item leaves, and
            // windows on the container or on anything in it are closed. Players have to open it
            // again at its new place.
            carried = std::move(world.containers[*source_key]);
            world.containers.erase(*source_key);
            close_container_windows(world, *source_key);
        }
        if (source_key && whole)
            if (const auto* inner = std::get_if<InnerContainer>(&*source_key))
                world.inner_parents.erase(inner->serial);
        if (!whole)
            replace_at(from, { item->item_id, uint8_t(held - moving) });
        else
            remove_at(from);

        // Put it where it goes.
        std::optional<ContainerKey> contents_key;
        // Each branch also works out the key that the moved container has at its new place, for
        // the contents carried along.
        if (const auto* map = std::get_if<MapPlace>(&*destination)) {
            add_to_map(world, map->position, moved_item);
            contents_key = GroundContainer { map->position, item->item_id };
        } else if (const auto* slot = std::get_if<InventoryPlace>(&*destination)) {
            auto& there = viewer.inventory[slot->slot];
            // The earlier check has made sure that a taken slot holds the same kind and that the
            // sum stays within the limit, so the addition fits.
            const ItemThing placed = there ? ItemThing { item->item_id, uint8_t(there->data + moving) } : moved_item;
            there = placed;
            send(viewer, server::InventorySet { slot->slot, placed });
            contents_key = InventoryContainer { viewer.player_id, slot->slot };
        } else {
            const ContainerKey& key = std::get<ContainerKey>(*destination);
            if (merge_with != no_merge) {
                auto& stack = world.containers[key][merge_with];
                stack.item.data = uint8_t(stack.item.data + moving);
                const ItemThing merged = stack.item;
                const uint8_t index = uint8_t(merge_with);
                tell_container_watchers(world, key, [&](uint8_t number) -> ServerMessage { return server::ContainerUpdate { number, index, merged }; });
            } else {
                HeldItem placed { moved_item, 0 };
                // A container that goes in empty keeps a serial of 0 and gets one when it is first
                // opened. One with contents needs it now, because they are stored under it.
                if (has_contents && whole) {
                    placed.inner = world.next_inner_serial++;
                    contents_key = InnerContainer { placed.inner };
                }
                add_to_container(world, key, placed);
            }
        }
        if (has_contents && whole && contents_key) {
            auto& contents = world.containers[*contents_key];
            // Containers inside the moved one keep their own serials and contents; only their
            // parent has changed. Without this, going up from one of them would lead to the old
            // key.
            for (HeldItem& inside : carried)
                if (inside.inner != 0)
                    world.inner_parents[inside.inner] = *contents_key;
            contents.insert(contents.end(), carried.begin(), carried.end());
        }
    }

    // A tile with ground that nothing blocks can take an item.
    bool holds_items(const Position& position) const
    {
        // Unlike is_walkable, this lets a creature stand on the tile, and an item of an unknown
        // kind does not count as blocking.
        const auto tile = world.tiles.find(position);
        if (tile == world.tiles.end() || !tile->second.ground)
            return false;
        for (const state::Thing& thing : tile->second.stack)
            if (const auto* item = std::get_if<ItemThing>(&thing))
                if (const ItemKind* kind = find_kind(world.catalogue, item->item_id); kind && kind->blocks)
                    return false;
        return true;
    }

    void start_attack(uint32_t target) const
    {
        // A player either attacks or follows, so each order ends the other. A target of 0 means
        // that the attack is called off.
        viewer.follow_target = 0;
        if (target == 0) {
            viewer.attack_target = 0;
            return;
        }
        const auto found = world.creatures.find(target);
        // Players and the companion are tested before monsters so that they get a text of their
        // own, which depends on secure mode. Each refusal also sends CancelTarget, as the client
        // has already marked the creature by itself.
        if (found != world.creatures.end() && plays(found->second) && found->first != player.id) {
            send_text(viewer, TextKind::Failure,
                viewer.modes.secure ? "Turn secure mode off if you really want to attack unmarked players." : "Players may not be attacked in the practice world.");
            send(viewer, server::CancelTarget {});
            viewer.attack_target = 0;
            return;
        }
        if (found == world.creatures.end() || found->second.kind != CreatureKind::Monster) {
            send_text(viewer, TextKind::Failure, "You may not attack this creature.");
            send(viewer, server::CancelTarget {});
            viewer.attack_target = 0;
            return;
        }
        // Distance is not looked at here. The target is kept while the player walks up to it, and
        // land_attacks strikes once the two are next to each other.
        viewer.attack_target = target;
    }

    void start_follow(uint32_t target) const
    {
        viewer.attack_target = 0;
        viewer.follow_target = 0;
        if (target == 0)
            return;
        const auto found = world.creatures.find(target);
        // Any creature but oneself can be followed as long as it is in view. Whether it is on the
        // same floor is left to chase_and_follow, which ends the following when it is not.
        if (found == world.creatures.end() || found->first == player.id || !in_view(player.position, found->second.position)) {
            send_text(viewer, TextKind::Failure, "Target lost.");
            send(viewer, server::CancelTarget {});
            return;
        }
        viewer.follow_target = target;
    }

    void request_trade(const protocol::ItemPlace& wire_place, uint8_t stack_position, const Place& place, uint16_t item_id, uint32_t partner_id) const
    {
        const auto item = item_at(world, viewer, place);
        const ItemKind* kind = item ? kind_of(world, *item) : nullptr;
        if (!item || item->item_id != item_id) {
            send_text(viewer, TextKind::Failure, "You are too far away.");
            return;
        }
        if (!kind->movable || !kind->pickupable) {
            send_text(viewer, TextKind::Failure, "You cannot trade this object.");
            return;
        }
        const auto partner = world.creatures.find(partner_id);
        if (partner == world.creatures.end() || !plays(partner->second) || partner_id == player.id) {
            send_text(viewer, TextKind::Failure, "You can only trade with other players.");
            return;
        }
        // A player has one offer at a time, since offers are stored under the player's id. The
        // partner may have an offer open only if it was made to this player, in which case this
        // one answers it.
        if (world.trades.contains(player.id)) {
            send_text(viewer, TextKind::Failure, "You are already trading.");
            return;
        }
        if (!near_on_floor(player.position, partner->second.position, 2)) {
            send_text(viewer, TextKind::Failure, fmt::format("{} tells you to move closer.", partner->second.name));
            return;
        }
        const auto theirs = world.trades.find(partner_id);
        if (theirs != world.trades.end() && theirs->second.partner != player.id) {
            send_text(viewer, TextKind::Failure, "This person is already trading.");
            return;
        }
        const auto contents = kind->container ? container_key_at(world, viewer, place, item->item_id) : std::nullopt;
        // The item stays where it is and remains usable. The offer records its place as the client
        // named it and a copy of how it looked, and complete_trade compares the two before
        // anything changes hands. The list shown is fixed at this point.
        world.trades[player.id] = TradeSide { partner_id, wire_place, stack_position, *item, trade_listing(world, *item, contents), false };
        show_trade(world, player.id);
        // When this offer answers an earlier one, the partner already has its own half on screen
        // and only gets the new one. Otherwise the partner is told, or the companion plans its
        // answer.
        if (theirs != world.trades.end()) {
            show_trade(world, partner_id, false);
            return;
        }
        if (partner_id == world.companion_id)
            plan_for_companion(world, CompanionDeed::AnswerTrade, player.id, companion_delay);
        else
            tell(world, partner_id, TextKind::EventOnStatusLine, fmt::format("{} wants to trade with you.", player.name));
    }

    void invite_to_party(uint32_t invited) const
    {
        const auto found = world.creatures.find(invited);
        if (found == world.creatures.end() || !plays(found->second) || invited == player.id) {
            refuse(viewer);
            return;
        }
        // Somebody who is in a party cannot be invited to another, and somebody who is only
        // invited can, so several invitations may be open for one player.
        if (party_with(world, invited)) {
            send_text(viewer, TextKind::Failure, fmt::format("{} is already member of a party.", found->second.name));
            return;
        }
        Party* party = party_with(world, player.id);
        if (party && party->leader != player.id) {
            send_text(viewer, TextKind::Failure, "You may not invite players.");
            return;
        }
        // The first invitation makes the party, which then has a leader and no members. The
        // pointer is taken from the new entry because adding one may move the others.
        if (!party)
            party = &world.parties.emplace_back(Party { player.id, {}, {} });
        party->invited.insert(invited);
        send_text(viewer, TextKind::EventOnStatusLine, fmt::format("{} has been invited.", found->second.name));
        tell(world, invited, TextKind::EventOnStatusLine, fmt::format("{} has invited you to the party.", player.name));
        if (invited == world.companion_id)
            plan_for_companion(world, CompanionDeed::JoinParty, player.id, companion_delay);
        refresh_marks(world);
    }

    void open_channel(uint16_t channel) const
    {
        if (channel == practice_chat_channel || channel == help_channel) {
            viewer.channels.insert(channel);
            send(viewer, server::ChannelOpen { channel, channel == help_channel ? "Help" : "Practice Chat" });
            return;
        }
        if (channel == own_channel_entry) {
            open_own_channel();
            return;
        }
        const auto own = world.own_channels.find(channel);
        // A private channel opens for its owner and for those invited. All other numbers get the
        // same refusal, whether or not such a channel exists.
        if (own != world.own_channels.end() && (own->second.owner == player.id || own->second.invited.contains(player.id))) {
            viewer.channels.insert(channel);
            send(viewer, server::ChannelOpen { channel, own->second.name });
            return;
        }
        send_text(viewer, TextKind::Failure, "You may not join this channel.");
    }

    void leave_channel(uint16_t channel) const
    {
        // The one who leaves is taken out first and gets no message, as its client closed the
        // channel itself. If it was the owner, the loop below then finds only the others.
        viewer.channels.erase(channel);
        const auto own = world.own_channels.find(channel);
        if (own == world.own_channels.end() || own->second.owner != player.id)
            return;
        // The owner's leaving closes the channel for everyone in it.
        for (auto& [id, other] : world.viewers)
            if (other.channels.erase(channel))
                send(other, server::ChannelClose { channel });
        world.own_channels.erase(own);
    }

    std::optional<uint16_t> own_channel() const
    {
        // A player owns at most one channel, because open_own_channel shows the one that is there
        // before it would make another.
        for (const auto& [id, channel] : world.own_channels)
            if (channel.owner == player.id)
                return id;
        return std::nullopt;
    }

    void open_own_channel() const
    {
        std::optional<uint16_t> id = own_channel();
        if (!id) {
            if (world.own_channels.size() >= own_channel_limit) {
                send_text(viewer, TextKind::Failure, "No more private chat channels can be opened just now.");
                return;
            }
            // Numbers below 10 are kept for the fixed channels, and 65535 is the list's entry for
            // one's own. After 65534 the counter reaches 65535, wraps to 0 and is set to 10,
            // skipping numbers still in use. The limit above means that a free one is always
            // found.
            while (world.own_channels.contains(world.next_own_channel) || world.next_own_channel < 10 || world.next_own_channel == own_channel_entry)
                world.next_own_channel = uint16_t(world.next_own_channel + 1 < 10 ? 10 : world.next_own_channel + 1);
            id = world.next_own_channel++;
            world.own_channels[*id] = OwnChannel { player.id, fmt::format("{}'s Channel", player.name), {} };
        }
        viewer.channels.insert(*id);
        send(viewer, server::OwnChannelOpen { *id, world.own_channels.at(*id).name });
    }

    void invite_to_channel(const std::string& name) const
    {
        const auto id = own_channel();
        if (!id) {
            send_text(viewer, TextKind::Failure, "You have no private chat channel.");
            return;
        }
        Creature* invited = player_named(world, name);
        if (!invited) {
            send_text(viewer, TextKind::Failure, "A player with this name is not online.");
            return;
        }
        if (invited->id == player.id) {
            refuse(viewer);
            return;
        }
        OwnChannel& channel = world.own_channels.at(*id);
        // The invitation is kept by creature id and not by name, so it does not carry over to a
        // later visit of the same character. The insertion itself shows whether the player was
        // already invited.
        if (!channel.invited.insert(invited->id).second) {
            send_text(viewer, TextKind::Failure, fmt::format("{} has already been invited.", invited->name));
            return;
        }
        send_text(viewer, TextKind::EventOnStatusLine, fmt::format("{} has been invited.", invited->name));
        tell(world, invited->id, TextKind::EventOnStatusLine, fmt::format("{} invites you to a private chat channel.", player.name));
        if (invited->id == world.companion_id)
            plan_for_companion(world, CompanionDeed::GreetChannel, player.id, companion_delay, std::to_string(*id));
    }

    void exclude_from_channel(const std::string& name) const
    {
        const auto id = own_channel();
        if (!id) {
            send_text(viewer, TextKind::Failure, "You have no private chat channel.");
            return;
        }
        OwnChannel& channel = world.own_channels.at(*id);
        // The name is compared with those who are invited, not with everyone online. The id is
        // copied before the entry is erased, as it is still needed for the texts and for closing
        // the channel.
        const auto excluded = std::find_if(channel.invited.begin(), channel.invited.end(), [&](uint32_t invited) {
            return equal_ignoring_case(name_of(world, invited), name);
        });
        if (excluded == channel.invited.end()) {
            send_text(viewer, TextKind::Failure, fmt::format("{} has not been invited.", name));
            return;
        }
        const uint32_t gone = *excluded;
        channel.invited.erase(excluded);
        send_text(viewer, TextKind::EventOnStatusLine, fmt::format("{} has been excluded.", name_of(world, gone)));
        if (Viewer* other = viewer_of(world, gone); other && other->channels.erase(*id))
            send(*other, server::ChannelClose { *id });
    }

    // Takes the whole item at `place` out of the world, with what it holds.
    std::optional<std::pair<ItemThing, std::vector<HeldItem>>> take_whole(const Place& place, const ItemThing& expected) const
    {
        const auto item = item_at(world, viewer, place);
        // The data is compared too, so a stack that has shrunk or a vial that has been emptied
        // since the offer no longer counts as the thing that was offered.
        if (!item || item->item_id != expected.item_id || item->data != expected.data)
            return std::nullopt;
        const ItemKind* kind = kind_of(world, *item);
        std::vector<HeldItem> carried;
        const auto key = kind && kind->container ? container_key_at(world, viewer, place, item->item_id) : std::nullopt;
        if (key) {
            if (const auto contents = world.containers.find(*key); contents != world.containers.end()) {
                // What the container holds is taken out before the item, while its key still
                // points to it. The caller gets both and has to put them somewhere, as the world
                // no longer has them.
                carried = std::move(contents->second);
                world.containers.erase(contents);
            }
            close_container_windows(world, *key);
            if (const auto* inner = std::get_if<InnerContainer>(&*key))
                world.inner_parents.erase(inner->serial);
        }
        remove_at(place);
        return std::pair { *item, std::move(carried) };
    }

    // The player is given an item: into the bag while it has room, else at
    // the player's feet.
    void receive(const ItemThing& item, std::vector<HeldItem> contents) const
    {
        const ContainerKey bag = InventoryContainer { player.id, inventory_bag_slot };
        const auto& worn = viewer.inventory[inventory_bag_slot];
        const ItemKind* worn_kind = worn ? kind_of(world, *worn) : nullptr;
        // Only the worn bag itself is tried, not containers inside it, and it may just as well be
        // missing or replaced by something that holds nothing. Then the item goes on the ground.
        if (worn_kind && worn_kind->container && world.containers[bag].size() < worn_kind->capacity) {
            HeldItem held { item, 0 };
            if (!contents.empty()) {
                // A container given with contents gets a new serial, and the things inside are
                // stored under it before it is put in the bag. Containers among them take it as
                // their parent.
                held.inner = world.next_inner_serial++;
                for (HeldItem& inside : contents)
                    if (inside.inner != 0)
                        world.inner_parents[inside.inner] = InnerContainer { held.inner };
                world.containers[InnerContainer { held.inner }] = std::move(contents);
            }
            add_to_container(world, bag, held);
            return;
        }
        add_to_map(world, player.position, item);
        if (!contents.empty()) {
            auto& ground = world.containers[GroundContainer { player.position, item.item_id }];
            ground.insert(ground.end(), contents.begin(), contents.end());
        }
    }
};


// ---------------------------------------------------------------------------
// Trades that end, and the companion's deeds.

// Both sides gave their things: each gets the other's.
void complete_trade(World& world, uint32_t first, uint32_t second)
{
    struct Side {
        uint32_t id;
        TradeSide offer;
    };
    // Both offers are copied, because end_trade erases the stored ones before the goods are handed
    // out.
    const std::array<Side, 2> sides { Side { first, world.trades.at(first) }, Side { second, world.trades.at(second) } };
    // Each player's thing must still be where it was offered from.
    for (const Side& side : sides) {
        // The companion's goods are in its stock and have no place in the world to look at. For
        // the players both sides are checked before anything is taken, so that nobody gives a
        // thing and gets nothing back.
        if (side.id == world.companion_id)
            continue;
        Viewer* viewer = viewer_of(world, side.id);
        const auto place = place_of(side.offer.place, side.offer.stack_position);
        const auto item = viewer && place ? item_at(world, *viewer, *place) : std::nullopt;
        if (!item || item->item_id != side.offer.item.item_id || item->data != side.offer.item.data) {
            end_trade(world, first, true);
            return;
        }
    }
    // Both things are taken before either is given. A thing received goes in at the front of the
    // bag and moves the indexes, so giving first could make the place of the other side's offer
    // point to something else.
    std::array<std::pair<ItemThing, std::vector<HeldItem>>, 2> given;
    for (size_t index = 0; index < sides.size(); ++index) {
        const Side& side = sides[index];
        if (side.id == world.companion_id) {
            const auto kept = std::find_if(world.companion_stock.begin(), world.companion_stock.end(), [&](const ItemThing& thing) {
                return thing.item_id == side.offer.item.item_id && thing.data == side.offer.item.data;
            });
            if (kept != world.companion_stock.end())
                world.companion_stock.erase(kept);
            // What the companion gives carries no contents, as it does not offer containers in
            // companion_answers_trade's exchange of single stock items.
            given[index] = { side.offer.item, {} };
            continue;
        }
        CommandHandler handler { world, world.viewers.at(side.id), world.creatures.at(side.id) };
        given[index] = *handler.take_whole(*place_of(side.offer.place, side.offer.stack_position), side.offer.item);
    }
    end_trade(world, first, false);
    for (size_t index = 0; index < sides.size(); ++index) {
        // With two sides, 1 - index is the other one: what side 0 gave goes to side 1 and the
        // reverse. What the companion receives joins the end of its stock and can be offered again
        // later.
        const uint32_t receiver = sides[1 - index].id;
        auto& [item, contents] = given[index];
        if (receiver == world.companion_id) {
            world.companion_stock.push_back(item);
            continue;
        }
        CommandHandler handler { world, world.viewers.at(receiver), world.creatures.at(receiver) };
        handler.receive(item, std::move(contents));
    }
}

void accept_trade(World& world, uint32_t trader)
{
    const auto own = world.trades.find(trader);
    if (own == world.trades.end())
        return;
    const uint32_t partner = own->second.partner;
    const auto theirs = world.trades.find(partner);
    // Accepting needs an offer from both sides that are meant for each other. Before that it
    // changes nothing, and the trader is told to wait.
    if (theirs == world.trades.end() || theirs->second.partner != trader) {
        tell(world, trader, TextKind::Failure, "Wait for the other side's offer.");
        return;
    }
    own->second.accepted = true;
    // The first to accept only sets the flag, and the second completes the trade. The companion
    // accepts through a plan a moment later.
    if (theirs->second.accepted) {
        complete_trade(world, trader, partner);
        return;
    }
    if (partner == world.companion_id)
        plan_for_companion(world, CompanionDeed::AcceptTrade, trader, companion_delay);
}

// The companion speaks to a player privately.
void companion_says(World& world, uint32_t player, const std::string& text)
{
    if (Viewer* viewer = viewer_of(world, player))
        send(*viewer, server::Speech { world.next_talk_id++, std::string(companion_name), talk_private, protocol::TalkTargetNone {}, text });
}

void companion_answers_trade(World& world, uint32_t player)
{
    const auto offer = world.trades.find(player);
    // The plan was made a while ago, so the offer may have been withdrawn or changed to another
    // partner. The companion deals with one trade at a time and leaves a further one unanswered
    // here.
    if (offer == world.trades.end() || offer->second.partner != world.companion_id || world.trades.contains(world.companion_id))
        return;
    const ItemKind* kind = find_kind(world.catalogue, offer->second.item.item_id);
    if (kind && kind->container) {
        companion_says(world, player, "Thank you, but I have a bag of my own.");
        end_trade(world, player, true);
        return;
    }
    if (world.companion_stock.empty()) {
        companion_says(world, player, "I have nothing left to give you in return.");
        end_trade(world, player, true);
        return;
    }
    // The front of the stock is offered but stays there until the trade completes. The place
    // stored with this offer is a blank, which is fine because complete_trade does not look up
    // places for the companion.
    const ItemThing back = world.companion_stock.front();
    world.trades[world.companion_id] = TradeSide { player, protocol::ItemPlaceMap {}, 0, back, { back }, false };
    show_trade(world, player, false);
}

void companion_replies(World& world, uint32_t player, std::string_view text)
{
    std::string words;
    for (const char c : text)
        words += char(std::tolower(static_cast<unsigned char>(c)));
    const uint32_t companion = world.companion_id;
    // The words are looked for anywhere in the text, and their order matters. "leave the party"
    // contains "party" as well, so leaving has to be tried before inviting.
    if (words.find("leave") != std::string::npos) {
        if (party_with(world, companion)) {
            companion_says(world, player, "Farewell, party!");
            leave_party(world, companion);
        } else {
            companion_says(world, player, "I am in no party.");
        }
        return;
    }
    if (words.find("invite") != std::string::npos || words.find("party") != std::string::npos) {
        // Neither side may be in a party already. The new party has the companion as leader and
        // the player as its one invitation, and it lasts until that is taken up or the companion
        // leaves.
        if (party_with(world, companion) || party_with(world, player)) {
            companion_says(world, player, "One of us is in a party already.");
            return;
        }
        world.parties.push_back(Party { companion, {}, { player } });
        tell(world, player, TextKind::EventOnStatusLine, fmt::format("{} has invited you to the party.", companion_name));
        companion_says(world, player, "I have invited you: join my party!");
        refresh_marks(world);
        return;
    }
    if (words.find("trade") != std::string::npos) {
        companion_says(world, player, "Offer me a thing, and I will offer you one back.");
        return;
    }
    companion_says(world, player, fmt::format("Hello, {}! I practise here too. Offer me a trade, invite me to your party, "
                                              "or ask me to invite you.", name_of(world, player)));
}

void companion_greets_channel(World& world, uint16_t channel)
{
    const auto own = world.own_channels.find(channel);
    // By now the channel may have closed, or the companion may have been excluded again. Then it
    // says nothing.
    if (own == world.own_channels.end() || !own->second.invited.contains(world.companion_id))
        return;
    const uint32_t talk_id = world.next_talk_id++;
    for (auto& [id, viewer] : world.viewers)
        if (viewer.channels.contains(channel))
            send(viewer, server::Speech { talk_id, std::string(companion_name), talk_channel, protocol::TalkTargetChannel { channel }, "Thank you for the invitation!" });
}

void companion_acts(World& world)
{
    if (!world.companion_id)
        return;
    // Plans that are due are moved out before any is carried out, so a deed that adds or drops
    // plans does not disturb the loop. Those due keep the order in which they were made.
    std::vector<CompanionPlan> due;
    std::erase_if(world.companion_plans, [&](CompanionPlan& plan) {
        if (plan.at > world.time)
            return false;
        due.push_back(std::move(plan));
        return true;
    });
    for (const CompanionPlan& plan : due) {
        // The player who caused the plan may have left or been removed in the meantime, and the
        // deeds expect somebody to deal with.
        if (!world.creatures.contains(plan.player))
            continue;
        switch (plan.deed) {
        case CompanionDeed::AnswerTrade: companion_answers_trade(world, plan.player); break;
        case CompanionDeed::AcceptTrade: {
            const auto own = world.trades.find(world.companion_id);
            const auto theirs = world.trades.find(plan.player);
            // All of this is checked again because either side may have cancelled since. The
            // player's acceptance must still stand, and both offers have to exist for
            // complete_trade.
            if (own != world.trades.end() && theirs != world.trades.end() && own->second.partner == plan.player && theirs->second.accepted)
                complete_trade(world, plan.player, world.companion_id);
            break;
        }
        case CompanionDeed::JoinParty: join_party(world, plan.player, world.companion_id); break;
        case CompanionDeed::LeaveParty: leave_party(world, world.companion_id); break;
        case CompanionDeed::Reply: companion_replies(world, plan.player, plan.text); break;
        case CompanionDeed::GreetChannel: companion_greets_channel(world, uint16_t(std::atoi(plan.text.c_str()))); break;
        }
    }
    // A party the companion joined, it leaves after a while.
    if (const Party* party = party_with(world, world.companion_id); party && party->members.contains(world.companion_id)
        && world.time >= world.companion_party_until)
        leave_party(world, world.companion_id);
}

// Now and then the companion walks a few steps about the square, unless
// someone stands by it or it is busy with a player.
void companion_walks(World& world)
{
    if (!world.companion_id || world.time < world.companion_next_walk)
        return;
    // The next time is set before the companion looks whether it is busy, so being busy costs it
    // this walk and it tries again after the full interval.
    world.companion_next_walk = world.time + companion_walk_interval;
    Creature& companion = world.creatures.at(world.companion_id);
    // An offer made to the companion counts even if it has not answered it, and so does any
    // waiting plan. A player within two tiles also keeps it in place, which makes it easier to
    // talk and trade with.
    const bool busy = world.trades.contains(companion.id) || party_with(world, companion.id) || !world.companion_plans.empty()
        || std::ranges::any_of(world.trades, [&](const auto& entry) { return entry.second.partner == companion.id; })
        || std::ranges::any_of(world.viewers, [&](const auto& entry) { return near_on_floor(world.creatures.at(entry.first).position, companion.position, 2); });
    if (busy)
        return;
    // These are rows relative to its home, so it goes up two tiles and back down in four walks.
    // The beat moves on only when a walk is made; if the tile is taken, the same one is tried the
    // next time.
    constexpr std::array<int, 4> round { 0, -1, -2, -1 };
    const size_t next = (world.companion_beat + 1) % round.size();
    const Position target = moved(companion_home, 0, round[next]);
    if (!is_walkable(world, target))
        return;
    world.companion_beat = next;
    companion.facing = target.y > companion.position.y ? Facing::South : Facing::North;
    move_creature(world, companion, target);
    world.notes.push_back(fmt::format("companion at {} {} {}", target.x, target.y, target.z));
}

// Players who chase their target or follow a creature walk after it.
void chase_and_follow(World& world)
{
    for (auto& [id, viewer] : world.viewers) {
        // Following comes first; without it, the target of an attack is walked after only when
        // chase mode is on. Zero means that there is nobody to go after.
        const uint32_t target = viewer.follow_target ? viewer.follow_target : viewer.modes.chase ? viewer.attack_target : 0;
        if (!target || world.time < viewer.next_chase_step)
            continue;
        Creature& player = world.creatures.at(id);
        const auto found = world.creatures.find(target);
        if (found == world.creatures.end() || !in_view(player.position, found->second.position) || found->second.position.z != player.position.z) {
            // A lost target ends the following and is told. An attack is kept, so the player can
            // take it up again when the creature comes back into view.
            if (viewer.follow_target) {
                viewer.follow_target = 0;
                send(viewer, server::CancelTarget {});
                send_text(viewer, TextKind::Failure, "Target lost.");
            }
            continue;
        }
        // A neighbouring tile, diagonals included, is near enough both to strike and to follow.
        if (chebyshev(player.position, found->second.position) <= 1)
            continue;
        const auto direction = step_towards(world, player.position, found->second.position);
        if (!direction)
            continue;
        // The wait starts only after a step has been found. A player who is blocked tries again at
        // every call, and sets off as soon as the way is free.
        viewer.next_chase_step = world.time + chase_step_interval;
        player.facing = facing_of(*direction);
        const Step step = direction_step(*direction);
        move_creature(world, player, moved(player.position, step.dx, step.dy));
    }
}

// ---------------------------------------------------------------------------
// Time passing.

void monster_dies(World& world, uint32_t id)
{
    const auto found = world.creatures.find(id);
    if (found == world.creatures.end())
        return;
    // A copy is made because the record is erased below, while its name, place and home are still
    // needed for the texts and for its return.
    const Creature creature = found->second;
    state::Tile& tile = world.tiles[creature.position];
    const auto stack_position = creature_stack_position(tile, id);
    if (stack_position) {
        state::remove_thing(tile, *stack_position);
        tell_viewers_of(world, creature.position, [&](Viewer&) -> ServerMessage { return server::RemoveThing { creature.position, *stack_position }; });
    }
    // The creature leaves the tile and the records before the body is added, so clients see it go
    // and then the body appear.
    world.creatures.erase(found);
    add_to_map(world, creature.position, { items::dead_body, 0 });
    for (auto& [player_id, viewer] : world.viewers)
        if (viewer.attack_target == id) {
            viewer.attack_target = 0;
            send(viewer, server::CancelTarget {});
            send_text(viewer, TextKind::Information, fmt::format("You have defeated {}.", creature.name));
        }
    Creature reborn = creature;
    // add_creature takes the place where it puts a creature as its home, so the position has to be
    // set back here; otherwise the monster would settle where it died. It comes back with full
    // health and a new id.
    reborn.position = creature.home;
    reborn.hit_points = reborn.max_hit_points;
    world.respawns.push_back({ world.time + respawn_delay, std::move(reborn) });
}

void land_attacks(World& world)
{
    for (auto& [player_id, viewer] : world.viewers) {
        if (viewer.attack_target == 0)
            continue;
        const auto target = world.creatures.find(viewer.attack_target);
        // The target may have gone in some way other than dying by a blow. The client is told to
        // drop its mark so that both sides agree.
        if (target == world.creatures.end()) {
            viewer.attack_target = 0;
            send(viewer, server::CancelTarget {});
            continue;
        }
        Creature& monster = target->second;
        // Being out of reach only skips this round; the target stays.
        if (!near_on_floor(world.creatures.at(player_id).position, monster.position, 1))
            continue;
        // Offensive fighting hits harder, defensive fighting softer.
        const int rolled = std::uniform_int_distribution<int>(15, 30)(world.random);
        // The roll is 15 to 30. A roll of 20 becomes 24 in mode 1 and 16 in mode 3, so those modes
        // range from 18 to 36 and from 12 to 24, and the division rounds down.
        const int damage = viewer.modes.fight == 1 ? rolled * 6 / 5 : viewer.modes.fight == 3 ? rolled * 4 / 5 : rolled;
        monster.hit_points -= damage;
        // Place and id are copied because the monster's record is gone once monster_dies has run.
        // Effect, number and health are sent before that, so clients see the last blow land on a
        // creature they still have.
        const Position where = monster.position;
        const uint8_t health = uint8_t(std::clamp(monster.hit_points * 100 / monster.max_hit_points, 0, 100));
        const uint32_t id = monster.id;
        tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage { return server::MagicEffect { where, effect_blood }; });
        tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage { return server::AnimatedText { where, 180, std::to_string(damage) }; });
        tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage { return server::CreatureHealth { id, health }; });
        if (monster.hit_points <= 0)
            monster_dies(world, id);
    }
}

bool is_targeted(const World& world, uint32_t id)
{
    // wander asks this to keep a creature still while somebody attacks it, wherever that player
    // stands.
    return std::any_of(world.viewers.begin(), world.viewers.end(), [&](const auto& entry) { return entry.second.attack_target == id; });
}

void wander(World& world)
{
    for (auto& [id, creature] : world.creatures) {
        if (creature.kind != CreatureKind::Animal && creature.kind != CreatureKind::Monster)
            continue;
        if (world.time < creature.next_move)
            continue;
        // The next time is drawn before the other checks, so a creature that is held, blocked or
        // out of range loses its turn and waits as if it had moved. The numbers come from the
        // world's own seeded generator.
        creature.next_move = world.time + std::chrono::milliseconds(std::uniform_int_distribution<int>(1500, 3500)(world.random));
        if (is_targeted(world, id))
            continue;
        const Direction direction = Direction(std::uniform_int_distribution<int>(0, 3)(world.random));
        const Step step = direction_step(direction);
        const Position target = moved(creature.position, step.dx, step.dy);
        // The range is counted from home and not from where the creature is, so it cannot drift
        // away over time. Monsters stay within two tiles of it, animals within five.
        const int range = creature.kind == CreatureKind::Monster ? 2 : 5;
        if (!is_walkable(world, target) || chebyshev(target, creature.home) > range)
            continue;
        // Creatures keep off the stairs and out of doors: only open ground.
        const auto tile = world.tiles.find(target);
        if (tile == world.tiles.end() || !tile->second.ground || tile->second.ground->item_id != items::grass)
            continue;
        creature.facing = facing_of(direction);
        move_creature(world, creature, target);
        if (creature.kind == CreatureKind::Monster)
            world.notes.push_back(fmt::format("{} at {} {} {}", creature.name, target.x, target.y, target.z));
    }
}

} // namespace

// ---------------------------------------------------------------------------

Result<Catalogue> load_catalogue(const content::Content& content)
{
    // Both sources have to be read and parsed before anything is built, and the first failure is
    // returned as it stands. A catalogue is therefore either complete or not there at all.
    const auto items_source = content::read_content_text(content, "items.kdl");
    if (!items_source)
        return std::unexpected(content_failure(items_source.error()));
    const auto object_types = content::parse_items(*items_source);
    if (!object_types)
        return std::unexpected(content_failure(object_types.error()));
    const auto appearances_source = content::read_content_text(content, "appearances.kdl");
    if (!appearances_source)
        return std::unexpected(content_failure(appearances_source.error()));
    const auto appearance_set = content::parse_appearances(*appearances_source);
    if (!appearance_set)
        return std::unexpected(content_failure(appearance_set.error()));

    Catalogue catalogue;
    state::index_stack_layers(catalogue.layers, content::collect_appearances(*object_types, *appearance_set));
    // Kinds are stored under their object type number, so looking one up is a plain index. Numbers
    // the content does not use stay empty, and find_kind gives null for them.
    catalogue.kinds.resize(object_types->types.size());
    for (size_t number = 0; number < object_types->types.size(); ++number) {
        const auto& type = object_types->types[number];
        if (!type)
            continue;
        using content::ObjectFlag;
        ItemKind kind;
        kind.name = type->name;
        kind.description = type->description;
        kind.blocks = content::has_flag(*type, ObjectFlag::Unpass);
        kind.movable = !content::has_flag(*type, ObjectFlag::Unmove);
        kind.pickupable = content::has_flag(*type, ObjectFlag::Take);
        kind.container = content::has_flag(*type, ObjectFlag::Container);
        kind.cumulative = content::has_flag(*type, ObjectFlag::Cumulative);
        // The capacity is kept in one byte, so a value of 300 becomes 255 and a negative one 0.
        kind.capacity = uint8_t(std::clamp(content::attribute_value(*type, content::ObjectAttribute::Capacity), 0, 255));
        if (content::has_flag(*type, ObjectFlag::ChangeUse))
            if (const int32_t target = content::attribute_value(*type, content::ObjectAttribute::ChangeTarget); target > 0 && target < 65536)
                kind.use_target = uint16_t(target);
        if (content::has_flag(*type, ObjectFlag::Rotate))
            if (const int32_t target = content::attribute_value(*type, content::ObjectAttribute::RotateTarget); target > 0 && target < 65536)
                kind.rotate_target = uint16_t(target);
        kind.fluid_container = content::has_flag(*type, ObjectFlag::LiquidContainer);
        catalogue.kinds[number] = std::move(kind);
    }
    // These are the kinds the island cannot do without, and a missing one is reported here by
    // number. Other ids are looked up when they are needed, where null is handled.
    for (const uint16_t needed : { items::grass, items::sand, items::stone_floor, items::water, items::roof, items::wall_corner,
             items::open_door, items::oak, items::bag, items::dead_body, items::stairs })
        if (!find_kind(catalogue, needed))
            return fail("the content has no object type {}, which the practice world is built of", needed);
    return catalogue;
}

const ItemKind* find_kind(const Catalogue& catalogue, uint16_t item_id)
{
    // Ids can come from clients, so one beyond the table is as ordinary as a gap in it, and both
    // give null. The pointer goes into the catalogue and lasts as long as that does.
    if (item_id >= catalogue.kinds.size() || !catalogue.kinds[item_id])
        return nullptr;
    return &*catalogue.kinds[item_id];
}

protocol::server::WorldLight light_at(std::chrono::milliseconds time)
{
    // Noon at the start of the day, midnight half a day later.
    const double phase = double(time.count() % day_length.count()) / double(day_length.count());
    // The cosine gives 1 at the start of the day, 0 in the middle and 0.5 a quarter of the way, so
    // the light changes slowly around noon and midnight and faster in between. At a quarter day
    // the level is 40 + 210 * 0.5 = 145.
    const double daylight = 0.5 + 0.5 * std::cos(2 * std::numbers::pi * phase);
    const uint8_t level = uint8_t(std::lround(40 + 210 * daylight));
    // Full daylight is white; the night turns blue.
    const uint8_t colour = daylight > 0.35 ? 215 : 173;
    return { level, colour };
}

World generate_world(Catalogue catalogue, uint32_t seed)
{
    World world;
    world.catalogue = std::move(catalogue);
    // The seed does not shape the island, which is the same each time. It governs the creatures'
    // wandering and the strength of blows, so the same seed with the same calls gives the same
    // course of events.
    world.random.seed(seed);

    // The sea around the island reaches past the farthest view from its shore.
    constexpr int centre_x = 100, centre_y = 100, half_width = 18, half_height = 14, sea = 12;
    for (int x = centre_x - half_width - sea; x <= centre_x + half_width + sea; ++x)
        for (int y = centre_y - half_height - sea; y <= centre_y + half_height + sea; ++y) {
            // The offsets are scaled by the island's half width and half height, so a distance of
            // 1 is an ellipse. (82, 100) is exactly 1 and still sand. On the column x = 100, y =
            // 89 gives 11 / 14, about 0.79, and is grass, while y = 88 gives 0.86 and is sand.
            const double dx = double(x - centre_x) / half_width, dy = double(y - centre_y) / half_height;
            const double distance = std::sqrt(dx * dx + dy * dy);
            const uint16_t ground = distance > 1.0 ? items::water : distance > 0.82 ? items::sand : items::grass;
            fill_ground(world, { int16_t(x), int16_t(y), 0 }, ground);
        }
    // The town square and the path to the house door.
    for (int x = 96; x <= 104; ++x)
        for (int y = 97; y <= 103; ++y)
            fill_ground(world, { int16_t(x), int16_t(y), 0 }, items::stone_floor);
    for (int y = 97; y <= 97; ++y)
        for (int x = 105; x <= 107; ++x)
            fill_ground(world, { int16_t(x), int16_t(y), 0 }, items::stone_floor);
    // The house comes after the sea, the grass and the path, and before anything that lies in it,
    // because each tile it lays replaces what was there.
    build_house(world);

    for (const Position tree : { Position { 90, 95, 0 }, Position { 93, 106, 0 }, Position { 112, 104, 0 }, Position { 88, 101, 0 },
             Position { 97, 92, 0 }, Position { 113, 99, 0 }, Position { 101, 107, 0 } })
        put_item(world, tree, { items::oak, 0 });

    // Things lying about, and a bag with something in it.
    put_item(world, { 98, 102, 0 }, { items::gold_coin, 12 });
    put_item(world, vial_on_square, { items::vial, 0 });
    put_item(world, { 95, 99, 0 }, { items::torch, 0 });
    put_item(world, { 106, 92, 0 }, { items::round_shield, 0 });
    put_item(world, bag_on_floor, { items::bag, 0 });
    // Contents are stored apart from the bag's item, under its tile and item id, so this key has
    // to match the bag placed just above. The second value in a gold entry is the number of coins.
    world.containers[GroundContainer { bag_on_floor, items::bag }] = { { { items::gold_coin, 7 } }, { { items::vial, 0 } } };

    // What the house offers to use: a ladder up, a rope spot under the
    // upper floor's hole, a guest list, a bench that turns, a book upstairs;
    // and a sign on the square.
    put_item(world, ladder_foot, { items::ladder, 0 });
    put_item(world, rope_spot_place, { items::rope_spot, 0 });
    // This replaces the upper floor's stone at that place. step_destination sends whoever steps on
    // it down to the rope spot.
    fill_ground(world, hole_above, items::hole);
    put_item(world, guest_list_place, { items::guest_list, 0 });
    put_item(world, bench_place, { items::bench_east, 0 });
    put_item(world, book_in_house, { items::book, 0 });
    put_item(world, sign_on_square, { items::sign, 0 });

    Creature mira;
    mira.kind = CreatureKind::Townsperson;
    mira.name = "Mira";
    mira.position = { 102, 100, 0 };
    mira.facing = Facing::West;
    mira.outfit = { 1, 79, 86, 114, 115, 1 };
    mira.speed = 200;
    add_creature(world, std::move(mira));
    add_creature(world, slime("a garden slime", { 92, 98, 0 }, CreatureKind::Animal, 40));
    add_creature(world, slime("a garden slime", { 110, 102, 0 }, CreatureKind::Animal, 40));
    add_creature(world, slime("a bog slime", { 93, 103, 0 }, CreatureKind::Monster, 60));

    Creature companion;
    companion.kind = CreatureKind::Companion;
    companion.name = std::string(companion_name);
    companion.position = companion_home;
    companion.facing = Facing::East;
    companion.outfit = { 1, 95, 113, 95, 77, 2 };
    companion.hit_points = companion.max_hit_points = 150;
    // The id is kept because the companion is told apart from players by it in trades, parties and
    // plans. A value of 0 would mean a world without a companion.
    world.companion_id = add_creature(world, std::move(companion)).id;
    // The companion offers these from the front. What it gets in return goes to the end, so an
    // exchange leaves the number of things the same.
    world.companion_stock = { { items::round_shield, 0 }, { items::vial, life_fluid }, { items::torch, 0 } };
    world.companion_next_walk = companion_walk_interval;
    world.notes.push_back(fmt::format("companion at {} {} {}", companion_home.x, companion_home.y, companion_home.z));
    return world;
}

bool is_walkable(const World& world, const Position& position)
{
    // A place without a tile or without ground is open air. The ground is part of the stack as
    // well, so water blocks in the same way as a wall or an oak does. An item the catalogue does
    // not know counts as blocking.
    const auto tile = world.tiles.find(position);
    if (tile == world.tiles.end() || !tile->second.ground)
        return false;
    // One creature fills a tile. Two of them can therefore not end up in the same place through
    // walking, pushing or climbing, which all ask this first.
    if (!tile->second.creatures.empty())
        return false;
    for (const state::Thing& thing : tile->second.stack)
        if (const auto* item = std::get_if<ItemThing>(&thing))
            if (const ItemKind* kind = find_kind(world.catalogue, item->item_id); !kind || kind->blocks)
                return false;
    return true;
}

std::vector<protocol::MapTile> describe_positions(const World& world, const std::vector<Position>& positions, Viewer* viewer)
{
    std::vector<protocol::MapTile> entries;
    // A position without a tile still adds an empty one, since the client finds out where each
    // entry belongs by counting. The positions must come in the order that the map-area geometry
    // gives. Passing a viewer also marks the creatures described as known to it.
    for (const Position& position : positions) {
        const auto tile = world.tiles.find(position);
        protocol::push_map_tile(entries, tile == world.tiles.end() ? std::vector<protocol::Thing> {} : wire_things(world, tile->second, viewer));
    }
    return entries;
}

Position step_destination(const Position& position)
{
    // The way up leads from (108, 94, 0) to (108, 93, 1), and the way down from (108, 94, 1) to
    // (108, 95, 0). Both land beside the stairs and not on them, so that the next step does not
    // lead straight back.
    if (position == stairs_up)
        return moved({ stairs_up.x, stairs_up.y, int8_t(stairs_up.z + 1) }, 0, -1);
    if (position == stairs_down)
        return moved({ stairs_down.x, stairs_down.y, int8_t(stairs_down.z - 1) }, 0, 1);
    if (position == hole_above)
        return rope_spot_place;
    // A tile that leads nowhere else gives itself back. Callers compare the result with what they
    // asked to find out whether a tile changes the floor.
    return position;
}

std::optional<uint32_t> character_number(std::string_view name, std::string* spelled)
{
    const auto& names = character_names;
    for (size_t index = 0; index < names.size(); ++index)
        if (equal_ignoring_case(names[index], name)) {
            // The spelling is written only when a name is found, and only if the caller wants it.
            // It is the list's own form: "brENNA" gives "Brenna".
            if (spelled)
                *spelled = names[index];
            return first_character_number + uint32_t(index);
        }
    return std::nullopt;
}

uint32_t enter_player(World& world, const std::string& name)
{
    // The arrival point, or the nearest free place round it.
    Position position = arrival_point;
    // Each ring is tried in full, starting from its lowest column and row, so if (100, 100) is
    // taken the first candidate is (99, 99). The break leaves just the innermost loop; the outer
    // ones stop because the chosen place is now walkable. If nothing within five tiles is free,
    // the arrival point is kept.
    for (int ring = 0; ring < 6 && !is_walkable(world, position); ++ring)
        for (int dx = -ring; dx <= ring && !is_walkable(world, position); ++dx)
            for (int dy = -ring; dy <= ring; ++dy)
                if (const Position candidate = moved(arrival_point, dx, dy); is_walkable(world, candidate)) {
                    position = candidate;
                    break;
                }

    Creature player;
    player.kind = CreatureKind::Player;
    player.name = name;
    player.position = position;
    player.outfit = { 1, 78, 69, 58, 76, 0 };
    player.max_hit_points = 150;
    player.hit_points = 130; // A little worn from the journey: a vial of life fluid helps.
    player.light_level = 6; // The torch in hand.
    player.light_color = 206;
    // The player is put on the map before it is described below, so the first view already shows
    // the player standing there.
    const uint32_t id = add_creature(world, std::move(player)).id;

    Viewer& viewer = world.viewers[id];
    // The id has to be set before creatures are described for this viewer, because the party marks
    // on them are worked out from it.
    viewer.player_id = id;
    viewer.inventory[inventory_bag_slot] = ItemThing { items::bag, 0 };
    viewer.inventory[inventory_torch_slot] = ItemThing { items::torch, 0 };
    viewer.inventory[inventory_shield_slot] = ItemThing { items::round_shield, 0 };
    // The bag's contents are stored under the player and the slot. There are four things, and the
    // coins are first, at index 0.
    world.containers[InventoryContainer { id, inventory_bag_slot }]
        = { { { items::gold_coin, 25 } }, { { items::vial, life_fluid } }, { { items::key, 0 } }, { { items::rope, 0 } } };

    // Login comes first, before the map and everything that refers to it, as it tells the client
    // which creature is its own. The rest describes the state as it is now; later changes arrive
    // one by one.
    send(viewer, server::Login { id, 50, true });
    send(viewer, server::ViolationRights { violation_rights });
    send(viewer, server::MapDescription { position, describe_positions(world, protocol::description_positions(position), &viewer) });
    for (uint8_t slot = 1; slot < viewer.inventory.size(); ++slot)
        if (viewer.inventory[slot])
            send(viewer, server::InventorySet { slot, *viewer.inventory[slot] });
    send(viewer, player_stats(world.creatures.at(id)));
    server::PlayerSkills skills;
    skills.skills.fill({ 10, 0 });
    send(viewer, skills);
    send(viewer, server::PlayerIcons { 0 });
    send(viewer, light_at(world.time));
    send_text(viewer, TextKind::EventOnStatusLine, fmt::format("Welcome to the practice world, {}. Walk with the arrow keys, and say hi to Mira.", name));

    Creature& entered = world.creatures.at(id);
    // Those who already have this place in view need the new creature described for them, with the
    // marks each one sees. The newcomer is left out because its own map description has shown it.
    for (auto& [other_id, other] : world.viewers)
        if (other_id != id && in_view(world.creatures.at(other_id).position, position))
            send(other, server::AddThing { position, creature_thing(world, entered, &other) });
    tell_viewers_of(world, position, [&](Viewer&) -> ServerMessage { return server::MagicEffect { position, effect_arrival }; });

    // The VIP list kept for this character, and this character's friends
    // see it come online.
    const auto& names = character_names;
    for (const uint32_t number : world.vip_lists[name])
        if (const uint32_t index = number - first_character_number; index < names.size())
            send(viewer, server::VipEntry { number, std::string(names[index]), is_online(world, names[index]), 0 });
    tell_friends(world, name, true);
    return id;
}

void leave_player(World& world, uint32_t player_id)
{
    const auto found = world.creatures.find(player_id);
    if (found == world.creatures.end())
        return;
    // Trades and parties end; a private channel the player owned closes.
    end_trade(world, player_id, true);
    if (party_with(world, player_id))
        leave_party(world, player_id);
    // An invitation to somebody who has left could not be taken up any more, and it would keep a
    // party without members alive. That is why the parties are tidied after this.
    for (Party& party : world.parties)
        party.invited.erase(player_id);
    tidy_parties(world);
    for (auto channel = world.own_channels.begin(); channel != world.own_channels.end();) {
        // The player is taken off the guest list of every channel and, if it was the owner, the
        // channel is closed for all others in it. erase returns the next entry, so the loop goes
        // on from there.
        channel->second.invited.erase(player_id);
        if (channel->second.owner != player_id) {
            ++channel;
            continue;
        }
        for (auto& [id, other] : world.viewers)
            if (id != player_id && other.channels.erase(channel->first))
                send(other, server::ChannelClose { channel->first });
        channel = world.own_channels.erase(channel);
    }
    std::erase_if(world.companion_plans, [&](const CompanionPlan& plan) { return plan.player == player_id; });
    // Name and place are copied because they are needed after the record has been erased.
    const std::string name = found->second.name;
    const Position position = found->second.position;
    state::Tile& tile = world.tiles[position];
    if (const auto stack_position = creature_stack_position(tile, player_id)) {
        state::remove_thing(tile, *stack_position);
        // The viewer goes before the others are told, so that no message is made for the one who
        // is leaving. The second erase below covers a creature that was not found on its tile.
        world.viewers.erase(player_id);
        tell_viewers_of(world, position, [&](Viewer&) -> ServerMessage { return server::RemoveThing { position, *stack_position }; });
    }
    world.viewers.erase(player_id);
    world.creatures.erase(found);
    // What the player wore and carried leaves the world too. These containers are known by the
    // player's id, and a later visit under the same name gets a new one.
    std::erase_if(world.containers, [&](const auto& entry) {
        const auto* inventory = std::get_if<InventoryContainer>(&entry.first);
        return inventory && inventory->player_id == player_id;
    });
    // Inner containers carried away with the bag go too.
    for (bool removed = true; removed;) {
        // Removing one container can leave those inside it without a parent, so the passes go on
        // until one removes nothing. A box in a pouch in the bag takes two: the pouch goes once
        // the bag is gone, and then the box. Containers on the ground are left, even when nothing
        // is stored for them.
        removed = false;
        for (auto parent = world.inner_parents.begin(); parent != world.inner_parents.end();)
            if (!world.containers.contains(parent->second) && !std::holds_alternative<GroundContainer>(parent->second)) {
                world.containers.erase(InnerContainer { parent->first });
                parent = world.inner_parents.erase(parent);
                removed = true;
            } else {
                ++parent;
            }
    }
    // This is asked after the creature has been erased. Friends are not told that a character went
    // while another creature of that name is still in the world.
    if (!is_online(world, name))
        tell_friends(world, name, false);
}

void handle_command(World& world, uint32_t player_id, const protocol::ClientCommand& command)
{
    const auto viewer = world.viewers.find(player_id);
    const auto player = world.creatures.find(player_id);
    // A command for a player who is no longer there is dropped. The references handed to the
    // handler are good for this one command.
    if (viewer == world.viewers.end() || player == world.creatures.end())
        return;
    std::visit(CommandHandler { world, viewer->second, player->second }, command);
}

void advance_world(World& world, std::chrono::milliseconds time)
{
    // Time does not run backwards: an earlier value than the last leaves the clock as it was.
    // Movement comes before the blows, so whether two are next to each other is judged by where
    // they stand after it.
    world.time = std::max(world.time, time);
    wander(world);
    companion_acts(world);
    companion_walks(world);
    chase_and_follow(world);
    if (world.time >= world.next_attack) {
        // At most one round of blows falls in a call, however much time has passed since the last.
        world.next_attack = world.time + attack_interval;
        land_attacks(world);
    }
    for (size_t index = 0; index < world.respawns.size();) {
        // A monster whose home is taken waits in the list and is tried again at each call, so it
        // returns as soon as the tile is free. When one is taken out of the list, the next moves
        // into its index, which is why the index is not raised then.
        if (world.respawns[index].at > world.time || !is_walkable(world, world.respawns[index].creature.home)) {
            ++index;
            continue;
        }
        Creature creature = std::move(world.respawns[index].creature);
        world.respawns.erase(world.respawns.begin() + std::ptrdiff_t(index));
        const Position home = creature.home;
        // The creature now has a new id, so clients take it for one they have not met and get its
        // name again.
        Creature& placed = add_creature(world, std::move(creature));
        for (auto& [id, viewer] : world.viewers)
            if (in_view(world.creatures.at(id).position, home))
                send(viewer, server::AddThing { home, creature_thing(world, placed, &viewer) });
    }
    if (world.time >= world.next_light) {
        world.next_light = world.time + light_interval;
        for (auto& [id, viewer] : world.viewers)
            send(viewer, light_at(world.time));
    }
    if (world.time >= world.next_ping) {
        // The interval is read at each ping, so a change to it takes effect from the next one on.
        // The answer needs no handling beyond being accepted.
        world.next_ping = world.time + world.ping_interval;
        for (auto& [id, viewer] : world.viewers)
            send(viewer, server::Ping {});
    }
}

std::vector<ServerMessage> take_outbox(World& world, uint32_t player_id)
{
    const auto viewer = world.viewers.find(player_id);
    if (viewer == world.viewers.end())
        return {};
    // The outbox is handed over and left empty, so each message is given out once. Messages pile
    // up until this is called, and a player who is not in the world gets an empty list.
    return std::exchange(viewer->second.outbox, {});
}

} // namespace qm::practice
