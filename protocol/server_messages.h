#pragma once
// The messages that the game server sends during a game, and the records
// nested in them.
//
// `ServerMessage` is one enumeration of 57 variants; its variant index (the
// tag, 0 to 56) is the order of the alternatives below, and each variant's
// fields are listed once with QM_WIRE_FIELDS in wire order. The same bytes
// travel from the server (inside server frames), into recordings and out of
// the world model's snapshot, so the encoder and decoder are the generic walk
// of protocol/wire.h and nothing else.
//
// Decoded messages own their texts and sequences. A decoder refuses bad input
// with a `WireError`, keeps nothing of a message it could not finish, and
// reserves at most 1 MiB for any declared count.

#include "protocol/wire.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qm::protocol {

// How a creature looks.
struct Outfit {
    uint16_t look_type = 0; // Outfit appearance number.
    uint8_t head = 0;       // Colour index of the head.
    uint8_t body = 0;       // Colour index of the body.
    uint8_t legs = 0;       // Colour index of the legs.
    uint8_t feet = 0;       // Colour index of the feet.
    uint8_t addons = 0;     // Bit set of the add-ons worn.
    QM_WIRE_FIELDS(Outfit, look_type, head, body, legs, feet, addons)
};

// An item as it lies on a tile, in a container or in an inventory slot.
struct ItemThing {
    uint16_t item_id = 0; // Object type number.
    uint8_t data = 0;     // Count of a stackable item, fluid kind of a fluid container or splash.
    QM_WIRE_FIELDS(ItemThing, item_id, data)
};

// A creature as it stands on a tile.
struct CreatureThing {
    uint32_t id = 0;                    // The creature's id.
    std::optional<uint32_t> replaces;   // A known creature this one takes the place of.
    std::optional<std::string> name;    // Absent for a creature the client already knows.
    uint8_t health = 0;                 // Health in percent.
    Facing facing = Facing::North;      // The way it faces.
    Outfit outfit;                      // How it looks.
    uint8_t light_level = 0;            // Strength of its light.
    uint8_t light_color = 0;            // Colour of its light, an index into the 6 x 6 x 6 colour cube.
    uint16_t speed = 0;                 // Walking speed.
    uint8_t skull = 0;                  // Skull mark number.
    uint8_t shield = 0;                 // Party shield number.
    bool turn_only = false;             // Only `id` and `facing` matter; the rest comes from the world model.
    QM_WIRE_FIELDS(CreatureThing, id, replaces, name, health, facing, outfit, light_level, light_color, speed, skull,
        shield, turn_only)
};

// One entry of a stack: an item or a creature, in this variant order.
using Thing = std::variant<ItemThing, CreatureThing>;

// A run of positions of a map area that hold nothing.
struct MapTileEmpty {
    uint16_t count = 0; // Number of positions in the run.
    QM_WIRE_FIELDS(MapTileEmpty, count)
};

// The whole content of the next position of a map area.
struct MapTileThings {
    std::vector<Thing> things; // In stack order.
    QM_WIRE_FIELDS(MapTileThings, things)
};

// One entry of a map area's tile list as the wire spells it, and as a
// list is built; positions come from the map-area geometry.
using MapTile = std::variant<MapTileEmpty, MapTileThings>;

// A position with things, as a decoded tile list holds it: its things are
// the next `count` of the list's `things`, after those of the positions
// before it.
struct MapTileStack {
    uint64_t count = 0; // Number of things, none included.
    friend bool operator==(const MapTileStack&, const MapTileStack&) = default;
};

using MapTileEntry = std::variant<MapTileEmpty, MapTileStack>;

// A map area's tile list in map-area order: the entries, and the things of
// every position one after another. Its wire form is that of a
// `std::vector<MapTile>`. The things are one list rather than one a
// position: a map description has some 900 positions with things, and a
// list each cost it as many allocations and frees, which took longer than
// reading the description; one list also keeps them together for the world
// model, which reads them long after.
struct MapTiles {
    std::vector<MapTileEntry> entries; // Runs and positions, in map-area order.
    std::vector<Thing> things;         // The positions' things, position after position, each in stack order.

