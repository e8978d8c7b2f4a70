#pragma once
// The practice world: a small island made from code out of the content's own
// things, the creatures on it, and the rules of play that answer a client's
// commands with server messages.
//
// The world owns its tiles (kept with the world model's own tile stacks, so
// that every stack position the server names is the one the client counts),
// its creatures, the containers' contents, and one `Viewer` per player in the
// game: what that player's client has been told and the messages waiting to
// be sent to it. Everything here is single-threaded and deterministic for a
// given seed; the server guards the one world with a lock and drains each
// viewer's outbox after every change.
//
// Rules: a command never makes the world fail. Anything a client asks that
// the world cannot do is refused with the message a player expects (a
// cancelled walk, "Sorry, not possible.") and otherwise ignored.

#include "client-state/map.h"
#include "content/store.h"
#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "types/error.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qm::practice {

// What the world needs to know of an object type.
struct ItemKind {
    std::string name;                       // "a bag".
    std::optional<std::string> description; // Shown after the name by a look.
    bool blocks = false;                    // Nothing may stand on it.
    bool movable = true;                    // A player may move it.
    bool pickupable = false;                // A player may carry it.
    bool container = false;                 // It holds other things.
    bool cumulative = false;                // Its data is a count.
    uint8_t capacity = 0;                   // Slots of a container.
    std::optional<uint16_t> use_target;     // What a use turns it into (doors).
};

// The object types of the content, and how their items stack on a tile.
struct Catalogue {
    std::vector<std::optional<ItemKind>> kinds; // By object-type number.
    state::StackLayerTables layers;             // From the item appearances.
};

// Reads "items.kdl" and "appearances.kdl" of the content.
[[nodiscard]] Result<Catalogue> load_catalogue(const content::Content&);

const ItemKind* find_kind(const Catalogue&, uint16_t item_id);

// The object types the world is built of; the content generator defines them.
namespace items {
inline constexpr uint16_t grass = 100;
inline constexpr uint16_t sand = 101;
inline constexpr uint16_t stone_floor = 102;
inline constexpr uint16_t water = 103;
inline constexpr uint16_t roof = 104;
inline constexpr uint16_t wall_vertical = 110;
inline constexpr uint16_t wall_horizontal = 111;
inline constexpr uint16_t wall_corner = 112;
inline constexpr uint16_t closed_door = 115;
inline constexpr uint16_t open_door = 116;
inline constexpr uint16_t oak = 120;
inline constexpr uint16_t gold_coin = 130;
inline constexpr uint16_t vial = 131;
inline constexpr uint16_t round_shield = 133;
inline constexpr uint16_t bag = 134;
inline constexpr uint16_t torch = 135;
inline constexpr uint16_t dead_body = 136;
inline constexpr uint16_t stairs = 138;
} // namespace items

enum class CreatureKind : uint8_t {
    Player,
    Animal,      // Wanders about; cannot be attacked.
    Monster,     // Wanders near its home; dies into a body.
    Townsperson, // Stands in town and answers a greeting.
};

struct Creature {
    uint32_t id = 0;
    CreatureKind kind = CreatureKind::Animal;
    std::string name;
    Position position;
    protocol::Facing facing = protocol::Facing::South;
    protocol::Outfit outfit;
    uint16_t speed = 220;
    int hit_points = 100;
    int max_hit_points = 100;
    uint8_t light_level = 0;
    uint8_t light_color = 0;
    Position home;                                 // Where it came into the world.
    std::chrono::milliseconds next_move { 0 };     // World time of its next wandering step.
};

// Where a container's contents are kept: the player's own inventory slot,
// or an item of this type on a map position.
struct InventoryContainer {
    uint32_t player_id = 0;
    uint8_t slot = 0;
    friend auto operator<=>(const InventoryContainer&, const InventoryContainer&) = default;
};
struct GroundContainer {
    Position position;
    uint16_t item_id = 0;
    friend bool operator==(const GroundContainer&, const GroundContainer&) = default;
    friend bool operator<(const GroundContainer& a, const GroundContainer& b)
    {
        return std::tuple(a.position.x, a.position.y, a.position.z, a.item_id) < std::tuple(b.position.x, b.position.y, b.position.z, b.item_id);
    }
};
using ContainerKey = std::variant<InventoryContainer, GroundContainer>;

