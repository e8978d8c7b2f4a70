#include "client/frame/frame_build.h"

#include "client/applier/applier.h"
#include "client/frame/ui_pass.h"
#include "client/tests/screen_support.h"
#include "render/cpu_renderer.h"
#include "render/frame_damage.h"
#include "render/scaling.h"
#include "tools/practice-server/tests/catalogue.h"
#include "tools/practice-server/world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace qm::client {
namespace {

TEST(FrameBuild, ViewOnlyFramesAreEnlargedByWholeScalesAndCentred)
{
    const render::Assets& assets = testing::generated_assets();
    GameScreen screen = new_game_screen(assets.appearances);
    const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);
    struct Case {
        std::uint32_t width, height;
        double scale;
        std::int32_t offset_x, offset_y;
    };
    const Case cases[] = {
        { 1000, 700, 1, 260, 174 },
        { 960, 704, 2, 0, 0 },
        { 1920, 1080, 3, 240, 12 },
        { 400, 300, 1, 0, 0 }, // Smaller than the view: drawn from the corner.
    };
    for (const Case& c : cases) {
        const Frame frame = build_frame(screen, assets, layout, c.width, c.height, 1.5, FrameContent::ViewOnly);
        EXPECT_EQ(frame.list.size.width, 480) << c.width << "x" << c.height;
        EXPECT_EQ(frame.list.size.height, 352);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        EXPECT_EQ(frame.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(frame.offset_x, c.offset_x) << c.width << "x" << c.height;
        EXPECT_EQ(frame.offset_y, c.offset_y) << c.width << "x" << c.height;
    }
    // The whole screen keeps the presentation scale and the corner.
    const Frame whole = build_frame(screen, assets, layout, 1518, 1095, 1.5);
    EXPECT_EQ(whole.scale, 1.5);
    EXPECT_EQ(whole.offset_x, 0);
    EXPECT_EQ(whole.list.size.width, 1012);
}

// Standing in the practice world while its creatures walk about, effects
// burn, texts rise, a creature talks and the world light changes: each
// frame drawn again only in the rows where it differs from the frame
// before gives the pixels of the same frame drawn whole, both in the
// window picture and in the window's buffer; most frames draw a part only.
TEST(FrameBuild, PartialRedrawsGiveTheWholeFramesPixels)
{
    const render::Assets& assets = testing::generated_assets();
    practice::World world = practice::generate_world(practice::testing::practice_catalogue(), 20);
    const std::uint32_t player = practice::enter_player(world, "Aldric");
    GameScreen screen = new_game_screen(assets.appearances);
    screen.screen_active = true;
    constexpr std::int32_t width = 1012;
    constexpr std::int32_t height = 730;
    const ScreenLayout layout = compute_screen_layout(width, height, 0, Stretching::Allowed);

    render::RgbSurface picture;
    std::optional<render::RgbSurface> map;
    std::vector<std::uint32_t> buffer(std::size_t(width) * height);
    std::optional<render::DrawList> drawn;
    int partial = 0;
    ScreenMs now = 0;
    for (int step = 0; step < 80; ++step) {
        now += 50;
        practice::advance_world(world, std::chrono::milliseconds(now));
        std::vector<protocol::ServerMessage> messages = practice::take_outbox(world, player);
        if (screen.world.player_position) {
            const Position at = *screen.world.player_position;
            const Position near { std::int16_t(at.x + 1), at.y, at.z };
            if (step % 16 == 3)
                messages.push_back(protocol::server::MagicEffect { near, std::uint8_t(1 + step % 5) });
            if (step % 16 == 9)
                messages.push_back(protocol::server::AnimatedText { near, 180, "12" });
            if (step == 40)
                messages.push_back(protocol::server::WorldLight { 120, 215 });
        }
        screen.clock = game_clock_from(std::chrono::milliseconds(now));
        apply_server_messages(screen, messages, now, assets.appearances);
        const std::uint32_t tenths = std::uint32_t(now / 100);
        render::DrawList list = render_screen(assets, layout, screen, tenths, tenths);

        // Odd frames go into the buffer as they are drawn, even ones into
        // the picture alone, as the two ways of presenting do.
        const bool into_buffer = step % 2 == 1;
        const std::optional<render::FrameDamage> damage = drawn ? render::frame_damage(*drawn, list, assets) : std::nullopt;
        if (damage && into_buffer)
            render::cpu_redraw_frame_into_buffer(list, assets, picture, map, *damage, buffer, width);
        else if (damage)
            render::cpu_redraw_frame(list, assets, picture, map, *damage);
        else
            render::cpu_draw_frame_into_buffer(list, assets, picture, map, buffer, width);
        if (!into_buffer)
            render::copy_surface_to_buffer(picture, buffer, width);
        if (damage && damage->window.end - damage->window.first < height)
            ++partial;

        render::RgbSurface whole_picture;
        std::optional<render::RgbSurface> whole_map;
        std::vector<std::uint32_t> whole_buffer(buffer.size());
        render::cpu_draw_frame_into_buffer(list, assets, whole_picture, whole_map, whole_buffer, width);
        ASSERT_TRUE(picture.pixels == whole_picture.pixels) << "the window picture of frame " << step;
        ASSERT_TRUE(buffer == whole_buffer) << "the buffer of frame " << step;
        drawn = std::move(list);
    }
    EXPECT_GE(partial, 40) << "frames drawn in part";
}

} // namespace
} // namespace qm::client
