#include "client/applier/applier.h"

#include "client/applier/server_reactions.h"
#include "client/input/chat_input.h"
#include "client/input/console_menus.h"
#include "client/input/walking.h"
#include "client/panels/battle.h"
#include "client/screen/game_screen.h"
#include "client/screen/tutorial_hints.h"
#include "client/view/screen_messages.h"
#include "client/view/world_effects.h"
#include "protocol/map_area.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace qm::client {

namespace server = protocol::server;

namespace {

// Creature ids from here on belong to non-player characters.
constexpr uint32_t first_npc_id = 1u << 30;

// ---------------------------------------------------------------------------
// The tiles a message can change.

// Which fields of the world the world model may change for a message.
struct TouchedTiles {
    bool every = false;               // Any field (a map description or a floor change).
    std::vector<Position> positions;  // The fields, when not every one; may repeat.

    void clear()
    {
        every = false;
        positions.clear();
    }
    bool any() const { return every || !positions.empty(); }
};

// Kinds whose world change leaves every tile and every creature's place as
// it was.
template<typename Message>
concept LeavesTiles = std::same_as<Message, server::Login> || std::same_as<Message, server::ViolationRights>
    || std::same_as<Message, server::ErrorText> || std::same_as<Message, server::InfoText>
    || std::same_as<Message, server::WaitingList> || std::same_as<Message, server::Ping>
    || std::same_as<Message, server::ContainerOpen> || std::same_as<Message, server::ContainerClose>
    || std::same_as<Message, server::ContainerAdd> || std::same_as<Message, server::ContainerUpdate>
    || std::same_as<Message, server::ContainerRemove> || std::same_as<Message, server::InventorySet>
    || std::same_as<Message, server::InventoryClear> || std::same_as<Message, server::TradeOffer>
    || std::same_as<Message, server::TradeClose> || std::same_as<Message, server::WorldLight>
    || std::same_as<Message, server::MagicEffect> || std::same_as<Message, server::AnimatedText>
    || std::same_as<Message, server::Missile> || std::same_as<Message, server::CreatureMark>
    || std::same_as<Message, server::CreatureHealth> || std::same_as<Message, server::CreatureSpeed>
    || std::same_as<Message, server::CreatureSkull> || std::same_as<Message, server::CreatureShield>
    || std::same_as<Message, server::TextWindow> || std::same_as<Message, server::EditList>
    || std::same_as<Message, server::OutfitWindow> || std::same_as<Message, server::CreatureInfo>
    || std::same_as<Message, server::PlayerStats> || std::same_as<Message, server::PlayerSkills>
    || std::same_as<Message, server::PlayerIcons> || std::same_as<Message, server::CancelTarget>
    || std::same_as<Message, server::Speech> || std::same_as<Message, server::TextMessage>
    || std::same_as<Message, server::ChannelList> || std::same_as<Message, server::ChannelOpen>
    || std::same_as<Message, server::PrivateChannelOpen> || std::same_as<Message, server::OwnChannelOpen>
    || std::same_as<Message, server::ViolationChannelOpen> || std::same_as<Message, server::ReportRemoved>
    || std::same_as<Message, server::ReportCancelled> || std::same_as<Message, server::ReportLocked>
    || std::same_as<Message, server::ChannelClose> || std::same_as<Message, server::CancelWalk>
    || std::same_as<Message, server::VipEntry> || std::same_as<Message, server::VipStatus>;

// The same by the message's index: the steps for the tiles and the
// creatures on them have nothing to do for these kinds, most of a busy
// stream (talk, texts, effects, health), and are passed over.
constexpr auto leaves_tiles_by_index = []<size_t... Index>(std::index_sequence<Index...>) {
    return std::array<bool, sizeof...(Index)> { LeavesTiles<std::variant_alternative_t<Index, protocol::ServerMessage>>... };
}(std::make_index_sequence<std::variant_size_v<protocol::ServerMessage>>());

// Every kind is either listed above or has its own entry here; a kind in
// neither does not compile.
struct TouchedBy {
    const state::WorldState& world;
    TouchedTiles& touched;

    template<LeavesTiles Message>
    void operator()(const Message&) const { }

    void operator()(const server::MapDescription&) const { touched.every = true; }
    void operator()(const server::FloorChange&) const { touched.every = true; }
    // A slice replaces the fields of its row or column that it describes;
    // the fields it forgets lie far outside the snapshot.
    void operator()(const server::MapSlice& message) const
    {
        touched.positions = protocol::slice_positions(message.position, message.side);
    }
    void operator()(const server::TileUpdate& message) const { touched.positions.push_back(message.position); }
    void operator()(const server::AddThing& message) const { touched.positions.push_back(message.position); }
    void operator()(const server::TransformThing& message) const { touched.positions.push_back(message.position); }
    void operator()(const server::RemoveThing& message) const { touched.positions.push_back(message.position); }
    void operator()(const server::CreatureMove& message) const
    {
        touched.positions.push_back(message.from);
        touched.positions.push_back(message.to);
    }
    // These change the creature's copy on the tile where its record places it.
    void operator()(const server::CreatureTurn& message) const { add_recorded(message.creature_id); }
    void operator()(const server::CreatureLight& message) const { add_recorded(message.creature_id); }
    void operator()(const server::CreatureOutfit& message) const { add_recorded(message.creature_id); }

    void add_recorded(uint32_t creature_id) const
    {
        const auto creature = world.creatures.find(creature_id);
        if (creature != world.creatures.end() && creature->second.position)
            touched.positions.push_back(*creature->second.position);
    }
};

// ---------------------------------------------------------------------------
// The snapshot around the player.

bool in_snapshot_range(int32_t x, int32_t y)
{
    return x >= lowest_map_x && y >= lowest_map_y;
}

// The window of fields around a player position.
struct SnapshotWindow {
    Position centre;

