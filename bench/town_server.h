/*
 * Random draws choose what happens next, and each message is applied to a private world model
 * before it joins the stream, so later choices read the state the earlier messages left. A stream
 * opens with a login and a full map description, which gives the model the player position that
 * the other generators read. Moves and removals look up a real stack index in the model, and find
 * nothing to send when the square drawn has nothing suitable. One random generator serves all the
 * draws, so adding or reordering a draw changes the rest of the stream for a given seed.
 */
#pragma once
// A busy town as a stream of server messages, for the benchmarks that apply
// messages: full map descriptions, the player walking with the map slices
// that follow each step, creatures walking about, things dropped and picked
// up, health changes, effects and a lot of talk. The stream is generated
// against a model of its own, so that every move names a creature that is
// really there.

#include "client-state/state.h"
#include "protocol/map_area.h"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace qm::bench {

using namespace qm::protocol;
using qm::state::WorldState;

// Ground 100-199, clip 200-299 (borders), bottom 300-399 (walls), top
// 400-449, splashes 450-459, everything else ordinary.
inline state::StackLayerTables town_layers()
{
    state::StackLayerTables tables;
    // Splashes go into two tables: 455 fails the first test, becomes Clip through the second, and
    // is then added to splash_items too. The id >= 450 test has to come before the final else,
    // which would make them Top. Ids from 460 up are in no table.
    for (uint16_t id = 100; id < 460; ++id) {
        if (id < 200)
            tables.ground_items.insert(id);
        else if (id < 300 || id >= 450)
            tables.stack_orders.emplace(id, content::StackOrder::Clip);
        else if (id < 400)
            tables.stack_orders.emplace(id, content::StackOrder::Bottom);
        else
            tables.stack_orders.emplace(id, content::StackOrder::Top);
        if (id >= 450)
            tables.splash_items.insert(id);
    }
    return tables;
}

class TownServer {
public:
    // A `crowd` above 1 multiplies the town's population and how often a
    // square holds a creature (at most every square).
    explicit TownServer(uint32_t seed, size_t crowd = 1)
        : m_random(seed)
        , m_population(town_population * crowd)
        , m_creature_in(std::max<size_t>(12 / crowd, 1))
    {
        // The layers must be in place before the first message is applied, since walk_creature and
        // remove_item work out stack indexes from how the model sorts a square. The max in the
        // initializer above matters at a crowd of 100: 12 / 100 is 0, and roll(0) would have no
        // valid range.
        m_world.stack_layers = town_layers();
    }

    std::vector<ServerMessage> generate(size_t count)
    {
        std::vector<ServerMessage> stream;
        // The size is tested only between turns and a turn can add three messages (a move, its
        // slice and a description), so the result may run slightly past count. With a count of 2
        // or less only the two opening messages come back.
        stream.reserve(count + 64);
        send(stream, server::Login { 1, 50, true });
        send(stream, description({ 1000, 1000, 0 }, true));
        while (stream.size() < count) {
            // The bounds are cumulative percentages: 8 in 100 turns are steps, the next 32
            // creature walks, the next 30 talk. A walk or a removal may add nothing, which is why
            // the loop counts messages and not turns.
            const size_t kind = roll(100);
            if (kind < 8)
                step(stream);
            else if (kind < 40)
                walk_creature(stream);
            else if (kind < 70)
                send(stream, server::Speech { uint32_t(roll(1u << 30)), "Citizen " + std::to_string(roll(40)), 1,
                                 TalkTargetPosition { near_player() }, "Selling runes, cheap, come to the depot!" });
            else if (kind < 78)
                send(stream, server::TextMessage { 19, "You see a wooden barrel." });
            else if (kind < 84)
                send(stream, server::MagicEffect { near_player(), uint8_t(roll(30)) });
            else if (kind < 88)
                send(stream, server::AnimatedText { near_player(), 180, std::to_string(roll(300)) });
            else if (kind < 92)
                send(stream, server::CreatureHealth { creature_id(), uint8_t(roll(101)) });
            else if (kind < 96)
                send(stream, server::AddThing { near_player(), ItemThing { uint16_t(2000 + roll(500)), 1 } });
            else if (kind < 100)
                remove_item(stream);
            // A teleport or a login now and then.
            if (roll(2000) == 0)
                send(stream, description(*m_world.player_position, false));
        }
        return stream;
    }

private:
    // Gives 0 to below - 1, so below must be at least 1; zero would wrap round to the largest
    // size_t.
    size_t roll(size_t below) { return std::uniform_int_distribution<size_t>(0, below - 1)(m_random); }

    void send(std::vector<ServerMessage>& stream, ServerMessage message)
    {
        // Applied first because the push moves the message away.
        state::apply_message(m_world, message);
        stream.push_back(std::move(message));
    }

    Position near_player()
    {
        // Offsets run from -7 to 7 across and -5 to 5 down, on the player's own floor. A
        // description must have been sent before this is called.
        const Position centre = *m_world.player_position;
        return { int16_t(centre.x - 7 + int(roll(15))), int16_t(centre.y - 5 + int(roll(11))), centre.z };
    }

    static constexpr size_t town_population = 400;

