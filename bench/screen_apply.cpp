// Speed of the game screen's applier: a full map description batch, and a
// busy minute of moves, talk and effects, each against the world model
// alone applying the same messages (the part of the work the applier adds
// to).
//
// The town stream of town_server.h arrives in batches of one to eight
// messages 20 ms apart, as a network thread delivers them, and the automap
// keeps its sectors in a scratch folder as in play.

#include "bench/town_server.h"
#include "client/applier/applier.h"
#include "client/screen/game_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace qm;
using qm::bench::TownServer;

// Item appearances for the town's item numbers: grounds with speeds and
// colours, borders, walls that block, top items, splashes and ordinary
// things, some of them coloured on the automap.
content::AppearanceTable town_items()
{
    content::AppearanceTable table;
    table.items.resize(2600);
    table.item_count = 2599;
    for (uint16_t id = 100; id < 2600; ++id) {
        content::Appearance& item = table.items[id];
        if (id < 200) {
            item.ground = true;
            item.ground_speed = uint16_t(100 + id % 5 * 30);
            item.minimap_color = uint16_t(id % 200);
        } else if (id < 300 || (id >= 450 && id < 460)) {
            item.stack_order = content::StackOrder::Clip;
            item.splash = id >= 450;
        } else if (id < 400) {
            item.stack_order = content::StackOrder::Bottom;
            item.not_walkable = true;
            item.minimap_color = 86;
        } else if (id < 450) {
            item.stack_order = content::StackOrder::Top;
        } else if (id % 7 == 0) {
            item.minimap_color = 129;
        }
    }
    return table;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

client::GameScreen fresh_screen(const content::AppearanceTable& items, const std::filesystem::path& folder)
{
    client::GameScreen screen = client::new_game_screen(items);
    client::set_automap_folder(screen.automap, folder);
    return screen;
}

// Small messages one to a batch (each paying a whole batch's work), by
// kind when `by_kind`; map messages are applied but not counted: their cost
// is the world model's. The average for a small message, the applier's
// and the world model's alone, in microseconds.
std::pair<double, double> small_messages(const std::vector<protocol::ServerMessage>& stream,
    const content::AppearanceTable& items, const std::filesystem::path& folder, bool by_kind)
{
    client::GameScreen screen = fresh_screen(items, folder);
    state::WorldState world = state::new_world_state();
    world.stack_layers = screen.world.stack_layers;
    std::vector<double> screen_seconds(std::variant_size_v<protocol::ServerMessage>);
    std::vector<double> world_seconds(screen_seconds.size());
    std::vector<size_t> counts(screen_seconds.size());
    client::ScreenMs now = 0;
    for (const protocol::ServerMessage& message : stream) {
        now += 5;
        client::set_clock(screen, std::chrono::milliseconds(now));
        auto start = Clock::now();
        client::apply_server_messages(screen, std::span(&message, 1), now, items);
        screen_seconds[message.index()] += seconds_since(start);
        start = Clock::now();
        state::apply_message(world, message);
        world_seconds[message.index()] += seconds_since(start);
        ++counts[message.index()];
        screen.outbox.commands.clear();
    }
    double small_screen = 0, small_world = 0;
    size_t small = 0;
    for (size_t kind = 0; kind < counts.size(); ++kind) {
        if (counts[kind] == 0)
            continue;
        const auto sample = std::ranges::find_if(stream, [&](const auto& message) { return message.index() == kind; });
        const bool map_message = kind >= 6 && kind <= 8;
        if (by_kind)
            std::printf("  %-16s %6zu messages: %8.2f us each (world model alone %8.2f us)%s\n",
                std::string(protocol::server_message_name(*sample)).c_str(), counts[kind],
                screen_seconds[kind] * 1e6 / double(counts[kind]), world_seconds[kind] * 1e6 / double(counts[kind]),
                map_message ? "" : " small");
        if (!map_message && kind != 0) {
            small_screen += screen_seconds[kind];
            small_world += world_seconds[kind];
            small += counts[kind];
        }
    }
    return { small_screen * 1e6 / double(small), small_world * 1e6 / double(small) };
}

} // namespace