    MapTiles() = default;
    // The list of these entries, each position's things taken in turn.
    MapTiles(std::vector<MapTile>&& tiles);
    MapTiles(const std::vector<MapTile>& tiles);
    MapTiles(std::initializer_list<MapTile> tiles);

    friend bool operator==(const MapTiles&, const MapTiles&) = default;
};

// The tile list reads and writes entry by entry, in one allocation for its
// things; the readable form is that of the entries as the wire spells them.
template<>
struct WireCodec<MapTiles> {
    static WireStatus decode(WireReader&, MapTiles&);
    static void encode(WireWriter&, const MapTiles&);
    static void describe(std::string&, const MapTiles&);
    using Model = std::vector<MapTile>; // What the tests' generator fills before it converts.
};

// An outfit offered in the outfit window.
struct OutfitChoice {
    uint16_t look_type = 0;        // Outfit appearance number.
    std::string name;              // Shown in the outfit dialog.
    std::optional<uint8_t> addons; // The add-ons the choice offers.
    QM_WIRE_FIELDS(OutfitChoice, look_type, name, addons)
};

// One race of the bestiary.
struct BestiaryEntry {
    std::string name;                                  // The race's name.
    Outfit outfit;                                     // How it looks.
    uint32_t kills = 0;                                // How many the player has killed.
    std::optional<uint32_t> hit_points;                // Its hit points, once known.
    std::optional<uint32_t> experience;                // The experience it gives, once known.
    std::optional<std::vector<std::string>> immunities; // What it is immune to, once known.
    std::optional<std::vector<std::string>> loot;      // What the player looted from it, once known.
    QM_WIRE_FIELDS(BestiaryEntry, name, outfit, kills, hit_points, experience, immunities, loot)
};

// Where a creature's talk takes place, in this variant order.
struct TalkTargetPosition {
    Position position; // A place on the map.
    QM_WIRE_FIELDS(TalkTargetPosition, position)
};
struct TalkTargetChannel {
    uint16_t channel_id = 0; // A chat channel.
    QM_WIRE_FIELDS(TalkTargetChannel, channel_id)
};
struct TalkTargetNumber {
    uint32_t value = 0; // A number the server attaches.
    QM_WIRE_FIELDS(TalkTargetNumber, value)
};
struct TalkTargetNone {
    QM_WIRE_FIELDS(TalkTargetNone)
};
using TalkTarget = std::variant<TalkTargetPosition, TalkTargetChannel, TalkTargetNumber, TalkTargetNone>;

// A chat channel the player may open.
struct ChannelEntry {
    uint16_t channel_id = 0; // The channel's id.
    std::string name;        // Its name in the channel dialog.
    QM_WIRE_FIELDS(ChannelEntry, channel_id, name)
};

// One skill of the Skills window.
struct SkillLevel {
    uint8_t level = 0;   // Skill level.
    uint8_t percent = 0; // Percent towards the next level.
    QM_WIRE_FIELDS(SkillLevel, level, percent)
};