    bool holds(Position position) const
    {
        return position.z == centre.z && std::abs(int32_t(position.x) - centre.x) <= snapshot_half_width
            && std::abs(int32_t(position.y) - centre.y) <= snapshot_half_height
            && in_snapshot_range(position.x, position.y);
    }

    // Calls `visit` with every field of the window in order: columns
    // outermost, positions whose coordinates leave the 16-bit range or the
    // low edge left out.
    template<typename Visit>
    void for_each(Visit&& visit) const
    {
        for (int32_t x = centre.x - snapshot_half_width; x <= centre.x + snapshot_half_width; ++x) {
            for (int32_t y = centre.y - snapshot_half_height; y <= centre.y + snapshot_half_height; ++y) {
                if (x > INT16_MAX || y > INT16_MAX || !in_snapshot_range(x, y))
                    continue;
                visit(Position { int16_t(x), int16_t(y), centre.z });
            }
        }
    }

    // The same for the fields not in the window around `other` (on this
    // window's floor), in the same order.
    template<typename Visit>
    void for_each_outside(Position other, Visit&& visit) const
    {
        const SnapshotWindow old { other };
        for (int32_t x = centre.x - snapshot_half_width; x <= centre.x + snapshot_half_width; ++x) {
            if (x > INT16_MAX || x < lowest_map_x)
                continue;
            const bool old_column = std::abs(x - int32_t(other.x)) <= snapshot_half_width;
            for (int32_t y = centre.y - snapshot_half_height; y <= centre.y + snapshot_half_height; ++y) {
                if (old_column && std::abs(y - int32_t(other.y)) <= snapshot_half_height) {
                    y = other.y + snapshot_half_height; // Past the old window's rows.
                    continue;
                }
                if (y > INT16_MAX || !in_snapshot_range(x, y))
                    continue;
                const Position position { int16_t(x), int16_t(y), centre.z };
                if (!old.holds(position))
                    visit(position);
            }
        }
    }
};

// A field the automap already shows as it looks is not copied: after the
// message only a new look of it needs storing, since storing the same look
// again changes nothing (its sector stays loaded until the message is
// done). Every other field present is copied, and stored when it changed.
struct SnapshotEntry {
    Position position;
    bool present = false; // Whether the world held the field.
    bool settled = false; // Present, and its sector loaded and holding `look`.
    AutomapLook look;     // Its look, when settled.
    state::Tile tile;     // Its copy when present and not settled.
};

// The entries past `count` are kept from earlier messages only for their
// storage: copying a tile over an old copy reuses its lists and names.
struct Snapshot {
    std::optional<SnapshotWindow> window;  // None while the player's position is unknown.
    std::vector<SnapshotEntry> entries;    // The copied fields, in window order, then spare ones.
    size_t count = 0;                      // Entries taken for this message.

    std::span<const SnapshotEntry> taken() const { return std::span(entries).first(count); }
};

void take_snapshot(Snapshot& snapshot, const state::WorldState& world, const Automap& automap,
    const TouchedTiles& touched, SnapshotMode mode, const content::AppearanceTable& items)
{
    snapshot.count = 0;
    snapshot.window.reset();
    if (!world.player_position)
        return;
    const SnapshotWindow window { *world.player_position };
    snapshot.window = window;
    // The check mode copies every field, as this was first written.
    const bool settle = mode == SnapshotMode::ChangedTiles;
    const auto copy = [&](Position position) {
        if (snapshot.count == snapshot.entries.size())
            snapshot.entries.emplace_back();
        SnapshotEntry& entry = snapshot.entries[snapshot.count++];
        const state::Tile* tile = state::tile_at(world, position);
        entry.position = position;
        entry.present = tile != nullptr;
        entry.settled = false;
        if (!tile)
            return;
        if (settle) {
            const AutomapLook look = automap_look(*tile, items);
            const std::optional<AutomapTile> shown = loaded_automap_tile(automap, position);
            if (shown && shown->colour == look.colour && shown->walk_cost == look.walk_cost) {
                entry.settled = true;
                entry.look = look;
                return;
            }
        }
        entry.tile = *tile;
    };
    if (mode == SnapshotMode::EveryTile || touched.every) {
        window.for_each(copy);
        return;
    }
    for (const Position& position : touched.positions) {
        const bool copied = std::ranges::any_of(
            snapshot.taken(), [&](const SnapshotEntry& entry) { return entry.position == position; });
        if (window.holds(position) && !copied)
            copy(position);
    }
}

void store_automap_field(AutomapTileWriter& writer, Position position, const state::Tile& tile,
    const content::AppearanceTable& items)
{
    const AutomapLook look = automap_look(tile, items);
    set_automap_tile(writer, position, look.colour, look.walk_cost);
}

// What a batch keeps from one message to the next, so that the work of
// a message is only what that message changed.
struct BatchWork {
    TouchedTiles touched;
    Snapshot snapshot;
    std::vector<uint32_t> creatures;          // Brought into view by the message.
    KnownSlotIndex known_slots;               // For the Battle list; checked against the world at each use.
};

void update_automap(GameScreen& screen, BatchWork& work, const content::AppearanceTable& items)
{
    const Snapshot& snapshot = work.snapshot;
    const Position player = *screen.world.player_position;
    // Nothing is unloaded until every field is stored.
    AutomapTileWriter writer { screen.automap };
    for (const SnapshotEntry& entry : snapshot.taken()) {
        if (entry.position.z != player.z)
            continue;
        const state::Tile* now = state::tile_at(screen.world, entry.position);
        if (!now)
            continue;
        if (entry.settled) {
            const AutomapLook look = automap_look(*now, items);
            if (look != entry.look)
                set_automap_tile(writer, entry.position, look.colour, look.walk_cost);
            continue;
        }
        if (entry.present && entry.tile == *now)
            continue;
        store_automap_field(writer, entry.position, *now, items);
    }
    // Every field of the old window was noted, copied or not; the fields
    // that came into view are stored whole.
    if (!snapshot.window || snapshot.window->centre != player) {
        const SnapshotWindow window { player };
        const auto store = [&](Position position) {
            if (const state::Tile* tile = state::tile_at(screen.world, position))
                store_automap_field(writer, position, *tile, items);
        };
        if (!snapshot.window || snapshot.window->centre.z != player.z) {
            window.for_each(store);
        } else if (const Position old = snapshot.window->centre;
                   std::abs(player.x - old.x) + std::abs(player.y - old.y) == 1) {
            // A step to a side brings one column or one row of the window
            // into view, whose fields the tile store finds a block at a time
            // (where a look-up per field costs the look-up), in the order of
            // the window's walk. The store cuts the area at the ends of the
            // coordinates; the map's lowest ones are cut here.
            const int32_t edge_x = player.x + (player.x - old.x) * snapshot_half_width;
            const int32_t edge_y = player.y + (player.y - old.y) * snapshot_half_height;
            const bool column = player.x != old.x;
            const int32_t west = std::max(column ? edge_x : player.x - snapshot_half_width, lowest_map_x);
            const int32_t east = column ? edge_x : player.x + snapshot_half_width;
            const int32_t north = std::max(column ? player.y - snapshot_half_height : edge_y, lowest_map_y);
            const int32_t south = column ? player.y + snapshot_half_height : edge_y;
            if (west <= east && north <= south)
                screen.world.tiles.for_each_in_area(player.z, west, north, east, south,
                    [&](const Position& position, const state::Tile& tile) {
                        store_automap_field(writer, position, tile, items);
                    });
        } else {
            // Otherwise the old window's columns are walked only outside its
            // rows.
            window.for_each_outside(old, store);
        }
    }
    load_map_sectors_around(screen.automap, player);
    unload_far_sectors(screen.automap, player, automap_view_centre(screen.automap_view, player).value_or(player));
}

// ---------------------------------------------------------------------------
// Small helpers of the reactions.

void reset_walking_prediction(GameScreen& screen)
{
    screen.walking.target.reset();
    screen.walking.path.clear();
    screen.walking.stop_sent = false;
    screen.walking.due = false;
    screen.walking.steps_taken = 0;
    screen.walking.offset = {};
}

void end_step(GameScreen& screen, uint32_t creature_id)
{
    if (const auto step = screen.effects.steps.find(creature_id); step != screen.effects.steps.end())
        step->second.ended = true;
}

void end_player_step(GameScreen& screen)
{
    if (screen.world.player_id)
        end_step(screen, *screen.world.player_id);
}

// Calls `visit` with every creature thing of a map message's tiles.
template<typename Visit>
void for_each_area_creature(const protocol::MapTiles& tiles, Visit&& visit)
{
    for (const protocol::Thing& thing : tiles.things) {
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&thing))
            visit(*creature);
    }
}