int main()
{
    const content::AppearanceTable items = town_items();
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / fmt::format("qm-bench-screen-{}", ::getpid());
    std::filesystem::create_directories(folder);

    // A full description: every square of all eight floors holds things.
    TownServer full_server(7);
    const std::vector<protocol::ServerMessage> opening = full_server.generate(2);
    {
        const int runs = 200;
        std::vector<double> screen_times, world_times;
        for (int run = 0; run < runs; ++run) {
            client::GameScreen screen = fresh_screen(items, folder);
            state::WorldState world = state::new_world_state();
            world.stack_layers = screen.world.stack_layers;
            // The automap's sectors load once, as they do in play.
            client::load_map_sectors_around(screen.automap, std::get<protocol::server::MapDescription>(opening[1]).position);
            auto start = Clock::now();
            client::apply_server_messages(screen, opening, 0, items);
            screen_times.push_back(seconds_since(start));
            start = Clock::now();
            for (const protocol::ServerMessage& message : opening)
                state::apply_message(world, message);
            world_times.push_back(seconds_since(start));
        }
        std::ranges::sort(screen_times);
        std::ranges::sort(world_times);
        const double screen_ms = screen_times[runs / 2] * 1e3;
        const double world_ms = world_times[runs / 2] * 1e3;
        std::printf("full map description batch: %.3f ms median (world model alone %.3f ms, %.2fx; aim 1 ms)\n",
            screen_ms, world_ms, screen_ms / world_ms);
    }

    // A busy stretch of play in small batches.
    TownServer server(20261215);
    const std::vector<protocol::ServerMessage> stream = server.generate(60000);
    std::vector<std::span<const protocol::ServerMessage>> batches;
    for (size_t first = 2, size = 1; first < stream.size(); first += size, size = size % 8 + 1)
        batches.push_back(std::span(stream).subspan(first, std::min(size, stream.size() - first)));
    {
        const int rounds = 5;
        double screen_seconds = 0;
        double world_seconds = 0;
        size_t messages = 0;
        for (int round = 0; round < rounds; ++round) {
            client::GameScreen screen = fresh_screen(items, folder);
            client::apply_server_messages(screen, std::span(stream).first(2), 0, items);
            client::ScreenMs now = 0;
            auto start = Clock::now();
            for (const auto batch : batches) {
                now += 20;
                client::set_clock(screen, std::chrono::milliseconds(now));
                client::apply_server_messages(screen, batch, now, items);
                screen.outbox.commands.clear();
                messages += batch.size();
            }
            screen_seconds += seconds_since(start);

            state::WorldState world = state::new_world_state();
            world.stack_layers = screen.world.stack_layers;
            for (const protocol::ServerMessage& message : std::span(stream).first(2))
                state::apply_message(world, message);
            start = Clock::now();
            for (const auto batch : batches)
                for (const protocol::ServerMessage& message : batch)
                    state::apply_message(world, message);
            world_seconds += seconds_since(start);
        }
        const double screen_us = screen_seconds * 1e6 / double(messages);
        const double world_us = world_seconds * 1e6 / double(messages);
        std::printf("busy play, %zu messages in %zu batches x %d: %.3f us a message (world model alone %.3f us, "
                    "%.2fx; aim 2 us)\n",
            stream.size() - 2, batches.size(), rounds, screen_us, world_us, screen_us / world_us);
    }

    {
        const auto [screen_us, world_us] = small_messages(stream, items, folder, true);
        std::printf("small messages, one a batch: %.3f us each on average (world model alone %.3f us, %.2fx; aim 2 us)\n",
            screen_us, world_us, screen_us / world_us);
    }

    // The same with ten and a hundred times the creatures: the town's
    // population, and creatures on more of its squares.
    for (const size_t crowd : { size_t(10), size_t(100) }) {
        TownServer crowded(20261215, crowd);
        const auto [screen_us, world_us] = small_messages(crowded.generate(60000), items, folder, false);
        std::printf("small messages, one a batch, %zux the creatures: %.3f us each (world model alone %.3f us, %.2fx)\n",
            crowd, screen_us, world_us, screen_us / world_us);
    }

    // The check copy of every field, for comparison.
    {
        client::GameScreen screen = fresh_screen(items, folder);
        client::apply_server_messages(screen, std::span(stream).first(2), 0, items);
        client::ScreenMs now = 0;
        size_t messages = 0;
        const auto start = Clock::now();
        for (const auto batch : batches) {
            now += 20;
            client::apply_server_messages(screen, batch, now, items, client::SnapshotMode::EveryTile);
            screen.outbox.commands.clear();
            messages += batch.size();
        }
        std::printf("busy play copying all 357 fields each message: %.3f us a message\n",
            seconds_since(start) * 1e6 / double(messages));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