    // Ids start at 2 because 1 is the player; a population of 400 gives 2 to 401.
    uint32_t creature_id() { return uint32_t(2 + roll(m_population)); }

    std::vector<Thing> square(bool full, int level)
    {
        std::vector<Thing> things;
        // Upper floors of a town are mostly open sky.
        if (!full && level > 0 && roll(4) != 0)
            return things;
        things.emplace_back(ItemThing { uint16_t(100 + roll(100)), 0 });
        if (roll(3) == 0)
            things.emplace_back(ItemThing { uint16_t(200 + roll(100)), 0 });
        if (roll(5) == 0)
            things.emplace_back(ItemThing { uint16_t(300 + roll(100)), 0 });
        if (roll(m_creature_in) == 0) {
            // This reference points into the vector, so it must not be used after the ordinary
            // item below is added, which may reallocate.
            auto& creature = std::get<CreatureThing>(things.emplace_back(std::in_place_type<CreatureThing>));
            // A town has a fixed population: the server names a creature
            // the first time it shows it, and only by id after that.
            creature.id = creature_id();
            // The insert succeeds only for an id not met before, so later sightings leave replaces
            // and name at their defaults.
            if (m_named.insert(creature.id).second) {
                creature.replaces = 0;
                creature.name = "Citizen " + std::to_string(creature.id);
            }
            creature.health = 100;
            creature.outfit = { uint16_t(128 + roll(10)), 10, 20, 30, 40, 0 };
            creature.speed = 220;
        }
        if (roll(6) == 0)
            things.emplace_back(ItemThing { uint16_t(2000 + roll(500)), uint8_t(1 + roll(100)) });
        return things;
    }

    ServerMessage description(const Position& centre, bool full)
    {
        std::vector<MapTile> entries;
        for (const Position& position : description_positions(centre)) {
            std::vector<Thing> things = square(full, position.z);
            if (position == centre) {
                CreatureThing player;
                player.id = 1;
                player.name = "Player";
                player.replaces = m_player_named ? std::nullopt : std::optional<uint32_t>(0);
                player.health = 100;
                player.speed = 300;
                m_player_named = true;
                // Whatever was drawn for the centre is thrown away, leaving the player at stack
                // index 1 above plain ground.
                things = { ItemThing { 100, 0 }, player };
            }
            push_map_tile(entries, std::move(things));
        }
        return server::MapDescription { centre, std::move(entries) };
    }

    void step(std::vector<ServerMessage>& stream)
    {
        const Position from = *m_world.player_position;
        const Facing side = Facing(roll(4));
        const Step delta = direction_step(Direction(uint8_t(side)));
        const state::Tile* tile = state::tile_at(m_world, from);
        // A move names its creature by stack index, so this counts up to the player: ground, one
        // border, then the player gives 2. If the tile is missing or the count runs off the end, a
        // fresh description puts the player back.
        size_t stack_position = 0;
        while (tile && stack_position < tile->stack.size()) {
            const auto* creature = std::get_if<CreatureThing>(&tile->stack[stack_position]);
            if (creature && creature->id == 1)
                break;
            ++stack_position;
        }
        if (!tile || stack_position >= tile->stack.size()) {
            send(stream, description(from, false));
            return;
        }
        const Position to { int16_t(from.x + delta.dx), int16_t(from.y + delta.dy), from.z };
        send(stream, server::CreatureMove { from, uint8_t(stack_position), to });
        std::vector<MapTile> entries;
        // The slice is laid out around the square stepped to, so it follows the move.
        for (const Position& position : slice_positions(to, side))
            push_map_tile(entries, square(false, position.z));
        send(stream, server::MapSlice { side, std::move(entries), to });
    }

    void walk_creature(std::vector<ServerMessage>& stream)
    {
        const Position square = near_player();
        const state::Tile* tile = state::tile_at(m_world, square);
        // The player is left to step, which sends the map slice a player's move needs.
        if (!tile || tile->creatures.empty() || tile->creatures.front().id == 1)
            return;
        // Creatures come after the ground and top items: with a ground and two top items the first
        // creature is at 3.
        const size_t first = (tile->ground ? 1 : 0) + tile->top_items.size();
        const Step delta = direction_step(Direction(uint8_t(roll(8))));
        const Position to { int16_t(square.x + delta.dx), int16_t(square.y + delta.dy), square.z };
        send(stream, server::CreatureMove { square, uint8_t(first), to });
    }

    void remove_item(std::vector<ServerMessage>& stream)
    {
        const Position square = near_player();
        const state::Tile* tile = state::tile_at(m_world, square);
        if (!tile || tile->ordinary_items.empty())
            return;
        // Ordinary items end the stack, so five things with two ordinary ones give index 3, the
        // first of them.
        send(stream, server::RemoveThing { square, uint8_t(tile->stack.size() - tile->ordinary_items.size()) });
    }

    std::mt19937 m_random;
    size_t m_population = town_population;
    size_t m_creature_in = 12; // One square in this many holds a creature.
    WorldState m_world = state::new_world_state();
    std::unordered_set<uint32_t> m_named;
    bool m_player_named = false;
};

} // namespace qm::bench