template<typename Visit>
void for_each_thing_creature(const std::vector<protocol::Thing>& things, Visit&& visit)
{
    for (const protocol::Thing& thing : things) {
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&thing))
            visit(*creature);
    }
}

// The screen's creature squares are forgotten for creatures seen anew.
void forget_square(GameScreen& screen, const protocol::CreatureThing& creature)
{
    screen.effects.creature_squares.erase(creature.id);
}

// A one-step offset between two positions, kept within the coordinates.
Position offset_position(Position position, int32_t dx, int32_t dy)
{
    return { int16_t(std::clamp<int32_t>(position.x + dx, INT16_MIN, INT16_MAX)),
        int16_t(std::clamp<int32_t>(position.y + dy, INT16_MIN, INT16_MAX)), position.z };
}

bool is_one_field_move(int32_t dx, int32_t dy, Position from, Position to)
{
    return std::abs(dx) <= 1 && std::abs(dy) <= 1 && from.z == to.z;
}

// ---------------------------------------------------------------------------
// What one message carries from the steps before the world model to those
// after it.

struct Mover {
    uint32_t id = 0;
    uint16_t speed = 0;
    Position from;
    Position to;
};

struct KeptStats {
    uint32_t experience = 0;
    uint16_t level = 0;
    std::array<uint8_t, 7> skills {};
};

struct MessageState {
    std::optional<Mover> mover;
    KeptStats kept;
};

// ---------------------------------------------------------------------------
// The first reactions, one entry per kind and no fallback.

struct Reactions {
    GameScreen& screen;
    ScreenMs now;
    const content::AppearanceTable& items;

