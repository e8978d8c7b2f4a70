/*
 * Keeps the client's picture of the game world in step with the server and turns that picture back
 * into messages for recordings. A message enters through `apply_message`, whose visitor updates a
 * `WorldState`: tiles, creature records, looks, containers and inventory. Map messages go through
 * `apply_area`, which builds squares in batches and passes their creatures to `see_creature` only
 * once the squares are stored. `snapshot_messages` and `recordable_messages` work the other way,
 * sharing a `RecordingShadow` that tracks what a replay has been told. The latter needs the world
 * as it was before its batch is applied.
 */
#include "client-state/state.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory_resource>
#include <span>
#include <type_traits>

#include <fmt/format.h>

#include "protocol/map_area.h"

namespace qm::state {

using protocol::Facing;

// ----------------------------------------------------------------------------
// The model and its creature bookkeeping.

WorldState new_world_state()
{
    return WorldState {};
}

// Rebuilds the three tables from nothing, so ids from an earlier appearance table do not linger.
// An id enters a table only when its appearance has the property, and ids below 100 are never
// looked at. With an `item_count` under 100 the tables end up empty.
void index_stack_layers(StackLayerTables& tables, const content::AppearanceTable& appearances)
{
    tables.stack_orders.clear();
    tables.ground_items.clear();
    tables.splash_items.clear();
    if (appearances.item_count < 100)
        return;
    // Both bounds are needed: `item_count` is the highest id to index, while `items.size()` limits
    // what can be read. With a count of 200 and 150 entries the loop ends after id 149.
    for (size_t id = 100; id <= appearances.item_count && id < appearances.items.size(); ++id) {
        const content::Appearance& appearance = appearances.items[id];
        if (appearance.stack_order != content::StackOrder::None)
            tables.stack_orders.emplace(uint16_t(id), appearance.stack_order);
        if (appearance.ground)
            tables.ground_items.insert(uint16_t(id));
        if (appearance.splash)
            tables.splash_items.insert(uint16_t(id));
    }
}

const Tile* tile_at(const WorldState& world, const Position& position)
{
    return world.tiles.find_tile(position);
}

// The pointer is for immediate use: storing another tile may move this one, so look it up again
// after an insertion. Callers must handle null for a square that has no tile.
Tile* tile_at(WorldState& world, const Position& position)
{
    return world.tiles.find_tile(position);
}

void put_tile(WorldState& world, const Position& position, Tile tile)
{
    world.tiles.insert_or_assign(position, std::move(tile));
}

void remove_tile(WorldState& world, const Position& position)
{
    world.tiles.erase(position);
}

// Answers from the most exact evidence to the weakest: the thing at the stack position, then the
// lone creature of the tile, then the records. On a stack of ground and creature 7, position 0
// names the ground, yet the answer is still 7. Several creatures on the tile with none at the
// given position give no answer, because a guess could move the wrong one.
std::optional<uint32_t> creature_at(const WorldState& world, const Position& position, size_t stack_position)
{
    if (const Tile* tile = tile_at(world, position)) {
        const Thing thing = thing_at(*tile, stack_position);
        if (const auto* creature = std::get_if<CreatureThing>(&thing))
            return creature->id;
        if (tile->creatures.size() == 1)
            return tile->creatures.front().id;
        if (tile->creatures.size() > 1)
            return std::nullopt;
    }
    // Without a tile the records are the only witness; two creatures
    // recorded on one square leave the answer open.
    std::optional<uint32_t> found;
    // This search is also reached when a tile exists but lists no creature. It goes through the
    // records one by one and cannot stop at the first match, since a second match must turn the
    // answer into none.
    for (const auto& [id, record] : world.creatures) {
        if (record.position != position)
            continue;
        if (found)
            return std::nullopt;
        found = id;
    }
    return found;
}

// Brings the records up to date with one creature shown at `position`. The work goes in order: the
// player's position, the slot handed over from a replaced creature, the looks and record values,
// and last the position. It does not touch tiles, so the caller stores the creature there itself.
void see_creature(WorldState& world, const CreatureThing& creature, const Position& position)
{
    if (world.player_id == creature.id)
        world.player_position = position;

    // The newcomer takes over the slot of the creature it replaces: with slots 3, 5, 0 and 5
    // replaced by 8, they become 3, 8, 0. A `replaces` of 0 finds the first unused slot, because
    // unused slots hold 0. When the replaced id is in no slot, the last slot is overwritten.
    if (creature.replaces) {
        const uint32_t replaced = *creature.replaces;
        world.creatures.erase(replaced);
        if (world.known_creatures.empty())
            world.known_creatures.assign(known_creature_slots, 0);
        auto slot = std::find(world.known_creatures.begin(), world.known_creatures.end(), replaced);
        if (slot == world.known_creatures.end())
            slot = world.known_creatures.end() - 1;
        *slot = creature.id;
    }

    // Looked up only after the erase above. An iterator taken earlier would dangle if the creature
    // replaced its own id; this way such a creature gets a fresh record.
    auto record = world.creatures.find(creature.id);
    // A creature marked `turn_only` brings nothing but a facing that can be believed, so its other
    // fields must not reach the looks or an existing record. A full one overwrites them, except
    // for a missing name, where the known name stays.
    if (!creature.turn_only) {
        world.looks.insert_or_assign(
            creature.id, CreatureLooks { creature.outfit, creature.light_level, creature.light_color });
        if (record != world.creatures.end()) {
            CreatureRecord& known = record->second;
            known.speed = creature.speed;
            known.facing = creature.facing;
            known.health = creature.health;
            known.skull = creature.skull;
            known.shield = creature.shield;
            if (creature.name)
                known.name = *creature.name;
        }
    } else if (record != world.creatures.end()) {
        record->second.facing = creature.facing;
    }

    // Even a `turn_only` creature gets a record when it has none, so that its position is known to
    // later messages. A creature that came without a name is recorded with an empty one.
    if (record == world.creatures.end()) {
        CreatureRecord fresh;
        fresh.name = creature.name.value_or(std::string());
        fresh.id = creature.id;
        fresh.speed = creature.speed;
        fresh.facing = creature.facing;
        fresh.health = creature.health;
        fresh.skull = creature.skull;
        fresh.shield = creature.shield;
        record = world.creatures.emplace(creature.id, std::move(fresh)).first;
    }
    record->second.position = position;
}

namespace {

// What a creature record knows better than a creature entry of a tile.
void take_record_values(CreatureThing& creature, const CreatureRecord& record)
{
    // Facing is left out on purpose here: `complete_creature` must keep the facing the message
    // carried, which is newer than the record's. `snapshot_creature` takes the record's facing
    // itself before calling this.
    creature.speed = record.speed;
    creature.health = record.health;
    creature.skull = record.skull;
    creature.shield = record.shield;
}

// Fills in a creature that carries only a facing from its record and
// looks, when both exist.
void complete_creature(const WorldState& world, CreatureThing& creature)
{
    // When the record or the looks are missing the creature keeps its `turn_only` mark. That mark
    // matters afterwards, because `see_creature` would otherwise store the unfilled outfit and
    // light as the creature's looks.
    if (!creature.turn_only)
        return;
    const auto record = world.creatures.find(creature.id);
    const auto looks = world.looks.find(creature.id);
    if (record == world.creatures.end() || looks == world.looks.end())
        return;
    creature.outfit = looks->second.outfit;
    creature.light_level = looks->second.light_level;
    creature.light_color = looks->second.light_color;
    take_record_values(creature, record->second);
    creature.turn_only = false;
}

} // namespace

// Returns a copy and leaves the world alone. Items, and creatures that are already full, come back
// unchanged. Call it before `see_creature`, which may erase records through `replaces`.
Thing complete_thing(const WorldState& world, const Thing& thing)
{
    const auto* creature = std::get_if<CreatureThing>(&thing);
    if (!creature || !creature->turn_only)
        return thing;
    CreatureThing full = *creature;
    complete_creature(world, full);
    return full;
}

// Limits how many creatures without a position are remembered. Which ones go follows the order of
// the hash map, not their age. The player's record counts towards the total but is never erased,
// so the loop may also end by running out of entries.
void prune_creatures(WorldState& world)
{
    const size_t unplaced = size_t(std::count_if(world.creatures.begin(), world.creatures.end(),
        [](const auto& entry) { return !entry.second.position; }));
    if (unplaced <= max_unplaced_creatures)
        return;
    size_t excess = unplaced - max_unplaced_creatures;
    for (auto entry = world.creatures.begin(); entry != world.creatures.end() && excess > 0;) {
        if (!entry->second.position && world.player_id != entry->first) {
            entry = world.creatures.erase(entry);
            --excess;
        } else {
            ++entry;
        }
    }
}

// The wire type holds an item or a creature, and both are alternatives of the model's `Thing` as
// well, so the conversion cannot fail. The way back can: `thing_to_wire` has nothing to give for
// the model's `NoThing`.
Thing thing_from_wire(const protocol::Thing& thing)
{
    return std::visit([](const auto& alternative) -> Thing { return alternative; }, thing);
}

std::optional<protocol::Thing> thing_to_wire(const Thing& thing)
{
    if (const auto* item = std::get_if<ItemThing>(&thing))
        return protocol::Thing(*item);
    if (const auto* creature = std::get_if<CreatureThing>(&thing))
        return protocol::Thing(*creature);
    return std::nullopt;
}

// ----------------------------------------------------------------------------
// Applying messages.

uint8_t step_direction(const Position& from, const Position& to)
{
    if (from.z != to.z)
        return no_direction;
    // The difference is cut to 16 bits and read as signed, so a coordinate that wraps from 65535
    // to 0 counts as a step of 1 and not as a jump across the map.
    const int16_t dx = int16_t(uint16_t(to.x) - uint16_t(from.x));
    const int16_t dy = int16_t(uint16_t(to.y) - uint16_t(from.y));
    if (dx == 0 && dy == -1)
        return uint8_t(Direction::North);
    if (dx == 0 && dy == 1)
        return uint8_t(Direction::South);
    if (dx == 1 && dy >= -1 && dy <= 1) {
        const Direction east[] = { Direction::NorthEast, Direction::East, Direction::SouthEast };
        return uint8_t(east[dy + 1]);
    }
    if (dx == -1 && dy >= -1 && dy <= 1) {
        const Direction west[] = { Direction::NorthWest, Direction::West, Direction::SouthWest };
        return uint8_t(west[dy + 1]);
    }
    return no_direction;
}

namespace {

// A creature shown walking faces along the step; diagonal steps face east
// or west, as the walking animation does.
Facing facing_after_step(Facing facing, uint8_t direction)
{
    // `no_direction` ends in the default case: a creature that jumped or changed floor keeps the
    // facing it had.
    switch (direction) {
    case uint8_t(Direction::North):
        return Facing::North;
    case uint8_t(Direction::South):
        return Facing::South;
    case uint8_t(Direction::East):
    case uint8_t(Direction::NorthEast):
    case uint8_t(Direction::SouthEast):
        return Facing::East;
    case uint8_t(Direction::West):
    case uint8_t(Direction::NorthWest):
    case uint8_t(Direction::SouthWest):
        return Facing::West;
    default:
        return facing;
    }
}

StackLayer layer_of(const WorldState& world, const Thing& thing)
{
    return stack_layer_of_thing(world.stack_layers, thing);
}

// Null for an id without a record. Callers then drop the update: a message about health, speed or
// facing never creates a record, which is left to `see_creature`.
CreatureRecord* record_of(WorldState& world, uint32_t id)
{
    const auto found = world.creatures.find(id);
    return found == world.creatures.end() ? nullptr : &found->second;
}

// The first creature entry with the id on the square where its record
// places it, with its tile; null when either is missing.
std::pair<Tile*, CreatureThing*> creature_on_recorded_tile(WorldState& world, uint32_t id)
{
    // Tile and creature are returned together or not at all, so callers need to test only the
    // tile. The stack holds its own copy of each creature, so whoever changes the returned entry
    // must call `rebuild_tile_stack`, or the stack would go on showing the old values.
    const CreatureRecord* record = record_of(world, id);
    if (!record || !record->position)
        return {};
    Tile* tile = tile_at(world, *record->position);
    if (!tile)
        return {};
    for (CreatureThing& creature : tile->creatures) {
        if (creature.id == id)
            return { tile, &creature };
    }
    return {};
}

// Records whose position is `position` and whose id is not kept lose their
// position.
void unplace_creatures_at(WorldState& world, const Position& position, const std::unordered_set<uint32_t>& kept)
{
    // Used after a square was described anew: a record that still claims the square, but whose
    // creature was not listed there, is out of date. The record itself stays, with its name and
    // values, for when the creature shows up again.
    for (auto& [id, record] : world.creatures) {
        if (record.position == position && !kept.contains(id))
            record.position.reset();
    }
}

// Starts the map over from one full description. The player's position is set first because
// `apply_area` ends by dropping tiles far from it; measured from the old position, the squares
// just described could be the ones to go.
void apply_map_description(WorldState& world, const protocol::server::MapDescription& message)
{
    world.player_position = message.position;
    world.tiles.clear();
    apply_area(world, message.tiles, protocol::description_positions(message.position));

    std::unordered_set<uint32_t> described;
    for (const protocol::Thing& thing : message.tiles.things) {
        if (const auto* creature = std::get_if<CreatureThing>(&thing))
            described.insert(creature->id);
    }
    // The old tiles are gone, so a creature outside the description has no square to stand on any
    // more. The player is exempt, since the player's position is known from the message. Pruning
    // comes last because this loop is what leaves records without a position.
    for (auto& [id, record] : world.creatures) {
        if (!described.contains(id) && world.player_id != id)
            record.position.reset();
    }
    prune_creatures(world);
}

// The message's position replaces the player's only when that is unknown or on another floor. If
// an earlier move already brought the player to this floor, its x and y are kept.
void apply_floor_change(WorldState& world, const protocol::server::FloorChange& message)
{
    if (!world.player_position || world.player_position->z != message.position.z)
        world.player_position = message.position;
    apply_area(world, message.tiles, protocol::floor_change_positions(message.position, message.up));
    // Creatures more than two floors from the new one lose their position: with the message on
    // floor 0, a record on floor -2 keeps its place and one on floor -3 loses it.
    for (auto& [id, record] : world.creatures) {
        if (record.position && std::abs(int(record.position->z) - int(message.position.z)) > 2)
            record.position.reset();
    }
}

// Replaces one square. The tile is built first, while the records that complete its creatures are
// still untouched; then the creatures are seen, and last any others recorded here lose their
// position. With 7 and 9 recorded on the square and only 9 in the update, 7 becomes unplaced. An
// empty update removes the tile and so unplaces everyone there.
void apply_tile_update(WorldState& world, const protocol::server::TileUpdate& message)
{
    std::unordered_set<uint32_t> kept;
    if (message.things.empty()) {
        remove_tile(world, message.position);
    } else {
        Tile tile = tile_from_things(world, message.things);
        for (const CreatureThing& creature : tile.creatures) {
            see_creature(world, creature, message.position);
            kept.insert(creature.id);
        }
        put_tile(world, message.position, std::move(tile));
    }
    unplace_creatures_at(world, message.position, kept);
}

// Moves a creature in three places that must agree: the player's position, the record and the
// tiles. The record moves even when the source tile is not stored, so a later sighting or move can
// still find the creature.
void apply_creature_move(WorldState& world, const protocol::server::CreatureMove& message)
{
    // The mover is named before anything changes, since both the stack position and the recorded
    // squares describe the state before the move.
    const std::optional<uint32_t> id = creature_at(world, message.from, message.stack_pos);
    Tile* source = tile_at(world, message.from);
    if (!id) {
        // The server moved something we cannot name: when it moved from the
        // player's square, it was the player.
        if (world.player_position == message.from && (!source || source->creatures.empty()))
            world.player_position = message.to;
        return;
    }

    if (world.player_id == *id)
        world.player_position = message.to;
    const uint8_t direction = step_direction(message.from, message.to);
    if (CreatureRecord* record = record_of(world, *id)) {
        record->position = message.to;
        record->facing = facing_after_step(record->facing, direction);
    }
    // From here on only tiles are concerned. The id may have come from the records alone, so the
    // source can be missing or not list the creature; then there is no entry to carry over and the
    // destination tile is left as it is.
    if (!source)
        return;
    std::optional<CreatureThing> moved = remove_creature(*source, *id);
    if (!moved)
        return;
    // The tile entry has a facing of its own beside the record's, so both are turned. `moved` is a
    // value of its own, which lets it outlive `source`.
    moved->facing = facing_after_step(moved->facing, direction);
    // `source` may dangle once the destination is inserted into the map.
    Tile& destination = world.tiles[message.to];
    // A destination that had no tile now holds just this creature, with no ground until the server
    // describes the square.
    insert_thing(destination, std::move(*moved), StackLayer::creature());
}

// The facing is kept in the record, in the tile's creature entry and in the tile's stack. The
// first two are written here and the stack is rebuilt from the entry. An unknown creature is
// ignored.
void apply_creature_turn(WorldState& world, const protocol::server::CreatureTurn& message)
{
    CreatureRecord* record = record_of(world, message.creature_id);
    if (!record)
        return;
    record->facing = message.facing;
    if (auto [tile, creature] = creature_on_recorded_tile(world, message.creature_id); tile) {
        creature->facing = message.facing;
        rebuild_tile_stack(*tile);
    }
}

// Messages that leave the world model as it is; the game screen reacts to
// them. Listing them keeps a new message kind from being ignored silently.
template<typename Message>
concept IgnoredByWorld = std::is_same_v<Message, protocol::server::InfoText> || std::is_same_v<Message, protocol::server::WaitingList>
    || std::is_same_v<Message, protocol::server::Ping> || std::is_same_v<Message, protocol::server::TradeOffer>
    || std::is_same_v<Message, protocol::server::TradeClose> || std::is_same_v<Message, protocol::server::MagicEffect>
    || std::is_same_v<Message, protocol::server::AnimatedText> || std::is_same_v<Message, protocol::server::Missile>
    || std::is_same_v<Message, protocol::server::EditList> || std::is_same_v<Message, protocol::server::OutfitWindow>
    || std::is_same_v<Message, protocol::server::CreatureInfo> || std::is_same_v<Message, protocol::server::CancelTarget>
    || std::is_same_v<Message, protocol::server::Speech> || std::is_same_v<Message, protocol::server::TextMessage>
    || std::is_same_v<Message, protocol::server::ChannelList> || std::is_same_v<Message, protocol::server::ChannelOpen>
    || std::is_same_v<Message, protocol::server::PrivateChannelOpen> || std::is_same_v<Message, protocol::server::OwnChannelOpen>
    || std::is_same_v<Message, protocol::server::ViolationChannelOpen> || std::is_same_v<Message, protocol::server::ReportRemoved>
    || std::is_same_v<Message, protocol::server::ReportCancelled> || std::is_same_v<Message, protocol::server::ReportLocked>
    || std::is_same_v<Message, protocol::server::ChannelClose> || std::is_same_v<Message, protocol::server::CancelWalk>;

// Visitor with one overload for each message kind that changes the world, and the empty template
// for those in `IgnoredByWorld`. A kind that neither covers makes `std::visit` fail to compile, so
// adding a message forces a decision here. It holds only a reference and lives for a single visit.
struct Applier {
    WorldState& world;

