// The map pass of a frame on its own: the busy map view (3960 sprite
// blits, the darkness and twelve names) drawn into the 480 x 352 map
// picture on 1, 2, 4 and 8 drawing threads, back to back and paced as a
// game loop paces its frames, in wall time and in the processor time of
// all threads. The frame around it is a window of one pixel, so what is
// timed is the map's sorting into bands and its pass over the pool; the
// whole frame's figures are bench_render_frame's.

#include "bench/bench_world.h"
#include "render/cpu_renderer.h"
#include "render/painter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <time.h>
#include <vector>

using namespace qm::render;
using namespace qm::render::bench;

namespace {

constexpr std::array<uint32_t, 4> thread_counts { 1, 2, 4, 8 };

// Processor time of the whole process (every thread), in microseconds.
double process_cpu_us()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct PassDrawer {
    explicit PassDrawer(uint32_t threads)
        : pool(threads - 1)
    {
    }

    DrawingPool pool;
    RgbSurface window;
    std::optional<RgbSurface> map;
    std::vector<double> walls;
    std::vector<double> processor_per_frame; // One entry a round.
};

// `rounds` rounds, each drawing `frames` frames on every thread count in
// turn, so that a change in the machine's load falls on all of them alike.
void print_costs(const DrawList& frame, const Assets& assets, int rounds, int frames, std::chrono::microseconds pause)
{
    std::vector<std::unique_ptr<PassDrawer>> drawers;
    for (const uint32_t threads : thread_counts)
        drawers.push_back(std::make_unique<PassDrawer>(threads));
    for (int round = 0; round < rounds; ++round) {
        for (const std::unique_ptr<PassDrawer>& drawer : drawers) {
            // A frame to warm this count's surfaces, then a rest long enough
            // for the threads of the count before to be asleep.
            cpu_draw_frame(frame, assets, drawer->window, drawer->map, drawer->pool);
            std::this_thread::sleep_for(std::max(pause, std::chrono::microseconds(3000)));
            const double processor_start = process_cpu_us();
            for (int i = 0; i < frames; ++i) {
                const auto start = std::chrono::steady_clock::now();
                cpu_draw_frame(frame, assets, drawer->window, drawer->map, drawer->pool);
                drawer->walls.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
                if (pause.count() > 0)
                    std::this_thread::sleep_for(pause);
            }
            drawer->processor_per_frame.push_back((process_cpu_us() - processor_start) / frames);
        }
    }
    const double one_wall = median(drawers.front()->walls);
    const double one_processor = median(drawers.front()->processor_per_frame);
    for (size_t k = 0; k < drawers.size(); ++k) {
        const double wall = median(drawers[k]->walls);
        const double processor = median(drawers[k]->processor_per_frame);
        std::printf("  %u thread%s: wall %.0f us (%.2f x one thread's speed), processor %.0f us a frame (%.2f x one "
                    "thread's)\n",
            thread_counts[k], thread_counts[k] == 1 ? " " : "s", wall, one_wall / wall, processor,
            processor / one_processor);
    }
}

} // namespace

int main()
{
    const Assets assets = bench_assets();
    DrawList frame = make_draw_list({ 1, 1 });
    Painter painter = make_painter(frame, &assets);
    embed_map_list(painter, lit_map_list(assets, map_blits()));
    std::printf("map pass, back to back:\n");
    print_costs(frame, assets, 6, 40, std::chrono::microseconds(0));
    std::printf("map pass, paced, a frame then 12 ms of sleep:\n");
    print_costs(frame, assets, 6, 10, std::chrono::microseconds(12000));
    return 0;
}
