#pragma once
// The commands that the client sends to the game server, and the records
// nested in them.
//
// `ClientCommand` is one enumeration of 50 variants; the alternative's index
// is the tag written on the wire (and the numbering the game screen queues
// by). Each variant lists its fields once with QM_WIRE_FIELDS in wire order,
// and both the writer (frame bodies, recordings) and the reader (recordings)
// walk that list. Writing cannot fail; reading refuses bad input with a
// `WireError` and keeps nothing of a command it could not finish.

#include "protocol/server_messages.h"
#include "protocol/wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::protocol {

// The object id that stands for a creature where a command names a thing
// by its object id (a look, a move, a use).
inline constexpr uint16_t creature_object_id = 99;

// The kinds of talk, numbered 1 to 23; on the wire a kind is its number
// minus one. The client sends only the first five.
enum class TalkKind : uint8_t {
    Say = 1,
    Whisper = 2,
    Yell = 3,
    PrivateMessage = 4,
    Channel = 5,
};

// Talk and server texts share one numbering (talk 1 to 17, texts from 18),
// in which consoles and screen messages file their lines.
constexpr uint8_t kind_number(TalkKind kind) { return std::to_underlying(kind); }
constexpr uint8_t kind_number(server::TextKind kind) { return std::to_underlying(kind); }

template<>
struct WireEnum<TalkKind> {
    static constexpr uint32_t first = 1;
    static constexpr std::array<std::string_view, 23> names { "Say", "Whisper", "Yell", "PrivateMessage", "Channel",
        "Kind6", "Kind7", "Kind8", "Kind9", "Kind10", "Kind11", "Kind12", "Kind13", "Kind14", "Kind15", "Kind16",
        "Kind17", "Kind18", "Kind19", "Kind20", "Kind21", "Kind22", "Kind23" };
};

// Where an item is: on the map, or in an inventory slot or open container.
struct ItemPlaceMap {
    Position position; // The map position.
    QM_WIRE_FIELDS(ItemPlaceMap, position)
};
struct ItemPlaceSlot {
    uint16_t slot = 0; // Inventory slot 1 to 10, or 64 plus the container number.
    uint8_t index = 0; // Place inside the container; 0 for an inventory slot.
    QM_WIRE_FIELDS(ItemPlaceSlot, slot, index)
};
using ItemPlace = std::variant<ItemPlaceMap, ItemPlaceSlot>;

// Where the player clicked to give a command.
struct ClickSpotOffset {
    int8_t dx = 0; // Map-area column minus the player's column 8, clamped to -128..127.
    int8_t dy = 0; // Map-area row minus the player's row 6, clamped to -128..127.
    QM_WIRE_FIELDS(ClickSpotOffset, dx, dy)
};
struct ClickSpotOther {
    uint8_t value = 0; // Part of the format; never produced by this client.
    QM_WIRE_FIELDS(ClickSpotOther, value)
};
struct ClickSpotPlace {
    ItemPlace place = ItemPlaceMap {}; // An item's slot clicked in the sidebar.
    QM_WIRE_FIELDS(ClickSpotPlace, place)
};
using ClickSpot = std::variant<ClickSpotOffset, ClickSpotOther, ClickSpotPlace>;

// The two clicks of a use with a target.
struct UseTrace {
    ClickSpot first = ClickSpotOffset {};  // Where the player clicked when the use started.
    ClickSpot second = ClickSpotOffset {}; // The click that chose the target.
    uint32_t elapsed_ms = 0;               // Milliseconds between the two clicks.
    QM_WIRE_FIELDS(UseTrace, first, second, elapsed_ms)
};

// How a console line came about.
struct TypingTrace {
    std::optional<uint8_t> hotkey; // The hotkey whose text made the line; absent when typed.
    uint16_t keystrokes = 0;       // Key presses since the line was begun (stops at 65535).
    uint32_t typing_ms = 0;        // Milliseconds from the first to the last key press.
    QM_WIRE_FIELDS(TypingTrace, hotkey, keystrokes, typing_ms)
};