    template<IgnoredByWorld Message>
    void operator()(const Message&) const
    {
    }

    // The id must be known before the map arrives: `see_creature` and `apply_creature_move`
    // compare against it to follow the player. Tiles and creatures from before stay until a map
    // description replaces them.
    void operator()(const protocol::server::Login& message) const
    {
        world.player_id = message.player_id;
        world.beat = message.beat;
        world.can_report_bugs = message.can_report_bugs;
    }
    void operator()(const protocol::server::ViolationRights& message) const { world.rights = message.rights; }
    void operator()(const protocol::server::ErrorText& message) const { world.error_text = message.text; }
    void operator()(const protocol::server::MapDescription& message) const { apply_map_description(world, message); }
    // A slice adds squares without moving the player. Far tiles are then dropped around the
    // player's position as last set.
    void operator()(const protocol::server::MapSlice& message) const
    {
        apply_area(world, message.tiles, protocol::slice_positions(message.position, message.side));
    }
    void operator()(const protocol::server::FloorChange& message) const { apply_floor_change(world, message); }
    void operator()(const protocol::server::TileUpdate& message) const { apply_tile_update(world, message); }
    // The thing is completed before it is inserted, so that the tile stores a creature with its
    // outfit and light and not a bare facing. Inserting creates the tile when the square had none.
    // The records are updated last, because `see_creature` can erase what completing reads.
    void operator()(const protocol::server::AddThing& message) const
    {
        const Thing thing = complete_thing(world, thing_from_wire(message.thing));
        insert_thing(world.tiles[message.position], thing, layer_of(world, thing));
        if (const auto* creature = std::get_if<CreatureThing>(&thing))
            see_creature(world, *creature, message.position);
    }
    // Without a stored tile there is nothing to replace, but a creature in the message is still
    // recorded with its position.
    void operator()(const protocol::server::TransformThing& message) const
    {
        const Thing thing = complete_thing(world, thing_from_wire(message.thing));
        if (Tile* tile = tile_at(world, message.position))
            replace_thing(*tile, message.stack_pos, thing, layer_of(world, thing));
        if (const auto* creature = std::get_if<CreatureThing>(&thing))
            see_creature(world, *creature, message.position);
    }
    void operator()(const protocol::server::CreatureTurn& message) const { apply_creature_turn(world, message); }
    void operator()(const protocol::server::RemoveThing& message) const
    {
        Tile* tile = tile_at(world, message.position);
        if (!tile)
            return;
        // Copied before the removal, since afterwards the stack position names another thing or
        // none. A removed creature loses only its position: record and looks remain, because the
        // server may later show it again without a name or with only a facing.
        const Thing removed = thing_at(*tile, message.stack_pos);
        remove_thing(*tile, message.stack_pos);
        if (const auto* creature = std::get_if<CreatureThing>(&removed)) {
            if (CreatureRecord* record = record_of(world, creature->id))
                record->position.reset();
        }
    }
    void operator()(const protocol::server::CreatureMove& message) const { apply_creature_move(world, message); }
    void operator()(const protocol::server::ContainerOpen& message) const
    {
        world.containers.insert_or_assign(message.container,
            Container { message.item_id, message.name, message.capacity, message.has_parent, message.items });
    }
    void operator()(const protocol::server::ContainerClose& message) const { world.containers.erase(message.container); }
    // A new item goes to slot 0 and pushes the others up by one: adding c to a, b gives c, a, b,
    // and a following update of slot 1 then means a. Updates for a container that is not open are
    // ignored.
    void operator()(const protocol::server::ContainerAdd& message) const
    {
        if (Container* container = container_of(message.container))
            container->items.insert(container->items.begin(), message.item);
    }
    void operator()(const protocol::server::ContainerUpdate& message) const
    {
        Container* container = container_of(message.container);
        if (container && message.slot < container->items.size())
            container->items[message.slot] = message.item;
    }
    // Items behind the removed slot move down by one, so later slot numbers count from the
    // shortened list. A slot past the end changes nothing.
    void operator()(const protocol::server::ContainerRemove& message) const
    {
        Container* container = container_of(message.container);
        if (container && message.slot < container->items.size())
            container->items.erase(container->items.begin() + message.slot);
    }
    // The slot comes from the message and indexes a fixed number of places, so one out of range is
    // dropped. The same holds for clearing.
    void operator()(const protocol::server::InventorySet& message) const
    {
        if (message.slot < inventory_slots)
            world.inventory[message.slot] = thing_from_wire(message.item);
    }
    void operator()(const protocol::server::InventoryClear& message) const
    {
        if (message.slot < inventory_slots)
            world.inventory[message.slot] = NoThing {};
    }
    void operator()(const protocol::server::WorldLight& message) const
    {
        world.world_light = WorldLightRecord { message.light_level, message.light_color };
    }
    // Colour 0 takes a mark away, but only from the creature that has it: when 7 is marked,
    // clearing 9 leaves 7 marked.
    void operator()(const protocol::server::CreatureMark& message) const
    {
        if (message.color != 0)
            world.marked_creature = message.creature_id;
        else if (world.marked_creature == message.creature_id)
            world.marked_creature.reset();
    }
    // Health, speed, skull and shield are kept up to date in the record only; the tile's creature
    // entry keeps what it arrived with. Code that needs the current values must take them from the
    // record, as `take_record_values` does.
    void operator()(const protocol::server::CreatureHealth& message) const
    {
        if (CreatureRecord* record = record_of(world, message.creature_id))
            record->health = message.health;
    }
    // Light and outfit are not in the record. They go to the looks, which last while the creature
    // is out of view, and to the tile's entry when it is in view. Either may exist without the
    // other, so each is tried separately.
    void operator()(const protocol::server::CreatureLight& message) const
    {
        if (const auto looks = world.looks.find(message.creature_id); looks != world.looks.end()) {
            looks->second.light_level = message.light_level;
            looks->second.light_color = message.light_color;
        }
        if (auto [tile, creature] = creature_on_recorded_tile(world, message.creature_id); tile) {
            creature->light_level = message.light_level;
            creature->light_color = message.light_color;
            rebuild_tile_stack(*tile);
        }
    }
    void operator()(const protocol::server::CreatureOutfit& message) const
    {
        if (const auto looks = world.looks.find(message.creature_id); looks != world.looks.end())
            looks->second.outfit = message.outfit;
        if (auto [tile, creature] = creature_on_recorded_tile(world, message.creature_id); tile) {
            creature->outfit = message.outfit;
            rebuild_tile_stack(*tile);
        }
    }
    void operator()(const protocol::server::CreatureSpeed& message) const
    {
        if (CreatureRecord* record = record_of(world, message.creature_id))
            record->speed = message.speed;
    }
    void operator()(const protocol::server::CreatureSkull& message) const
    {
        if (CreatureRecord* record = record_of(world, message.creature_id))
            record->skull = message.skull;
    }
    void operator()(const protocol::server::CreatureShield& message) const
    {
        if (CreatureRecord* record = record_of(world, message.creature_id))
            record->shield = message.shield;
    }
    void operator()(const protocol::server::TextWindow& message) const
    {
        world.text_window
            = TextWindowRecord { message.window_id, message.item_id, message.max_length, message.text, message.author };
    }
    void operator()(const protocol::server::PlayerStats& message) const { world.stats = message; }
    void operator()(const protocol::server::PlayerSkills& message) const { world.skills = message; }
    void operator()(const protocol::server::PlayerIcons& message) const { world.icons = message.icons; }
    void operator()(const protocol::server::VipEntry& message) const
    {
        world.vips.insert_or_assign(message.creature_id, VipRecord { message.name, message.online, message.vip_type });
    }
    // A status for an id that was never listed is dropped, as there is no name to show with it.
    void operator()(const protocol::server::VipStatus& message) const
    {
        if (const auto vip = world.vips.find(message.creature_id); vip != world.vips.end())
            vip->second.online = message.online;
    }

