// Speed of applying server messages to the world model, and the memory a
// fully described area of eight floors takes.
//
// The stream is what a busy town gives: full map descriptions, the player
// walking with the map slices that follow each step, creatures walking
// about, things dropped and picked up, health changes, effects and a lot of
// talk. It is generated first (against a model of its own, so that every
// move names a creature that is really there) and then applied, timed, to
// a fresh model. A map slice and a full description are also given as
// medians (a slice drops the squares left behind too), and a single square
// described anew (a tile update near the player) is timed on its own.
//
// The stream's messages lie in hundreds of megabytes built long before, so
// the first slice figure reads every thing of a slice from main memory. The
// client applies a slice right after decoding it, while its things are
// still in the cache: the second slice figure does the same (each slice is
// encoded and decoded again just before it is applied; only applying is
// timed).

#include "bench/town_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace qm;
using namespace qm::protocol;
using qm::bench::TownServer;
using qm::bench::town_layers;
using qm::state::WorldState;

size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

double median_of(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    TownServer server(20261215);
    const std::vector<ServerMessage> stream = server.generate(200000);

    const auto start = std::chrono::steady_clock::now();
    const int rounds = 5;
    size_t tiles = 0;
    for (int round = 0; round < rounds; ++round) {
        WorldState world = state::new_world_state();
        world.stack_layers = town_layers();
        for (const ServerMessage& message : stream)
            state::apply_message(world, message);
        tiles += world.tiles.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("world apply: %zu messages x %d: %.2f million messages/s (%.0f ns each; %zu tiles at the end)\n",
        stream.size(), rounds, double(stream.size()) * rounds / seconds / 1e6, seconds * 1e9 / double(stream.size() * rounds),
        tiles / rounds);

    // Where the time goes, by message kind.
    {
        WorldState world = state::new_world_state();
        world.stack_layers = town_layers();
        std::vector<double> kind_seconds(std::variant_size_v<ServerMessage>);
        std::vector<size_t> kind_counts(std::variant_size_v<ServerMessage>);
        std::vector<double> slice_times, description_times;
        for (const ServerMessage& message : stream) {
            const auto message_start = std::chrono::steady_clock::now();
            state::apply_message(world, message);
            const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - message_start).count();
            kind_seconds[message.index()] += taken;
            ++kind_counts[message.index()];
            if (std::holds_alternative<server::MapSlice>(message))
                slice_times.push_back(taken);
            else if (std::holds_alternative<server::MapDescription>(message))
                description_times.push_back(taken);
        }
        std::printf("map slice: %.2f us median; full map description: %.1f us median\n", median_of(slice_times) * 1e6,
            median_of(description_times) * 1e6);
        for (size_t kind = 0; kind < kind_counts.size(); ++kind) {
            if (kind_counts[kind] == 0)
                continue;
            ServerMessage sample;
            for (const ServerMessage& message : stream) {
                if (message.index() == kind) {
                    sample = message;
                    break;
                }
            }
            std::printf("  %-16s %7zu messages, %8.2f us each\n", std::string(server_message_name(sample)).c_str(),
                kind_counts[kind], kind_seconds[kind] * 1e6 / double(kind_counts[kind]));
        }
    }

    // The same stream with each slice freshly decoded, as the client has it.
    {
        WorldState world = state::new_world_state();
        world.stack_layers = town_layers();
        std::vector<double> slice_times;
        WireWriter writer;
        for (const ServerMessage& message : stream) {
            if (!std::holds_alternative<server::MapSlice>(message)) {
                state::apply_message(world, message);
                continue;
            }
            writer.clear();
            serialize_server_message(message, writer);
            WireReader reader(writer.bytes());
            const WireResult<ServerMessage> decoded = deserialize_server_message(reader);
            if (!decoded) {
                std::fprintf(stderr, "decoding a slice failed: %s\n", std::string(wire_error_text(decoded.error())).c_str());
                return 1;
            }
            const auto message_start = std::chrono::steady_clock::now();
            state::apply_message(world, *decoded);
            slice_times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - message_start).count());
        }
        std::printf("map slice just decoded: %.2f us median\n", median_of(slice_times) * 1e6);
    }

    // One full description: every square of all eight floors holds things.
    TownServer full_server(7);
    const std::vector<ServerMessage> opening = full_server.generate(2);
    WorldState world = state::new_world_state();
    world.stack_layers = town_layers();
    const size_t before = heap_in_use();
    for (const ServerMessage& message : opening)
        state::apply_message(world, message);
    const size_t after = heap_in_use();
    std::printf("full 8-floor area: %zu tiles, %zu creature records, %.1f KiB of heap (%.0f bytes a tile)\n",
        world.tiles.size(), world.creatures.size(), double(after - before) / 1024,
        double(after - before) / double(world.tiles.size()));

    // A single square described anew: squares around the player get a
    // ground, a border and an item, different each time.
    {
        const Position centre = world.player_position.value_or(Position { 1000, 1000, 7 });
        std::vector<ServerMessage> updates;
        for (int i = 0; i < 1000; ++i) {
            const Position square { int16_t(centre.x + i % 15 - 7), int16_t(centre.y + i / 15 % 11 - 5), centre.z };
            updates.emplace_back(server::TileUpdate { square,
                { ItemThing { uint16_t(100 + i % 50), 0 }, ItemThing { uint16_t(200 + i % 40), 0 },
                    ItemThing { uint16_t(500 + i % 100), uint8_t(i % 7) } } });
        }
        std::vector<double> rounds_taken;
        for (int round = 0; round < 31; ++round) {
            const auto round_start = std::chrono::steady_clock::now();
            for (const ServerMessage& message : updates)
                state::apply_message(world, message);
            rounds_taken.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - round_start).count()
                / double(updates.size()));
        }
        std::printf("single tile update: %.0f ns median\n", median_of(rounds_taken) * 1e9);
    }
    return 0;
}