// One player in the game and what its client knows.
struct Viewer {
    uint32_t player_id = 0;
    std::vector<protocol::ServerMessage> outbox;                   // Waiting to be sent, in order.
    std::set<uint32_t> known_creatures;                            // Named to the client already.
    std::array<std::optional<protocol::ItemThing>, 11> inventory; // Slots 0 to 10.
    std::map<uint8_t, ContainerKey> open_containers;               // By the client's container number.
    uint32_t attack_target = 0;                                    // 0: none.
    bool closing = false;                                          // A logout was asked for.
};

// A monster that died, and when it comes back at its home.
struct Respawn {
    std::chrono::milliseconds at { 0 };
    Creature creature;
};

struct World {
    Catalogue catalogue;
    std::unordered_map<Position, state::Tile> tiles;
    std::map<uint32_t, Creature> creatures;
    std::map<uint32_t, Viewer> viewers;                       // By the player's creature id.
    std::map<ContainerKey, std::vector<protocol::ItemThing>> containers;
    std::chrono::milliseconds time { 0 };                      // World time, from the start.
    std::chrono::milliseconds next_light { 0 };                // When the light is next sent.
    std::chrono::milliseconds next_ping { 0 };                 // When the next ping goes out.
    std::chrono::milliseconds ping_interval { 5000 };          // Between pings.
    std::chrono::milliseconds next_attack { 0 };               // When the players' attacks next land.
    std::vector<Respawn> respawns;                             // Dead monsters waiting to return.
    uint32_t next_creature_id = 0x4000'0001;
    uint32_t next_talk_id = 1;
    std::mt19937 random;
};

// The names the login server lists, in order: the characters of this world.
inline constexpr std::array<std::string_view, 2> practice_characters { "Aldric", "Brenna" };

// The island's fixed places, for players and tests.
inline constexpr Position arrival_point { 100, 100, 0 };   // Where players enter, in the town square.
inline constexpr Position stairs_up { 108, 94, 0 };        // Inside the house: leads to the upper floor.
inline constexpr Position stairs_down { 108, 94, 1 };      // Above them: leads back down.
inline constexpr Position bag_on_floor { 107, 93, 0 };     // A bag lying in the house.
inline constexpr Position vial_on_square { 103, 98, 0 };   // A vial lying on the town square.

// The day and night: one whole day in this many milliseconds.
inline constexpr std::chrono::milliseconds day_length { 240'000 };

// The world light at a moment of the day.
protocol::server::WorldLight light_at(std::chrono::milliseconds time);

// The island, its town and house, its creatures; `seed` drives the wandering.
World generate_world(Catalogue, uint32_t seed);

// Ground present, nothing blocking, no creature standing there.
bool is_walkable(const World&, const Position&);

// The map-area entries for `positions`, in their order, as `viewer`'s client
// is to see them (creatures named the first time); no viewer names them all.
std::vector<protocol::MapTile> describe_positions(const World&, const std::vector<Position>& positions, Viewer* viewer);

// Where a step onto `position` really leads: the other end of a staircase,
// or the position itself.
Position step_destination(const Position& position);

// The map messages that bring the view from `from` to `to`: a floor change
// first when the floor differs, then one slice per column and row moved.
std::vector<protocol::ServerMessage> view_change_messages(const World&, Position from, Position to, Viewer* viewer);

// A player enters: the creature is placed and its client gets everything it
// needs to show the world; the other players see it arrive.
uint32_t enter_player(World&, const std::string& name);

// The player leaves the world; the others see it go.
void leave_player(World&, uint32_t player_id);

// Applies one of the player's commands.
void handle_command(World&, uint32_t player_id, const protocol::ClientCommand&);

// Moves the world on to `time`: wandering creatures, the light, attacks,
// pings and returning monsters.
void advance_world(World&, std::chrono::milliseconds time);

// Takes the messages waiting for the player.
std::vector<protocol::ServerMessage> take_outbox(World&, uint32_t player_id);

} // namespace qm::practice