    Container* container_of(uint8_t number) const
    {
        const auto found = world.containers.find(number);
        return found == world.containers.end() ? nullptr : &found->second;
    }
};

} // namespace

// Apply messages one by one in the order received: later ones count on stack positions and
// creature records left by earlier ones. When recording, `recordable_messages` has to see a batch
// before it is applied here.
void apply_message(WorldState& world, const protocol::ServerMessage& message)
{
    std::visit(Applier { world }, message);
}

namespace {

// Writes `thing` as the stack's entry `index`, over what was there: an item
// over an item is a plain copy, and the entry's room is reused.
template<typename Wire>
void write_stack_entry(std::vector<Thing>& stack, size_t index, const Wire& thing)
{
    // `index` may be at most the stack's size: equal to it appends, below it overwrites.
    // `build_tile` keeps to this by counting up from 0 one entry at a time.
    if (index == stack.size()) {
        stack.emplace_back(thing);
        return;
    }
    if constexpr (std::is_same_v<Wire, ItemThing>) {
        if (auto* item = std::get_if<ItemThing>(&stack[index])) {
            *item = thing;
            return;
        }
    }
    stack[index] = thing;
}

// Fills `tile` with the things of one square, in the order given; the
// tile's lists are emptied first and keep their room.
//
// A described square comes in stack order (ground, top items, creatures,
// ordinary items), so its stack is the things as sent: it is written while
// the lists are filled. Only a square out of that order, or with a second
// ground, has its stack rebuilt from the lists afterwards.
void build_tile(const WorldState& world, std::span<const protocol::Thing> things, Tile& tile)
{
    // Creatures and stack are not emptied here but overwritten from the front and cut to length at
    // the end, so existing entries can reuse memory they own. Until that cut, both may still hold
    // leftovers of the square's former contents.
    tile.ground.reset();
    tile.top_items.clear();
    tile.ordinary_items.clear();
    tile.stack.reserve(things.size());
    size_t creatures = 0;    // Entries of `tile.creatures` written, over the old ones.
    size_t written = 0;      // Entries of `tile.stack` written, over the old ones.
    bool in_order = true;    // The things so far came in stack order.
    auto last = StackLayer::Kind::Ground;
    for (const protocol::Thing& wire_thing : things) {
        if (const auto* creature = std::get_if<CreatureThing>(&wire_thing)) {
            if (creatures == tile.creatures.size())
                tile.creatures.push_back(*creature);
            else
                tile.creatures[creatures] = *creature;
            // The reference is good only for this round, as the next `push_back` may move the
            // list. The creature is completed before it is copied into the stack, so that list and
            // stack agree.
            CreatureThing& placed = tile.creatures[creatures++];
            complete_creature(world, placed);
            // The order test relies on the kinds comparing as ground, top, creature, ordinary.
            // Ground, creature, item passes at each step; item, creature fails at the creature,
            // and since `in_order` can never become true again, nothing more is written to the
            // stack. A square without ground passes too, as `last` starts at the lowest kind.
            in_order = in_order && last <= StackLayer::Kind::Creature;
            last = StackLayer::Kind::Creature;
            if (in_order)
                write_stack_entry(tile.stack, written++, placed);
            continue;
        }
        const ItemThing& item = std::get<ItemThing>(wire_thing);
        const StackLayer layer = stack_layer_of(world.stack_layers, item.item_id);
        auto kind = StackLayer::Kind::Ordinary;
        switch (layer.kind) {
        case StackLayer::Kind::Ground:
            // A second ground replaces the first: the stack holds one.
            in_order = in_order && !tile.ground;
            kind = StackLayer::Kind::Ground;
            tile.ground = item;
            break;
        case StackLayer::Kind::Top:
            // A described square is already in stack order: keep it as sent.
            kind = StackLayer::Kind::Top;
            tile.top_items.push_back(TopItem { item.item_id, item.data, layer.order, layer.splash });
            break;
        case StackLayer::Kind::Creature:
        case StackLayer::Kind::Ordinary:
            // An item is never treated as a creature: whatever is neither ground nor top joins the
            // ordinary items, in the order sent.
            tile.ordinary_items.push_back(OrdinaryItem { item.item_id, item.data });
            break;
        }
        in_order = in_order && last <= kind;
        last = kind;
        if (in_order)
            write_stack_entry(tile.stack, written++, item);
    }
    // Cuts off what is left of the old contents: a tile that held three creatures and now gets one
    // keeps entry 0 and loses entries 1 and 2. The stack is cut the same way, unless it has to be
    // rebuilt from the lists.
    tile.creatures.erase(tile.creatures.begin() + ptrdiff_t(creatures), tile.creatures.end());
    if (in_order)
        tile.stack.erase(tile.stack.begin() + ptrdiff_t(written), tile.stack.end());
    else
        rebuild_tile_stack(tile);
}

} // namespace

// Builds a tile apart from the world. Storing it and calling `see_creature` for its creatures
// remain the caller's job, as `apply_tile_update` shows.
Tile tile_from_things(const WorldState& world, const std::vector<protocol::Thing>& things)
{
    Tile tile;
    build_tile(world, things, tile);
    return tile;
}

namespace {

// The values are those `__builtin_prefetch` expects as its second argument, 0 for a read and 1 for
// a write. That argument must be a compile-time constant, which is why the choice is a template
// parameter below.
enum class PrefetchFor : int {
    Reading = 0,
    Writing = 1,
};

// Asks for up to `lines` cache lines of a list's storage. Only addresses
// inside the storage are formed: an empty list may have none at all (its
// data is null), and a short one ends before the lines do.
template<PrefetchFor use>
void prefetch_bytes(const void* storage, size_t bytes, size_t lines)
{
    const auto* first = static_cast<const char*>(storage);
    if (first == nullptr)
        return;
    // Steps by 64 bytes, taken as one cache line, and stops at whichever limit comes first. A
    // storage of 100 bytes with 3 lines allowed asks for offsets 0 and 64; one of 1000 bytes asks
    // for 0, 64 and 128.
    for (size_t offset = 0; offset < bytes && offset < lines * 64; offset += 64)
        __builtin_prefetch(first + offset, int(use));
}

template<PrefetchFor use, typename T>
void prefetch_storage(const std::vector<T>& list, size_t lines)
{
    // Counts capacity, not size: building writes into room the list has reserved, which may reach
    // past its present entries.
    prefetch_bytes<use>(list.data(), list.capacity() * sizeof(T), lines);
}

// Asks for the memory of a tile's lists, which building writes.
void prefetch_lists(const Tile& tile)
{
    prefetch_storage<PrefetchFor::Writing>(tile.stack, 3);
    prefetch_storage<PrefetchFor::Writing>(tile.top_items, 1);
    prefetch_storage<PrefetchFor::Writing>(tile.ordinary_items, 1);
    prefetch_storage<PrefetchFor::Writing>(tile.creatures, 1);
}

// Asks for the things of a square, in a message often decoded long before.
void prefetch_things(std::span<const protocol::Thing> things)
{
    prefetch_bytes<PrefetchFor::Reading>(things.data(), things.size_bytes(), 3);
}

} // namespace

// Walks three sequences side by side: the entries, the things they count off, and the positions
// they fall on. Squares with things gather in batches that `build_batch` stores, then the
// creatures are seen, and finally far tiles are dropped. The order of `positions` must match the
// order in which the message was written, or things land on the wrong squares.
void apply_area(WorldState& world, const protocol::MapTiles& tiles, const std::vector<Position>& positions)
{
    // Each square is built where it is stored, in the room its tile had
    // there. Building reads only the creature records and looks, which
    // change only once every square is stored: the creatures are seen
    // after, from the list kept here.
    // Most messages show a few creatures: the list lives on the stack.
    std::array<std::byte, 2048> seen_room;
    // Once the 2048 bytes are used up this falls back to the heap, so a crowded map still works.
    // The buffer, the resource and the list must be declared in this order, since each uses the
    // one before it until it is destroyed.
    std::pmr::monotonic_buffer_resource seen_resource(seen_room.data(), seen_room.size());
    std::pmr::vector<std::pair<Position, CreatureThing>> seen(&seen_resource);

    // The squares of a map message were mostly last written long ago, and
    // the message itself was often decoded long before: nearly every tile,
    // list and thing read here comes from main memory, and one square's
    // loads depend on each other (tile, then lists). So squares go in
    // batches, each stage asking for what the next reads, and the loads of
    // a batch overlap instead of waiting one after another.
    constexpr size_t batch_squares = 32;
    std::array<Position, batch_squares> batch_positions;
    std::array<std::span<const protocol::Thing>, batch_squares> batch_things;
    std::array<Tile*, batch_squares> batch_tiles;
    size_t waiting = 0;
    const auto build_batch = [&] {
        // The tiles of a batch are fetched in one call because inserting a tile may move others,
        // so pointers collected one at a time might not last. For the same reason nothing may be
        // added to `world.tiles` until the batch is built.
        world.tiles.tiles_at(std::span(batch_positions).first(waiting), std::span(batch_tiles).first(waiting));
        for (size_t i = 0; i < waiting; ++i)
            prefetch_lists(*batch_tiles[i]);
        for (size_t i = 0; i < waiting; ++i) {
            Tile& tile = *batch_tiles[i];
            build_tile(world, batch_things[i], tile);
            for (const CreatureThing& creature : tile.creatures) {
                // This resource does not reuse the blocks a growing list leaves behind, so going
                // through sizes 1, 2, 4 and 8 would waste the buffer. Room for 16 is taken at the
                // first creature, and none if there is no creature.
                if (seen.capacity() == 0)
                    seen.reserve(16);
                seen.emplace_back(batch_positions[i], creature);
            }
        }
        waiting = 0;
    };

    const std::vector<protocol::MapTileEntry>& entries = tiles.entries;
    const std::span<const protocol::Thing> all_things = tiles.things;
    size_t next = 0;
    size_t next_thing = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        // Entries beyond the area have no position to go to and are ignored.
        if (next >= positions.size())
            break;
        // The entries themselves, a few lines ahead.
        __builtin_prefetch(entries.data() + std::min(index + 8, entries.size() - 1));
        const protocol::MapTileEntry& entry = entries[index];
        if (const auto* run = std::get_if<protocol::MapTileEmpty>(&entry)) {
            // The run is cut to the positions that are left: a run of 10 with 4 remaining advances
            // by 4, so `next` never passes the end and cannot overflow.
            next += std::min<size_t>(run->count, positions.size() - next);
            continue;
        }
        // A count larger than the things left is cut to them: with 5 things, 3 already used and a
        // count of 4, the square gets 2. This keeps `subspan` within the list.
        const size_t count = size_t(std::min<uint64_t>(std::get<protocol::MapTileStack>(entry).count, all_things.size() - next_thing));
        const std::span<const protocol::Thing> things = all_things.subspan(next_thing, count);
        next_thing += count;
        const Position& position = positions[next++];
        // Tested only after both counters have moved on. A square skipped here has still used up
        // its position and its things, so the following ones stay aligned.
        if (things.empty() || position.x < lowest_map_x || position.y < lowest_map_y)
            continue;
        prefetch_things(things);
        batch_positions[waiting] = position;
        // Only a view into the message is kept, so `tiles` must stay unchanged until the last
        // batch is built.
        batch_things[waiting] = things;
        if (++waiting == batch_squares)
            build_batch();
    }
    // Builds what is left over: 70 squares make two batches of 32 and this one of 6. With nothing
    // waiting it does nothing.
    build_batch();
    for (const auto& [position, creature] : seen)
        see_creature(world, creature, position);

