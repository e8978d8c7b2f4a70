// Speed from a walking key to the picture that shows its step, on the CPU
// path: the key's handling (the walking key, the path's one step, the
// predicted step and its animation), the UI pass, the CPU draw and the copy
// into a 32-bit window buffer, for a player on a meadow in a 1012 x 730
// window. The work that stands between a press and its frame must fit well
// inside one frame interval (16.7 ms at 60 Hz) for the step to show in the
// next frame; the figure is printed as a share of that interval. Each figure
// is the median of several runs; every run presses the key on a screen
// whose previous step was forgotten, so each run starts a step anew.

#include "bench/bench_world.h"
#include "client-state/state.h"
#include "client/frame/ui_pass.h"
#include "client/input/keyboard_input.h"
#include "client/screen/game_screen.h"
#include "client/shell/cpu_present.h"
#include "client/ui/layout.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace qm;
using namespace qm::client;
using qm::render::bench::content_folder;

namespace {

constexpr uint16_t grass = 100; // Ground of the generated content.
constexpr uint32_t player_id = 5;
constexpr double frame_interval_ms = 1000.0 / 60.0;

double median_ms(int runs, const std::function<void()>& before, const std::function<void()>& work)
{
    std::vector<double> times;
    before();
    work();
    for (int i = 0; i < runs; ++i) {
        before();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

GameScreen meadow_screen(const render::Assets& assets)
{
    GameScreen screen = new_game_screen(assets.appearances);
    screen.key_map.reset();
    const Position player { 100, 100, 7 };
    screen.world.player_id = player_id;
    screen.world.player_position = player;
    screen.world.stats.health = 100;
    screen.world.beat = 50;
    for (int dx = -9; dx <= 10; ++dx) {
        for (int dy = -7; dy <= 8; ++dy) {
            const Position at { int16_t(player.x + dx), int16_t(player.y + dy), player.z };
            std::vector<protocol::Thing> things { protocol::ItemThing { grass, 0 } };
            if (at == player) {
                protocol::CreatureThing walker;
                walker.id = player_id;
                walker.name = "Walker";
                walker.health = 100;
                walker.outfit.look_type = 1;
                walker.facing = protocol::Facing::South;
                things.push_back(walker);
            }
            state::put_tile(screen.world, at, state::tile_from_things(screen.world, things));
            if (at == player)
                state::see_creature(screen.world, std::get<protocol::CreatureThing>(things.back()), at);
        }
    }
    screen.world.creatures[player_id].speed = 220;
    return screen;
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
    const std::uint32_t width = 1012;
    const std::uint32_t height = 730;
    const ScreenLayout layout = compute_screen_layout(std::int32_t(width), std::int32_t(height), 0, Stretching::Allowed);

    std::printf("walking key to its frame on the CPU path, %ux%u (median ms) against a 60 Hz frame interval\n", width,
        height);
    std::printf("%-4s %9s %9s %9s %9s %9s %8s\n", "pool", "key (us)", "ui pass", "cpu draw", "present", "total", "share");
    for (const std::uint32_t threads : { 1u, 8u }) {
        render::DrawingPool pool(threads);
        GameScreen screen = meadow_screen(assets);
        std::vector<std::uint32_t> buffer(std::size_t(width) * height);
        render::RgbSurface picture;
        std::optional<render::RgbSurface> map;
        render::DrawList list;
        std::int64_t clock = 5000;
        const auto forget_step = [&] {
            clock += 1000;
            set_clock(screen, std::chrono::milliseconds(clock));
            screen.walking.offset = {};
            screen.walking.path.clear();
            screen.walking.target.reset();
            screen.effects.steps.clear();
            screen.outbox.commands.clear();
        };
        const auto key = [&] { on_key_press(screen, assets, layout, key::Up); };
        const auto ui_pass = [&] {
            render_screen_into(list, assets, layout, screen, std::uint32_t(clock / 100), std::uint32_t(clock / 100));
        };
        const auto draw = [&] { render::cpu_draw_frame(list, assets, picture, map, pool); };
        const WindowBuffer target { buffer, width, height, width };
        const auto present = [&] { present_surface(picture, target, 1, 0, 0, pool); };
        const auto nothing = [] {};
        const int runs = 60;
        const double key_ms = median_ms(runs, forget_step, key);
        forget_step();
        key();
        const double ui_ms = median_ms(runs, nothing, ui_pass);
        const double draw_ms = median_ms(runs, nothing, draw);
        const double present_ms = median_ms(runs, nothing, present);
        const double total_ms = median_ms(runs, forget_step, [&] {
            key();
            ui_pass();
            draw();
            present();
        });
        if (screen.outbox.commands.empty()) {
            std::fprintf(stderr, "the key sent no step\n");
            return 1;
        }
        std::printf("%-4u %9.3f %9.3f %9.3f %9.3f %9.3f %7.1f%%\n", threads, key_ms * 1000, ui_ms, draw_ms, present_ms,
            total_ms, 100.0 * total_ms / frame_interval_ms);
    }
    return 0;
}
