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

// Server text kinds, as the console and the screen messages file them.
constexpr uint8_t text_welcome = 20;     // An event line in the console and the status line.
constexpr uint8_t text_description = 22; // A look: the console and the screen.
constexpr uint8_t text_failure = 23;     // A refusal: the status line.

constexpr uint8_t talk_say = 1;
constexpr uint8_t talk_private = 4;
constexpr uint8_t talk_channel = 5;

constexpr uint8_t effect_blood = 1;
constexpr uint8_t effect_arrival = 10;

constexpr uint8_t inventory_bag_slot = 3;
constexpr uint8_t inventory_torch_slot = 5;
constexpr uint8_t inventory_shield_slot = 6;

constexpr auto light_interval = 10'000ms;
constexpr auto attack_interval = 1000ms;
constexpr auto respawn_delay = 30'000ms;

Error content_failure(const content::ContentError& error)
{
    return Error { content::describe_content_error(error), {} };
}

int chebyshev(const Position& a, const Position& b)
{
    return std::max(std::abs(int(a.x) - int(b.x)), std::abs(int(a.y) - int(b.y)));
}

bool near_on_floor(const Position& a, const Position& b, int distance)
{
    return a.z == b.z && chebyshev(a, b) <= distance;
}

Facing facing_of(Direction direction)
{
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
    return { int16_t(position.x + dx), int16_t(position.y + dy), position.z };
}

// True when the client of a player standing at `centre` holds the tile at
// `position`: it lies inside the area a map description around `centre` covers.
bool in_view(const Position& centre, const Position& position)
{
    const FloorList floors = floors_for_description(centre.z);
    if (std::find(floors.begin(), floors.end(), int32_t(position.z)) == floors.end())
        return false;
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
    state::insert_thing(world.tiles[position], item, layer_of(world, item.item_id));
}

std::optional<uint8_t> creature_stack_position(const state::Tile& tile, uint32_t id)
{
    for (size_t index = 0; index < tile.stack.size() && index < 256; ++index)
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&tile.stack[index]); creature && creature->id == id)
            return uint8_t(index);
    return std::nullopt;
}

// The creature as a viewer's client is told of it: named the first time.
protocol::CreatureThing creature_thing(const Creature& creature, Viewer* viewer)
{
    protocol::CreatureThing thing;
    thing.id = creature.id;
    if (!viewer || viewer->known_creatures.insert(creature.id).second) {
        thing.replaces = 0;
        thing.name = creature.name;
    }
    thing.health = uint8_t(std::clamp(creature.hit_points * 100 / std::max(creature.max_hit_points, 1), 0, 100));
    thing.facing = creature.facing;
    thing.outfit = creature.outfit;
    thing.light_level = creature.light_level;
    thing.light_color = creature.light_color;
    thing.speed = creature.speed;
    return thing;
}

std::vector<protocol::Thing> wire_things(const World& world, const state::Tile& tile, Viewer* viewer)
{
    std::vector<protocol::Thing> things;
    things.reserve(tile.stack.size());
    for (const state::Thing& thing : tile.stack) {
        if (const auto* item = std::get_if<ItemThing>(&thing)) {
            things.emplace_back(*item);
        } else if (const auto* placed = std::get_if<protocol::CreatureThing>(&thing)) {
            const auto found = world.creatures.find(placed->id);
            if (found != world.creatures.end())
                things.emplace_back(creature_thing(found->second, viewer));
        }
    }
    return things;
}

void send(Viewer& viewer, ServerMessage message)
{
    viewer.outbox.push_back(std::move(message));
}

// Sends to every player whose client holds `position` a message made for it.
template<typename Make>
void tell_viewers_of(World& world, const Position& position, const Make& make)
{
    for (auto& [id, viewer] : world.viewers) {
        const auto player = world.creatures.find(id);
        if (player != world.creatures.end() && in_view(player->second.position, position))
            send(viewer, make(viewer));
    }
}