    void operator()(const server::Login&) const { }
    void operator()(const server::ViolationRights&) const { }
    void operator()(const server::ErrorText& message) const
    {
        // The session is over: the picture stops where the error came.
        screen.clock_held = true;
        screen.hold_ms = now;
        screen.outbox.connection_requests.emplace_back(request::Disconnect {});
        screen.session_phase = SessionPhase::Idle;
        react_to_error_text(screen.dialogs, message);
    }
    void operator()(const server::InfoText& message) const { react_to_info_text(screen.dialogs, message); }
    void operator()(const server::WaitingList& message) const { react_to_waiting_list(screen.dialogs, clock_ms(screen), message); }
    void operator()(const server::Ping&) const { }
    void operator()(const server::MapDescription&) const { new_area(); }
    void operator()(const server::MapSlice&) const { }
    void operator()(const server::FloorChange&) const { new_area(); }
    void operator()(const server::TileUpdate& message) const
    {
        screen.requested_tiles.erase(message.position);
    }
    void operator()(const server::AddThing&) const { }
    void operator()(const server::TransformThing&) const { }
    void operator()(const server::CreatureTurn&) const { }
    void operator()(const server::RemoveThing& message) const
    {
        check_removed_thing(message.position, message.stack_pos, AskAgain::UnlessRequested);
    }
    void operator()(const server::CreatureMove& message) const
    {
        check_removed_thing(message.from, message.stack_pos, AskAgain::Always);
    }
    void operator()(const server::ContainerOpen& message) const { react_to_container_open(screen.panels, screen.outbox, pressed_element(screen), message); }
    void operator()(const server::ContainerClose& message) const { react_to_container_close(screen.panels, message); }
    void operator()(const server::ContainerAdd&) const { }
    void operator()(const server::ContainerUpdate&) const { }
    void operator()(const server::ContainerRemove&) const { }
    void operator()(const server::InventorySet&) const { }
    void operator()(const server::InventoryClear&) const { }
    void operator()(const server::TradeOffer& message) const { react_to_trade_offer(screen.panels, screen.outbox, message); }
    void operator()(const server::TradeClose&) const { react_to_trade_close(screen.panels); }
    void operator()(const server::WorldLight& message) const
    {
        change_world_light(screen.effects.world_light, message.light_level, message.light_color, now);
    }
    void operator()(const server::MagicEffect& message) const
    {
        screen.effects.timed.push_back({ now, timed_effect::MagicEffect { message.position, message.effect } });
    }
    void operator()(const server::AnimatedText& message) const
    {
        screen.effects.timed.push_back({ now, timed_effect::AnimatedText { message.text, message.position, message.color } });
    }
    void operator()(const server::Missile& message) const
    {
        screen.effects.timed.push_back({ now, timed_effect::Missile { message.from, message.to, message.missile } });
    }
    void operator()(const server::CreatureMark& message) const
    {
        screen.effects.creature_marks[message.creature_id] = { message.color, now };
    }
    void operator()(const server::CreatureHealth&) const { }
    void operator()(const server::CreatureLight&) const { }
    void operator()(const server::CreatureOutfit&) const { }
    void operator()(const server::CreatureSpeed&) const { }
    // Its square is kept with the other squares, after the sweep.
    void operator()(const server::CreatureSkull&) const { }
    void operator()(const server::CreatureShield&) const { }
    void operator()(const server::TextWindow& message) const { react_to_text_window(screen.dialogs, items, message); }
    void operator()(const server::EditList& message) const { react_to_edit_list(screen.dialogs, message); }
    void operator()(const server::OutfitWindow& message) const { react_to_outfit_window(screen.dialogs, message); }
    void operator()(const server::CreatureInfo& message) const { react_to_creature_info(screen.dialogs, message); }
    void operator()(const server::PlayerStats&) const { }
    void operator()(const server::PlayerSkills&) const { }
    void operator()(const server::PlayerIcons&) const { }
    void operator()(const server::CancelTarget&) const
    {
        screen.combat.attack_id.reset();
        screen.combat.follow_id.reset();
    }
    void operator()(const server::Speech& message) const { route_speech(message); }
    void operator()(const server::TextMessage& message) const
    {
        route_server_message(screen.console, message.kind, message.text);
        using protocol::server::TextKind;
        const auto kind = TextKind(message.kind);
        if (kind == TextKind::Announcement || kind == TextKind::EventOnScreen || kind == TextKind::Information)
            add_screen_message(screen.effects.messages, message.kind, message.text);
        if (kind == TextKind::EventOnStatusLine || kind == TextKind::Status || kind == TextKind::Failure)
            screen.effects.status_line = StatusLine { message.text, now };
    }
    void operator()(const server::ChannelList& message) const { react_to_channel_list(screen.dialogs, message); }
    void operator()(const server::ChannelOpen& message) const
    {
        open_channel(screen.console, channel_kind::Server { message.channel_id }, message.name, channel_clock());
    }
    void operator()(const server::PrivateChannelOpen& message) const
    {
        open_channel(screen.console, channel_kind::Private { message.name }, message.name, channel_clock());
    }
    void operator()(const server::OwnChannelOpen& message) const
    {
        const uint32_t tab_id
            = open_channel(screen.console, channel_kind::Server { message.channel_id }, message.name, channel_clock());
        if (Channel* channel = channel_by_tab(screen.console, tab_id))
            channel->own = true;
    }
    void operator()(const server::ViolationChannelOpen&) const { }
    void operator()(const server::ReportRemoved&) const { }
    void operator()(const server::ReportCancelled&) const { }
    void operator()(const server::ReportLocked&) const { }
    void operator()(const server::ChannelClose& message) const { close_server_channel(screen.console, message.channel_id); }
    void operator()(const server::CancelWalk& message) const { refuse_step(uint8_t(message.facing)); }
    void operator()(const server::VipEntry& message) const { screen.panels.vip_logins.erase(message.creature_id); }
    void operator()(const server::VipStatus& message) const
    {
        if (message.online)
            screen.panels.vip_logins[message.creature_id] = now;
    }

    // -- The families' steps.

    void new_area() const
    {
        end_player_step(screen);
        reset_walking_prediction(screen);
        screen.requested_tiles.clear();
    }

    enum class AskAgain : uint8_t { UnlessRequested, Always };

    // A thing about to leave a tile: a tile that shows ten things may hide
    // more, and a thing the client cannot find means its copy is wrong.
    void check_removed_thing(Position position, uint8_t stack_position, AskAgain ask) const
    {
        const state::Tile* tile = state::tile_at(screen.world, position);
        const bool found = tile && !std::holds_alternative<state::NoThing>(state::thing_at(*tile, stack_position));
        if (found) {
            if (state::stack_size(*tile) == tile_thing_limit)
                request_tile(screen, position);
            return;
        }
        if (ask == AskAgain::UnlessRequested && screen.requested_tiles.contains(position))
            return;
        request_tile(screen, position);
    }

    // The clock the console's tabs count in: tenths of a second.
    int32_t channel_clock() const { return saturated_ms(clock_ms(screen)) / 100; }