namespace client {

struct Blank {
    QM_WIRE_FIELDS(Blank)
};
struct Logout {
    QM_WIRE_FIELDS(Logout)
};
struct Step {
    Direction direction = Direction::North; // One step this way.
    QM_WIRE_FIELDS(Step, direction)
};
struct Turn {
    Facing facing = Facing::North; // Turn to face this way.
    QM_WIRE_FIELDS(Turn, facing)
};
struct WalkPath {
    std::vector<Direction> steps; // Two or more steps, in walking order.
    QM_WIRE_FIELDS(WalkPath, steps)
};
struct StopWalk {
    QM_WIRE_FIELDS(StopWalk)
};
struct Stop {
    QM_WIRE_FIELDS(Stop)
};
struct Say {
    TalkKind kind = TalkKind::Say;     // The kind of talk.
    std::string receiver;              // The partner's name of a private message, else empty.
    uint16_t channel = 0;              // The channel of channel talk, else 0.
    std::string text;                  // The line.
    std::optional<TypingTrace> trace;  // How the line came about.
    QM_WIRE_FIELDS(Say, kind, receiver, channel, text, trace)
};
struct SetModes {
    uint8_t fight = 0;  // 1 offensive, 2 balanced, 3 defensive.
    uint8_t chase = 0;  // 0 stand still, 1 chase the opponent.
    uint8_t secure = 0; // 1 secure mode on, 0 off.
    QM_WIRE_FIELDS(SetModes, fight, chase, secure)
};
struct Attack {
    uint32_t creature_id = 0; // The creature to attack; 0 stops attacking.
    QM_WIRE_FIELDS(Attack, creature_id)
};
struct Follow {
    uint32_t creature_id = 0; // The creature to follow; 0 stops following.
    QM_WIRE_FIELDS(Follow, creature_id)
};
struct UseItem {
    ItemPlace place = ItemPlaceMap {}; // Where the item is.
    uint16_t item_id = 0;              // Its object type; 99 for a creature.
    uint8_t stack_pos = 0;             // Stack position on the map, place index in a slot.
    uint8_t container = 0;             // Container window to open it in; 0 for a plain use.
    std::optional<ClickSpot> spot;     // The last click spot when the command was made.
    QM_WIRE_FIELDS(UseItem, place, item_id, stack_pos, container, spot)
};
struct UseWith {
    ItemPlace from = ItemPlaceMap {}; // Where the used item is.
    uint16_t from_item_id = 0;        // Its object type.
    uint8_t from_stack_pos = 0;       // Its stack position or place index.
    ItemPlace to = ItemPlaceMap {};   // Where the target is.
    uint16_t to_item_id = 0;          // The target's object type.
    uint8_t to_stack_pos = 0;         // The target's stack position or place index.
    std::optional<UseTrace> trace;    // The two clicks; absent when no spot was stored.
    QM_WIRE_FIELDS(UseWith, from, from_item_id, from_stack_pos, to, to_item_id, to_stack_pos, trace)
};
struct UseOnCreature {
    ItemPlace place = ItemPlaceMap {}; // Where the used item is.
    uint16_t item_id = 0;              // Its object type.
    uint8_t stack_pos = 0;             // Its stack position or place index.
    uint32_t creature_id = 0;          // The target creature.
    std::optional<UseTrace> trace;     // The two clicks; absent when no spot was stored.
    QM_WIRE_FIELDS(UseOnCreature, place, item_id, stack_pos, creature_id, trace)
};
struct MoveThing {
    ItemPlace from = ItemPlaceMap {}; // Where the thing is.
    uint16_t item_id = 0;             // Its object type; 99 for a creature.
    uint8_t stack_pos = 0;            // Its stack position or place index.
    ItemPlace to = ItemPlaceMap {};   // Where it goes.
    uint8_t count = 0;                // How many of a stack move; 1 for an item that does not stack.
    QM_WIRE_FIELDS(MoveThing, from, item_id, stack_pos, to, count)
};
struct RequestTrade {
    ItemPlace place = ItemPlaceMap {}; // Where the offered item is.
    uint16_t item_id = 0;              // Its object type.
    uint8_t stack_pos = 0;             // Its stack position or place index.
    uint32_t partner_id = 0;           // The player traded with.
    QM_WIRE_FIELDS(RequestTrade, place, item_id, stack_pos, partner_id)
};
struct LookInTrade {
    bool second_list = false; // False: the trade window's first list; true: its second.
    uint8_t index = 0;        // The item's place in that list.
    QM_WIRE_FIELDS(LookInTrade, second_list, index)
};
struct AcceptTrade {
    QM_WIRE_FIELDS(AcceptTrade)
};
struct CloseTrade {
    QM_WIRE_FIELDS(CloseTrade)
};
struct RotateItem {
    ItemPlace place = ItemPlaceMap {}; // Where the item is.
    uint16_t item_id = 0;              // Its object type.
    uint8_t stack_pos = 0;             // Its stack position or place index.
    QM_WIRE_FIELDS(RotateItem, place, item_id, stack_pos)
};
struct Look {
    ItemPlace place = ItemPlaceMap {}; // Where the thing is.
    uint16_t item_id = 0;              // Its object type; 99 for a creature.
    uint8_t stack_pos = 0;             // Its stack position or place index.
    QM_WIRE_FIELDS(Look, place, item_id, stack_pos)
};
struct CloseContainer {
    uint8_t container = 0; // The open container's number.
    QM_WIRE_FIELDS(CloseContainer, container)
};
struct RefreshTile {
    Position position; // The tile to describe afresh.
    QM_WIRE_FIELDS(RefreshTile, position)
};
struct ContainerUp {
    uint8_t container = 0; // The open container's number.
    QM_WIRE_FIELDS(ContainerUp, container)
};
struct SpareByte {
    uint8_t value = 0; // Never sent by this client.
    QM_WIRE_FIELDS(SpareByte, value)
};
struct TextWindowReply {
    uint32_t window_id = 0; // The id the server's text window carried.
    std::string text;       // The edited text.
    QM_WIRE_FIELDS(TextWindowReply, window_id, text)
};
struct EditListReply {
    uint8_t list_kind = 0; // The kind the server's list carried.
    uint32_t list_id = 0;  // The id the server's list carried.
    std::string text;      // The edited list, one name per line.
    QM_WIRE_FIELDS(EditListReply, list_kind, list_id, text)
};
struct RequestChannels {
    QM_WIRE_FIELDS(RequestChannels)
};
struct OpenChannel {
    uint16_t channel_id = 0; // The channel to join.
    QM_WIRE_FIELDS(OpenChannel, channel_id)
};
struct LeaveChannel {
    uint16_t channel_id = 0; // The channel to leave.
    QM_WIRE_FIELDS(LeaveChannel, channel_id)
};
struct OpenPrivateChannel {
    std::string name; // The player to message.
    QM_WIRE_FIELDS(OpenPrivateChannel, name)
};
struct OpenOwnChannel {
    QM_WIRE_FIELDS(OpenOwnChannel)
};
struct InviteToChannel {
    std::string name; // The player invited to the own private channel.
    QM_WIRE_FIELDS(InviteToChannel, name)
};
struct ExcludeFromChannel {
    std::string name; // The player excluded from it.
    QM_WIRE_FIELDS(ExcludeFromChannel, name)
};
struct SpareTextA {
    std::string text; // Never sent by this client.
    QM_WIRE_FIELDS(SpareTextA, text)
};
struct SpareTextB {
    std::string text; // Never sent by this client.
    QM_WIRE_FIELDS(SpareTextB, text)
};
struct SpareUnit {
    QM_WIRE_FIELDS(SpareUnit)
};
struct PartyInvite {
    uint32_t creature_id = 0; // The player invited.
    QM_WIRE_FIELDS(PartyInvite, creature_id)
};
struct PartyJoin {
    uint32_t creature_id = 0; // The leader whose party is joined.
    QM_WIRE_FIELDS(PartyJoin, creature_id)
};
struct PartyRevoke {
    uint32_t creature_id = 0; // The player whose invitation is revoked.
    QM_WIRE_FIELDS(PartyRevoke, creature_id)
};
struct PartyPassLeadership {
    uint32_t creature_id = 0; // The new leader.
    QM_WIRE_FIELDS(PartyPassLeadership, creature_id)
};
struct PartyLeave {
    QM_WIRE_FIELDS(PartyLeave)
};
struct RequestOutfit {
    QM_WIRE_FIELDS(RequestOutfit)
};
struct SetOutfit {
    Outfit outfit; // The chosen look type, colours and add-ons.
    QM_WIRE_FIELDS(SetOutfit, outfit)
};
struct AddVip {
    std::string name; // The player added to the VIP list.
    QM_WIRE_FIELDS(AddVip, name)
};
struct RemoveVip {
    uint32_t creature_id = 0; // The VIP entry removed.
    QM_WIRE_FIELDS(RemoveVip, creature_id)
};
struct BugReport {
    std::string text; // The report.
    QM_WIRE_FIELDS(BugReport, text)
};
struct ReportViolation {
    std::string name;           // The reported player.
    uint8_t reason = 0;         // The chosen reason.
    uint8_t action = 0;         // The chosen action.
    std::string comment;        // The reporter's comment.
    uint32_t statement_id = 0;  // The chat statement reported.
    bool ip_banishment = false; // The "IP Address Banishment" box.
    QM_WIRE_FIELDS(ReportViolation, name, reason, action, comment, statement_id, ip_banishment)
};
struct ShortcutJ {
    QM_WIRE_FIELDS(ShortcutJ)
};
struct SpareTexts {
    std::string first;  // Never sent by this client.
    std::string second; // Never sent by this client.
    std::string third;  // Never sent by this client.
    std::string fourth; // Never sent by this client.
    QM_WIRE_FIELDS(SpareTexts, first, second, third, fourth)
};

} // namespace client