void send_text(Viewer& viewer, uint8_t kind, std::string text)
{
    send(viewer, server::TextMessage { kind, std::move(text) });
}

// Names as players type them: ASCII letters in either case.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

void refuse(Viewer& viewer)
{
    send_text(viewer, text_failure, "Sorry, not possible.");
}

// ---------------------------------------------------------------------------
// Making the island.

void fill_ground(World& world, const Position& position, uint16_t ground)
{
    state::Tile tile;
    state::insert_thing(tile, ItemThing { ground, 0 }, layer_of(world, ground));
    world.tiles[position] = std::move(tile);
}

// The house: walls round a stone floor on two floors, a door to the south,
// stairs between the floors and a roof over the whole.
void build_house(World& world)
{
    constexpr int left = 104, right = 110, top = 90, bottom = 96;
    for (int8_t floor = 0; floor <= 1; ++floor) {
        for (int x = left; x <= right; ++x)
            for (int y = top; y <= bottom; ++y) {
                const Position position { int16_t(x), int16_t(y), floor };
                fill_ground(world, position, items::stone_floor);
                const bool side = x == left || x == right, end = y == top || y == bottom;
                if (side && end)
                    put_item(world, position, { items::wall_corner, 0 });
                else if (end)
                    put_item(world, position, { items::wall_horizontal, 0 });
                else if (side)
                    put_item(world, position, { items::wall_vertical, 0 });
            }
        const Position steps = floor == 0 ? stairs_up : stairs_down;
        fill_ground(world, steps, items::stairs);
    }
    // The door: the wall of the south side gives way to it.
    const Position door { 107, bottom, 0 };
    fill_ground(world, door, items::stone_floor);
    put_item(world, door, { items::open_door, 0 });
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            fill_ground(world, { int16_t(x), int16_t(y), 2 }, items::roof);
}

Creature& add_creature(World& world, Creature creature)
{
    creature.id = world.next_creature_id++;
    creature.home = creature.position;
    const uint32_t id = creature.id;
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
    const std::optional<uint8_t> stack_position = creature_stack_position(source, creature.id);
    if (!stack_position)
        return;
    std::vector<std::pair<Position, uint8_t>> leaving; // Creatures that drop out of a moving player's view.
    const bool is_player = world.viewers.contains(creature.id);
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
            send(viewer, server::AddThing { to, creature_thing(creature, &viewer) });
    }
    if (is_player) {
        // Other creatures that this step takes out of the player's view.
        for (const auto& [id, other] : world.creatures) {
            if (id == creature.id || !in_view(from, other.position) || in_view(to, other.position))
                continue;
            if (const auto position = creature_stack_position(world.tiles[other.position], id))
                leaving.emplace_back(other.position, *position);
        }
    }
    const auto taken = state::remove_creature(source, creature.id);
    creature.position = to;
    if (taken)
        state::insert_thing(world.tiles[to], *taken, state::StackLayer::creature());
    if (is_player) {
        Viewer& viewer = world.viewers.at(creature.id);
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
    if (std::abs(dz) > 1 || std::abs(dx) >= protocol::map_area_columns || std::abs(dy) >= protocol::map_area_rows) {
        messages.push_back(server::MapDescription { to, describe_positions(world, protocol::description_positions(to), viewer) });
        return messages;
    }
    Position centre = from;
    const auto slice = [&](Facing side) {
        messages.push_back(server::MapSlice { side, describe_positions(world, protocol::slice_positions(centre, side), viewer), centre });
    };
    if (dz != 0) {
        // The floors shift diagonally with the change: the blocks above and
        // below gain a column and a row on the side the view moves towards.
        const bool up = dz > 0;
        centre.z = to.z;
        messages.push_back(server::FloorChange { up, centre, describe_positions(world, protocol::floor_change_positions(centre, up), viewer) });
        slice(up ? Facing::West : Facing::East);
        slice(up ? Facing::North : Facing::South);
    }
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
    Position position;
    uint8_t stack_position = 0;
};
struct InventoryPlace {
    uint8_t slot = 0;
};
struct ContainerPlace {
    uint8_t container = 0;
    uint8_t index = 0;
};
using Place = std::variant<MapPlace, InventoryPlace, ContainerPlace>;

