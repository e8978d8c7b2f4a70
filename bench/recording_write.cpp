// Recording an hour of play: a generated session of ten server batches a
// second (creatures walking and turning, fights with effects and texts,
// speech, statistics, a map slice for every step of the player, a ping now
// and then) and the player's commands, fed to the recorder on simulated
// instants. Prints the wall time and the processor time each batch cost the
// frame (mean, median, 99th and 99.9th percentile, worst, and the worst
// batch that wrote a block) and the size of the file. With "--keep PATH"
// the recording is kept there for the replay benchmark.
//
// A frame's budget is what counts, so it also prints the worst batch by wall
// time and how many batches took over 1 ms, with what the recording thread
// went through meanwhile: voluntary context switches (it waited for
// something), involuntary ones (the system gave its core to another thread)
// and page faults. For comparison the same is measured around a fixed piece
// of plain computation timed after every batch: what the machine itself
// costs a frame, whatever the recorder does. Every one over 1 ms is listed
// with its start on the monotonic clock, the clock of `perf record -k mono`:
// a batch whose processor time has no samples in a profile lost that time
// to the host of a virtual machine, not to its own work.

#include "client-state/recording/file.h"
#include "protocol/map_area.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

// Microseconds this thread has spent on a core.
double thread_microseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

// What happened to this thread, counted by the system.
struct ThreadEvents {
    long voluntary_switches = 0;
    long involuntary_switches = 0;
    long page_faults = 0;

    ThreadEvents operator-(const ThreadEvents& earlier) const
    {
        return { voluntary_switches - earlier.voluntary_switches,
            involuntary_switches - earlier.involuntary_switches, page_faults - earlier.page_faults };
    }
};

ThreadEvents thread_events()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return { usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_minflt + usage.ru_majflt };
}

// One timed piece of work: a batch, or the plain computation beside it.
struct Timing {
    double wall = 0;      // Microseconds.
    double processor = 0; // Microseconds of this thread on a core.
    ThreadEvents events;
    bool wrote_block = false;
    double began = 0; // Seconds on the monotonic clock, the one `perf record -k mono` stamps samples with.
    size_t index = 0; // Of the series, counted from 0.
};