namespace server {

struct Login {
    uint32_t player_id = 0;       // Id of the player's own creature.
    uint16_t beat = 0;            // The server's beat in milliseconds (0 counts as 1).
    bool can_report_bugs = false; // Whether the bug-report action is open to the player.
    QM_WIRE_FIELDS(Login, player_id, beat, can_report_bugs)
};
struct ViolationRights {
    std::array<uint8_t, 32> rights {}; // Kept whole by the world model.
    QM_WIRE_FIELDS(ViolationRights, rights)
};
struct ErrorText {
    std::string text; // Shown under "Sorry"; the session ends.
    QM_WIRE_FIELDS(ErrorText, text)
};
struct InfoText {
    std::string text; // Shown under "For Your Information".
    QM_WIRE_FIELDS(InfoText, text)
};
struct WaitingList {
    std::string text;    // Shown in the waiting dialog.
    uint8_t seconds = 0; // Seconds to wait before trying again.
    QM_WIRE_FIELDS(WaitingList, text, seconds)
};
struct Ping {
    QM_WIRE_FIELDS(Ping)
};
struct MapDescription {
    Position position; // The player's position and the area's centre.
    MapTiles tiles;    // The whole area in map-area order.
    QM_WIRE_FIELDS(MapDescription, position, tiles)
};
struct MapSlice {
    Facing side = Facing::North; // The side that comes into view.
    MapTiles tiles;              // The row or column in map-area order.
    Position position;           // The player's position after the step.
    QM_WIRE_FIELDS(MapSlice, side, tiles, position)
};
struct FloorChange {
    bool up = false;   // True going one floor up, false going down.
    Position position; // The player's position on the new floor.
    MapTiles tiles;    // The floors that come into view.
    QM_WIRE_FIELDS(FloorChange, up, position, tiles)
};
struct TileUpdate {
    Position position;         // The tile.
    std::vector<Thing> things; // Its whole new content in stack order; empty removes it.
    QM_WIRE_FIELDS(TileUpdate, position, things)
};
struct AddThing {
    Position position; // The tile.
    Thing thing;       // What is added.
    QM_WIRE_FIELDS(AddThing, position, thing)
};
struct TransformThing {
    Position position;     // The tile.
    uint8_t stack_pos = 0; // Index into the tile's stack.
    Thing thing;           // What replaces the thing there.
    QM_WIRE_FIELDS(TransformThing, position, stack_pos, thing)
};
struct CreatureTurn {
    Position position;             // The creature's tile.
    uint8_t stack_pos = 0;         // Its index in the tile's stack.
    uint32_t creature_id = 0;      // The creature.
    Facing facing = Facing::North; // The way it now faces.
    QM_WIRE_FIELDS(CreatureTurn, position, stack_pos, creature_id, facing)
};
struct RemoveThing {
    Position position;     // The tile.
    uint8_t stack_pos = 0; // Index of the thing removed.
    QM_WIRE_FIELDS(RemoveThing, position, stack_pos)
};
struct CreatureMove {
    Position from;         // The creature's tile.
    uint8_t stack_pos = 0; // Its index in that tile's stack.
    Position to;           // Where it goes.
    QM_WIRE_FIELDS(CreatureMove, from, stack_pos, to)
};
struct ContainerOpen {
    uint8_t container = 0;    // Container number given by the server.
    uint16_t item_id = 0;     // Object type of the container itself.
    std::string name;         // The window's title.
    uint8_t capacity = 0;     // Number of slots.
    bool has_parent = false;  // Whether it lies inside another container.
    std::vector<Thing> items; // Its content from slot 0 on.
    QM_WIRE_FIELDS(ContainerOpen, container, item_id, name, capacity, has_parent, items)
};
struct ContainerClose {
    uint8_t container = 0; // Container number.
    QM_WIRE_FIELDS(ContainerClose, container)
};
struct ContainerAdd {
    uint8_t container = 0; // Container number.
    Thing item;            // Put in front of the container's items.
    QM_WIRE_FIELDS(ContainerAdd, container, item)
};
struct ContainerUpdate {
    uint8_t container = 0; // Container number.
    uint8_t slot = 0;      // Index of the item replaced.
    Thing item;            // The new item.
    QM_WIRE_FIELDS(ContainerUpdate, container, slot, item)
};
struct ContainerRemove {
    uint8_t container = 0; // Container number.
    uint8_t slot = 0;      // Index of the item removed.
    QM_WIRE_FIELDS(ContainerRemove, container, slot)
};
struct InventorySet {
    uint8_t slot = 0; // Inventory slot 0 to 10; others change nothing.
    Thing item;       // What the slot now holds.
    QM_WIRE_FIELDS(InventorySet, slot, item)
};
struct InventoryClear {
    uint8_t slot = 0; // Inventory slot 0 to 10.
    QM_WIRE_FIELDS(InventoryClear, slot)
};
struct TradeOffer {
    bool first_list = false;  // True fills the trade window's first list, false its second.
    std::string name;         // The offering player.
    std::vector<Thing> items; // The offered things.
    QM_WIRE_FIELDS(TradeOffer, first_list, name, items)
};
struct TradeClose {
    QM_WIRE_FIELDS(TradeClose)
};
struct WorldLight {
    uint8_t light_level = 0; // Light of the whole world.
    uint8_t light_color = 0; // Colour-cube index.
    QM_WIRE_FIELDS(WorldLight, light_level, light_color)
};
struct MagicEffect {
    Position position;  // Where it shows.
    uint8_t effect = 0; // Effect appearance number.
    QM_WIRE_FIELDS(MagicEffect, position, effect)
};
struct AnimatedText {
    Position position; // Where it shows.
    uint8_t color = 0; // Colour index.
    std::string text;  // The short text.
    QM_WIRE_FIELDS(AnimatedText, position, color, text)
};
struct Missile {
    Position from;       // Where it starts.
    Position to;         // Where it lands.
    uint8_t missile = 0; // Missile appearance number.
    QM_WIRE_FIELDS(Missile, from, to, missile)
};
struct CreatureMark {
    uint32_t creature_id = 0; // The creature.
    uint8_t color = 0;        // Colour of the mark; 0 takes it away.
    QM_WIRE_FIELDS(CreatureMark, creature_id, color)
};
struct CreatureHealth {
    uint32_t creature_id = 0; // The creature.
    uint8_t health = 0;       // Health in percent.
    QM_WIRE_FIELDS(CreatureHealth, creature_id, health)
};
struct CreatureLight {
    uint32_t creature_id = 0; // The creature.
    uint8_t light_level = 0;  // Strength of its light.
    uint8_t light_color = 0;  // Colour-cube index.
    QM_WIRE_FIELDS(CreatureLight, creature_id, light_level, light_color)
};
struct CreatureOutfit {
    uint32_t creature_id = 0; // The creature.
    Outfit outfit;            // How it now looks.
    QM_WIRE_FIELDS(CreatureOutfit, creature_id, outfit)
};
struct CreatureSpeed {
    uint32_t creature_id = 0; // The creature.
    uint16_t speed = 0;       // Walking speed.
    QM_WIRE_FIELDS(CreatureSpeed, creature_id, speed)
};
struct CreatureSkull {
    uint32_t creature_id = 0; // The creature.
    uint8_t skull = 0;        // Skull mark number.
    QM_WIRE_FIELDS(CreatureSkull, creature_id, skull)
};
struct CreatureShield {
    uint32_t creature_id = 0; // The creature.
    uint8_t shield = 0;       // Party shield number.
    QM_WIRE_FIELDS(CreatureShield, creature_id, shield)
};
struct TextWindow {
    uint32_t window_id = 0;  // Identifies the window towards the server.
    uint16_t item_id = 0;    // Object type of the written thing.
    uint16_t max_length = 0; // Longest text accepted, in characters.
    std::string text;        // The text.
    std::string author;      // Who wrote it.
    QM_WIRE_FIELDS(TextWindow, window_id, item_id, max_length, text, author)
};
struct EditList {
    uint8_t list_kind = 0; // Kind of list.
    uint32_t list_id = 0;  // Number of the list.
    std::string text;      // One name per line.
    QM_WIRE_FIELDS(EditList, list_kind, list_id, text)
};
struct OutfitWindow {
    Outfit outfit;                     // The player's current outfit.
    std::vector<OutfitChoice> choices; // The outfits offered.
    QM_WIRE_FIELDS(OutfitWindow, outfit, choices)
};
struct CreatureInfo {
    std::vector<BestiaryEntry> entries; // One per race the player has met.
    QM_WIRE_FIELDS(CreatureInfo, entries)
};
struct PlayerStats {
    uint16_t health = 0;              // Hit points.
    uint16_t max_health = 0;          // Most hit points.
    uint16_t capacity = 0;            // Capacity.
    uint32_t experience = 0;          // Experience points.
    uint16_t level = 0;               // Level.
    uint8_t level_percent = 0;        // Percent towards the next level.
    uint16_t mana = 0;                // Mana.
    uint16_t max_mana = 0;            // Most mana.
    uint8_t magic_level = 0;          // Magic level.
    uint8_t magic_level_percent = 0;  // Percent towards the next magic level.
    uint8_t soul = 0;                 // Soul points.
    QM_WIRE_FIELDS(PlayerStats, health, max_health, capacity, experience, level, level_percent, mana, max_mana,
        magic_level, magic_level_percent, soul)
};
struct PlayerSkills {
    // Fist, club, sword, axe, distance fighting, shielding, fishing.
    std::array<SkillLevel, 7> skills {};
    QM_WIRE_FIELDS(PlayerSkills, skills)
};
struct PlayerIcons {
    uint8_t icons = 0; // The player's status icons, one bit each.
    QM_WIRE_FIELDS(PlayerIcons, icons)
};
struct CancelTarget {
    QM_WIRE_FIELDS(CancelTarget)
};
struct Speech {
    uint32_t talk_id = 0;                   // Handed to the console with the line.
    std::string speaker;                    // Who talks.
    uint8_t kind = 0;                       // Talk kind number (1 say, 2 whisper, 3 yell, ...).
    TalkTarget target = TalkTargetNone {};  // Where the talk takes place.
    std::string text;                       // What is said.
    QM_WIRE_FIELDS(Speech, talk_id, speaker, kind, target, text)
};
// The kinds of server text, in the numbering creature talk shares (talk
// kinds run from 1 to 17, texts from 18). A `TextMessage` carries the
// number as it came, so a kind outside this list still reaches the console.
enum class TextKind : uint8_t {
    Announcement = 18,      // Every channel that shows server messages, whatever the filters, and the screen.
    EventOnScreen = 19,     // An event: the console when it shows events, and the screen.
    EventOnStatusLine = 20, // An event: the console when it shows events, and the status line.
    Status = 21,            // The console when it shows status texts, and the status line.
    Information = 22,       // The console when it shows information, and the screen (a look).
    Failure = 23,           // The status line only (a refusal).
    PrivateEcho = 24,       // The Default channel: the player's own private message, echoed.
    DefaultChannel = 25,    // The Default channel only.
};

struct TextMessage {
    uint8_t kind = 0; // The text's kind: a `TextKind` number.
    std::string text; // The text.
    QM_WIRE_FIELDS(TextMessage, kind, text)
};
struct ChannelList {
    std::vector<ChannelEntry> channels; // The channels the player may open.
    QM_WIRE_FIELDS(ChannelList, channels)
};
struct ChannelOpen {
    uint16_t channel_id = 0; // The channel.
    std::string name;        // Its tab's name.
    QM_WIRE_FIELDS(ChannelOpen, channel_id, name)
};
struct PrivateChannelOpen {
    std::string name; // The player talked with.
    QM_WIRE_FIELDS(PrivateChannelOpen, name)
};
struct OwnChannelOpen {
    uint16_t channel_id = 0; // The player's own channel.
    std::string name;        // Its tab's name.
    QM_WIRE_FIELDS(OwnChannelOpen, channel_id, name)
};
struct ViolationChannelOpen {
    uint16_t channel_id = 0; // The channel.
    QM_WIRE_FIELDS(ViolationChannelOpen, channel_id)
};
struct ReportRemoved {
    std::string name; // The reporter.
    QM_WIRE_FIELDS(ReportRemoved, name)
};
struct ReportCancelled {
    std::string name; // The reporter.
    QM_WIRE_FIELDS(ReportCancelled, name)
};
struct ReportLocked {
    QM_WIRE_FIELDS(ReportLocked)
};
struct ChannelClose {
    uint16_t channel_id = 0; // The channel closed.
    QM_WIRE_FIELDS(ChannelClose, channel_id)
};
struct CancelWalk {
    Facing facing = Facing::North; // The way the player now faces.
    QM_WIRE_FIELDS(CancelWalk, facing)
};
struct VipEntry {
    uint32_t creature_id = 0; // The VIP's creature id.
    std::string name;         // The VIP's name.
    bool online = false;      // Whether the VIP is logged in.
    uint8_t vip_type = 0;     // The entry's type.
    QM_WIRE_FIELDS(VipEntry, creature_id, name, online, vip_type)
};
struct VipStatus {
    uint32_t creature_id = 0; // The VIP's creature id.
    bool online = false;      // Whether the VIP is logged in.
    QM_WIRE_FIELDS(VipStatus, creature_id, online)
};

} // namespace server

