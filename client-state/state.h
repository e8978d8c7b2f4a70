#pragma once
// The world model: what the game server has shown the client of the world.
//
// A `WorldState` holds the player, the known squares with their stacks, every
// creature seen so far with where it was last seen, the open containers, the
// inventory, the VIP list, the light and the values sent at login. Server
// messages bring it up to date one at a time (`apply_message`); a recording
// that starts mid-game turns it back into messages (`snapshot_messages`), and
// `recordable_messages` introduces to a recording the creatures that a batch
// names only by id.
//
// Rules: nothing here fails. A message whose target is missing (no tile, no
// container, no record, a slot out of range) changes nothing, or only the
// parts it names. Tiles, records and things are values owned by the model.
// The model belongs to the main thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client-state/map.h"
#include "client-state/tile_store.h"
#include "types/position.h"

namespace qm::state {

// The size of the known-creature list once it is in use.
inline constexpr size_t known_creature_slots = 150;
// Inventory slots, 0 to 10.
inline constexpr size_t inventory_slots = 11;
// Creature records without a position that survive a full map description.
inline constexpr size_t max_unplaced_creatures = 2048;
// Tiles farther than this from the player, in x or y, are forgotten after
// every map message.
inline constexpr int tile_keep_distance = 48;

struct CreatureRecord {
    std::string name;                 // Empty when it was never named.
    std::optional<Position> position; // Where it was last seen; absent once it left the known squares.
    uint32_t id = 0;                  // Equal to the map key.
    uint16_t speed = 0;               // Walking speed.
    protocol::Facing facing = protocol::Facing::North; // The way it looks.
    uint8_t health = 0;               // Health in percent.
    uint8_t skull = 0;                // Skull mark number.
    uint8_t shield = 0;               // Party shield number.

    friend bool operator==(const CreatureRecord&, const CreatureRecord&) = default;
};

// Outfit and light of a creature last described in full; completes the
// things that carry only a facing.
struct CreatureLooks {
    protocol::Outfit outfit; // How it looks.
    uint8_t light_level = 0; // Strength of its light.
    uint8_t light_color = 0; // Colour-cube index of its light.

    friend bool operator==(const CreatureLooks&, const CreatureLooks&) = default;
};

struct Container {
    uint16_t item_id = 0;              // Object type of the container item itself.
    std::string name;                  // The window's title.
    uint8_t capacity = 0;              // Number of slots shown; not enforced.
    bool has_parent = false;           // It lies inside another container.
    std::vector<protocol::Thing> items; // Its content, slot 0 first.

    friend bool operator==(const Container&, const Container&) = default;
};

struct VipRecord {
    std::string name;     // The VIP's name.
    bool online = false;  // Whether the VIP is logged in.
    uint8_t vip_type = 0; // The entry's type, as the server numbers it.

    friend bool operator==(const VipRecord&, const VipRecord&) = default;
};

// The last text window the server opened.
struct TextWindowRecord {
    uint32_t window_id = 0;  // The window towards the server.
    uint16_t item_id = 0;    // Object type of the written thing.
    uint16_t max_length = 0; // Longest text accepted, in bytes.
    std::string text;        // The text to read or edit.
    std::string author;      // Who wrote it.

    friend bool operator==(const TextWindowRecord&, const TextWindowRecord&) = default;
};

struct WorldLightRecord {
    uint8_t light_level = 0; // Strength of the world light.
    uint8_t light_color = 0; // Colour-cube index.