std::optional<Place> place_of(const protocol::ItemPlace& place, uint8_t stack_position)
{
    if (const auto* map = std::get_if<protocol::ItemPlaceMap>(&place))
        return MapPlace { map->position, stack_position };
    const auto& slot = std::get<protocol::ItemPlaceSlot>(place);
    if (slot.slot >= 1 && slot.slot <= 10)
        return InventoryPlace { uint8_t(slot.slot) };
    if (slot.slot >= 64 && slot.slot < 64 + 16)
        return ContainerPlace { uint8_t(slot.slot - 64), slot.index };
    return std::nullopt;
}

std::vector<ItemThing>* open_contents(World& world, Viewer& viewer, uint8_t container)
{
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
    if (!contents || inside.index >= contents->size())
        return std::nullopt;
    return (*contents)[inside.index];
}

std::optional<ContainerKey> container_key_at(const Viewer& viewer, const Place& place, uint16_t item_id)
{
    if (const auto* map = std::get_if<MapPlace>(&place))
        return GroundContainer { map->position, item_id };
    if (const auto* slot = std::get_if<InventoryPlace>(&place))
        return InventoryContainer { viewer.player_id, slot->slot };
    return std::nullopt;
}

// Every open window on `key` is told of the change.
template<typename Make>
void tell_container_watchers(World& world, const ContainerKey& key, const Make& make)
{
    for (auto& [id, viewer] : world.viewers)
        for (const auto& [number, open] : viewer.open_containers)
            if (open == key)
                send(viewer, make(number));
}

void close_container_windows(World& world, const ContainerKey& key)
{
    for (auto& [id, viewer] : world.viewers)
        for (auto open = viewer.open_containers.begin(); open != viewer.open_containers.end();)
            if (open->second == key) {
                send(viewer, server::ContainerClose { open->first });
                open = viewer.open_containers.erase(open);
            } else {
                ++open;
            }
}

void remove_from_map(World& world, const MapPlace& place)
{
    state::Tile& tile = world.tiles[place.position];
    state::remove_thing(tile, place.stack_position);
    tell_viewers_of(world, place.position, [&](Viewer&) -> ServerMessage { return server::RemoveThing { place.position, place.stack_position }; });
}

void add_to_map(World& world, const Position& position, const ItemThing& item)
{
    put_item(world, position, item);
    tell_viewers_of(world, position, [&](Viewer&) -> ServerMessage { return server::AddThing { position, item }; });
}

std::string item_name(const World& world, const ItemThing& item)
{
    const ItemKind* kind = find_kind(world.catalogue, item.item_id);
    if (!kind)
        return "something";
    if (kind->cumulative && item.data > 1) {
        // "a gold coin" counted: "12 gold coins".
        std::string_view name = kind->name;
        if (name.starts_with("a "))
            name.remove_prefix(2);
        else if (name.starts_with("an "))
            name.remove_prefix(3);
        return fmt::format("{} {}s", item.data, name);
    }
    return kind->name;
}

// ---------------------------------------------------------------------------
// The commands.

struct CommandHandler {
    World& world;
    Viewer& viewer;
    Creature& player;