    // Read after the creatures were seen, because seeing the player may have just changed this
    // position. While the position is unknown no tile is dropped.
    if (const std::optional<Position> player = world.player_position)
        world.tiles.forget_beyond(*player, tile_keep_distance);
}

// ----------------------------------------------------------------------------
// Summaries.

namespace {

// A hash map has no dependable order. Sorting its keys makes the world text and the snapshots come
// out the same for equal contents.
template<typename Key, typename Value>
std::vector<Key> sorted_keys(const std::unordered_map<Key, Value>& map)
{
    std::vector<Key> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

const char* facing_name(Facing facing)
{
    switch (facing) {
    case Facing::North:
        return "north";
    case Facing::East:
        return "east";
    case Facing::South:
        return "south";
    case Facing::West:
        return "west";
    }
    return "?";
}

std::string position_text(const Position& position)
{
    return fmt::format("{},{},{}", position.x, position.y, position.z);
}

std::string thing_text(const Thing& thing)
{
    if (const auto* item = std::get_if<ItemThing>(&thing))
        return fmt::format("item {}:{}", item->item_id, item->data);
    if (const auto* creature = std::get_if<CreatureThing>(&thing))
        return fmt::format("creature {}", creature->id);
    return "none";
}

std::string things_text(const std::vector<protocol::Thing>& things)
{
    std::string text;
    for (const protocol::Thing& thing : things)
        text += (text.empty() ? "" : ", ") + thing_text(thing_from_wire(thing));
    return text;
}

} // namespace

// Writes the world as text in a fixed order, so two equal worlds give equal text and a difference
// shows up as a differing line. A tile reads like "  100,200,7: item 102:0, creature 7", an item
// being its id and its data.
std::string describe_world(const WorldState& world)
{
    std::string text;
    if (world.player_id)
        text += fmt::format("player {}", *world.player_id);
    else
        text += "no player";
    text += world.player_position ? " at " + position_text(*world.player_position) + "\n" : " nowhere\n";

    // Upper floors first, then rows from north to south, as a map reads.
    std::vector<Position> positions;
    positions.reserve(world.tiles.size());
    for (const auto& entry : world.tiles)
        positions.push_back(entry.first);
    // A larger z is a higher floor, so z sorts downwards while y and x sort upwards: 5,5,1 comes
    // before 1,1,0.
    std::sort(positions.begin(), positions.end(), [](const Position& a, const Position& b) {
        if (a.z != b.z)
            return a.z > b.z;
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    text += fmt::format("tiles {}\n", positions.size());
    for (const Position& position : positions) {
        std::string stack;
        for (const Thing& thing : world.tiles.at(position).stack)
            stack += (stack.empty() ? "" : ", ") + thing_text(thing);
        text += fmt::format("  {}: {}\n", position_text(position), stack.empty() ? "empty" : stack);
    }

    text += fmt::format("creatures {}\n", world.creatures.size());
    for (const uint32_t id : sorted_keys(world.creatures)) {
        const CreatureRecord& record = world.creatures.at(id);
        text += fmt::format("  {} \"{}\" {} facing {} health {} speed {} skull {} shield {}\n", id, record.name,
            record.position ? "at " + position_text(*record.position) : std::string("nowhere"),
            facing_name(record.facing), record.health, record.speed, record.skull, record.shield);
    }

    std::string known;
    size_t used = 0;
    // Slots holding 0 are unused and left out, but the others keep their slot number: 7, 0, 9, 0
    // gives "known 2 of 4 0:7 2:9".
    for (size_t slot = 0; slot < world.known_creatures.size(); ++slot) {
        if (world.known_creatures[slot] == 0)
            continue;
        known += fmt::format(" {}:{}", slot, world.known_creatures[slot]);
        ++used;
    }
    text += fmt::format("known {} of {}{}\n", used, world.known_creatures.size(), known);

    text += fmt::format("containers {}\n", world.containers.size());
    for (const uint8_t number : sorted_keys(world.containers)) {
        const Container& container = world.containers.at(number);
        text += fmt::format("  {} item {} \"{}\" capacity {}{}: {}\n", number, container.item_id, container.name,
            container.capacity, container.has_parent ? " inside another" : "",
            container.items.empty() ? "empty" : things_text(container.items));
    }

    std::string inventory;
    for (size_t slot = 0; slot < inventory_slots; ++slot) {
        if (!std::holds_alternative<NoThing>(world.inventory[slot]))
            inventory += fmt::format(" {}:{}", slot, thing_text(world.inventory[slot]));
    }
    text += "inventory" + (inventory.empty() ? std::string(" empty") : inventory) + "\n";
    return text;
}

// ----------------------------------------------------------------------------
// Snapshots and recordable messages.

CreatureThing snapshot_creature(RecordingShadow& shadow, const WorldState& world, const CreatureThing& creature)
{
    CreatureThing result = creature;
    const auto record = world.creatures.find(creature.id);
    std::string name;
    if (record != world.creatures.end() && !record->second.name.empty())
        name = record->second.name;
    else if (creature.name)
        name = *creature.name;
    if (record != world.creatures.end()) {
        result.facing = record->second.facing;
        take_record_values(result, record->second);
    }
    result.turn_only = false;
    // The insertion succeeds only the first time an id is met, and then the creature carries its
    // name and a `replaces` of 0, which takes an unused slot in the replay. Later it goes without
    // both, as the replay has a record by then. An empty name is still sent, because
    // `note_creature` takes the presence of a name as the introduction.
    if (shadow.creature_ids.insert(creature.id).second) {
        result.name = std::move(name);
        result.replaces = 0;
    } else {
        result.name.reset();
        result.replaces.reset();
    }
    return result;
}

namespace {

// The things of a stored square as a snapshot describes them: at most the
// ten a square shows, creatures in the form the recording needs.
std::vector<protocol::Thing> snapshot_things(RecordingShadow& shadow, const WorldState& world, const Tile& tile)
{
    constexpr size_t most_things = 10;
    std::vector<protocol::Thing> things;
    const size_t count = std::min(tile.stack.size(), most_things);
    things.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        const Thing& thing = tile.stack[index];
        if (const auto* creature = std::get_if<CreatureThing>(&thing))
            things.emplace_back(snapshot_creature(shadow, world, *creature));
        else if (const auto* item = std::get_if<ItemThing>(&thing))
            things.emplace_back(*item);
    }
    return things;
}

} // namespace

// Describes the present world as one or two batches and updates the shadow to match. Without a
// player id or position there is nothing to centre the map on, so no batch results and the shadow
// stays as it was. In the first batch the login precedes the map, because a replay must know the
// player's id before the creatures appear.
std::vector<MessageBatch> snapshot_messages(RecordingShadow& shadow, const WorldState& world)
{
    if (!world.player_id || !world.player_position)
        return {};
    const Position centre = *world.player_position;

    std::vector<protocol::MapTile> entries;
    // A replay pairs these entries with positions by their order alone. A square that is missing,
    // empty or out of range therefore still gets an entry, an empty one; leaving it out would
    // shift the squares after it.
    for (const Position& position : protocol::area_positions(centre, floors_for_description(centre.z))) {
        const Tile* tile = tile_at(world, position);
        const bool described = position.z >= -8 && position.z <= 7 && position.x >= lowest_map_x && position.y >= lowest_map_y
            && tile && !tile_is_empty(*tile);
        protocol::push_map_tile(entries, described ? snapshot_things(shadow, world, *tile) : std::vector<protocol::Thing> {});
    }

    MessageBatch first;
    // The login is written once per recording: a recording that is stopped and started again gets
    // a new snapshot but no second login. A `beat` still at 0 is written as 50.
    if (!shadow.login_written)
        first.emplace_back(protocol::server::Login { *world.player_id, world.beat == 0 ? uint16_t(50) : world.beat, world.can_report_bugs });
    first.emplace_back(protocol::server::MapDescription { centre, std::move(entries) });
    // Slots count from 1 here. An empty slot is cleared explicitly, because in a restarted
    // recording the replay may still hold an item that was taken off in the meantime.
    for (size_t slot = 1; slot < inventory_slots; ++slot) {
        if (const std::optional<protocol::Thing> item = thing_to_wire(world.inventory[slot]))
            first.emplace_back(protocol::server::InventorySet { uint8_t(slot), *item });
        else
            first.emplace_back(protocol::server::InventoryClear { uint8_t(slot) });
    }
    first.emplace_back(world.stats);
    first.emplace_back(world.skills);
    if (world.world_light)
        first.emplace_back(protocol::server::WorldLight { world.world_light->light_level, world.world_light->light_color });
    // Placed after the map description because applying `CreatureLight` needs the looks and the
    // tile entry which that description creates. It is left out when the player's square does not
    // list the player.
    if (const Tile* tile = tile_at(world, centre)) {
        const auto player = std::find_if(tile->creatures.begin(), tile->creatures.end(),
            [&](const CreatureThing& creature) { return creature.id == *world.player_id; });
        if (player != tile->creatures.end())
            first.emplace_back(protocol::server::CreatureLight { player->id, player->light_level, player->light_color });
    }
    first.emplace_back(protocol::server::PlayerIcons { world.icons });
    // Remembered before the flag is set, since the list of vips further down is also written only
    // together with the first login.
    const bool login_was_written = shadow.login_written;
    shadow.login_written = true;

    MessageBatch second;
    // Containers the replay believes open are closed first, then those open now are opened. With 0
    // and 3 in the shadow and 0 and 1 in the world, it closes 0 and 3 and opens 0 and 1. Otherwise
    // container 3, closed while the recording was stopped, would stay open in the replay.
    std::vector<uint8_t> closed(shadow.container_ids.begin(), shadow.container_ids.end());
    std::sort(closed.begin(), closed.end());
    for (const uint8_t number : closed)
        second.emplace_back(protocol::server::ContainerClose { number });
    shadow.container_ids.clear();
    for (const uint8_t number : sorted_keys(world.containers)) {
        const Container& container = world.containers.at(number);
        second.emplace_back(protocol::server::ContainerOpen {
            number, container.item_id, container.name, container.capacity, container.has_parent, container.items });
        shadow.container_ids.insert(number);
    }
    if (!login_was_written) {
        for (const uint32_t id : sorted_keys(world.vips)) {
            const VipRecord& vip = world.vips.at(id);
            second.emplace_back(protocol::server::VipEntry { id, vip.name, vip.online, vip.vip_type });
        }
    }

    std::vector<MessageBatch> batches;
    batches.push_back(std::move(first));
    if (!second.empty())
        batches.push_back(std::move(second));
    return batches;
}

namespace {

// Notes one creature thing of a batch in the shadow; a nameless one the
// recording never introduced joins the list to introduce.
void note_creature(RecordingShadow& shadow, const CreatureThing& creature, std::vector<CreatureThing>& unknown)
{
    // The replaced id is forgotten first, just as `see_creature` erases its record during the
    // replay; if it appears again without a name it has to be introduced anew. Doing this before
    // the insertion keeps a creature that replaces its own id in the set.
    if (creature.replaces)
        shadow.creature_ids.erase(*creature.replaces);
    if (creature.name) {
        shadow.creature_ids.insert(creature.id);
        return;
    }
    if (shadow.creature_ids.contains(creature.id))
        return;
    // One batch may show the same creature several times, but it needs a single introduction.
    const bool listed = std::any_of(
        unknown.begin(), unknown.end(), [&](const CreatureThing& other) { return other.id == creature.id; });
    if (!listed)
        unknown.push_back(creature);
}

void note_things(RecordingShadow& shadow, std::span<const protocol::Thing> things, std::vector<CreatureThing>& unknown)
{
    for (const protocol::Thing& thing : things) {
        if (const auto* creature = std::get_if<CreatureThing>(&thing))
            note_creature(shadow, *creature, unknown);
    }
}

void note_area(RecordingShadow& shadow, const protocol::MapTiles& tiles, std::vector<CreatureThing>& unknown)
{
    note_things(shadow, tiles.things, unknown);
}

// The square where a replay can be shown a creature without disturbing
// anything: a bare ground near the player, nearest first.
std::optional<std::pair<Position, const Tile*>> staging_square(const WorldState& world)
{
    // The player's position must be set; `recordable_messages` checks that before calling. The
    // returned tile pointer leads into `world.tiles` and is good only while the tiles are
    // unchanged.
    const Position player = *world.player_position;
    std::optional<std::pair<Position, const Tile*>> best;
    int best_distance = 0;
    for (const auto& [position, tile] : world.tiles) {
        const int dx = std::abs(int(position.x) - int(player.x));
        const int dy = std::abs(int(position.y) - int(player.y));
        // The square must have ground and no creature, because the caller works out the newcomer's
        // stack position from that. At most 8 things may lie there, so that with the creature
        // added the stack has 9, below the ten a square shows.
        if (position.z != player.z || dx > 8 || dy > 6 || !tile.ground || !tile.creatures.empty()
            || tile.stack.size() > 8)
            continue;
        const int distance = std::max(dx, dy);
        // Distance is the larger of the two offsets, so 3 across and 1 down counts as 3. Ties go
        // to the smaller x, then the smaller y, which makes the choice independent of the order in
        // which the tiles are visited.
        const bool better = !best || distance < best_distance
            || (distance == best_distance
                && (position.x < best->first.x || (position.x == best->first.x && position.y < best->first.y)));
        if (better) {
            best = { position, &tile };
            best_distance = distance;
        }
    }
    return best;
}

} // namespace

// Returns what has to be written before `batch`, not the batch itself: nothing, or one batch
// introducing creatures that appear without a name. The shadow takes in logins, containers and
// creatures on the way, so each batch must pass through here once, in order.
std::vector<MessageBatch> recordable_messages(RecordingShadow& shadow, const MessageBatch& batch, const WorldState& world)
{
    std::vector<CreatureThing> unknown;
    for (const protocol::ServerMessage& message : batch) {
        if (std::holds_alternative<protocol::server::Login>(message)) {
            shadow.login_written = true;
        } else if (const auto* open = std::get_if<protocol::server::ContainerOpen>(&message)) {
            shadow.container_ids.insert(open->container);
        } else if (const auto* close = std::get_if<protocol::server::ContainerClose>(&message)) {
            shadow.container_ids.erase(close->container);
        } else if (const auto* description = std::get_if<protocol::server::MapDescription>(&message)) {
            note_area(shadow, description->tiles, unknown);
        } else if (const auto* slice = std::get_if<protocol::server::MapSlice>(&message)) {
            note_area(shadow, slice->tiles, unknown);
        } else if (const auto* change = std::get_if<protocol::server::FloorChange>(&message)) {
            note_area(shadow, change->tiles, unknown);
        } else if (const auto* update = std::get_if<protocol::server::TileUpdate>(&message)) {
            note_things(shadow, update->things, unknown);
        } else if (const auto* add = std::get_if<protocol::server::AddThing>(&message)) {
            if (const auto* creature = std::get_if<CreatureThing>(&add->thing))
                note_creature(shadow, *creature, unknown);
        } else if (const auto* transform = std::get_if<protocol::server::TransformThing>(&message)) {
            if (const auto* creature = std::get_if<CreatureThing>(&transform->thing))
                note_creature(shadow, *creature, unknown);
        }
    }
    // When there is no square to show them on, the creatures are not added to the shadow. The next
    // batch that shows them without a name will therefore try again.
    if (unknown.empty() || !world.player_position || world.tiles.empty())
        return {};
    const auto staging = staging_square(world);
    if (!staging)
        return {};

    const Position square = staging->first;
    // Ground is at 0 and the top items follow, so the first creature lands right behind them: with
    // 2 top items at 1 and 2 it stands at 3.
    const uint8_t stack_position = uint8_t(staging->second->top_items.size() + 1);
    MessageBatch introductions;
    // Each creature is added and removed again before the next one, so the same stack position
    // serves them all and the square ends as it began. In the replay the adding creates the record
    // and looks, and the removal takes away only the position, so the nameless creature in the
    // batch is then known.
    for (CreatureThing creature : unknown) {
        const auto record = world.creatures.find(creature.id);
        // A creature without a record gets an empty name instead of none, so that the introduction
        // still counts as one.
        creature.name = record != world.creatures.end() ? record->second.name : std::string();
        creature.replaces = 0;
        creature.turn_only = false;
        introductions.emplace_back(protocol::server::AddThing { square, creature });
        introductions.emplace_back(protocol::server::RemoveThing { square, stack_position });
        shadow.creature_ids.insert(creature.id);
    }
    return { std::move(introductions) };
}

} // namespace qm::state