// Seconds since the steady clock's epoch: libstdc++ reads CLOCK_MONOTONIC.
double seconds_of(std::chrono::steady_clock::time_point instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

// The worst of a series by wall time and what took over 1 ms, by cause.
struct SlowTimings {
    Timing worst;
    double worst_processor = 0; // Microseconds: on a virtual machine also what the host took from a running core.
    size_t count = 0;
    size_t over_one_millisecond = 0;
    size_t waited = 0;               // Of those over 1 ms: with a voluntary switch.
    size_t preempted = 0;            // Involuntary switches and no voluntary one.
    size_t preempted_with_block = 0; // Of those, batches that handed a block over.
    size_t faulted = 0;              // Page faults and no switch.
    std::vector<Timing> slow;        // Every one over 1 ms, up to slow_kept.
    static constexpr size_t slow_kept = 50;

    SlowTimings() { slow.reserve(slow_kept); }

    void add(Timing timing)
    {
        timing.index = count;
        ++count;
        if (timing.wall > worst.wall)
            worst = timing;
        worst_processor = std::max(worst_processor, timing.processor);
        if (timing.wall <= 1000)
            return;
        ++over_one_millisecond;
        if (slow.size() < slow_kept)
            slow.push_back(timing);
        if (timing.events.voluntary_switches > 0) {
            ++waited;
        } else if (timing.events.involuntary_switches > 0) {
            ++preempted;
            preempted_with_block += timing.wrote_block ? 1 : 0;
        } else if (timing.events.page_faults > 0) {
            ++faulted;
        }
    }

    void print(const char* what) const
    {
        std::printf("%s: worst by wall time %.2f us (processor %.2f us; %ld voluntary and %ld involuntary context "
                    "switches, %ld page faults%s)\n",
            what, worst.wall, worst.processor, worst.events.voluntary_switches, worst.events.involuntary_switches,
            worst.events.page_faults, worst.wrote_block ? "; it wrote a block" : "");
        std::printf("%s: worst by processor time %.2f us\n", what, worst_processor);
        std::printf("%s: %zu of %zu over 1 ms: %zu waited, %zu preempted (%zu of them handing a block over), %zu "
                    "faulted, %zu with none of these\n",
            what, over_one_millisecond, count, waited, preempted, preempted_with_block, faulted,
            over_one_millisecond - waited - preempted - faulted);
        for (const Timing& timing : slow)
            std::printf("%s: number %zu at %.6f s: %.2f us (processor %.2f us; %ld voluntary and %ld involuntary "
                        "context switches, %ld page faults%s)\n",
                what, timing.index, timing.began, timing.wall, timing.processor, timing.events.voluntary_switches,
                timing.events.involuntary_switches, timing.events.page_faults,
                timing.wrote_block ? "; it wrote a block" : "");
    }
};

// About as much processor time as a typical batch (2-3 us), with no memory
// or system calls: only the machine can make it slow.
uint64_t plain_computation(uint64_t seed)
{
    uint64_t value = seed;
    for (int i = 0; i < 2000; ++i)
        value = value * 6364136223846793005u + 1442695040888963407u;
    return value;
}

namespace server = qm::protocol::server;
namespace client = qm::protocol::client;
using qm::protocol::ServerMessage;
using Clock = std::chrono::steady_clock;

class Session {
public:
    explicit Session(uint32_t seed)
        : m_random(seed)
    {
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    qm::Position near_player()
    {
        return { int16_t(m_player.x + pick(-8, 8)), int16_t(m_player.y + pick(-6, 6)), m_player.z };
    }

    std::vector<qm::protocol::Thing> ground_stack()
    {
        std::vector<qm::protocol::Thing> things;
        things.emplace_back(qm::protocol::ItemThing { uint16_t(pick(100, 500)), 0 });
        for (int i = pick(0, 2); i > 0; --i)
            things.emplace_back(qm::protocol::ItemThing { uint16_t(pick(1000, 3000)), uint8_t(pick(0, 100)) });
        return things;
    }

    // The tiles of `positions`: the player's floor and the one below hold
    // things, the floors above are mostly empty sky.
    std::vector<qm::protocol::MapTile> tiles_of(const std::vector<qm::Position>& positions)
    {
        std::vector<qm::protocol::MapTile> tiles;
        for (const qm::Position& position : positions) {
            if (position.z >= m_player.z - 1 && position.z <= m_player.z && chance(0.9))
                qm::protocol::push_map_tile(tiles, ground_stack());
            else
                qm::protocol::push_map_tile(tiles, {});
        }
        return tiles;
    }

    ServerMessage map_description()
    {
        return server::MapDescription { m_player, tiles_of(qm::protocol::description_positions(m_player)) };
    }

    // One player step: the command and the slice that the server answers with.
    std::pair<qm::protocol::ClientCommand, ServerMessage> step()
    {
        const int way = pick(0, 3);
        const qm::Step delta = qm::direction_step(qm::Direction(way));
        m_player.x = int16_t(m_player.x + delta.dx);
        m_player.y = int16_t(m_player.y + delta.dy);
        const auto side = qm::protocol::Facing(way);
        return { client::Step { qm::Direction(way) },
            server::MapSlice { side, tiles_of(qm::protocol::slice_positions(m_player, side)), m_player } };
    }

    // The ordinary traffic of one tenth of a second.
    std::vector<ServerMessage> traffic(int tick)
    {
        std::vector<ServerMessage> batch;
        for (int i = pick(0, 4); i > 0; --i) {
            const qm::Position from = near_player();
            batch.push_back(server::CreatureMove {
                from, uint8_t(pick(1, 3)), { int16_t(from.x + pick(-1, 1)), int16_t(from.y + pick(-1, 1)), from.z } });
        }
        if (chance(0.2))
            batch.push_back(
                server::CreatureTurn { near_player(), 1, uint32_t(pick(1, 40)), qm::protocol::Facing(pick(0, 3)) });
        if (chance(0.15)) {
            const qm::Position at = near_player();
            batch.push_back(server::MagicEffect { at, uint8_t(pick(1, 40)) });
            batch.push_back(server::AnimatedText { at, 180, std::to_string(pick(1, 300)) });
            batch.push_back(server::CreatureHealth { uint32_t(pick(1, 40)), uint8_t(pick(0, 100)) });
        }
        if (chance(0.05))
            batch.push_back(server::Missile { near_player(), near_player(), uint8_t(pick(1, 30)) });
        if (chance(0.02)) {
            std::string text = "hello there, does anyone sell a fire sword near the depot?";
            text.resize(size_t(pick(5, int(text.size()))));
            batch.push_back(server::Speech { uint32_t(tick), "Someone Else", 1, qm::protocol::TalkTargetNone {}, text });
        }
        if (tick % 20 == 0)
            batch.push_back(server::PlayerStats { uint16_t(pick(100, 400)), 400, 1200, uint32_t(123456 + tick), 45, 30,
                uint16_t(pick(0, 900)), 900, 20, 10, 100 });
        if (tick % 300 == 0)
            batch.push_back(server::Ping {});
        return batch;
    }

private:
    std::mt19937 m_random;
    qm::Position m_player { 1000, 1000, 7 };
};

double percentile(std::vector<double> sorted, double p)
{
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> keep
        = argc == 3 && std::string_view(argv[1]) == "--keep" ? std::optional<std::filesystem::path>(argv[2]) : std::nullopt;
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("qm-bench-recording-" + std::to_string(::getpid()));
    auto created = qm::state::create_recording(folder, "Bench Mark", {});
    if (!created) {
        std::fprintf(stderr, "can't record in %s: %s\n", folder.c_str(), created.error().text().c_str());
        return 1;
    }
    const std::filesystem::path path = created->path;
    std::optional<qm::state::Recorder> recorder(std::move(*created));

    Session session(20240305);
    // The recording starts in the middle of a game, so it opens with a
    // snapshot of a real world model; every batch is applied to the model
    // after it is recorded, as the game screen does.
    qm::state::WorldState world = qm::state::new_world_state();
    for (uint16_t ground = 100; ground <= 500; ++ground)
        world.stack_layers.ground_items.insert(ground);
    qm::state::apply_message(world, server::Login { 0x10000001, 50, false });
    qm::state::apply_message(world, session.map_description());
    const Clock::time_point start {};
    const auto before_start = Clock::now();
    qm::state::start_recording(*recorder, start, world);
    const double start_cost = std::chrono::duration<double, std::micro>(Clock::now() - before_start).count();

    std::vector<double> batch_costs; // Microseconds of wall time per recorded batch.
    double worst_with_block = 0;     // Of the batches that also wrote a block.
    double worst_without_block = 0;
    // The same in processor time of the recording thread: on a busy machine
    // wall time also counts the waits for a core.
    std::vector<double> batch_processor_costs;
    double worst_processor_with_block = 0;
    double worst_processor_without_block = 0;
    size_t messages = 0;
    size_t commands = 0;
    constexpr int ticks = 36000; // An hour in tenths of a second.
    batch_costs.reserve(ticks + 2000);

    SlowTimings slow_batches;
    SlowTimings slow_computations;
    volatile uint64_t computed = 0; // Kept, so that the computation is done.
    const auto record = [&](const std::vector<ServerMessage>& batch, Clock::time_point at) {
        const ThreadEvents events_before = thread_events();
        const auto before = Clock::now();
        const double processor_before = thread_microseconds();
        const uint64_t blocks_before = recorder->last_flush;
        qm::state::record_messages(*recorder, batch, world, at);
        const double processor_cost = thread_microseconds() - processor_before;
        const double cost = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
        const ThreadEvents batch_events = thread_events() - events_before;
        batch_costs.push_back(cost);
        batch_processor_costs.push_back(processor_cost);
        const bool wrote_block = recorder->last_flush != blocks_before;
        slow_batches.add({ cost, processor_cost, batch_events, wrote_block, seconds_of(before) });
        double& worst = wrote_block ? worst_with_block : worst_without_block;
        worst = std::max(worst, cost);
        double& worst_processor = wrote_block ? worst_processor_with_block : worst_processor_without_block;
        worst_processor = std::max(worst_processor, processor_cost);
        messages += batch.size();
        for (const ServerMessage& message : batch)
            qm::state::apply_message(world, message);

        const ThreadEvents computation_events_before = thread_events();
        const auto computation_start = Clock::now();
        const double computation_processor_start = thread_microseconds();
        computed = computed + plain_computation(computed + batch_costs.size());
        const double computation_processor = thread_microseconds() - computation_processor_start;
        const double computation_wall
            = std::chrono::duration<double, std::micro>(Clock::now() - computation_start).count();
        slow_computations.add(
            { computation_wall, computation_processor, thread_events() - computation_events_before, false,
                seconds_of(computation_start) });
    };

    for (int tick = 1; tick <= ticks; ++tick) {
        const Clock::time_point at = start + std::chrono::milliseconds(100 * tick + (tick * 37) % 100);
        if (tick % 12 == 0) {
            auto [command, slice] = session.step();
            qm::state::record_command(*recorder, command, at);
            ++commands;
            record({ slice }, at + std::chrono::milliseconds(30));
        }
        if (tick % 97 == 0) {
            qm::state::record_command(*recorder, client::Attack { uint32_t(session.pick(1, 40)) }, at);
            ++commands;
        }
        std::vector<ServerMessage> batch = session.traffic(tick);
        if (!batch.empty())
            record(batch, at);
    }
    // The benchmark hands an hour of blocks over in well under a second;
    // whatever the writer's thread has not written yet, ending waits for.
    const size_t unwritten_at_end = recorder->writer.buffered();
    const auto before_end = Clock::now();
    qm::state::stop_recording(*recorder, start + std::chrono::hours(1));
    const std::optional<std::string> error = recorder->last_error;
    recorder.reset();
    const double end_cost = std::chrono::duration<double, std::micro>(Clock::now() - before_end).count();

    const uint64_t size = std::filesystem::file_size(path);
    if (keep)
        std::filesystem::copy_file(path, *keep, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(folder);
    if (error) {
        std::fprintf(stderr, "recording %s: %s\n", path.c_str(), error->c_str());
        return 1;
    }

    std::vector<double> sorted = batch_costs;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (const double cost : sorted)
        total += cost;
    std::printf("one hour recorded: %zu batches (%zu messages), %zu commands\n", sorted.size(), messages, commands);
    std::printf("time per batch: mean %.2f us, median %.2f us, p99 %.2f us, p99.9 %.2f us, worst %.2f us\n",
        total / double(sorted.size()), percentile(sorted, 0.5), percentile(sorted, 0.99), percentile(sorted, 0.999),
        sorted.back());
    std::printf("worst batch that wrote a block: %.2f us; worst of the others: %.2f us\n", worst_with_block,
        worst_without_block);
    std::vector<double> processor_sorted = batch_processor_costs;
    std::sort(processor_sorted.begin(), processor_sorted.end());
    std::printf("processor time per batch: median %.2f us, p99 %.2f us, p99.9 %.2f us, worst %.2f us\n",
        percentile(processor_sorted, 0.5), percentile(processor_sorted, 0.99), percentile(processor_sorted, 0.999),
        processor_sorted.back());
    std::printf("worst batch by processor time: %.2f us of those that wrote a block, %.2f us of the others\n",
        worst_processor_with_block, worst_processor_without_block);
    slow_batches.print("batches");
    slow_computations.print("plain computation beside each batch");
    std::printf("all batches together: %.1f ms; starting the recording (snapshot): %.1f us; ending it: %.1f us\n",
        total / 1000, start_cost, end_cost);
    std::printf("when it ended, %zu bytes of records were not yet in the file\n", unwritten_at_end);
    std::printf("file size: %llu bytes (%.2f MiB)\n", (unsigned long long)size, double(size) / (1 << 20));
    return 0;
}
