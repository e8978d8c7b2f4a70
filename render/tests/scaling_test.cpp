#include "render/scaling.h"

#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

RgbSurface patterned(int32_t width, int32_t height, uint8_t seed = 0)
{
    RgbSurface surface = make_surface(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            paint(surface, x, y, { uint8_t(x * 3 + y + seed), uint8_t(y * 5 + seed), uint8_t(x ^ y ^ seed) });
    return surface;
}

} // namespace

TEST(Scaling, AxisTableTable)
{
    const struct {
        int32_t source;
        int32_t target;
        int32_t first;
        std::vector<AxisEntry> entries;
    } cases[] = {
        { 4, 4, 0, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } } },          // Same size: whole pixels.
        { 2, 4, 0, { { 0, 192 }, { 1, 64 }, { 1, 192 }, { 2, 64 } } },    // f = t / 2 - 0.25.
        { 4, 2, 0, { { 1, 128 }, { 3, 128 } } },                          // Halving: the mean of two.
        { 3, 7, 5, { { 2, 219 }, { 3, 73 } } },                           // f = 1.857, 2.286.
    };
    for (const auto& c : cases)
        EXPECT_EQ(scale_axis_table(c.source, c.target, c.first, c.first + int32_t(c.entries.size())), c.entries)
            << c.source << " to " << c.target;
    // 480 to 960 uses only the weights 64 and 192.
    for (const AxisEntry& entry : scale_axis_table(480, 960, 0, 960))
        ASSERT_TRUE(entry.weight == 64 || entry.weight == 192);
}

TEST(Scaling, SameSizeReproducesThePicture)
{
    const RgbSurface source = patterned(480, 352);
    RgbSurface destination = make_surface(480, 352);
    stretch_picture(source, destination, 0, 0, 480, 352);
    EXPECT_EQ(destination.pixels, source.pixels);
}

