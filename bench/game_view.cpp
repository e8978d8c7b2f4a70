// Speed of the game view on the generated test world (a town at night with
// five creatures, lamps, a fire, a house of two floors and a missile in
// flight): (a) the draw list of the view alone (build_view_only_frame at
// 480 x 352), (b) the whole view, the list and then the CPU renderer, with
// the drawing pool at 1 and at 8 threads, (c) the same stretched to
// 826 x 605 as in a 1012 x 730 window, and (d) map_view_layout, which map
// picking runs, and (e) the busiest view there can be (eight floors drawn,
// every field filled). Each figure is the median of many runs, in milliseconds.
//
// Usage: bench_game_view [CONTENT_DIR [WORLD]] (default: the build tree's
// content and test-world.hex).

#include "bench/bench_world.h"
#include "client/applier/applier.h"
#include "client/screen/game_screen.h"
#include "client/testing/world_script.h"
#include "client/view/game_view.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/drawing_pool.h"
#include "render/surface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

using qm::render::bench::median_ms;

namespace {

// The busiest view there can be: the player on the highest floor with all
// eight floors below drawn, every field of each with a ground and an item,
// and a creature on every third field of the player's floor.
qm::client::GameScreen busy_screen(const qm::render::Assets& assets)
{
    qm::client::GameScreen screen = qm::client::new_game_screen(assets.appearances);
    const qm::Position player { 100, 100, 7 };
    screen.world.player_id = 1;
    screen.world.player_position = player;
    uint32_t next_id = 1;
    for (int level = 0; level <= 7; ++level)
        for (int fx = 0; fx < 18; ++fx)
            for (int fy = 0; fy < 14; ++fy) {
                const qm::Position at = qm::client::view_field_position(player, 7, fx, fy, level);
                std::vector<qm::protocol::Thing> things { qm::protocol::ItemThing { uint16_t(100 + (fx + fy) % 3), 0 },
                    qm::protocol::ItemThing { uint16_t(fx % 4 == 0 ? 135 : 130), uint8_t(fy) } };
                if (level == 7 && (fx * 14 + fy) % 3 == 0) {
                    qm::protocol::CreatureThing creature;
                    creature.id = at == player ? 1 : 0x40000000 + next_id++;
                    creature.name = "Creature";
                    creature.health = uint8_t(fx * 5);
                    creature.outfit = { uint16_t(1 + fx % 4), 10, 20, 30, 40, 3 };
                    things.emplace_back(creature);
                }
                qm::state::put_tile(screen.world, at, qm::state::tile_from_things(screen.world, things));
            }
    screen.effects.world_light = { true, 40, 255, 255, 255, 40, 255, 255, 255, 0 };
    return screen;
}

std::filesystem::path build_folder(const char* program)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(program).parent_path().parent_path() : self.parent_path().parent_path();
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path build = build_folder(argv[0]);
    const std::filesystem::path content_folder = argc > 1 ? std::filesystem::path(argv[1]) : build / "content";
    const std::string world_path = argc > 2 ? std::string(argv[2]) : (build / "test-world.hex").string();

    auto assets = qm::render::load_assets(content_folder);
    if (!assets) {
        std::fprintf(stderr, "%s\n", assets.error().text().c_str());
        return 1;
    }
    const auto messages = qm::client::read_world_script(world_path);
    if (!messages) {
        std::fprintf(stderr, "%s\n", messages.error().text().c_str());
        return 1;
    }
    qm::client::GameScreen screen = qm::client::new_game_screen(assets->appearances);
    // As in play, so that the effects, texts and speech are drawn as well.
    qm::client::apply_server_messages(screen, *messages, 0, assets->appearances);
    // Mid-flight of the missile.
    qm::client::set_clock(screen, std::chrono::milliseconds(150));
    const uint32_t tick = 1;

    const qm::client::ViewSize view { 480, 352, false };
    const qm::client::ViewSize stretched { 826, 605, true };
    qm::render::DrawingPool one(0);
    qm::render::DrawingPool eight(8);

    size_t commands = 0;
    const double list_ms = median_ms(400, [&] {
        const auto list = qm::client::build_view_only_frame(qm::client::view_scene(screen), *assets, tick, view);
        commands = list.commands.size();
    });
    const double layout_ms = median_ms(400, [&] { (void)qm::client::map_view_layout(qm::client::view_scene(screen), *assets); });

    qm::render::RgbSurface window;
    std::optional<qm::render::RgbSurface> map;
    const auto whole = [&](const qm::client::ViewSize& size, qm::render::DrawingPool& pool) {
        return median_ms(200, [&] {
            const auto list = qm::client::build_view_only_frame(qm::client::view_scene(screen), *assets, tick, size);
            qm::render::cpu_draw_frame(list, *assets, window, map, pool);
        });
    };
    const auto list_once = qm::client::build_view_only_frame(qm::client::view_scene(screen), *assets, tick, view);
    const double render_one_ms = median_ms(200, [&] { qm::render::cpu_draw_frame(list_once, *assets, window, map, one); });
    const double whole_one = whole(view, one);
    const double whole_eight = whole(view, eight);
    const double stretched_one = whole(stretched, one);
    const double stretched_eight = whole(stretched, eight);

    std::printf("test world: %zu commands in the view's list\n", commands);
    std::printf("(a) draw list of the view: %.3f ms\n", list_ms);
    std::printf("    the renderer alone on one thread: %.3f ms\n", render_one_ms);
    std::printf("(b) whole view 480x352: %.3f ms on 1 thread, %.3f ms on 8\n", whole_one, whole_eight);
    std::printf("(c) whole view stretched to 826x605: %.3f ms on 1 thread, %.3f ms on 8\n", stretched_one,
        stretched_eight);
    std::printf("(d) map_view_layout: %.3f ms\n", layout_ms);

    const qm::client::GameScreen busy = busy_screen(*assets);
    size_t busy_commands = 0;
    const double busy_list_ms = median_ms(200, [&] {
        const auto list = qm::client::build_view_only_frame(qm::client::view_scene(busy), *assets, tick, view);
        busy_commands = list.commands.size();
    });
    const double busy_one = median_ms(100, [&] {
        const auto list = qm::client::build_view_only_frame(qm::client::view_scene(busy), *assets, tick, view);
        qm::render::cpu_draw_frame(list, *assets, window, map, one);
    });
    const double busy_eight = median_ms(100, [&] {
        const auto list = qm::client::build_view_only_frame(qm::client::view_scene(busy), *assets, tick, view);
        qm::render::cpu_draw_frame(list, *assets, window, map, eight);
    });
    std::printf("(e) busy view, eight floors drawn: %zu commands; draw list %.3f ms; whole view %.3f ms on 1 thread, "
                "%.3f ms on 8\n",
        busy_commands, busy_list_ms, busy_one, busy_eight);
    return 0;
}