    void operator()(const protocol::client::Blank&) const { } // The answer to a ping.
    void operator()(const protocol::client::Logout&) const { viewer.closing = true; }
    void operator()(const protocol::client::Step& step) const { walk(step.direction); }
    void operator()(const protocol::client::WalkPath& path) const
    {
        for (const Direction direction : path.steps)
            if (!walk(direction))
                break;
    }
    void operator()(const protocol::client::Turn& turn) const { turn_creature(world, player, turn.facing); }
    void operator()(const protocol::client::Stop&) const { stop_attack(); }
    void operator()(const protocol::client::Say& say) const { talk(say); }
    void operator()(const protocol::client::Attack& attack) const { start_attack(attack.creature_id); }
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
    void operator()(const protocol::client::MoveThing& move) const
    {
        const auto from = place_of(move.from, move.stack_pos);
        const auto to = place_of(move.to, 0);
        if (!from || !to || move.item_id == 99) {
            refuse(viewer);
            return;
        }
        move_item(*from, *to, move.item_id);
    }
    void operator()(const protocol::client::CloseContainer& close) const
    {
        if (viewer.open_containers.erase(close.container))
            send(viewer, server::ContainerClose { close.container });
    }
    void operator()(const protocol::client::RefreshTile& refresh) const
    {
        const auto tile = world.tiles.find(refresh.position);
        if (tile != world.tiles.end() && in_view(player.position, refresh.position))
            send(viewer, server::TileUpdate { refresh.position, wire_things(world, tile->second, &viewer) });
    }
    void operator()(const protocol::client::RequestChannels&) const
    {
        send(viewer, server::ChannelList { { { 1, "Practice Chat" }, { 2, "Help" } } });
    }
    void operator()(const protocol::client::OpenChannel& open) const
    {
        if (open.channel_id == 1 || open.channel_id == 2)
            send(viewer, server::ChannelOpen { open.channel_id, open.channel_id == 1 ? "Practice Chat" : "Help" });
    }
    // A private channel with a character of this world, online or not,
    // under the character's own spelling.
    void operator()(const protocol::client::OpenPrivateChannel& open) const
    {
        for (const std::string_view name : practice_characters)
            if (equal_ignoring_case(name, open.name)) {
                send(viewer, server::PrivateChannelOpen { std::string(name) });
                return;
            }
        send_text(viewer, text_failure, "A player with this name does not exist.");
    }
    // Everything else the practice world does not offer: noted, not answered.
    template<typename Other>
    void operator()(const Other&) const { }