TEST(Scaling, DoublingWeightsAndTheBlackEdge)
{
    // A 2 x 1 source of (100, 0, 0) and (200, 0, 0) to 4 x 2.
    RgbSurface source = make_surface(2, 1);
    paint(source, 0, 0, { 100, 40, 0 });
    paint(source, 1, 0, { 200, 80, 0 });
    RgbSurface destination = make_surface(4, 2);
    stretch_picture(source, destination, 0, 0, 4, 2);
    // Row 0 reads padded rows 0 and 1 (both the source row) at weight 192; row 1 the source row and
    // black at weight 64. Columns: the left edge repeats, the right blends with black.
    const struct {
        int32_t x;
        int32_t y;
        Pixel expected;
    } cases[] = {
        { 0, 0, { 100, 40, 0 } },  // 100 * 64 + 100 * 192.
        { 1, 0, { 125, 50, 0 } },  // (100 * 192 + 200 * 64) / 256.
        { 2, 0, { 175, 70, 0 } },
        { 3, 0, { 150, 60, 0 } },  // 200 * 192 / 256: the right edge fades to black.
        { 0, 1, { 75, 30, 0 } },   // The bottom edge fades to black as well.
        { 3, 1, { 113, 45, 0 } },  // 150 * 192 / 256 = 112.5, rounded up.
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixel_at(destination, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(Scaling, PartlyVisibleRectangleGivesTheSamePixels)
{
    const RgbSurface source = patterned(48, 35);
    RgbSurface whole = make_surface(83, 61);
    stretch_picture(source, whole, 0, 0, 83, 61);
    const struct {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    } cases[] = { { -20, -7, 50, 40 }, { 30, 25, 40, 30 }, { -82, -60, 10, 10 }, { 83, 0, 10, 10 } };
    for (const auto& c : cases) {
        RgbSurface part = make_surface(c.width, c.height);
        stretch_picture(source, part, c.x, c.y, 83, 61);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const int32_t wx = x - c.x;
                const int32_t wy = y - c.y;
                const Pixel expected = wx >= 0 && wy >= 0 && wx < 83 && wy < 61 ? pixel_at(whole, wx, wy) : Pixel {};
                ASSERT_EQ(pixel_at(part, x, y), expected) << "at " << x << "," << y << " of " << c.x << "," << c.y;
            }
    }
}

TEST(Scaling, SameStretchOnOneAndEightThreads)
{
    const RgbSurface source = patterned(480, 352);
    RgbSurface one = make_surface(1012, 730);
    RgbSurface eight = make_surface(1012, 730);
    DrawingPool single(1);
    DrawingPool many(8);
    stretch_picture(source, one, 10, 3, 826, 605, single);
    stretch_picture(source, eight, 10, 3, 826, 605, many);
    EXPECT_EQ(one.pixels, eight.pixels);
}

TEST(Scaling, WindowCopyTable)
{
    RgbSurface surface = make_surface(3, 2);
    paint(surface, 0, 0, { 0x12, 0x34, 0x56 });
    paint(surface, 2, 1, { 0xFF, 0x00, 0x80 });
    const struct {
        int32_t buffer_width;
        size_t buffer_size;
        std::vector<uint32_t> expected;
    } cases[] = {
        { 3, 6, { 0xFF123456, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFF0080 } },
        // Wider: the extra columns stay untouched.
        { 4, 8, { 0xFF123456, 0xFF000000, 0xFF000000, 7, 0xFF000000, 0xFF000000, 0xFFFF0080, 7 } },
        // Narrower and shorter: only the overlap.
        { 2, 3, { 0xFF123456, 0xFF000000, 7 } },
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> buffer(c.buffer_size, 7);
        copy_surface_to_buffer(surface, buffer, c.buffer_width);
        EXPECT_EQ(buffer, c.expected) << c.buffer_width;
    }
}

TEST(Scaling, WindowCopyOfAWholeFrameOnOneAndEightThreads)
{
    const RgbSurface surface = patterned(101, 67);
    for (const int32_t buffer_width : { 101, 130, 50 }) {
        for (const uint32_t threads : { 0u, 8u }) {
            DrawingPool pool(threads);
            std::vector<uint32_t> buffer(size_t(buffer_width) * 70, 7);
            copy_surface_to_buffer(surface, buffer, buffer_width, pool);
            for (int32_t y = 0; y < 70; ++y)
                for (int32_t x = 0; x < buffer_width; ++x) {
                    uint32_t expected = 7;
                    if (x < 101 && y < 67) {
                        const Pixel p = pixel_at(surface, x, y);
                        expected = 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
                    }
                    ASSERT_EQ(buffer[size_t(y) * size_t(buffer_width) + size_t(x)], expected)
                        << x << "," << y << " in " << buffer_width << " on " << threads;
                }
        }
    }
}

// Each form of the window copy against the formula: row widths on and off
// the lanes' steps, buffers starting at every word of a 32-byte line (the
// streamed stores start at an aligned word), a band cut out of the middle.
TEST(Scaling, EveryWindowCopyPathGivesThePlainPixels)
{
    for (const int32_t width : { 1, 5, 9, 10, 17, 18, 33, 101, 1920 }) {
        const RgbSurface surface = patterned(width, 9, uint8_t(width));
        for (size_t start = 0; start < 8; ++start) {
            for (const PixelPath path : { PixelPath::Plain, PixelPath::Baseline, PixelPath::Fastest }) {
                std::vector<uint32_t> storage(size_t(width) * 9 + 8, 7);
                const std::span<uint32_t> buffer = std::span(storage).subspan(start, size_t(width) * 9);
                copy_surface_rows_to_buffer(surface, buffer, width, 2, 7, path);
                for (int32_t y = 0; y < 9; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        uint32_t expected = 7;
                        if (y >= 2 && y < 7) {
                            const Pixel p = pixel_at(surface, x, y);
                            expected = 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
                        }
                        ASSERT_EQ(buffer[size_t(y) * size_t(width) + size_t(x)], expected)
                            << x << "," << y << " of " << width << " from word " << start << " path " << int(path);
                    }
                EXPECT_EQ(storage[start + buffer.size()], 7u) << width << " from word " << start;
            }
        }
    }
}

TEST(Scaling, EveryPathGivesThePlainPixels)
{
    // Visible widths off the lane steps (1, 15, 17, 33 values and more),
    // targets cut on the left and right, shrinking and growing, a band of
    // rows inside the target.
    const struct {
        int32_t source_width;
        int32_t source_height;
        int32_t x;
        int32_t y;
        int32_t w;
        int32_t h;
        int32_t first_row;
        int32_t end_row;
    } cases[] = {
        { 480, 352, 5, 5, 1734, 900, 0, 910 },
        { 480, 352, -3, 7, 826, 605, 100, 213 },
        { 48, 35, 0, 0, 1, 61, 0, 61 },
        { 48, 35, 0, 0, 5, 61, 3, 40 },
        { 48, 35, 2, 0, 6, 17, 0, 17 },
        { 48, 35, -70, 0, 81, 40, 0, 40 },
        { 48, 35, 1900, 0, 100, 40, 0, 40 },
        { 480, 352, 0, 0, 300, 200, 0, 200 },
    };
    for (const auto& c : cases) {
        const RgbSurface source = patterned(c.source_width, c.source_height);
        RgbSurface plain = make_surface(1920, 1080);
        for (size_t i = 0; i < plain.pixels.size(); i += 7)
            plain.pixels[i] = uint8_t(i);
        StretchPlan plan;
        plan_stretch(plan, source, plain, c.x, c.y, c.w, c.h);
        StretchLines lines;
        const RgbSurface before = plain;
        stretch_rows(plan, lines, source, plain, c.first_row, c.end_row, PixelPath::Plain);
        for (const PixelPath path : { PixelPath::Baseline, PixelPath::Fastest }) {
            RgbSurface lanes = before;
            stretch_rows(plan, lines, source, lanes, c.first_row, c.end_row, path);
            EXPECT_EQ(lanes.pixels, plain.pixels)
                << c.x << "," << c.y << " " << c.w << "x" << c.h << " path " << int(path);
        }
    }
}

// A band drawn in pieces, each going on from the lines the piece above
// made, gives the pixels of the band drawn at once; pieces of one row, of
// a few rows and of rows that start outside the target, growing and
// shrinking.
TEST(Scaling, PiecesThatContinueTheirLinesGiveTheWholeBandsPixels)
{
    const struct {
        int32_t source_height;
        int32_t h;
        int32_t y;
        int32_t piece_rows;
    } cases[] = { { 352, 900, 5, 32 }, { 352, 900, 5, 1 }, { 352, 900, -40, 7 }, { 352, 200, 10, 13 }, { 35, 61, 0, 3 } };
    for (const auto& c : cases) {
        const RgbSurface source = patterned(48, c.source_height);
        RgbSurface whole = make_surface(300, 1000);
        StretchPlan plan;
        plan_stretch(plan, source, whole, 3, c.y, 250, c.h);
        RgbSurface pieces = whole;
        StretchLines lines;
        stretch_rows(plan, lines, source, whole, 0, whole.height);
        // The lines first hold the rows the first piece starts from, but of
        // another source, as a band's lines do from the frame before.
        const RgbSurface other = patterned(48, c.source_height, 77);
        stretch_rows(plan, lines, other, pieces, 0, 1);
        for (int32_t first = 0; first < pieces.height; first += c.piece_rows) {
            const int32_t end = std::min(first + c.piece_rows, pieces.height);
            if (first == 0)
                stretch_rows(plan, lines, source, pieces, first, end);
            else
                continue_stretch_rows(plan, lines, source, pieces, first, end);
        }
        EXPECT_EQ(pieces.pixels, whole.pixels) << c.h << " rows at " << c.y << " in pieces of " << c.piece_rows;
    }
}
