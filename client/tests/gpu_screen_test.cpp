// The whole game screen drawn on the GPU gives the CPU's pixels: the login
// screen and the screen in game, at several window sizes, stretched and
// not; and the game view of the generated test world, a town at night
// with lights, creatures and a missile, at two times and stretched.

#include "client-state/state.h"
#include "client/applier/applier.h"
#include "client/frame/ui_pass.h"
#include "client/screen/game_screen.h"
#include "client/testing/world_script.h"
#include "client/tests/screen_support.h"
#include "client/ui/layout.h"
#include "client/view/game_view.h"
#include "render/tests/gpu_compare.h"

#include <gtest/gtest.h>

#include <string>

using namespace qm::client;

TEST(GpuScreen, TheGameScreenDrawsAsOnTheCpu)
{
    const qm::render::Assets& assets = qm::client::testing::generated_assets();
    qm::render::gpu::GpuRenderer renderer = qm::render::testing::make_gpu_renderer(assets);
    struct Case {
        int32_t width;
        int32_t height;
        Stretching stretching;
        bool in_game;
    };
    const std::vector<Case> cases {
        { 1012, 730, Stretching::Allowed, false },
        { 1012, 730, Stretching::Allowed, true },
        { 1600, 1000, Stretching::Allowed, true },
        { 1600, 1000, Stretching::Off, true },
        { 640, 480, Stretching::Allowed, true },
    };
    for (const Case& c : cases) {
        GameScreen screen = new_game_screen(assets.appearances);
        if (!c.in_game) {
            screen.session_phase = SessionPhase::Idle;
            screen.screen_active = false;
        }
        const ScreenLayout layout = compute_screen_layout(c.width, c.height, screen.console.wanted_height, c.stretching);
        const qm::render::DrawList list
            = render_screen(assets, layout, screen, 0, c.in_game ? std::optional<uint32_t>(0) : std::nullopt);
        const std::string name = "screen-" + std::to_string(c.width) + "x" + std::to_string(c.height)
            + (c.in_game ? "-game" : "-login") + (c.stretching == Stretching::Off ? "-unstretched" : "");
        EXPECT_TRUE(qm::render::testing::draws_alike(renderer, list, assets, name));
    }
}

TEST(GpuScreen, TheTestWorldsGameViewDrawsAsOnTheCpu)
{
    const qm::render::Assets& assets = qm::client::testing::generated_assets();
    qm::render::gpu::GpuRenderer renderer = qm::render::testing::make_gpu_renderer(assets);
    const auto messages = read_world_script(std::string(QM_BINARY_DIR) + "/test-world.hex");
    ASSERT_TRUE(messages) << messages.error().text();
    GameScreen screen = new_game_screen(assets.appearances);
    set_clock(screen, std::chrono::milliseconds(0));
    // Through the applier, so that the effects, the missile, the texts and
    // the speech are compared too.
    apply_server_messages(screen, *messages, 0, assets.appearances);
    struct Case {
        int64_t time_ms;
        ViewSize size;
    };
    const Case cases[] = {
        { 150, { 480, 352, true } },
        { 1250, { 480, 352, true } },
        { 700, { 826, 605, true } },
    };
    for (const Case& c : cases) {
        set_clock(screen, std::chrono::milliseconds(c.time_ms));
        const qm::render::DrawList list = build_view_only_frame(view_scene(screen), assets, uint32_t(c.time_ms / 100), c.size);
        const std::string name = "test-world-" + std::to_string(c.time_ms) + "ms-" + std::to_string(c.size.width) + "x"
            + std::to_string(c.size.height);
        EXPECT_TRUE(qm::render::testing::draws_alike(renderer, list, assets, name));
    }
}
