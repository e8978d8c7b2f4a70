// Speed of one whole turn of the program on the CPU path: the update (the
// clock, the redraw key and the next wake-up), the UI pass, the CPU draw,
// the enlargement by the whole scale and the copy into a 32-bit window
// buffer, for two window sizes, scales 1 and 2, and the drawing pool at 1
// and 8 threads. The floor to compare with is a plain memcpy of the
// window's buffer. Each figure is the median of several runs.

#include "bench/bench_world.h"
#include "client/screen/game_screen.h"
#include "client/screen/redraw_key.h"
#include "client/shell/cpu_present.h"
#include "client/ui/layout.h"
#include "client/ui/ui_pass.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace qm;
using namespace qm::client;
using qm::render::bench::content_folder;
using qm::render::bench::median_ms;

int main(int argc, char** argv)
{
    auto opened = content::open_content(content_folder(argc, argv));
    if (!opened) {
        std::fprintf(stderr, "%s\n", content::describe_content_error(opened.error()).c_str());
        return 1;
    }
    auto loaded = render::assets_load(std::make_shared<const content::Content>(std::move(*opened)));
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
        return 1;
    }
    const render::Assets& assets = *loaded;

    struct Window {
        std::uint32_t width, height;
    };
    const Window windows[] = { { 1012, 730 }, { 1920, 1080 } };
    std::printf("one turn on the CPU path (median ms) against memcpy of the window buffer\n");
    std::printf("%-11s %-5s %-4s %-8s %9s %9s %9s %9s %9s %8s %7s\n", "screen", "k", "pool", "window", "update", "ui pass",
        "cpu draw", "present", "turn", "memcpy", "ratio");
    for (const bool in_game : { false, true }) {
        for (const Window window : windows) {
            for (const std::uint32_t k : { 1u, 2u }) {
                for (const std::uint32_t threads : { 1u, 8u }) {
                    render::DrawingPool pool(threads);
                    GameScreen screen = new_game_screen(assets.appearances);
                    screen.screen_active = in_game;
                    screen.session_phase = in_game ? SessionPhase::InGame : SessionPhase::Idle;
                    const std::int32_t logical_width = std::int32_t(window.width / k);
                    const std::int32_t logical_height = std::int32_t(window.height / k);
                    const ScreenLayout layout = compute_screen_layout(logical_width, logical_height, 0, Stretching::Allowed);
                    std::vector<std::uint32_t> buffer(std::size_t(window.width) * window.height);
                    std::vector<std::uint32_t> copy(buffer.size());
                    render::RgbSurface picture;
                    std::optional<render::RgbSurface> map;
                    render::DrawList list;
                    std::int64_t clock = 0;
                    const auto update = [&] {
                        clock += 16;
                        set_clock(screen, std::chrono::milliseconds(clock));
                        auto key = redraw_key(screen, assets);
                        auto wake = next_wakeup(screen);
                        asm volatile("" : : "r"(&key), "r"(wake));
                    };
                    const std::optional<std::uint32_t> view_time
                        = in_game ? std::optional<std::uint32_t>(std::uint32_t(clock / 100)) : std::nullopt;
                    const auto ui_pass = [&] { render_screen_into(list, assets, layout, screen, std::uint32_t(clock / 100), view_time); };
                    const auto draw = [&] { render::cpu_draw_frame(list, assets, picture, map, pool); };
                    const WindowBuffer target { buffer, window.width, window.height, window.width };
                    const auto present = [&] { present_surface(picture, target, k, 0, 0, pool); };
                    const int runs = window.width > 1500 ? 40 : 80;
                    const double update_ms = median_ms(runs, update);
                    const double ui_ms = median_ms(runs, ui_pass);
                    const double draw_ms = median_ms(runs, draw);
                    const double present_ms = median_ms(runs, present);
                    const double turn_ms = median_ms(runs, [&] {
                        update();
                        ui_pass();
                        draw();
                        present();
                    });
                    const double memcpy_ms = median_ms(runs, [&] {
                        std::memcpy(copy.data(), buffer.data(), buffer.size() * 4);
                        asm volatile("" : : "r"(copy.data()) : "memory");
                    });
                    std::printf("%-11s %-5u %-4u %4ux%-4u %9.3f %9.3f %9.3f %9.3f %9.3f %8.3f %7.1f\n",
                        in_game ? "game" : "login", k, threads, window.width, window.height, update_ms, ui_ms, draw_ms,
                        present_ms, turn_ms, memcpy_ms, turn_ms / memcpy_ms);
                }
            }
        }
    }
    return 0;
}
