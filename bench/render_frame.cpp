// Speed of the CPU renderer against pixman doing the same work in the same
// run: (a) the map picture's sprite work, (b) the bilinear stretch of the
// map picture, on one thread and on the drawing pool, and (c) a whole
// frame against pixman's (a) + (b). Each figure is the median of several
// runs; ours is printed as a ratio to pixman's. Then a 1920 x 1080 frame
// on 1, 2, 4 and 8 drawing threads, back to back and paced as a game loop
// paces it, in wall time and in the processor time of all the process's
// threads (and how much of it the drawing thread's own, how many threads
// a frame wakes and how long they draw and watch), and the ratios the
// drawing pool is held to (`bench_render_frame threads` prints
// only these).

#include "bench/bench_world.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/painter.h"
#include "render/scaling.h"

#ifdef QM_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <chrono>
#include <thread>
#include <time.h>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <functional>
#include <map>
#include <vector>

using namespace qm::render;
using namespace qm::render::bench;

namespace {

DrawList map_list(const std::vector<Blit>& blits_list)
{
    DrawList list = make_draw_list({ map_width, map_height });
    Painter painter = make_painter(list, nullptr);
    for (const Blit& blit : blits_list)
        push_sprite(painter, blit.id, blit.x, blit.y);
    return list;
}

DrawList whole_frame(const Assets& assets, const std::vector<Blit>& blits_list)
{
    DrawList frame = make_draw_list({ 1012, 730 });
    Painter painter = make_painter(frame, &assets);
    DrawList map = lit_map_list(assets, blits_list);
    embed_map_list(painter, std::move(map));
    push_put_map(painter, { 5, 5, 826, 605 }, true);
    // The sidebar and console: skin tiles, texts and a dimmed strip.
    push_skin_piece_tiled(painter, 7, 836, 0, 176, 730, 0, 0);
    for (int i = 0; i < 40; ++i)
        push_skin_piece_tiled(painter, uint64_t(66 + i % 10), 840 + (i % 4) * 40, 10 + (i / 4) * 40, 34, 34, 0, 0);
    push_skin_piece_tiled(painter, 8, 0, 612, 836, 118, 0, 0);
    Painter console = sub_painter(painter, { 0, 612, 836, 118 });
    for (int line = 0; line < 8; ++line)
        push_text(console, assets.fonts[0], "12:34 Someone says: a line of the console of some length", 4,
            2 + line * 14, { 240, 240, 0 }, TextAlign::Left);
    push_dim(painter, { 840, 500, 168, 100 }, 100);
    return frame;
}

// The same screen in a 1920 x 1080 window: the map stretched over most of
// it, the sidebar and the console beside and below.
DrawList large_frame(const Assets& assets, const std::vector<Blit>& blits_list)
{
    constexpr int32_t width = 1920, height = 1080, sidebar = 176, console_height = 170;
    DrawList frame = make_draw_list({ width, height });
    Painter painter = make_painter(frame, &assets);
    embed_map_list(painter, lit_map_list(assets, blits_list));
    push_put_map(painter, { 5, 5, width - sidebar - 10, height - console_height - 10 }, true);
    push_skin_piece_tiled(painter, 7, width - sidebar, 0, sidebar, height, 0, 0);
    for (int i = 0; i < 60; ++i)
        push_skin_piece_tiled(painter, uint64_t(66 + i % 10), width - sidebar + 4 + (i % 4) * 40, 10 + (i / 4) * 40,
            34, 34, 0, 0);
    push_skin_piece_tiled(painter, 8, 0, height - console_height, width - sidebar, console_height, 0, 0);
    Painter console = sub_painter(painter, { 0, height - console_height, width - sidebar, console_height });
    for (int line = 0; line < 11; ++line)
        push_text(console, assets.fonts[0], "12:34 Someone says: a line of the console of some length", 4,
            2 + line * 14, { 240, 240, 0 }, TextAlign::Left);
    push_dim(painter, { width - sidebar + 4, 700, 168, 100 }, 100);
    return frame;
}

constexpr std::array<uint32_t, 4> thread_counts { 1, 2, 4, 8 };

double clock_ms(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Processor time of the whole process (every thread), in milliseconds.
double process_cpu_ms()
{
    return clock_ms(CLOCK_PROCESS_CPUTIME_ID);
}

// Processor time of the calling thread, in milliseconds.
double thread_cpu_ms()
{
    return clock_ms(CLOCK_THREAD_CPUTIME_ID);
}

struct FrameCost {
    double wall_ms = 0;      // Median wall time of a frame.
    double processor_ms = 0; // Processor time of all threads per frame, the pauses between frames included (median of the rounds).
    double caller_ms = 0;    // Of that, the drawing thread's own (median of the rounds).
    // The pool's counters per frame over all rounds: threads woken and gone
    // to sleep, and the time all threads spent drawing bands and watching
    // for the next call, in microseconds.
    double wake_ups = 0;
    double sleeps = 0;
    double band_us = 0;
    double watch_us = 0;
};

// One thread count's drawing: a pool of `threads - 1` threads (the caller
// draws too) and the surfaces it draws into.
struct FrameDrawer {
    explicit FrameDrawer(uint32_t threads, const DrawList& frame)
        : pool(threads - 1)
        , buffer(size_t(frame.size.width) * size_t(frame.size.height))
    {
    }

    DrawingPool pool;
    RgbSurface window;
    std::optional<RgbSurface> map;
    std::vector<uint32_t> buffer;
    std::vector<double> walls;
    std::vector<double> processor_per_frame; // One entry a round.
    std::vector<double> caller_per_frame;    // One entry a round.
    PoolCounters counted;                    // Over the timed frames of all rounds.
    int timed_frames = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Draws the frame on 1, 2, 4 and 8 threads: `rounds` rounds, each drawing
// `frames` frames on every thread count in turn, so that a change in the
// machine's load falls on all of them alike. `pause` between frames as a
// game loop sleeps until its next frame, none for frames back to back.
std::vector<FrameCost> frame_costs(const DrawList& frame, const Assets& assets, int rounds, int frames,
    std::chrono::microseconds pause)
{
    std::vector<std::unique_ptr<FrameDrawer>> drawers;
    for (const uint32_t threads : thread_counts)
        drawers.push_back(std::make_unique<FrameDrawer>(threads, frame));
    const auto draw = [&](FrameDrawer& drawer) {
        // As the program presents a frame that covers its window.
        cpu_draw_frame_into_buffer(frame, assets, drawer.window, drawer.map, drawer.buffer, frame.size.width,
            drawer.pool);
    };
    for (int round = 0; round < rounds; ++round) {
        for (const std::unique_ptr<FrameDrawer>& drawer : drawers) {
            // A frame to warm this count's surfaces, then a rest long enough
            // for the threads of the count before to be asleep.
            draw(*drawer);
            std::this_thread::sleep_for(std::max(pause, std::chrono::microseconds(3000)));
            const double processor_start = process_cpu_ms();
            const double caller_start = thread_cpu_ms();
            const PoolCounters counters_start = drawer->pool.counters();
            for (int i = 0; i < frames; ++i) {
                const auto start = std::chrono::steady_clock::now();
                draw(*drawer);
                drawer->walls.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                if (pause.count() > 0)
                    std::this_thread::sleep_for(pause);
            }
            drawer->processor_per_frame.push_back((process_cpu_ms() - processor_start) / frames);
            drawer->caller_per_frame.push_back((thread_cpu_ms() - caller_start) / frames);
            const PoolCounters counters_end = drawer->pool.counters();
            drawer->counted.wake_ups += counters_end.wake_ups - counters_start.wake_ups;
            drawer->counted.sleeps += counters_end.sleeps - counters_start.sleeps;
            drawer->counted.band_ns += counters_end.band_ns - counters_start.band_ns;
            drawer->counted.watch_ns += counters_end.watch_ns - counters_start.watch_ns;
            drawer->timed_frames += frames;
        }
    }
    std::vector<FrameCost> costs;
    for (const std::unique_ptr<FrameDrawer>& drawer : drawers) {
        const double frames_counted = double(drawer->timed_frames);
        const PoolCounters& counted = drawer->counted;
        costs.push_back({ median(drawer->walls), median(drawer->processor_per_frame), median(drawer->caller_per_frame),
            double(counted.wake_ups) / frames_counted, double(counted.sleeps) / frames_counted,
            double(counted.band_ns) / frames_counted / 1e3, double(counted.watch_ns) / frames_counted / 1e3 });
    }
    return costs;
}

// The whole 1920 x 1080 frame on 1, 2, 4 and 8 threads, back to back and
// paced (a frame every 12 ms), each against one thread, then the ratios the
// pool is held to: 8 threads back to back at least 3 x one thread's speed;
// paced, no thread count slower than one thread and 8 threads at most
// 1.2 x one thread's processor time.
void print_thread_counts(const Assets& assets, const std::vector<Blit>& blits_list)
{
    const DrawList frame = large_frame(assets, blits_list);
    double back_to_back_speed = 0, paced_slowest = 0, paced_processor = 0;
    for (const auto& [name, pause] : { std::pair { "back to back", std::chrono::microseconds(0) },
             std::pair { "paced, a frame then 12 ms of sleep", std::chrono::microseconds(12000) } }) {
        const bool paced = pause.count() > 0;
        std::printf("whole frame 1920x1080, %s:\n", name);
        const std::vector<FrameCost> costs = frame_costs(frame, assets, 6, paced ? 10 : 20, pause);
        const FrameCost& one = costs.front();
        double slowest = 1e9;
        for (size_t k = 0; k < costs.size(); ++k) {
            const FrameCost& cost = costs[k];
            const double speed = one.wall_ms / cost.wall_ms;
            const double processor = cost.processor_ms / one.processor_ms;
            if (thread_counts[k] > 1)
                slowest = std::min(slowest, speed);
            std::printf("  %u thread%s: wall %.3f ms (%.2f x one thread's speed), processor %.3f ms a frame (%.2f x one "
                        "thread's)\n",
                thread_counts[k], thread_counts[k] == 1 ? " " : "s", cost.wall_ms, speed, cost.processor_ms, processor);
            if (thread_counts[k] > 1)
                std::printf("             of which the drawing thread %.3f ms, the pool's threads %.3f ms; a frame "
                            "wakes %.1f threads, %.1f go to sleep, bands take %.0f us and watching %.0f us\n",
                    cost.caller_ms, cost.processor_ms - cost.caller_ms, cost.wake_ups, cost.sleeps, cost.band_us,
                    cost.watch_us);
            if (thread_counts[k] == 8) {
                if (paced)
                    paced_processor = processor;
                else
                    back_to_back_speed = speed;
            }
        }
        if (paced)
            paced_slowest = slowest;
    }
    std::printf("aims: back to back 8 threads %.2f x one thread's speed (at least 3); paced, slowest of 2, 4 and 8 "
                "threads %.2f x one thread's speed (at least 1), 8 threads %.2f x one thread's processor time (at most "
                "1.2)\n",
        back_to_back_speed, paced_slowest, paced_processor);
}

} // namespace

int main(int argc, char** argv)
{
    // "frame N": only N frames on one thread, for profilers; "threads":
    // only the thread counts, back to back and paced.
    const bool frame_only = argc == 3 && std::string_view(argv[1]) == "frame";
    const bool threads_only = argc == 2 && std::string_view(argv[1]) == "threads";
    const Assets assets = bench_assets();
    const std::vector<Blit> blits_list = map_blits();
    if (threads_only) {
        print_thread_counts(assets, blits_list);
        return 0;
    }
    DrawingPool single(0);
    DrawingPool& pool = drawing_pool();

    if (frame_only) {
        const DrawList frame = whole_frame(assets, blits_list);
        std::vector<uint32_t> buffer(1012 * 730);
        RgbSurface frame_window;
        std::optional<RgbSurface> frame_map;
        const int count = std::atoi(argv[2]);
        const double ms = median_ms(count, [&] {
            cpu_draw_frame(frame, assets, frame_window, frame_map, single);
            copy_surface_to_buffer(frame_window, buffer, 1012, single);
        });
        std::printf("whole frame on one thread: %.3f ms\n", ms);
        return 0;
    }

    // (a) Sprites onto the map picture through the draw list.
    const DrawList sprites = map_list(blits_list);
    RgbSurface window;
    std::optional<RgbSurface> map;
    const double ours_sprites = median_ms(25, [&] { cpu_draw_frame(sprites, assets, window, map, single); });

    // (b) The stretch.
    RgbSurface source = make_surface(map_width, map_height);
    for (size_t i = 0; i < source.pixels.size(); ++i)
        source.pixels[i] = uint8_t(i * 7 + i / 1440);
    RgbSurface stretched = make_surface(826, 605);
    const double ours_stretch_one = median_ms(25, [&] { stretch_picture(source, stretched, 0, 0, 826, 605, single); });
    const double ours_stretch_pool = median_ms(25, [&] { stretch_picture(source, stretched, 0, 0, 826, 605, pool); });

    // (c) The whole frame and its copy into the window buffer.
    const DrawList frame = whole_frame(assets, blits_list);
    std::vector<uint32_t> buffer(1012 * 730);
    RgbSurface frame_window;
    std::optional<RgbSurface> frame_map;
    const double ours_frame = median_ms(25, [&] {
        cpu_draw_frame(frame, assets, frame_window, frame_map, pool);
        copy_surface_to_buffer(frame_window, buffer, 1012, pool);
    });
    const double ours_frame_one = median_ms(15, [&] {
        cpu_draw_frame(frame, assets, frame_window, frame_map, single);
        copy_surface_to_buffer(frame_window, buffer, 1012, single);
    });

    // Parts of the frame on one thread.
    RgbSurface dark = make_surface(map_width, map_height);
    LightGrid light = uniform_light({ 80, 80, 110 });
    const double part_darkness = median_ms(25, [&] { darken(dark, light, 7, 3, single); });
    const double part_copy = median_ms(25, [&] { copy_surface_to_buffer(frame_window, buffer, 1012, single); });
    DrawList without_map = frame;
    std::erase_if(without_map.commands, [](const DrawCommand& entry) {
        return std::holds_alternative<command::PutMap>(entry.kind) || std::holds_alternative<command::Sprite>(entry.kind)
            || std::holds_alternative<command::Darkness>(entry.kind);
    });
    const double part_rest = median_ms(25, [&] { cpu_draw_frame(without_map, assets, frame_window, frame_map, single); });

    std::printf("pool: %u threads\n", pool.size());
    std::printf("frame parts on one thread: darkness %.3f ms, window copy %.3f ms, the rest without sprites, darkness "
                "and stretch %.3f ms\n",
        part_darkness, part_copy, part_rest);
    std::printf("(a) %d sprite blits onto 480x352: ours %.3f ms\n", blits, ours_sprites);
    std::printf("(b) stretch 480x352 to 826x605: ours %.3f ms on one thread, %.3f ms on the pool\n", ours_stretch_one,
        ours_stretch_pool);
    std::printf("(c) whole frame 1012x730: ours %.3f ms on the pool, %.3f ms on one thread\n", ours_frame,
        ours_frame_one);

    print_thread_counts(assets, blits_list);

#ifdef QM_HAVE_PIXMAN
    // pixman: premultiplied sprites composited OVER an x8r8g8b8 map.
    std::vector<std::vector<uint32_t>> sprite_pixels(sprite_kinds + 1);
    std::vector<pixman_image_t*> sprite_images(sprite_kinds + 1, nullptr);
    for (int id = 1; id <= sprite_kinds; ++id) {
        const std::vector<uint8_t> rgba = make_sprite(id);
        sprite_pixels[size_t(id)].resize(1024);
        for (size_t i = 0; i < 1024; ++i) {
            const uint32_t a = rgba[i * 4 + 3];
            const auto pre = [&](uint32_t c) { return (c * a + 127) / 255; };
            sprite_pixels[size_t(id)][i] = a << 24 | pre(rgba[i * 4]) << 16 | pre(rgba[i * 4 + 1]) << 8 | pre(rgba[i * 4 + 2]);
        }
        sprite_images[size_t(id)] = pixman_image_create_bits(PIXMAN_a8r8g8b8, 32, 32, sprite_pixels[size_t(id)].data(), 32 * 4);
    }
    std::vector<uint32_t> map_pixels(480 * 352);
    pixman_image_t* map_image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 480, 352, map_pixels.data(), 480 * 4);
    const double pixman_sprites = median_ms(25, [&] {
        std::fill(map_pixels.begin(), map_pixels.end(), 0xFF000000u);
        for (const Blit& blit : blits_list)
            pixman_image_composite32(PIXMAN_OP_OVER, sprite_images[blit.id], nullptr, map_image, 0, 0, 0, 0, blit.x,
                blit.y, 32, 32);
    });

    for (size_t i = 0; i < map_pixels.size(); ++i)
        map_pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    std::vector<uint32_t> stretched_pixels(826 * 605);
    pixman_image_t* stretched_image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 826, 605, stretched_pixels.data(), 826 * 4);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(480.0 / 826.0), pixman_double_to_fixed(352.0 / 605.0));
    pixman_image_set_transform(map_image, &transform);
    pixman_image_set_filter(map_image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const double pixman_stretch = median_ms(25, [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, map_image, nullptr, stretched_image, 0, 0, 0, 0, 0, 0, 826, 605);
    });

    std::printf("pixman: (a) %.3f ms OVER, (b) %.3f ms bilinear\n", pixman_sprites, pixman_stretch);
    std::printf("ratio (a) sprites: %.2f\n", ours_sprites / pixman_sprites);
    std::printf("ratio (b) stretch: %.2f on one thread, %.2f on the pool\n", ours_stretch_one / pixman_stretch,
        ours_stretch_pool / pixman_stretch);
    std::printf("ratio (c) frame: %.2f on the pool, %.2f on one thread\n", ours_frame / (pixman_sprites + pixman_stretch),
        ours_frame_one / (pixman_sprites + pixman_stretch));

    pixman_image_unref(stretched_image);
    pixman_image_unref(map_image);
    for (pixman_image_t* image : sprite_images)
        if (image)
            pixman_image_unref(image);
#else
    std::printf("pixman is not available: no ratios\n");
#endif
    return 0;
}