    void route_speech(const server::Speech& message) const
    {
        const uint8_t kind = message.kind;
        if (kind != 7 && kind != 8 && is_ignored(screen, kind, message.speaker))
            return;
        const auto* place = std::get_if<protocol::TalkTargetPosition>(&message.target);
        const auto* channel = std::get_if<protocol::TalkTargetChannel>(&message.target);
        const std::optional<uint16_t> channel_id
            = channel ? std::optional<uint16_t>(channel->channel_id) : std::nullopt;
        switch (kind) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 9:
        case 11:
            route_talk_message(screen.console, kind, message.speaker, message.text, std::nullopt, message.talk_id);
            break;
        case 5:
        case 10:
        case 12:
        case 14:
            route_talk_message(screen.console, kind, message.speaker, message.text, channel_id, message.talk_id);
            break;
        default:
            break;
        }
        if ((kind >= 1 && kind <= 3) || kind == 16 || kind == 17) {
            if (place)
                speech_message(screen.effects.messages, kind, message.speaker, place->position, message.text);
        } else if (kind == 4 || kind == 9 || kind == 11) {
            speech_message(screen.effects.messages, kind, message.speaker, std::nullopt, message.text);
        }
    }

    // The server refused a step: the prediction goes back to where the
    // player stands, and a walk refused too often at one spot is given up.
    void refuse_step(uint8_t direction) const
    {
        const std::optional<Position> player = screen.world.player_position;
        const bool predicting = screen.walking.target || screen.walking.offset.dx != 0 || screen.walking.offset.dy != 0;
        bool count_refusal = predicting;
        std::optional<Position> refused = player;
        if (predicting) {
            if (player)
                refused = offset_position(*player, screen.walking.offset.dx, screen.walking.offset.dy);
        } else if (!screen.walking.due) {
            if (screen.walking.refusals > 15)
                give_up_walk();
        } else {
            count_refusal = true;
        }
        if (count_refusal) {
            if (refused == screen.walking.refused_at)
                ++screen.walking.refusals;
            else
                screen.walking.refusals = 0;
            screen.walking.refused_at = refused;
            if (screen.walking.refusals > 15)
                give_up_walk();
        }
        screen.walking.path.clear();
        const auto player_id = screen.world.player_id;
        if (player_id && screen.world.creatures.contains(*player_id)) {
            set_creature_direction(screen.world, *player_id, direction);
            const bool offset = screen.walking.offset.dx != 0 || screen.walking.offset.dy != 0;
            if (offset || !screen.walking.due) {
                // The step puts the prediction back; the new path's first
                // step is predicted afresh and must stay so.
                start_player_step(screen, *player_id, 0, 0, -1, now);
                if (plan_walk(screen, items))
                    send_walk_path(screen);
                return;
            }
        }
        screen.walking.offset = {};
    }

    void give_up_walk() const
    {
        screen.walking.target.reset();
        screen.walking.steps_taken = 0;
        screen.walking.stop_sent = false;
        screen.walking.refusals = 0;
    }
};

// ---------------------------------------------------------------------------
// After the world model.

void capture_mover(const GameScreen& screen, const server::CreatureMove& message, MessageState& carried)
{
    const auto id = state::creature_at(screen.world, message.from, message.stack_pos);
    if (!id)
        return;
    const auto creature = screen.world.creatures.find(*id);
    const uint16_t speed = creature == screen.world.creatures.end() ? 0 : creature->second.speed;
    carried.mover = Mover { *id, speed, message.from, message.to };
}

// Creatures seen anew lose their squares; a skull that goes away blinks
// for four whole seconds.
void maintain_squares(GameScreen& screen, const protocol::ServerMessage& message, ScreenMs now)
{
    const auto forget = [&](const protocol::CreatureThing& creature) { forget_square(screen, creature); };
    if (const auto* description = std::get_if<server::MapDescription>(&message)) {
        for_each_area_creature(description->tiles, forget);
    } else if (const auto* slice = std::get_if<server::MapSlice>(&message)) {
        for_each_area_creature(slice->tiles, forget);
    } else if (const auto* change = std::get_if<server::FloorChange>(&message)) {
        for_each_area_creature(change->tiles, forget);
    } else if (const auto* update = std::get_if<server::TileUpdate>(&message)) {
        for_each_thing_creature(update->things, forget);
    } else if (const auto* add = std::get_if<server::AddThing>(&message)) {
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&add->thing))
            forget(*creature);
    } else if (const auto* transform = std::get_if<server::TransformThing>(&message)) {
        if (const auto* creature = std::get_if<protocol::CreatureThing>(&transform->thing))
            forget(*creature);
    } else if (const auto* skull = std::get_if<server::CreatureSkull>(&message)) {
        const auto creature = screen.world.creatures.find(skull->creature_id);
        const bool known = creature != screen.world.creatures.end();
        std::optional<uint8_t> colour = creature_square(screen.effects, skull->creature_id, held_clock_ms(screen));
        if (!colour && known)
            colour = creature->second.skull;
        if (colour && *colour != 0 && skull->skull == 0 && known)
            screen.effects.creature_squares[skull->creature_id] = { now, *colour };
        else
            screen.effects.creature_squares.erase(skull->creature_id);
    }
}

void sweep_creature_squares(GameScreen& screen)
{
    // Squares are few and short-lived: most messages find none to sweep.
    if (screen.effects.creature_squares.empty())
        return;
    const int64_t seconds = whole_seconds(held_clock_ms(screen));
    std::erase_if(screen.effects.creature_squares,
        [&](const auto& entry) { return whole_seconds(entry.second.time) + 4 < seconds; });
}