// Everything the game server tells the client; the alternative's index is the tag.
using ServerMessage = std::variant<server::Login, server::ViolationRights, server::ErrorText, server::InfoText,
    server::WaitingList, server::Ping, server::MapDescription, server::MapSlice, server::FloorChange,
    server::TileUpdate, server::AddThing, server::TransformThing, server::CreatureTurn, server::RemoveThing,
    server::CreatureMove, server::ContainerOpen, server::ContainerClose, server::ContainerAdd,
    server::ContainerUpdate, server::ContainerRemove, server::InventorySet, server::InventoryClear,
    server::TradeOffer, server::TradeClose, server::WorldLight, server::MagicEffect, server::AnimatedText,
    server::Missile, server::CreatureMark, server::CreatureHealth, server::CreatureLight, server::CreatureOutfit,
    server::CreatureSpeed, server::CreatureSkull, server::CreatureShield, server::TextWindow, server::EditList,
    server::OutfitWindow, server::CreatureInfo, server::PlayerStats, server::PlayerSkills, server::PlayerIcons,
    server::CancelTarget, server::Speech, server::TextMessage, server::ChannelList, server::ChannelOpen,
    server::PrivateChannelOpen, server::OwnChannelOpen, server::ViolationChannelOpen, server::ReportRemoved,
    server::ReportCancelled, server::ReportLocked, server::ChannelClose, server::CancelWalk, server::VipEntry,
    server::VipStatus>;

