#include "client/shell/frame_build.h"

#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qm::client