// The step of a creature that moved one field, or its turn after a longer
// move.
void animate_move(GameScreen& screen, const Mover& mover, ScreenMs now, const content::AppearanceTable& items)
{
    const int32_t dx = int32_t(mover.to.x) - mover.from.x;
    const int32_t dy = int32_t(mover.to.y) - mover.from.y;
    const bool is_player = screen.world.player_id == mover.id;
    screen.effects.creature_positions[mover.id] = mover.to;

    if (is_one_field_move(dx, dy, mover.from, mover.to)) {
        const state::Tile* tile = state::tile_at(screen.world, mover.to);
        const content::Appearance* ground
            = tile && tile->ground ? content::find_appearance(items.items, tile->ground->item_id) : nullptr;
        if (!ground || !ground->ground) {
            screen.effects.steps.erase(mover.id);
            if (is_player)
                screen.walking.due = true;
            return;
        }
        const int64_t speed = ground->ground_speed;
        if (is_player) {
            start_player_step(screen, mover.id, dx, dy, int32_t(speed), now);
            return;
        }
        const int64_t velocity = mover.speed;
        const int64_t beat = std::max<int64_t>(screen.world.beat, 1);
        int64_t duration = velocity != 0 ? speed * 1000 / velocity : 1000;
        duration = (duration + beat - 1) / beat * beat;
        const bool straight = dx == 0 || dy == 0;
        const int64_t diagonal = straight ? duration : velocity != 0 ? speed * 3000 / velocity : 1000;
        screen.effects.steps[mover.id] = StepAnimation { dx, dy, int32_t(std::min<int64_t>(duration, INT32_MAX)),
            int32_t(std::min<int64_t>(diagonal, INT32_MAX)), now, false };
        return;
    }

    if (is_player) {
        end_step(screen, mover.id);
        reset_walking_prediction(screen);
    } else {
        screen.effects.steps.erase(mover.id);
    }
    if (dx == 0 && dy == 0)
        return;
    const protocol::Facing facing = dx < 0 ? protocol::Facing::West
        : dx > 0                          ? protocol::Facing::East
        : dy < 0                          ? protocol::Facing::North
                                          : protocol::Facing::South;
    if (const auto creature = screen.world.creatures.find(mover.id); creature != screen.world.creatures.end())
        creature->second.facing = facing;
    if (state::Tile* tile = state::tile_at(screen.world, mover.to)) {
        bool turned = false;
        for (state::CreatureThing& thing : tile->creatures) {
            if (thing.id == mover.id) {
                thing.facing = facing;
                turned = true;
            }
        }
        if (turned)
            state::rebuild_tile_stack(*tile);
    }
}

// Creatures that moved without a CreatureMove end their step.
void refresh_creature_position(GameScreen& screen, uint32_t id, Position position)
{
    auto [known, fresh] = screen.effects.creature_positions.try_emplace(id, position);
    if (fresh || known->second == position)
        return;
    known->second = position;
    end_step(screen, id);
}

void refresh_creature_positions(GameScreen& screen)
{
    for (const auto& [id, creature] : screen.world.creatures) {
        if (creature.position)
            refresh_creature_position(screen, id, *creature.position);
    }
}

// Short of a map description or a floor change, only the creatures a
// message shows take a new place in the world (the others keep theirs or
// leave the view), so only they are looked at.
void refresh_creature_positions(GameScreen& screen, std::span<const uint32_t> ids)
{
    for (const uint32_t id : ids) {
        const auto creature = screen.world.creatures.find(id);
        if (creature != screen.world.creatures.end() && creature->second.position)
            refresh_creature_position(screen, id, *creature->second.position);
    }
}

// ---------------------------------------------------------------------------
// Tutorial hints after the world model.

bool within_two_fields(Position a, Position b)
{
    return std::abs(int32_t(a.x) - b.x) <= 2 && std::abs(int32_t(a.y) - b.y) <= 2;
}

bool is_within_two_fields_of(const state::WorldState& world, uint32_t id, Position player)
{
    const auto creature = world.creatures.find(id);
    return creature != world.creatures.end() && creature->second.position
        && within_two_fields(*creature->second.position, player);
}

void check_character_name(GameScreen& screen, const state::CreatureRecord& creature)
{
    if (const auto hint = character_hint(creature.name))
        give_hint(screen, *hint);
}

// A non-player character close to the player whose name gives a hint.
void check_nearby_character(GameScreen& screen, uint32_t id, Position player)
{
    const auto creature = screen.world.creatures.find(id);
    if (creature == screen.world.creatures.end() || !creature->second.position)
        return;
    if (id >= first_npc_id && within_two_fields(*creature->second.position, player))
        check_character_name(screen, creature->second);
}

void creature_seen_hints(
    GameScreen& screen, std::span<const uint32_t> ids, std::optional<uint32_t> mover, KnownSlotIndex& known_slots)
{
    const state::WorldState& world = screen.world;
    for (const uint32_t id : ids) {
        if (mover == id)
            continue;
        const auto creature = world.creatures.find(id);
        if (creature != world.creatures.end() && creature->second.skull != 0) {
            give_hint(screen, 13);
            break;
        }
    }
    if (!world.player_position)
        return;
    const Position player = *world.player_position;
    for (const uint32_t id : ids) {
        if (world.player_id == id) {
            update_battle_list(screen.panels.battle_list, world, known_slots);
            for (const uint32_t slot : screen.panels.battle_list) {
                if (slot < world.known_creatures.size())
                    check_nearby_character(screen, world.known_creatures[slot], player);
            }
        } else if (id >= first_npc_id && is_within_two_fields_of(world, id, player) && in_battle_range(world, id)) {
            // Most creatures stand further off than a hint asks for: their
            // place rules them out before the battle list's checks.
            check_nearby_character(screen, id, player);
        }
    }
}

// The creature ids a message brings into view.
void note_creatures_brought_into_view(
    std::vector<uint32_t>& ids, const protocol::ServerMessage& message, const MessageState& carried)
{
    ids.clear();
    const auto note = [&](const protocol::CreatureThing& creature) { ids.push_back(creature.id); };
    if (const auto* description = std::get_if<server::MapDescription>(&message))
        for_each_area_creature(description->tiles, note);
    else if (const auto* slice = std::get_if<server::MapSlice>(&message))
        for_each_area_creature(slice->tiles, note);
    else if (const auto* change = std::get_if<server::FloorChange>(&message))
        for_each_area_creature(change->tiles, note);
    else if (const auto* update = std::get_if<server::TileUpdate>(&message))
        for_each_thing_creature(update->things, note);
    else if (const auto* add = std::get_if<server::AddThing>(&message); add && std::holds_alternative<protocol::CreatureThing>(add->thing))
        note(std::get<protocol::CreatureThing>(add->thing));
    else if (const auto* transform = std::get_if<server::TransformThing>(&message);
             transform && std::holds_alternative<protocol::CreatureThing>(transform->thing))
        note(std::get<protocol::CreatureThing>(transform->thing));
    else if (std::holds_alternative<server::CreatureMove>(message) && carried.mover)
        ids.push_back(carried.mover->id);
}