    bool walk(Direction direction) const
    {
        const Facing facing = facing_of(direction);
        const Step step = direction_step(direction);
        const Position target = moved(player.position, step.dx, step.dy);
        const Position destination = step_destination(target);
        if (!is_walkable(world, target) || !is_walkable(world, destination)) {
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
        if (say.text.empty() || say.text.size() > 255)
            return;
        const uint32_t talk_id = world.next_talk_id++;
        if (say.kind == protocol::TalkKind::Channel) {
            for (auto& [id, other] : world.viewers)
                send(other, server::Speech { talk_id, player.name, talk_channel, protocol::TalkTargetChannel { say.channel }, say.text });
            return;
        }
        if (say.kind == protocol::TalkKind::PrivateMessage) {
            for (auto& [id, other] : world.viewers)
                if (world.creatures.at(id).name == say.receiver) {
                    send(other, server::Speech { talk_id, player.name, talk_private, protocol::TalkTargetNone {}, say.text });
                    return;
                }
            send_text(viewer, text_failure, "A player with this name is not online.");
            return;
        }
        const uint8_t kind = uint8_t(say.kind);
        const Position where = player.position;
        tell_viewers_of(world, where, [&](Viewer&) -> ServerMessage {
            return server::Speech { talk_id, player.name, kind, protocol::TalkTargetPosition { where }, say.text };
        });
        if (is_greeting(say.text))
            answer_greeting();
    }

    static bool is_greeting(std::string_view text)
    {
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
            if (tile == world.tiles.end() || !in_view(player.position, map->position))
                return;
            const state::Thing thing = state::thing_at(tile->second, map->stack_position);
            if (const auto* creature = std::get_if<protocol::CreatureThing>(&thing)) {
                const auto found = world.creatures.find(creature->id);
                if (found == world.creatures.end())
                    return;
                send_text(viewer, text_description,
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
        send_text(viewer, text_description, std::move(text));
    }

    void use_item(const Place& place, uint8_t container) const
    {
        const auto item = item_at(world, viewer, place);
        if (!item) {
            send_text(viewer, text_failure, "You are too far away.");
            return;
        }
        const ItemKind* kind = find_kind(world.catalogue, item->item_id);
        if (kind && kind->container) {
            const auto key = container_key_at(viewer, place, item->item_id);
            if (!key) {
                refuse(viewer);
                return;
            }
            const uint8_t number = container_number(container, *key);
            viewer.open_containers[number] = *key;
            std::vector<protocol::Thing> contents;
            for (const ItemThing& inside : world.containers[*key])
                contents.emplace_back(inside);
            send(viewer, server::ContainerOpen { number, item->item_id, kind->name, kind->capacity, false, std::move(contents) });
            return;
        }
        if (const auto* map = std::get_if<MapPlace>(&place); map && kind && kind->use_target) {
            // A door opens or closes.
            state::Tile& tile = world.tiles[map->position];
            const ItemThing changed { *kind->use_target, item->data };
            state::replace_thing(tile, map->stack_position, changed, layer_of(world, changed.item_id));
            tell_viewers_of(world, map->position, [&](Viewer&) -> ServerMessage {
                return server::TransformThing { map->position, map->stack_position, changed };
            });
            return;
        }
        send_text(viewer, text_failure, "You cannot use this object.");
    }

    // The number the client asked for, or the lowest free one; a window
    // already showing the container is reused.
    uint8_t container_number(uint8_t asked, const ContainerKey& key) const
    {
        for (const auto& [number, open] : viewer.open_containers)
            if (open == key)
                return number;
        if (asked < 16 && !viewer.open_containers.contains(asked))
            return asked;
        uint8_t number = 0;
        while (number < 15 && viewer.open_containers.contains(number))
            ++number;
        return number;
    }

    void move_item(const Place& from, const Place& to, uint16_t item_id) const
    {
        const auto item = item_at(world, viewer, from);
        if (!item || item->item_id != item_id) {
            refuse(viewer);
            return;
        }
        const ItemKind* kind = find_kind(world.catalogue, item->item_id);
        if (!kind || !kind->movable) {
            send_text(viewer, text_failure, "You cannot move this object.");
            return;
        }
        const auto source_key = container_key_at(viewer, from, item->item_id);
        const bool has_contents = kind->container && source_key && !world.containers[*source_key].empty();

        // Check the destination before anything changes.
        if (const auto* map = std::get_if<MapPlace>(&to)) {
            if (!in_view(player.position, map->position) || map->position.z != player.position.z
                || chebyshev(player.position, map->position) > 7 || !holds_items(map->position)) {
                refuse(viewer);
                return;
            }
        } else if (const auto* slot = std::get_if<InventoryPlace>(&to)) {
            if (!kind->pickupable || viewer.inventory[slot->slot]) {
                refuse(viewer);
                return;
            }
        } else {
            const auto& inside = std::get<ContainerPlace>(to);
            const auto* contents = open_contents(world, viewer, inside.container);
            if (!contents || !kind->pickupable || kind->container) {
                refuse(viewer);
                return;
            }
            const auto open = viewer.open_containers.at(inside.container);
            if (contents->size() >= find_container_capacity(open)) {
                send_text(viewer, text_failure, "You cannot put more objects in this container.");
                return;
            }
        }

        // Take it from where it was.
        std::vector<ItemThing> carried;
        if (has_contents) {
            carried = std::move(world.containers[*source_key]);
            world.containers.erase(*source_key);
            close_container_windows(world, *source_key);
        }
        if (const auto* map = std::get_if<MapPlace>(&from)) {
            remove_from_map(world, *map);
        } else if (const auto* slot = std::get_if<InventoryPlace>(&from)) {
            viewer.inventory[slot->slot].reset();
            send(viewer, server::InventoryClear { slot->slot });
        } else {
            const auto& inside = std::get<ContainerPlace>(from);
            const ContainerKey key = viewer.open_containers.at(inside.container);
            auto& contents = world.containers[key];
            contents.erase(contents.begin() + inside.index);
            tell_container_watchers(world, key, [&](uint8_t number) -> ServerMessage { return server::ContainerRemove { number, inside.index }; });
        }

        // Put it where it goes.
        std::optional<ContainerKey> destination_key;
        if (const auto* map = std::get_if<MapPlace>(&to)) {
            add_to_map(world, map->position, *item);
            destination_key = GroundContainer { map->position, item->item_id };
        } else if (const auto* slot = std::get_if<InventoryPlace>(&to)) {
            viewer.inventory[slot->slot] = *item;
            send(viewer, server::InventorySet { slot->slot, *item });
            destination_key = InventoryContainer { viewer.player_id, slot->slot };
        } else {
            const ContainerKey key = viewer.open_containers.at(std::get<ContainerPlace>(to).container);
            auto& contents = world.containers[key];
            contents.insert(contents.begin(), *item);
            tell_container_watchers(world, key, [&](uint8_t number) -> ServerMessage { return server::ContainerAdd { number, *item }; });
        }
        if (has_contents && destination_key) {
            auto& contents = world.containers[*destination_key];
            contents.insert(contents.end(), carried.begin(), carried.end());
        }
    }

    uint8_t find_container_capacity(const ContainerKey& key) const
    {
        const uint16_t item_id = std::visit(
            [&](const auto& place) -> uint16_t {
                using T = std::decay_t<decltype(place)>;
                if constexpr (std::is_same_v<T, GroundContainer>) {
                    return place.item_id;
                } else {
                    const auto& slot = viewer.inventory[place.slot];
                    return slot ? slot->item_id : 0;
                }
            },
            key);
        const ItemKind* kind = find_kind(world.catalogue, item_id);
        return kind ? kind->capacity : 0;
    }

    // A tile with ground that nothing blocks can take an item.
    bool holds_items(const Position& position) const
    {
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
        if (target == 0) {
            viewer.attack_target = 0;
            return;
        }
        const auto found = world.creatures.find(target);
        if (found == world.creatures.end() || found->second.kind != CreatureKind::Monster) {
            send_text(viewer, text_failure, "You may not attack this creature.");
            send(viewer, server::CancelTarget {});
            viewer.attack_target = 0;
            return;
        }
        viewer.attack_target = target;
    }

    void stop_attack() const { viewer.attack_target = 0; }
};

// ---------------------------------------------------------------------------
// Time passing.

void monster_dies(World& world, uint32_t id)
{
    const auto found = world.creatures.find(id);
    if (found == world.creatures.end())
        return;
    const Creature creature = found->second;
    state::Tile& tile = world.tiles[creature.position];
    const auto stack_position = creature_stack_position(tile, id);
    if (stack_position) {
        state::remove_thing(tile, *stack_position);
        tell_viewers_of(world, creature.position, [&](Viewer&) -> ServerMessage { return server::RemoveThing { creature.position, *stack_position }; });
    }
    world.creatures.erase(found);
    add_to_map(world, creature.position, { items::dead_body, 0 });
    for (auto& [player_id, viewer] : world.viewers)
        if (viewer.attack_target == id) {
            viewer.attack_target = 0;
            send(viewer, server::CancelTarget {});
            send_text(viewer, text_description, fmt::format("You have defeated {}.", creature.name));
        }
    Creature reborn = creature;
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
        if (target == world.creatures.end()) {
            viewer.attack_target = 0;
            send(viewer, server::CancelTarget {});
            continue;
        }
        Creature& monster = target->second;
        if (!near_on_floor(world.creatures.at(player_id).position, monster.position, 1))
            continue;
        const int damage = std::uniform_int_distribution<int>(15, 30)(world.random);
        monster.hit_points -= damage;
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
    return std::any_of(world.viewers.begin(), world.viewers.end(), [&](const auto& entry) { return entry.second.attack_target == id; });
}

void wander(World& world)
{
    for (auto& [id, creature] : world.creatures) {
        if (creature.kind != CreatureKind::Animal && creature.kind != CreatureKind::Monster)
            continue;
        if (world.time < creature.next_move)
            continue;
        creature.next_move = world.time + std::chrono::milliseconds(std::uniform_int_distribution<int>(1500, 3500)(world.random));
        if (is_targeted(world, id))
            continue;
        const Direction direction = Direction(std::uniform_int_distribution<int>(0, 3)(world.random));
        const Step step = direction_step(direction);
        const Position target = moved(creature.position, step.dx, step.dy);
        const int range = creature.kind == CreatureKind::Monster ? 2 : 5;
        if (!is_walkable(world, target) || chebyshev(target, creature.home) > range)
            continue;
        // Creatures keep off the stairs and out of doors: only open ground.
        const auto tile = world.tiles.find(target);
        if (tile == world.tiles.end() || !tile->second.ground || tile->second.ground->item_id != items::grass)
            continue;
        creature.facing = facing_of(direction);
        move_creature(world, creature, target);
    }
}

} // namespace

// ---------------------------------------------------------------------------

Result<Catalogue> load_catalogue(const content::Content& content)
{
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
        kind.capacity = uint8_t(std::clamp(content::attribute_value(*type, content::ObjectAttribute::Capacity), 0, 255));
        if (content::has_flag(*type, ObjectFlag::ChangeUse))
            if (const int32_t target = content::attribute_value(*type, content::ObjectAttribute::ChangeTarget); target > 0 && target < 65536)
                kind.use_target = uint16_t(target);
        catalogue.kinds[number] = std::move(kind);
    }
    for (const uint16_t needed : { items::grass, items::sand, items::stone_floor, items::water, items::roof, items::wall_corner,
             items::open_door, items::oak, items::bag, items::dead_body, items::stairs })
        if (!find_kind(catalogue, needed))
            return fail("the content has no object type {}, which the practice world is built of", needed);
    return catalogue;
}

const ItemKind* find_kind(const Catalogue& catalogue, uint16_t item_id)
{
    if (item_id >= catalogue.kinds.size() || !catalogue.kinds[item_id])
        return nullptr;
    return &*catalogue.kinds[item_id];
}

protocol::server::WorldLight light_at(std::chrono::milliseconds time)
{
    // Noon at the start of the day, midnight half a day later.
    const double phase = double(time.count() % day_length.count()) / double(day_length.count());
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
    world.random.seed(seed);

