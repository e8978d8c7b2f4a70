/*
 * Checks the cursor pictures pixel by pixel, from hex masks turned into RGBA bytes to the built-in
 * pictures and their enlargement by whole factors, and then which cursor an input state selects.
 * Pictures are read through one helper that turns a position into its four bytes.
 */
#include "client/shell/cursors.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

// Rows run from the top, four bytes a pixel: (1, 2) of a 32 wide picture begins at (2 * 32 + 1) *
// 4 = 260.
std::array<std::uint8_t, 4> pixel(const CursorPicture& picture, std::uint32_t x, std::uint32_t y)
{
    const std::size_t at = (std::size_t(y) * picture.size + x) * 4;
    return { picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2], picture.pixels[at + 3] };
}

constexpr std::array<std::uint8_t, 4> clear = { 0, 0, 0, 0 };
constexpr std::array<std::uint8_t, 4> white = { 255, 255, 255, 255 };
constexpr std::array<std::uint8_t, 4> black = { 0, 0, 0, 255 };

TEST(Cursors, MasksAreStoredBottomUpMostSignificantBitLeft)
{
    // 256 hex digits are 32 rows of 8 digits, one bit a pixel. White bits 0 with transparent bits
    // 1 start the picture off fully clear.
    std::string white_mask(256, '0');
    std::string transparent_mask(256, 'f');
    // The last stored row is the top row: its first byte 0x80 makes (0, 0)
    // white; the first stored row's last byte 0x01 clears (31, 31).
    transparent_mask.replace(31 * 8, 2, "7f");
    white_mask.replace(31 * 8, 2, "80");
    // Digits 6 and 7 are the first stored row's last byte; with the white bit left at 0, the
    // opened pixel turns black.
    transparent_mask.replace(6, 2, "fe");
    const CursorPicture picture = cursor_from_masks(white_mask, transparent_mask);
    ASSERT_EQ(picture.size, 32u);
    EXPECT_EQ(pixel(picture, 0, 0), white);
    EXPECT_EQ(pixel(picture, 1, 0), clear);
    EXPECT_EQ(pixel(picture, 31, 31), black);
    EXPECT_EQ(pixel(picture, 30, 31), clear);
}

TEST(Cursors, CrossPointsAtItsHotSpot)
{
    const CursorPicture cross = cross_cursor_picture();
    EXPECT_EQ(cross.hot_x, 15u);
    EXPECT_EQ(cross.hot_y, 14u);
    // Every pixel is one of the three colours, and some of each is there.
    int whites = 0, blacks = 0, clears = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            const auto p = pixel(cross, x, y);
            // A pixel adds to one count at most, so a sum of 32 * 32 leaves no room for a fourth
            // colour.
            whites += p == white;
            blacks += p == black;
            clears += p == clear;
        }
    }
    EXPECT_EQ(whites + blacks + clears, 32 * 32);
    EXPECT_GT(whites, 0);
    EXPECT_GT(blacks, 0);
    EXPECT_EQ(pixel(cross, 0, 0), clear);
}

TEST(Cursors, ScaledByBlocks)
{
    const CursorPicture lens = lens_cursor_picture();
    const CursorPicture big = scale_cursor(lens, 2);
    EXPECT_EQ(big.size, 64u);
    EXPECT_EQ(big.hot_x, 26u);
    EXPECT_EQ(big.hot_y, 28u);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(pixel(big, x, y), pixel(lens, x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(scale_cursor(lens, 1), lens);
    EXPECT_EQ(scale_cursor(cross_cursor_picture(), 2).hot_x, 30u);
}

TEST(Cursors, FactorRoundsHalvesUp)
{
    // 1.5 and 2.5 both go up, where rounding to even would turn 2.5 into 2; 0.2 would round to 0
    // and is held at 1.
    EXPECT_EQ(cursor_factor(1.5), 2u);
    EXPECT_EQ(cursor_factor(1.4), 1u);
    EXPECT_EQ(cursor_factor(2.5), 3u);
    EXPECT_EQ(cursor_factor(0.2), 1u);
    EXPECT_EQ(cursor_factor(8), 8u);
}

TEST(Cursors, GrabbingHandHasAnOutline)
{
    const CursorPicture hand = grabbing_cursor_picture();
    EXPECT_EQ(hand.size, 32u);
    EXPECT_EQ(pixel(hand, hand.hot_x, hand.hot_y), white);
    EXPECT_EQ(pixel(hand, 0, 0), clear);
}

TEST(Cursors, Choice)
{
    struct Case {
        CursorInputs inputs;
        PointerCursor expected;
    };
    // Several inputs set at once fix the order: help mode, then a moving window, then pointer mode
    // 6, which hides what is hovered, while mode 5 does not.
    const Case cases[] = {
        { {}, PointerCursor::Default },
        { { .help_mode = true, .moving_window = true, .pointer_mode = 8 }, PointerCursor::Lens },
        { { .moving_window = true, .pointer_mode = 8 }, PointerCursor::Grabbing },
        { { .pointer_mode = 6, .hovered = 23 }, PointerCursor::Cross },
        { { .pointer_mode = 5, .hovered = 23 }, PointerCursor::Resize },
        { { .hovered = 24 }, PointerCursor::Resize },
        // The pressed element wins over the one under the pointer.
        { { .grab = 23, .hovered = 1 }, PointerCursor::Resize },
        { { .grab = 1, .hovered = 23 }, PointerCursor::Default },
    };
    for (const Case& each : cases)
        EXPECT_EQ(choose_cursor(each.inputs), each.expected);
}

} // namespace
} // namespace qm::client