void give_hints(GameScreen& screen, const protocol::ServerMessage& message, const MessageState& carried,
    std::span<const uint32_t> ids, KnownSlotIndex& known_slots)
{
    const state::WorldState& world = screen.world;
    if (std::holds_alternative<server::Login>(message)) {
        give_hint(screen, 1);
    } else if (const auto* skull = std::get_if<server::CreatureSkull>(&message)) {
        if (skull->skull != 0 && world.creatures.contains(skull->creature_id))
            give_hint(screen, 13);
    } else if (const auto* stats = std::get_if<server::PlayerStats>(&message)) {
        const KeptStats& before = carried.kept;
        if (before.level != 0) {
            if (before.experience == 0 && stats->experience != 0)
                give_hint(screen, 7);
            if (before.level == 1 && stats->level >= 2)
                give_hint(screen, 8);
            if (before.level < 8 && stats->level >= 8)
                give_hint(screen, 10);
            if (before.level < 20 && stats->level >= 20)
                give_hint(screen, 14);
        }
    } else if (const auto* skills = std::get_if<server::PlayerSkills>(&message)) {
        for (size_t i = 0; i < carried.kept.skills.size(); ++i) {
            const uint8_t was = carried.kept.skills[i];
            if (was != 0 && skills->skills[i].level > was) {
                give_hint(screen, 9);
                break;
            }
        }
    }

    if (!ids.empty())
        creature_seen_hints(screen, ids, carried.mover ? std::optional(carried.mover->id) : std::nullopt, known_slots);

    const bool map_message = std::holds_alternative<server::MapDescription>(message)
        || std::holds_alternative<server::MapSlice>(message) || std::holds_alternative<server::FloorChange>(message);
    if (map_message && world.player_position)
        give_area_hints(screen, *world.player_position);
}

KeptStats keep_stats(const state::WorldState& world)
{
    KeptStats kept { world.stats.experience, world.stats.level, {} };
    for (size_t i = 0; i < kept.skills.size(); ++i)
        kept.skills[i] = world.skills.skills[i].level;
    return kept;
}

// ---------------------------------------------------------------------------
// One message.

void apply_one(GameScreen& screen, const protocol::ServerMessage& message, ScreenMs now,
    const content::AppearanceTable& items, SnapshotMode mode, BatchWork& work)
{
    MessageState carried;

    // 1, 2: the screen's own reaction, the tile requests and the mover.
    std::visit(Reactions { screen, now, items }, message);
    const auto* move = std::get_if<server::CreatureMove>(&message);
    if (move)
        capture_mover(screen, *move, carried);

    // 3, 4, 5: what the later steps compare with.
    const bool leaves_tiles = leaves_tiles_by_index[message.index()];
    work.touched.clear();
    if (!leaves_tiles)
        std::visit(TouchedBy { screen.world, work.touched }, message);
    take_snapshot(work.snapshot, screen.world, screen.automap, work.touched, mode, items);
    // Only the hints of these two compare with the values before.
    if (std::holds_alternative<server::PlayerStats>(message) || std::holds_alternative<server::PlayerSkills>(message))
        carried.kept = keep_stats(screen.world);
    sweep_creature_squares(screen);

    // 6: squares of the creatures the message shows; 7: the world model.
    // Of the kinds that leave the tiles, only a skull has a square to keep.
    if (!leaves_tiles || std::holds_alternative<server::CreatureSkull>(message))
        maintain_squares(screen, message, now);
    state::apply_message(screen.world, message);

    // 8: no tile shows more than ten things.
    if (!leaves_tiles) {
        if (const auto* add = std::get_if<server::AddThing>(&message))
            trim_tile(screen.world, add->position);
        else if (const auto* transform = std::get_if<server::TransformThing>(&message))
            trim_tile(screen.world, transform->position);
        else if (move)
            trim_tile(screen.world, move->to);
    }

    // 9: the automap around the player.
    if (screen.world.player_position)
        update_automap(screen, work, items);

    // 10: hints.
    if (leaves_tiles)
        work.creatures.clear();
    else
        note_creatures_brought_into_view(work.creatures, message, carried);
    give_hints(screen, message, carried, work.creatures, work.known_slots);

    // 11: step animations.
    if (move && carried.mover)
        animate_move(screen, *carried.mover, now, items);
    else if (mode == SnapshotMode::EveryTile || work.touched.every)
        refresh_creature_positions(screen);
    else
        refresh_creature_positions(screen, work.creatures);
}

// The console's time stamps change once a minute at most, and batches come
// many times a second: the conversion to the local time, which reads the
// time zone, runs once a second.
void take_local_time(GameScreen& screen)
{
    const std::time_t second = std::time(nullptr);
    if (second == screen.local_time_second)
        return;
    const LocalTime local = local_time_at(second);
    screen.console.clock_hour = local.hour;
    screen.console.clock_minute = local.minute;
    screen.local_time_second = second;
}

// Effects live ten seconds, so most batches drop none: the list is looked
// at only once its oldest effect has aged out. Effects come in the order of
// their arrival unless the clock went back (a replay started over), so the
// expired ones are those at the front; otherwise the whole list is sifted,
// keeping the order of the rest.
void count_effects(EffectExpiry& expiry, const TimedEffects& effects)
{
    for (size_t i = expiry.counted; i < effects.size(); ++i) {
        const ScreenMs arrival = effects[i].arrival;
        expiry.in_order = expiry.in_order && arrival >= expiry.newest_arrival;
        expiry.oldest_arrival = std::min(expiry.oldest_arrival, arrival);
        expiry.newest_arrival = std::max(expiry.newest_arrival, arrival);
    }
    expiry.counted = effects.size();
}

