// Speed of applying server messages to the world model, and the memory a
// fully described area of eight floors takes.
//
// The stream is what a busy town gives: full map descriptions, the player
// walking with the map slices that follow each step, creatures walking
// about, things dropped and picked up, health changes, effects and a lot of
// talk. It is generated first (against a model of its own, so that every
// move names a creature that is really there) and then applied, timed, to
// a fresh model.

#include "bench/town_server.h"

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
        for (const ServerMessage& message : stream) {
            const auto message_start = std::chrono::steady_clock::now();
            state::apply_message(world, message);
            kind_seconds[message.index()]
                += std::chrono::duration<double>(std::chrono::steady_clock::now() - message_start).count();
            ++kind_counts[message.index()];
        }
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
    return 0;
}