static_assert(std::variant_size_v<ServerMessage> == 57);

// The messages' readers are compiled in units of their own (see
// `WireOutOfLine`), so that a unit reading or writing messages compiles in
// seconds.
template<>
struct WireOutOfLine<ServerMessage> {
    static WireStatus decode(WireReader&, ServerMessage&, uint32_t index);
    static WireStep append(WireReader, std::vector<ServerMessage>&, uint32_t index);
    static void encode(WireWriter&, const ServerMessage&);
    static void describe(std::string&, const ServerMessage&);
    static ServerMessage& append_element(std::vector<ServerMessage>&);
};

namespace detail {
// The three parts of the message reader: alternatives [0, 19), [19, 38)
// and [38, the last], one unit each. Each part reads the range these
// bounds give it, so a message added at the end lands in part three.
inline constexpr uint32_t server_message_part_two = 19;
inline constexpr uint32_t server_message_part_three = 38;
inline constexpr uint32_t server_message_count = std::variant_size_v<ServerMessage>;
static_assert(0 < server_message_part_two && server_message_part_two < server_message_part_three
    && server_message_part_three < server_message_count);
WireStatus decode_server_message_part_one(WireReader&, ServerMessage&, uint32_t index);
WireStatus decode_server_message_part_two(WireReader&, ServerMessage&, uint32_t index);
WireStatus decode_server_message_part_three(WireReader&, ServerMessage&, uint32_t index);
WireStep append_server_message_part_one(WireReader, std::vector<ServerMessage>&, uint32_t index);
WireStep append_server_message_part_two(WireReader, std::vector<ServerMessage>&, uint32_t index);
WireStep append_server_message_part_three(WireReader, std::vector<ServerMessage>&, uint32_t index);
} // namespace detail

// Reads one message; the reader is left just past its last byte.
[[nodiscard]] WireResult<ServerMessage> deserialize_server_message(WireReader&);

// Appends the message's bytes.
void serialize_server_message(const ServerMessage&, WireWriter&);

// A batch as a `sequence<ServerMessage>`: the count, then each message.
[[nodiscard]] WireResult<std::vector<ServerMessage>> deserialize_server_messages(WireReader&);
void serialize_server_messages(std::span<const ServerMessage>, WireWriter&);

// The variant name of a message, e.g. "CreatureMove".
std::string_view server_message_name(const ServerMessage&);

// A readable one-line form of the message, field by field.
std::string describe_server_message(const ServerMessage&);

} // namespace qm::protocol
