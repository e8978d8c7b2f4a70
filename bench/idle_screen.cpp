// Processor time of the idle game screen: the player stands still in the
// practice world, made by the practice server's own code, while its
// creatures walk about, the light changes and effects come now and then.
// The program's turns are played at 10-ms steps as the pacing runs them:
// the clock, the redraw key, and for a turn whose key changed the UI pass,
// the comparison with the last frame and, when the frame differs, its
// drawing into a 32-bit window buffer. The world's messages arrive every
// 100 ms as the network thread hands them over.
//
// Each frame is drawn whole, as before, and drawn again only in the rows
// that differ from the last frame, alternately in one run; the figure to
// compare is the share of one core the client's turns take over the time
// played (the world's own work is not counted). On one thread, so that
// the processor time is the caller's.

#include "bench/bench_world.h"
#include "client/applier/applier.h"
#include "client/frame/ui_pass.h"
#include "client/screen/game_screen.h"
#include "client/screen/redraw_key.h"
#include "client/ui/layout.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/frame_damage.h"
#include "tools/practice-server/world.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

using namespace qm;
using namespace qm::client;

namespace {

double thread_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

enum class Redraw { Whole,
    ChangedRows };

struct IdleFigures {
    double core_share = 0; // Processor time over the time played.
    int frames = 0;        // Frames drawn.
    double frame_ms = 0;   // Processor time a drawn frame, the UI pass included.
    double rows_drawn = 0; // Window rows drawn a frame, on average.
};

IdleFigures play_idle(const render::Assets& assets, const practice::Catalogue& catalogue, std::int32_t width,
    std::int32_t height, Redraw redraw, int seconds)
{
    practice::World world = practice::generate_world(catalogue, 7);
    const std::uint32_t player = practice::enter_player(world, "Aldric");
    GameScreen screen = new_game_screen(assets.appearances);
    screen.screen_active = true;
    const ScreenLayout layout = compute_screen_layout(width, height, 0, Stretching::Allowed);
    render::DrawingPool pool(1);
    render::RgbSurface picture;
    std::optional<render::RgbSurface> map;
    std::vector<std::uint32_t> buffer(std::size_t(width) * height);
    render::DrawList list;
    std::optional<render::DrawList> drawn;
    std::optional<RedrawKey> previous_key;
    IdleFigures figures;
    double client_seconds = 0;
    double frame_seconds = 0;
    double rows = 0;
    ScreenMs now = 0;
    // A minute of play first, so that the log-in's hint and dialogs are
    // over and the screen is as a player standing there sees it.
    const int warm_turns = 6000;
    const int turns = warm_turns + seconds * 100;
    for (int turn = 0; turn < turns; ++turn) {
        now += 10;
        std::vector<protocol::ServerMessage> messages;
        if (now % 100 == 0) {
            practice::advance_world(world, std::chrono::milliseconds(now));
            messages = practice::take_outbox(world, player);
            if (turn % 700 == 0 && screen.world.player_position) {
                const Position at = *screen.world.player_position;
                messages.push_back(protocol::server::MagicEffect { { std::int16_t(at.x + 2), at.y, at.z }, 3 });
            }
        }
        if (turn == warm_turns)
            screen.dialogs.open.reset();
        const bool counted = turn >= warm_turns;
        const double start = thread_seconds();
        if (!messages.empty())
            apply_server_messages(screen, messages, now, assets.appearances);
        screen.outbox.commands.clear();
        set_clock(screen, std::chrono::milliseconds(now));
        const std::optional<RedrawKey> key = redraw_key(screen, assets);
        const bool changed = !key || !previous_key || *key != *previous_key || !messages.empty();
        previous_key = key;
        if (changed) {
            const double frame_start = thread_seconds();
            const std::uint32_t tenths = std::uint32_t(now / 100);
            render_screen_into(list, assets, layout, screen, tenths, tenths);
            if (!drawn || !(list == *drawn)) {
                const std::optional<render::FrameDamage> damage = redraw == Redraw::ChangedRows && drawn
                    ? render::frame_damage(*drawn, list, assets)
                    : std::nullopt;
                if (damage)
                    render::cpu_redraw_frame_into_buffer(list, assets, picture, map, *damage, buffer, width, pool);
                else
                    render::cpu_draw_frame_into_buffer(list, assets, picture, map, buffer, width, pool);
                drawn = list;
                if (counted) {
                    ++figures.frames;
                    frame_seconds += thread_seconds() - frame_start;
                    rows += damage ? std::max(damage->window.end - damage->window.first, 0) : height;
                }
            }
        }
        if (counted)
            client_seconds += thread_seconds() - start;
    }
    figures.core_share = client_seconds / seconds;
    figures.frame_ms = figures.frames ? frame_seconds * 1e3 / figures.frames : 0;
    figures.rows_drawn = figures.frames ? rows / figures.frames : 0;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    auto loaded = render::load_assets(render::bench::content_folder(argc, argv));
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
        return 1;
    }
    auto catalogue = practice::load_catalogue(*loaded->content);
    if (!catalogue) {
        std::fprintf(stderr, "%s\n", catalogue.error().text().c_str());
        return 1;
    }
    const int seconds = 20;
    std::printf("the idle game screen in the practice world, %d s played at 10-ms turns, one thread\n", seconds);
    std::printf("%-9s %-13s %10s %8s %10s %10s\n", "window", "redraw", "core share", "frames", "ms a frame", "rows a frame");
    struct Window {
        std::int32_t width, height;
    };
    for (const Window window : { Window { 1012, 730 }, Window { 1920, 1080 } }) {
        for (int round = 0; round < 2; ++round) {
            for (const Redraw redraw : { Redraw::Whole, Redraw::ChangedRows }) {
                const IdleFigures figures = play_idle(*loaded, *catalogue, window.width, window.height, redraw, seconds);
                std::printf("%4dx%-4d %-13s %9.2f%% %8d %10.3f %10.1f\n", window.width, window.height,
                    redraw == Redraw::Whole ? "whole" : "changed rows", figures.core_share * 100, figures.frames,
                    figures.frame_ms, figures.rows_drawn);
            }
        }
    }
    return 0;
}