void purge_expired_effects(GameScreen& screen, ScreenMs now)
{
    TimedEffects& effects = screen.effects.timed;
    EffectExpiry& expiry = screen.effects.expiry;
    if (expiry.counted > effects.size())
        expiry = {};
    count_effects(expiry, effects);
    const auto expired = [&](const TimedEffect& effect) { return now - effect.arrival >= effect_lifetime_ms; };
    if (effects.empty() || now - expiry.oldest_arrival < effect_lifetime_ms)
        return;
    if (expiry.in_order) {
        while (!effects.empty() && expired(effects.front()))
            effects.pop_front();
        expiry.counted = effects.size();
        expiry.oldest_arrival = effects.empty() ? EffectExpiry {}.oldest_arrival : effects.front().arrival;
        return;
    }
    std::erase_if(effects, expired);
    expiry = {};
    count_effects(expiry, effects);
}

} // namespace

// ---------------------------------------------------------------------------

AutomapLook automap_look(const state::Tile& tile, const content::AppearanceTable& items)
{
    if (tile.stack.empty())
        return { 0, 255 };
    // One pass for both, since every square coming into view is looked at:
    // the last coloured item gives the colour, and the walk cost is the
    // ground's until a creature or a blocking thing settles it.
    AutomapLook look { 0, 250 };
    bool walk_settled = false;
    for (const state::Thing& thing : tile.stack) {
        const auto* item = std::get_if<state::ItemThing>(&thing);
        if (!item) {
            if (!walk_settled && std::holds_alternative<state::CreatureThing>(thing)) {
                look.walk_cost = 255;
                walk_settled = true;
            }
            continue;
        }
        const content::Appearance* appearance = content::find_appearance(items.items, item->item_id);
        if (!appearance)
            continue;
        if (appearance->minimap_color != 0)
            look.colour = uint8_t(appearance->minimap_color);
        if (walk_settled)
            continue;
        if (appearance->not_walkable || appearance->not_pathable) {
            look.walk_cost = 255;
            walk_settled = true;
        } else if (appearance->ground) {
            look.walk_cost = uint8_t(std::min<uint16_t>(appearance->ground_speed, 250));
        }
    }
    return look;
}

void request_tile(GameScreen& screen, Position position)
{
    push_command(screen.outbox, protocol::client::RefreshTile { position });
    screen.requested_tiles.insert(position);
}

void trim_tile(state::WorldState& world, Position position)
{
    state::Tile* tile = state::tile_at(world, position);
    if (!tile || state::stack_size(*tile) <= tile_thing_limit)
        return;
    // The eleventh thing in stack order goes until ten are left; the stack
    // counts the ground, the top items, the creatures, then the rest.
    while (state::stack_size(*tile) > tile_thing_limit) {
        size_t index = tile_thing_limit - (tile->ground ? 1 : 0);
        if (index < tile->top_items.size()) {
            tile->top_items.erase(tile->top_items.begin() + ptrdiff_t(index));
        } else if ((index -= tile->top_items.size()) < tile->creatures.size()) {
            tile->creatures.erase(tile->creatures.begin() + ptrdiff_t(index));
        } else {
            index -= tile->creatures.size();
            tile->ordinary_items.erase(tile->ordinary_items.begin() + ptrdiff_t(index));
        }
        state::rebuild_tile_stack(*tile);
    }
}

void change_world_light(WorldLightFade& light, uint8_t level, uint8_t colour, ScreenMs now)
{
    const int64_t seconds = whole_seconds(now) - whole_seconds(light.updated_at);
    // A time before the last update (a replay started over) moves nothing,
    // rather than away from the target; a step above 255 reaches every
    // target, so a long pause cannot overflow.
    if (light.set && seconds > 0) {
        const int32_t step = int32_t(std::min<int64_t>(seconds, 256));
        light.level = step_toward({ light.level, 0, 0 }, { light.target_level, 0, 0 }, step)[0];
        const auto shown = step_toward({ light.red, light.green, light.blue },
            { light.target_red, light.target_green, light.target_blue }, step);
        light.red = shown[0];
        light.green = shown[1];
        light.blue = shown[2];
    }
    light.updated_at = std::max(light.updated_at, now);
    light.target_level = level;
    light.target_red = colour / 36 * 51;
    light.target_green = colour / 6 % 6 * 51;
    light.target_blue = colour % 6 * 51;
    if (!light.set) {
        light.set = true;
        light.level = light.target_level;
        light.red = light.target_red;
        light.green = light.target_green;
        light.blue = light.target_blue;
    }
}

void apply_server_messages(GameScreen& screen, std::span<const protocol::ServerMessage> messages, ScreenMs now,
    const content::AppearanceTable& items, SnapshotMode mode)
{
    // Aging moves on by whole 100-ms steps only, so that batches closer
    // together than that still wear the messages down; a clock moved back
    // (a replay started over) counts afresh from the new time.
    age_screen_messages_to(screen.effects.messages, screen.effects.messages_aged_at, now);
    take_local_time(screen);

    // The batch's scratch lists keep their storage from one batch to the
    // next on this thread (most batches hold one message); nothing in them
    // is read before the message that fills it, and the index of the known
    // slots is made again whenever the world's slots are not those it was
    // made from.
    thread_local BatchWork work;
    for (const protocol::ServerMessage& message : messages)
        apply_one(screen, message, now, items, mode, work);

    purge_expired_effects(screen, now);

    // The floor buttons and the compass move the centre itself; only the
    // player walking away from where it stood brings the view back.
    AutomapView& view = screen.automap_view;
    if (!view.follow && screen.world.player_position && *screen.world.player_position != view.left_at)
        view.follow = true;
}

} // namespace qm::client
