/*
 * Checks how a drawn surface is copied into a window buffer of 32-bit words, and when two frames
 * count as equal. The pooled copy is held against the plain loop over many sizes, and the plain
 * loop itself against pixels written out by hand, so the second test anchors the first.
 */
#include "client/present/frame.h"
#include "client/shell/cpu_present.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

// Bytes wrap at 256, so i = 7 gives 260 and is stored as 4. The i / 7 term keeps the pattern from
// repeating every 256 bytes, so a shifted row or column is noticed.
render::RgbSurface pattern(std::int32_t width, std::int32_t height)
{
    render::RgbSurface surface = render::make_surface(width, height);
    for (std::size_t i = 0; i < surface.pixels.size(); ++i)
        surface.pixels[i] = std::uint8_t(i * 37 + i / 7);
    return surface;
}

TEST(CpuPresent, PoolGivesThePlainLoopsPixels)
{
    struct Case {
        std::int32_t width, height;       // The surface.
        std::uint32_t buffer_width, buffer_height, stride;
        std::uint32_t k;
        std::int32_t offset_x, offset_y;
    };
    const Case cases[] = {
        { 64, 40, 64, 40, 64, 1, 0, 0 },    // The plain copy.
        { 64, 40, 70, 45, 72, 1, 0, 0 },    // A wider buffer with padding.
        { 64, 40, 128, 80, 128, 2, 0, 0 },
        { 64, 40, 150, 100, 150, 2, 5, 9 }, // Black around it.
        { 64, 40, 100, 70, 104, 3, 0, 0 },  // Cut at the right and bottom.
        { 64, 40, 50, 30, 50, 1, 7, 3 },
        { 64, 40, 20, 20, 20, 2, 30, 30 },  // The offset is past the buffer.
    };
    render::DrawingPool pool(3);
    for (const Case& each : cases) {
        const render::RgbSurface surface = pattern(each.width, each.height);
        // The two buffers start with different values, so a pixel that both copies fail to write
        // still counts as a mismatch.
        std::vector<std::uint32_t> plain(std::size_t(each.stride) * each.buffer_height, 7);
        std::vector<std::uint32_t> pooled(plain.size(), 9);
        present_surface_plainly(surface, { plain, each.buffer_width, each.buffer_height, each.stride }, each.k,
            each.offset_x, each.offset_y);
        present_surface(surface, { pooled, each.buffer_width, each.buffer_height, each.stride }, each.k, each.offset_x,
            each.offset_y, pool);
        // Padding words past each row's width are not the picture's.
        for (std::uint32_t y = 0; y < each.buffer_height; ++y)
            for (std::uint32_t x = 0; x < each.buffer_width; ++x)
                ASSERT_EQ(pooled[y * each.stride + x], plain[y * each.stride + x]) << x << "," << y << " k " << each.k;
    }
}

// Each pixel's three bytes become red, green and blue under a full top byte. At scale 2 and offset
// 1, 1 the 2 by 1 surface covers columns 1 to 4 of rows 1 and 2, and the rest must turn from 0 to
// opaque black.
TEST(CpuPresent, PixelsAreOpaqueXrgbBlocks)
{
    render::RgbSurface surface = render::make_surface(2, 1);
    surface.pixels = { 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF };
    std::vector<std::uint32_t> buffer(5 * 3, 0);
    present_surface_plainly(surface, { buffer, 5, 3, 5 }, 2, 1, 1);
    const std::vector<std::uint32_t> expected = {
        0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
        0xFF000000, 0xFF123456, 0xFF123456, 0xFFABCDEF, 0xFFABCDEF,
        0xFF000000, 0xFF123456, 0xFF123456, 0xFFABCDEF, 0xFFABCDEF,
    };
    EXPECT_EQ(buffer, expected);
}

// b is reset from a before each change, so a single difference has to be enough to make the frames
// unequal.
TEST(CpuPresent, FramesCompareWhole)
{
    Frame a;
    a.list = render::make_draw_list({ 100, 80 });
    a.width = 100;
    a.height = 80;
    Frame b = a;
    EXPECT_TRUE(same_frame(a, b));
    b.scale = 2;
    EXPECT_FALSE(same_frame(a, b));
    b = a;
    b.offset_y = 1;
    EXPECT_FALSE(same_frame(a, b));
    b = a;
    // The draw list's own comparison leaves out its size; a frame does not.
    b.list.size = { 100, 81 };
    EXPECT_FALSE(same_frame(a, b));
    b = a;
    b.list.text.push_back('x');
    EXPECT_FALSE(same_frame(a, b));
}

} // namespace
} // namespace qm::client
