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
    std::optional<uint16_t> rotate_target;  // What a turn makes of it.
    bool fluid_container = false;           // Its data is the fluid it holds.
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
inline constexpr uint16_t pool = 132;
inline constexpr uint16_t stairs = 138;
inline constexpr uint16_t hole = 139;
inline constexpr uint16_t key = 142;
inline constexpr uint16_t rope = 143;
inline constexpr uint16_t rope_spot = 144;
inline constexpr uint16_t ladder = 145;
inline constexpr uint16_t sign = 146;
inline constexpr uint16_t book = 147;
inline constexpr uint16_t guest_list = 148;
inline constexpr uint16_t bench_east = 149;
inline constexpr uint16_t bench_south = 150;
}

// The fluid a vial of life fluid holds: drunk or poured on a creature, it heals.
inline constexpr uint8_t life_fluid = 10; // namespace items

enum class CreatureKind : uint8_t {
    Player,
    Animal,      // Wanders about; cannot be attacked.
    Monster,     // Wanders near its home; dies into a body.
    Townsperson, // Stands in town and answers a greeting.
    Companion,   // Plays like a player: trades, joins parties, answers messages.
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
// A container lying inside another: its contents keep their serial number
// wherever the container goes.
struct InnerContainer {
    uint32_t serial = 0;
    friend auto operator<=>(const InnerContainer&, const InnerContainer&) = default;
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
using ContainerKey = std::variant<InventoryContainer, GroundContainer, InnerContainer>;

// An item kept in a container; `inner` names the contents of a container
// inside it (0: none yet).
struct HeldItem {
    protocol::ItemThing item;
    uint32_t inner = 0;
};

// The combat modes a player chose.
struct Modes {
    uint8_t fight = 2;  // 1 offensive, 2 balanced, 3 defensive.
    bool chase = false; // Walk after the attacked creature.
    bool secure = true; // Players may not be attacked.
};

// One player in the game and what its client knows.
struct Viewer {
    uint32_t player_id = 0;
    std::vector<protocol::ServerMessage> outbox;                   // Waiting to be sent, in order.
    std::set<uint32_t> known_creatures;                            // Named to the client already.
    std::array<std::optional<protocol::ItemThing>, 11> inventory; // Slots 0 to 10.
    std::map<uint8_t, ContainerKey> open_containers;               // By the client's container number.
    uint32_t attack_target = 0;                                    // 0: none.
    uint32_t follow_target = 0;                                    // 0: none.
    Modes modes;
    std::chrono::milliseconds next_chase_step { 0 };               // When chasing or following takes its next step.
    std::set<uint16_t> channels;                                   // The chat channels joined.
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> marks;         // Shield and skull told, by creature.
    std::optional<uint32_t> text_window;                           // The book's window the client holds open.
    std::optional<uint32_t> guest_list_window;                     // The guest list the client edits.
    bool closing = false;                                          // A logout was asked for.
};

// A party: its leader, its other members and the players invited.
struct Party {
    uint32_t leader = 0;
    std::set<uint32_t> members; // The leader not among them.
    std::set<uint32_t> invited;
};

// One side of a trade: what is offered, where it lies, and whether this
// side accepted.
struct TradeSide {
    uint32_t partner = 0;
    protocol::ItemPlace place = protocol::ItemPlaceMap {};
    uint8_t stack_position = 0;
    protocol::ItemThing item;
    std::vector<protocol::Thing> shown; // The offer as the trade window lists it.
    bool accepted = false;
};

// A private chat channel a player opened: its owner, and who was invited.
struct OwnChannel {
    uint32_t owner = 0;
    std::string name;
    std::set<uint32_t> invited;
};

// What the practice companion is to do, and when.
enum class CompanionDeed : uint8_t { AnswerTrade, AcceptTrade, JoinParty, LeaveParty, Reply, GreetChannel };
struct CompanionPlan {
    std::chrono::milliseconds at { 0 };
    CompanionDeed deed = CompanionDeed::Reply;
    uint32_t player = 0;
    std::string text; // A reply's words; a channel greeting's channel number.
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
    std::map<ContainerKey, std::vector<HeldItem>> containers;
    std::map<uint32_t, ContainerKey> inner_parents;           // Where each inner container lies.
    uint32_t next_inner_serial = 1;
    std::vector<Party> parties;
    std::map<uint32_t, TradeSide> trades;                      // By trader.
    std::map<uint16_t, OwnChannel> own_channels;               // By channel id.
    uint16_t next_own_channel = 10;
    std::map<std::string, std::set<uint32_t>> vip_lists;       // By character, kept across sessions.
    std::vector<Position> locked_doors;                         // Doors the key locked.
    std::string book_text = "Welcome to the practice world.\nWrite what you like here.";
    std::string book_author;
    std::string guest_list = "Aldric\nBrenna";
    uint32_t next_window_id = 1;
    uint32_t companion_id = 0;
    std::vector<protocol::ItemThing> companion_stock;          // What the companion can give in a trade.
    std::chrono::milliseconds companion_party_until { 0 };     // When it leaves the party it joined.
    std::chrono::milliseconds companion_next_walk { 0 };
    size_t companion_beat = 0;                                 // Its place on its round.
    std::vector<CompanionPlan> companion_plans;
    std::vector<std::string> notes;                            // Lines for the server's log: reports, the companion's steps.
    std::chrono::milliseconds time { 0 };                      // World time, from the start.
    std::chrono::milliseconds next_light { 0 };                // When the light is next sent.
    std::chrono::milliseconds next_ping { 0 };                 // When the next ping goes out.
    std::chrono::milliseconds ping_interval { 5000 };          // Between pings.
    std::chrono::milliseconds next_attack { 0 };               // When the players' attacks next land.
    std::vector<Respawn> respawns;                             // Dead monsters waiting to return.
    uint32_t next_creature_id = 0x4000'0001;                    // Creatures that are not players.
    uint32_t next_player_id = 0x1000'0001;                      // Players and the companion.
    uint32_t next_talk_id = 1;
    std::mt19937 random;
};

// The names the login server lists, in order: the characters of this world.
inline constexpr std::array<std::string_view, 2> practice_characters { "Aldric", "Brenna" };

// The second character of the world, who plays by itself.
inline constexpr std::string_view companion_name = "Tamsin";

// Characters of the world who never come online, for the VIP list.
inline constexpr std::array<std::string_view, 3> absent_characters { "Corvin", "Dalla", "Hollis" };

// The outfits a player may choose: look type, name, add-ons offered.
struct OutfitOffer {
    uint16_t look_type;
    std::string_view name;
    std::optional<uint8_t> addons;
};
inline constexpr std::array<OutfitOffer, 3> outfit_offers { { { 1, "Traveller", 3 }, { 3, "Wolf", std::nullopt }, { 4, "Troll", std::nullopt } } };
inline constexpr uint8_t outfit_colours = 133; // Colours of the outfit palette.

// What every player may report: for each reason, a notation (bit 0) or a
// statement report (bit 6). Sent at log-in, so that the report form is
// there to try.
inline constexpr std::array<uint8_t, 32> violation_rights = [] {
    std::array<uint8_t, 32> rights {};
    rights.fill(0x41);
    return rights;
}();

// The island's fixed places, for players and tests.
inline constexpr Position arrival_point { 100, 100, 0 };   // Where players enter, in the town square.
inline constexpr Position stairs_up { 108, 94, 0 };        // Inside the house: leads to the upper floor.
inline constexpr Position stairs_down { 108, 94, 1 };      // Above them: leads back down.
inline constexpr Position bag_on_floor { 107, 93, 0 };     // A bag lying in the house.
inline constexpr Position vial_on_square { 103, 98, 0 };   // A vial lying on the town square.
inline constexpr Position house_door { 107, 96, 0 };       // The house's door, which the key locks.
inline constexpr Position ladder_foot { 105, 91, 0 };      // A ladder in the house, up to the floor above.
inline constexpr Position ladder_top { 105, 92, 1 };       // Where it leads.
inline constexpr Position rope_spot_place { 109, 91, 0 };  // The rope spot under the hole of the upper floor.
inline constexpr Position hole_above { 109, 91, 1 };       // The hole: a step onto it falls to the spot.
inline constexpr Position rope_top { 109, 92, 1 };         // Where a rope takes the player.
inline constexpr Position sign_on_square { 96, 97, 0 };    // A sign to read at the square's corner.
inline constexpr Position book_in_house { 106, 94, 1 };    // A book to write in, upstairs.
inline constexpr Position guest_list_place { 108, 91, 0 }; // The house's guest list.
inline constexpr Position bench_place { 105, 94, 0 };      // A bench that turns.
inline constexpr Position companion_home { 97, 99, 0 };    // Where the companion stands on the square; it walks north from there and back.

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

// The VIP-list number of a character of this world, or nothing for a name
// that is none; `name` comes back in the character's own spelling.
std::optional<uint32_t> character_number(std::string_view name, std::string* spelled = nullptr);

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