    // The sea around the island reaches past the farthest view from its shore.
    constexpr int centre_x = 100, centre_y = 100, half_width = 18, half_height = 14, sea = 12;
    for (int x = centre_x - half_width - sea; x <= centre_x + half_width + sea; ++x)
        for (int y = centre_y - half_height - sea; y <= centre_y + half_height + sea; ++y) {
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
    world.containers[GroundContainer { bag_on_floor, items::bag }] = { { items::gold_coin, 7 }, { items::vial, 0 } };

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
    return world;
}

bool is_walkable(const World& world, const Position& position)
{
    const auto tile = world.tiles.find(position);
    if (tile == world.tiles.end() || !tile->second.ground)
        return false;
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
    for (const Position& position : positions) {
        const auto tile = world.tiles.find(position);
        protocol::push_map_tile(entries, tile == world.tiles.end() ? std::vector<protocol::Thing> {} : wire_things(world, tile->second, viewer));
    }
    return entries;
}

Position step_destination(const Position& position)
{
    if (position == stairs_up)
        return moved({ stairs_up.x, stairs_up.y, int8_t(stairs_up.z + 1) }, 0, -1);
    if (position == stairs_down)
        return moved({ stairs_down.x, stairs_down.y, int8_t(stairs_down.z - 1) }, 0, 1);
    return position;
}

uint32_t enter_player(World& world, const std::string& name)
{
    // The arrival point, or the nearest free place round it.
    Position position = arrival_point;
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
    player.hit_points = player.max_hit_points = 150;
    player.light_level = 6; // The torch in hand.
    player.light_color = 206;
    const uint32_t id = add_creature(world, std::move(player)).id;

    Viewer& viewer = world.viewers[id];
    viewer.player_id = id;
    viewer.inventory[inventory_bag_slot] = ItemThing { items::bag, 0 };
    viewer.inventory[inventory_torch_slot] = ItemThing { items::torch, 0 };
    viewer.inventory[inventory_shield_slot] = ItemThing { items::round_shield, 0 };
    world.containers[InventoryContainer { id, inventory_bag_slot }] = { { items::gold_coin, 25 }, { items::vial, 0 } };

    send(viewer, server::Login { id, 50, true });
    send(viewer, server::MapDescription { position, describe_positions(world, protocol::description_positions(position), &viewer) });
    for (uint8_t slot = 1; slot < viewer.inventory.size(); ++slot)
        if (viewer.inventory[slot])
            send(viewer, server::InventorySet { slot, *viewer.inventory[slot] });
    send(viewer, server::PlayerStats { 150, 150, 400, 4200, 8, 30, 40, 40, 1, 10, 100 });
    server::PlayerSkills skills;
    skills.skills.fill({ 10, 0 });
    send(viewer, skills);
    send(viewer, server::PlayerIcons { 0 });
    send(viewer, light_at(world.time));
    send_text(viewer, text_welcome, fmt::format("Welcome to the practice world, {}. Walk with the arrow keys, and say hi to Mira.", name));

    Creature& entered = world.creatures.at(id);
    for (auto& [other_id, other] : world.viewers)
        if (other_id != id && in_view(world.creatures.at(other_id).position, position))
            send(other, server::AddThing { position, creature_thing(entered, &other) });
    tell_viewers_of(world, position, [&](Viewer&) -> ServerMessage { return server::MagicEffect { position, effect_arrival }; });
    return id;
}

void leave_player(World& world, uint32_t player_id)
{
    const auto found = world.creatures.find(player_id);
    if (found == world.creatures.end())
        return;
    const Position position = found->second.position;
    state::Tile& tile = world.tiles[position];
    if (const auto stack_position = creature_stack_position(tile, player_id)) {
        state::remove_thing(tile, *stack_position);
        world.viewers.erase(player_id);
        tell_viewers_of(world, position, [&](Viewer&) -> ServerMessage { return server::RemoveThing { position, *stack_position }; });
    }
    world.viewers.erase(player_id);
    world.creatures.erase(found);
    std::erase_if(world.containers, [&](const auto& entry) {
        const auto* inventory = std::get_if<InventoryContainer>(&entry.first);
        return inventory && inventory->player_id == player_id;
    });
}

void handle_command(World& world, uint32_t player_id, const protocol::ClientCommand& command)
{
    const auto viewer = world.viewers.find(player_id);
    const auto player = world.creatures.find(player_id);
    if (viewer == world.viewers.end() || player == world.creatures.end())
        return;
    std::visit(CommandHandler { world, viewer->second, player->second }, command);
}

void advance_world(World& world, std::chrono::milliseconds time)
{
    world.time = std::max(world.time, time);
    wander(world);
    if (world.time >= world.next_attack) {
        world.next_attack = world.time + attack_interval;
        land_attacks(world);
    }
    for (size_t index = 0; index < world.respawns.size();) {
        if (world.respawns[index].at > world.time || !is_walkable(world, world.respawns[index].creature.home)) {
            ++index;
            continue;
        }
        Creature creature = std::move(world.respawns[index].creature);
        world.respawns.erase(world.respawns.begin() + std::ptrdiff_t(index));
        const Position home = creature.home;
        Creature& placed = add_creature(world, std::move(creature));
        for (auto& [id, viewer] : world.viewers)
            if (in_view(world.creatures.at(id).position, home))
                send(viewer, server::AddThing { home, creature_thing(placed, &viewer) });
    }
    if (world.time >= world.next_light) {
        world.next_light = world.time + light_interval;
        for (auto& [id, viewer] : world.viewers)
            send(viewer, light_at(world.time));
    }
    if (world.time >= world.next_ping) {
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
    return std::exchange(viewer->second.outbox, {});
}

} // namespace qm::practice