    friend bool operator==(const WorldLightRecord&, const WorldLightRecord&) = default;
};

struct WorldState {
    std::vector<uint32_t> known_creatures;                 // Empty, or exactly 150 slots; 0 marks a free slot.
    std::optional<std::string> error_text;                 // The last ErrorText.
    std::optional<TextWindowRecord> text_window;           // The last TextWindow.
    std::array<Thing, inventory_slots> inventory;          // Inventory slots 0 to 10.
    std::optional<uint32_t> player_id;                     // The player's creature, from Login.
    std::optional<uint32_t> marked_creature;               // The creature the server marked.
    std::optional<Position> player_position;               // Where the player stands.
    std::unordered_map<uint32_t, CreatureRecord> creatures; // Every creature seen, by id.
    TileStore tiles;                                       // The known squares.
    std::unordered_map<uint8_t, Container> containers;     // Open containers by number.
    std::unordered_map<uint32_t, VipRecord> vips;          // The VIP list by creature id.
    StackLayerTables stack_layers;                         // Item classification for stacks.
    std::unordered_map<uint32_t, CreatureLooks> looks;     // Outfit and light by creature id.
    std::array<uint8_t, 32> rights {};                     // The last ViolationRights block, as received.
    protocol::server::PlayerStats stats;                           // The last PlayerStats, as received.
    protocol::server::PlayerSkills skills;                         // The last PlayerSkills, as received.
    uint16_t beat = 0;                                     // The server's beat in milliseconds.
    bool can_report_bugs = false;                          // Whether bug reports are allowed.
    std::optional<WorldLightRecord> world_light;           // The world light.
    uint8_t icons = 0;                                     // The player's status icons byte.
};

WorldState new_world_state();

// Fills the tables from the item appearances; called once, before any
// message is applied.
void index_stack_layers(StackLayerTables&, const content::AppearanceTable&);

// The tile stored at a position, borrowed; null when there is none.
const Tile* tile_at(const WorldState&, const Position&);
Tile* tile_at(WorldState&, const Position&);
void put_tile(WorldState&, const Position&, Tile);
void remove_tile(WorldState&, const Position&);

// The creature a message means when it names a square and a stack position:
// the creature there, else the only creature of the tile, else (no tile, or
// a tile without creatures) the only record positioned on the square.
std::optional<uint32_t> creature_at(const WorldState&, const Position&, size_t stack_position);

// Records that a creature stands at a position: updates the player's
// position, the known-creature list, the looks and the creature's record.
void see_creature(WorldState&, const CreatureThing&, const Position&);

// A thing ready for a tile: a creature thing that carries only a facing is
// filled in from its record and looks, when both exist.
Thing complete_thing(const WorldState&, const Thing&);

// Drops creature records without a position beyond the first 2048, never
// the player's.
void prune_creatures(WorldState&);

// The world model's form of a wire thing, and back.
Thing thing_from_wire(const protocol::Thing&);
std::optional<protocol::Thing> thing_to_wire(const Thing&);

// Applies one server message.
void apply_message(WorldState&, const protocol::ServerMessage&);

// Applies the map-area entries of a map message to the positions the map
// geometry gives for it, then forgets tiles too far from the player.
void apply_area(WorldState&, const protocol::MapTiles& tiles, const std::vector<Position>& positions);

// A tile made from the things of one square, in the order given.
Tile tile_from_things(const WorldState&, const std::vector<protocol::Thing>&);

// The `Direction` value of a one-step move on one level, else `no_direction`.
uint8_t step_direction(const Position& from, const Position& to);

// A readable summary for tools and test failures: the player, every tile
// with its stack, the creature records, the known-creature list, the
// containers and the inventory, each in a fixed order.
std::string describe_world(const WorldState&);

// ----------------------------------------------------------------------------
// Snapshots and recordable messages.

// What a recording has already told a replay.
struct RecordingShadow {
    std::unordered_set<uint32_t> creature_ids; // Creatures the recording introduced by name.
    std::unordered_set<uint8_t> container_ids; // Containers the recording shows open.
    bool login_written = false;                // A Login is in the recording.
};

using MessageBatch = std::vector<protocol::ServerMessage>;

// Zero, one or two batches that rebuild the visible world in an empty model:
// nothing without a player id and position. Updates the shadow.
std::vector<MessageBatch> snapshot_messages(RecordingShadow&, const WorldState&);

// Zero or one extra batch to record before `batch`, introducing creatures
// the batch names only by id; `world` is the model before the batch.
// Updates the shadow from the batch.
std::vector<MessageBatch> recordable_messages(RecordingShadow&, const MessageBatch& batch, const WorldState& world);

// One creature of a square as a snapshot writes it; named (and entered into
// the replay's known list) the first time the recording shows it.
CreatureThing snapshot_creature(RecordingShadow&, const WorldState&, const CreatureThing&);

} // namespace qm::state