// Everything the client asks of the game server; the alternative's index is the tag.
using ClientCommand = std::variant<client::Blank, client::Logout, client::Step, client::Turn, client::WalkPath,
    client::StopWalk, client::Stop, client::Say, client::SetModes, client::Attack, client::Follow, client::UseItem,
    client::UseWith, client::UseOnCreature, client::MoveThing, client::RequestTrade, client::LookInTrade,
    client::AcceptTrade, client::CloseTrade, client::RotateItem, client::Look, client::CloseContainer,
    client::RefreshTile, client::ContainerUp, client::SpareByte, client::TextWindowReply, client::EditListReply,
    client::RequestChannels, client::OpenChannel, client::LeaveChannel, client::OpenPrivateChannel,
    client::OpenOwnChannel, client::InviteToChannel, client::ExcludeFromChannel, client::SpareTextA,
    client::SpareTextB, client::SpareUnit, client::PartyInvite, client::PartyJoin, client::PartyRevoke,
    client::PartyPassLeadership, client::PartyLeave, client::RequestOutfit, client::SetOutfit, client::AddVip,
    client::RemoveVip, client::BugReport, client::ReportViolation, client::ShortcutJ, client::SpareTexts>;

static_assert(std::variant_size_v<ClientCommand> == 50);

// The commands' reader, writer and readable form are compiled once, in
// protocol/client_commands.cpp and client_commands_write.cpp (see `WireOutOfLine`).
template<>
struct WireOutOfLine<ClientCommand> {
    static WireStatus decode(WireReader&, ClientCommand&, uint32_t index);
    static WireStep append(WireReader, std::vector<ClientCommand>&, uint32_t index);
    static void encode(WireWriter&, const ClientCommand&);
    static void describe(std::string&, const ClientCommand&);
    static ClientCommand& append_element(std::vector<ClientCommand>&);
};

// Appends the command's bytes; a frame body is exactly these bytes.
void serialize_client_command(const ClientCommand&, WireWriter&);

// Reads one command; the reader is left just past it.
[[nodiscard]] WireResult<ClientCommand> decode_client_command(WireReader&);

// The variant name of a command, e.g. "MoveThing".
std::string_view client_command_name(const ClientCommand&);

// A readable one-line form of the command, field by field.
std::string describe_client_command(const ClientCommand&);

} // namespace qm::protocol
