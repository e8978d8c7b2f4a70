// Speed of one whole turn of the program on the CPU path: the update (the
// clock, the redraw key and the next wake-up), the UI pass, the CPU draw,
// the enlargement by the whole scale and the copy into a 32-bit window
// buffer, for two window sizes, scales 1 and 2, and the drawing pool at 1
// and 8 threads. The floor to compare with is a plain memcpy of the
// window's buffer. Each figure is the median of several runs.
//
// Three screens: the login screen, an empty game screen, and the busiest
// game screen a player meets: the sample panels, all eight floors of the
// view filled, a creature on every third field of the player's floor and
// 70 of them giving light. The busy screen is also drawn as the program
// draws it (straight into the buffer where the picture covers it) both
// back to back and paced at 60 Hz, where the pool decides how many
// threads a frame is worth.

#include "bench/bench_world.h"
#include "client/frame/ui_pass.h"
#include "client/screen/game_screen.h"
#include "client/screen/redraw_key.h"
#include "client/shell/cpu_present.h"
#include "client/testing/sample_screen.h"
#include "client/ui/layout.h"
#include "client/view/view_grid.h"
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
#include <thread>
#include <vector>

using namespace qm;
using namespace qm::client;
using qm::render::bench::content_folder;
using qm::render::bench::median_ms;

namespace {

enum class Screen { Login, Game, Busy };

const char* screen_name(Screen screen)
{
    return screen == Screen::Login ? "login" : screen == Screen::Game ? "game" : "busy game";
}

// The sample panels over a view whose eight floors are all filled: a
// ground and an item on every field, a creature on every third field of
// the player's floor, 70 of those with a light of their own.
GameScreen busy_screen(const render::Assets& assets, std::int32_t window_height)
{
    GameScreen screen = sample_panels_screen(assets.appearances, window_height, SampleLayout::Bench);
    const Position player = *screen.world.player_position;
    std::uint32_t next_id = 1;
    int lights = 0;
    for (int level = 0; level <= 7; ++level)
        for (int fx = 0; fx < 18; ++fx)
            for (int fy = 0; fy < 14; ++fy) {
                const Position at = view_field_position(player, 7, fx, fy, level);
                if (at == player)
                    continue;
                std::vector<protocol::Thing> things { protocol::ItemThing { std::uint16_t(100 + (fx + fy) % 3), 0 },
                    protocol::ItemThing { std::uint16_t(fx % 4 == 0 ? 135 : 130), std::uint8_t(fy) } };
                if (level == 7 && (fx * 14 + fy) % 3 == 0) {
                    protocol::CreatureThing creature;
                    creature.id = 0x40000000 + next_id++;
                    creature.name = "Creature";
                    creature.health = std::uint8_t(fx * 5);
                    creature.outfit = { std::uint16_t(1 + fx % 2), 10, 20, 30, 40, 3 };
                    if (lights < 70) {
                        creature.light_level = std::uint8_t(2 + lights % 3);
                        creature.light_color = std::uint8_t(lights * 37 % 216);
                        ++lights;
                    }
                    things.emplace_back(creature);
                }
                state::put_tile(screen.world, at, state::tile_from_things(screen.world, things));
            }
    screen.effects.world_light = { true, 40, 255, 255, 255, 40, 255, 255, 255, 0 };
    return screen;
}

// A turn's update: the clock on by a frame, the redraw key and the next
// wake-up.
void update_turn(GameScreen& screen, std::int64_t& clock, const render::Assets& assets)
{
    clock += 16;
    set_clock(screen, std::chrono::milliseconds(clock));
    auto key = redraw_key(screen, assets);
    auto wake = next_wakeup(screen);
    asm volatile("" : : "r"(&key), "r"(wake));
}

} // namespace

int main(int argc, char** argv)
{
    auto loaded = render::load_assets(content_folder(argc, argv));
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
    for (const Screen kind : { Screen::Login, Screen::Game, Screen::Busy }) {
        const bool in_game = kind != Screen::Login;
        for (const Window window : windows) {
            for (const std::uint32_t k : { 1u, 2u }) {
                for (const std::uint32_t threads : { 1u, 8u }) {
                    render::DrawingPool pool(threads);
                    const std::int32_t logical_width = std::int32_t(window.width / k);
                    const std::int32_t logical_height = std::int32_t(window.height / k);
                    GameScreen screen
                        = kind == Screen::Busy ? busy_screen(assets, logical_height) : new_game_screen(assets.appearances);
                    screen.screen_active = in_game;
                    screen.session_phase = in_game ? SessionPhase::InGame : SessionPhase::Idle;
                    const ScreenLayout layout = compute_screen_layout(logical_width, logical_height, 0, Stretching::Allowed);
                    std::vector<std::uint32_t> buffer(std::size_t(window.width) * window.height);
                    std::vector<std::uint32_t> copy(buffer.size());
                    render::RgbSurface picture;
                    std::optional<render::RgbSurface> map;
                    render::DrawList list;
                    std::int64_t clock = 0;
                    const auto update = [&] { update_turn(screen, clock, assets); };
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
                        screen_name(kind), k, threads, window.width, window.height, update_ms, ui_ms, draw_ms,
                        present_ms, turn_ms, memcpy_ms, turn_ms / memcpy_ms);
                }
            }
        }
    }

    // The busy screen at 1920 x 1080 as the program draws a turn, back to
    // back and paced at 60 Hz: the pool cuts a paced frame for as many
    // threads as its processor time allows.
    std::printf("\nbusy game screen, 1920x1080, k 1, drawn into the buffer as the program does (ms a turn)\n");
    std::printf("%-5s %14s %14s %14s\n", "pool", "back to back", "paced median", "paced p90");
    for (const std::uint32_t threads : { 1u, 8u }) {
        render::DrawingPool pool(threads);
        GameScreen screen = busy_screen(assets, 1080);
        screen.screen_active = true;
        screen.session_phase = SessionPhase::InGame;
        const ScreenLayout layout = compute_screen_layout(1920, 1080, 0, Stretching::Allowed);
        std::vector<std::uint32_t> buffer(std::size_t(1920) * 1080);
        render::RgbSurface picture;
        std::optional<render::RgbSurface> map;
        render::DrawList list;
        std::int64_t clock = 0;
        const auto turn = [&] {
            update_turn(screen, clock, assets);
            render_screen_into(list, assets, layout, screen, std::uint32_t(clock / 100), std::uint32_t(clock / 100));
            render::cpu_draw_frame_into_buffer(list, assets, picture, map, buffer, 1920, pool);
        };
        const double back_to_back = median_ms(60, turn);
        std::vector<double> paced;
        const auto period = std::chrono::microseconds(16667);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 240; ++i) {
            next += period;
            std::this_thread::sleep_until(next);
            const auto start = std::chrono::steady_clock::now();
            turn();
            // The first second lets the pool settle on its threads.
            if (i >= 60)
                paced.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(paced.begin(), paced.end());
        std::printf("%-5u %14.3f %14.3f %14.3f\n", threads, back_to_back, paced[paced.size() / 2],
            paced[paced.size() * 9 / 10]);
    }
    return 0;
}
