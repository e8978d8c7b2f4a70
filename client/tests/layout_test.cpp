/*
 * Checks how compute_screen_layout divides a window into map, console bar, console and sidebar.
 * The first tests compare single window sizes with results worked out by hand, and the last one
 * runs through many sizes and checks only the relations that must hold between the parts.
 */
#include "client/ui/layout.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using render::Rect;

// The sidebar takes 176 of 1012 and leaves 836 for the map area. Less 5 pixels on each side the
// view is 826 wide, and 826 * 0.7333 = 605.7 is cut to 605. With 10 pixels of margin and the 5 of
// the bar, the console starts at 620 and keeps 110.
TEST(ScreenLayout, WorkedSizeOfTheDefaultWindow)
{
    const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);
    EXPECT_EQ(layout.map_area, (Rect { 0, 0, 836, 615 }));
    EXPECT_EQ(layout.map_view, (Rect { 5, 5, 826, 605 }));
    EXPECT_EQ(layout.console_bar, (Rect { 0, 615, 836, 5 }));
    EXPECT_EQ(layout.console, (Rect { 0, 620, 836, 110 }));
    EXPECT_EQ(layout.sidebar, (Rect { 836, 0, 176, 730 }));
    EXPECT_FALSE(layout.no_stretching);
}

TEST(ScreenLayout, NoStretchingKeepsTheViewAt480By352Centred)
{
    const ScreenLayout layout = compute_screen_layout(1920, 1080, 0, Stretching::Off);
    // 186 is the sidebar's 176 plus two margins of 5. Half of the remaining 1254 plus the margin
    // puts the view at x = 632.
    EXPECT_EQ(layout.map_view, (Rect { (1920 - 186 - 480) / 2 + 5, 5, 480, 352 }));
    EXPECT_TRUE(layout.no_stretching);
    // The 15 are the margins above and below the view and the bar, 5 pixels each.
    EXPECT_EQ(layout.console.y, 352 + 15);
}

TEST(ScreenLayout, WideLowWindowIsLimitedByHeightNarrowTallOneByWidth)
{
    const ScreenLayout wide = compute_screen_layout(2000, 500, 0, Stretching::Allowed);
    // The room is 389 high, so the width is 5685 / 11 = 516, plus 2, which gives 518.
    EXPECT_EQ(wide.map_view.w, (389 * 15 - 150) / 11 + 2); // room = 500 - 111
    EXPECT_GT(wide.map_view.x, 5);
    const ScreenLayout tall = compute_screen_layout(600, 1400, 0, Stretching::Allowed);
    EXPECT_EQ(tall.map_view.w, 600 - 186);
    EXPECT_EQ(tall.map_view.x, 5);
}

TEST(ScreenLayout, ConsoleHeightBelowTheMinimumCountsAsTheMinimum)
{
    EXPECT_EQ(compute_screen_layout(1012, 730, 0, Stretching::Allowed),
        compute_screen_layout(1012, 730, 106, Stretching::Allowed));
    const ScreenLayout taller = compute_screen_layout(1012, 730, 300, Stretching::Allowed);
    // One pixel is allowed for rounding.
    EXPECT_GE(taller.console.h, 300 - 1);
    EXPECT_LT(taller.map_view.h, 605);
}

TEST(ScreenLayout, SweepOfWindowSizesKeepsTheInvariants)
{
    // The odd step widths mix even and odd sizes, which the rounding depends on.
    for (int32_t width = 400; width <= 2400; width += 37)
        for (int32_t height = 300; height <= 1500; height += 41)
            for (const int32_t console : { 0, 106, 180, 400 }) {
                SCOPED_TRACE(::testing::Message() << width << "x" << height << " console " << console);
                const ScreenLayout layout = compute_screen_layout(width, height, console, Stretching::Allowed);
                EXPECT_EQ(layout_width(layout), width);
                EXPECT_EQ(layout_height(layout), height);
                EXPECT_EQ(layout.map_area.h, layout.map_view.h + 10);
                EXPECT_EQ(layout.console.y, layout.console_bar.y + 5);
                // Centred with at least 5 pixels on each side.
                const int32_t left = layout.map_view.x - layout.map_area.x;
                const int32_t right = layout.map_area.w - left - layout.map_view.w;
                EXPECT_GE(left, 5);
                EXPECT_GE(right, 5);
                // When the spare width is odd, the extra pixel goes to the right.
                EXPECT_LE(right - left, 1);
                // The formula leaves the console one pixel short of 106
                // in windows whose height limits the map.
                if (height - 111 >= 186) {
                    EXPECT_GE(layout.console.h, 105);
                }
                // The height is cut, not rounded, and the factor is a float widened to double, so
                // the test must compute it the same way.
                EXPECT_EQ(layout.map_view.h, int32_t(double(layout.map_view.w) * double(0.7333333492279053f)));
            }
}

} // namespace
} // namespace qm::client
