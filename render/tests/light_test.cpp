/*
 * Tests how lights are gathered in a grid and how that grid darkens a map picture. A light raises
 * colour fields that lie 32 pixels apart; darkening then interpolates between the field centres
 * for each pixel and scales the pixel's channels by the light found there. Small cases with worked
 * numbers fix the arithmetic of one light, of the blend table and of single pixels. Whole-picture
 * cases then hold the result to a rule written out per pixel, and require equal bytes from
 * different thread counts and pixel paths.
 */
#include "render/light.h"

#include "render/pixel_rules.h"
#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

// Gives the whole grid one flag, so a case's flag holds for whichever field its light reaches.
LightFlags all_flags(uint8_t value)
{
    LightFlags flags;
    flags.fill(value);
    return flags;
}

// Fills the bytes directly, so red, green and blue start out equal in each pixel.
RgbSurface grey_map(uint8_t value)
{
    RgbSurface map = make_surface(map_width, map_height);
    std::fill(map.pixels.begin(), map.pixels.end(), value);
    return map;
}

} // namespace

TEST(Light, AddLightTable)
{
    // A field's strength is 32 * radius minus its distance from the light, and the field gets
    // colour * strength / 160, cut to a whole number. In these coordinates field (fx, fy) has its
    // centre at (32 * fx + 16, 32 * fy + 16), so (48, 48) is the centre of field (1, 1). Radius 1
    // gives 255 * 32 / 160 = 51 there; four fifths of that is 40.8, stored as 40.
    const struct {
        const char* what;
        int32_t x;
        int32_t y;
        // Counted in fields of 32 pixels: at radius 1 the strength has already dropped to 0 at the
        // next centre, 32 pixels away.
        int32_t radius;
        Color color;
        uint8_t flag;
        int32_t start; // Every field's value before.
        int32_t fx;
        int32_t fy;
        int32_t expected; // Red of field (fx, fy) after.
    } cases[] = {
        { "radius 1 at a field centre", 48, 48, 1, { 255, 255, 255 }, 1, 0, 1, 1, 51 },
        { "radius 1 lifts no neighbour", 48, 48, 1, { 255, 255, 255 }, 1, 0, 2, 1, 0 },
        { "a field of flag 0 takes four fifths", 48, 48, 1, { 255, 255, 255 }, 0, 0, 1, 1, 40 },
        { "never lowers a field", 48, 48, 2, { 255, 255, 255 }, 1, 200, 1, 1, 200 },
        { "radius 2 at distance 32", 48, 48, 2, { 255, 0, 0 }, 1, 0, 2, 1, 51 },         // 255 * 32 / 160.
        { "radius 2 on the diagonal", 48, 48, 2, { 255, 0, 0 }, 1, 0, 2, 2, 30 },        // 64 - 45 = 19: 255 * 19 / 160.
        { "a visited field beyond the radius", 32, 32, 2, { 255, 0, 0 }, 1, 0, 2, 2, 0 },  // Distance 67: strength -3.
        { "the near field of the same light", 32, 32, 2, { 255, 0, 0 }, 1, 0, 0, 0, 66 }, // Distance 22: 255 * 42 / 160.
        { "clamped to 255", 48, 48, 9, { 255, 0, 0 }, 1, 0, 1, 1, 255 },
        { "radius 0 adds nothing", 48, 48, 0, { 255, 0, 0 }, 1, 0, 1, 1, 0 },
        { "left of the grid: only fields inside are visited", -20, 48, 2, { 255, 0, 0 }, 1, 0, 0, 1, 44 }, // Distance 36: 255 * 28 / 160.
    };
    for (const auto& c : cases) {
        // The start value shows that a field keeps the larger light: radius 2 gives 255 * 64 / 160
        // = 102 at the centre, so a start of 200 stays.
        LightGrid grid = uniform_light({ uint8_t(c.start), uint8_t(c.start), uint8_t(c.start) });
        add_light(grid, c.x, c.y, c.radius, c.color, all_flags(c.flag));
        EXPECT_EQ(grid.at(c.fx, c.fy).red, c.expected) << c.what;
    }
}

TEST(Light, BlendTableValues)
{
    const auto& blend = light_blend_table();
    // An entry is a * b / 255 rounded to the nearest whole number. For light 1, 127 is the last
    // channel value that gives 0: (254 + 255) / 510 is 0, while 128 gives 511 / 510 = 1.
    EXPECT_EQ(blend[128][255], 128);
    EXPECT_EQ(blend[1][127], 0);
    EXPECT_EQ(blend[255][77], 77);
    EXPECT_EQ(blend[0][255], 0);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(blend[a][b], std::min(255u, (a * b * 2 + 255) / 510)) << a << " " << b;
}

TEST(Light, DarkenOfFullAndNoLight)
{
    RgbSurface lit = grey_map(0);
    // 31 is odd, so the bytes run through all 256 values before they repeat.
    for (size_t i = 0; i < lit.pixels.size(); ++i)
        lit.pixels[i] = uint8_t(i * 31);
    const RgbSurface before = lit;
    // A uniform grid interpolates to its own value at each pixel, so the scroll must leave no
    // trace here.
    darken(lit, uniform_light({ 255, 255, 255 }), 5, -9);
    EXPECT_EQ(lit.pixels, before.pixels);
    darken(lit, uniform_light({ 0, 0, 0 }), 5, -9);
    EXPECT_EQ(lit.pixels, std::vector<uint8_t>(lit.pixels.size(), 0));
}

TEST(Light, DarkenInterpolatesBetweenFieldCentres)
{
    // Only field (2, 1) is lit: its centre is map pixel (32 + 16 - 48 + 32, 16 + 16 - 48 + 16) = (48, 0)...
    LightGrid grid;
    // The channels share their weights but round separately: at pixel (32, 0) green is 128 * 64 -
    // 128 * 62 = 256, and (256 + 32) >> 6 = 4.
    grid.at(2, 1) = { 255, 128, 0 };
    const struct {
        int32_t scroll_x;
        int32_t x;
        int32_t y;
        Pixel expected;
    } cases[] = {
        // Pixel (32, 0): n = 80, q = 2, u = 33; row n = 48, qy = 1, v = 33. u + v > 64: the lower triangle
        // with br = (2, 1) = 255: l = 255 * 64 - 255 * 31 - 255 * 31 = 510; lit (510 + 32) >> 6 = 8.
        { 0, 32, 0, { 8, 4, 0 } },
        // Pixel (47, 15): u = v = 63: l = 255 * 64 - 255 - 255 = 15810, lit 247.
        { 0, 47, 15, { 247, 124, 0 } },
        // Pixel (63, 15): n = 111, q = 3, u = 31, v = 63: the lower triangle of quad (3, 1) with br = (3, 1) = 0,
        // bl = (2, 1): l = 255 * 33 = 8415; lit (8415 + 32) >> 6 = 131.
        { 0, 63, 15, { 131, 66, 0 } },
        // Scrolled by 32 the same light sits one field to the left.
        { 32, 15, 15, { 247, 124, 0 } },
        // Far away: black.
        { 0, 300, 200, { 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        // On a white map the blend returns the light value itself, so the expected pixels are the
        // interpolated light. Darkening works in place, hence a fresh map per case.
        RgbSurface map = grey_map(255);
        darken(map, grid, c.scroll_x, 0);
        EXPECT_EQ(pixel_at(map, c.x, c.y), c.expected) << c.x << "," << c.y << " scroll " << c.scroll_x;
    }
}

TEST(Light, DarkenClampsFieldsAtTheGridEdges)
{
    // Scrolled far outside the grid, every pixel reads the corner fields.
    LightGrid grid;
    // One corner is lit and the opposite one stays black, so the two scrolls show which edge the
    // clamp picked.
    grid.at(0, 0) = { 255, 255, 255 };
    RgbSurface map = grey_map(200);
    // Even the last column lands at 479 - 2000 + 48 = -1473, still left of the grid.
    darken(map, grid, -2000, -2000);
    EXPECT_EQ(pixel_at(map, 479, 351), (Pixel { 200, 200, 200 }));
    RgbSurface other = grey_map(200);
    darken(other, grid, 4000, 4000);
    EXPECT_EQ(pixel_at(other, 0, 0), (Pixel {}));
}

TEST(Light, SameDarknessOnOneAndEightThreads)
{
    LightGrid grid;
    LightFlags flags = all_flags(1);
    flags[40] = 0;
    for (int32_t i = 0; i < 12; ++i)
        add_light(grid, 37 * i + 11, 29 * i + 5, 1 + i % 4, color_from_cube(uint8_t(i * 17)), flags);
    RgbSurface one = grey_map(0);
    // A row is 1440 bytes, and 1440 * 7 leaves 96 modulo 256, so without i / 1440 the rows would
    // repeat every eight rows and a row swapped with its repeat would go unseen.
    for (size_t i = 0; i < one.pixels.size(); ++i)
        one.pixels[i] = uint8_t(i * 7 + i / 1440);
    RgbSurface eight = one;
    DrawingPool single(1);
    DrawingPool many(8);
    darken(one, grid, -13, 21, single);
    darken(eight, grid, -13, 21, many);
    EXPECT_EQ(one.pixels, eight.pixels);
    EXPECT_EQ(surface_checksum(one), surface_checksum(eight));
}

TEST(Light, DarkenFollowsThePixelRuleEverywhere)
{
    // Uneven grids and scrolls against the per-pixel rule written out.
    for (const int32_t scroll : { 0, 5, -17, 31, 32, -48, 100 }) {
        LightGrid grid;
        // Green starts at -20 and can reach 279, so the rule is also checked with fields outside 0
        // to 255.
        for (int32_t i = 0; i < light_grid_fields; ++i)
            grid.fields[size_t(i)] = { (i * 97 + scroll) % 256, (i * 31) % 300 - 20, (i * 13 + 200) % 256 };
        RgbSurface map = grey_map(0);
        for (size_t i = 0; i < map.pixels.size(); ++i)
            map.pixels[i] = uint8_t(i * 11 + i / 480);
        const RgbSurface before = map;
        darken(map, grid, scroll, -scroll / 2);
        for (int32_t y = 0; y < map_height; ++y) {
            for (int32_t x = 0; x < map_width; ++x) {
                const int32_t nx = x + scroll + 48;
                // This matches the scroll -scroll / 2 passed above, because integer division cuts
                // toward zero for both signs: 5 gives -2 either way.
                const int32_t ny = y - scroll / 2 + 48;
                // The shift rounds down for negative positions too, which keeps u and v odd and
                // within 1 to 63. With scroll 100, row 0 has ny = -2: qy = -1 and v = 2 * 30 + 1 =
                // 61.
                const int32_t qx = nx >> 5;
                const int32_t qy = ny >> 5;
                const int32_t u = 2 * (nx - 32 * qx) + 1;
                const int32_t v = 2 * (ny - 32 * qy) + 1;
                // Clamps the field index after the quad is chosen, so u and v still follow the
                // pixel's true position outside the grid.
                const auto field = [&](int32_t fx, int32_t fy) {
                    return grid.at(std::clamp(fx, 0, light_grid_columns - 1), std::clamp(fy, 0, light_grid_rows - 1));
                };
                const LightField tl = field(qx - 1, qy - 1), tr = field(qx, qy - 1), bl = field(qx - 1, qy), br = field(qx, qy);
                const Pixel old = pixel_at(before, x, y);
                // Calls the renderer's own channel and interpolation functions, so this test pins
                // the choice of fields and weights; the literal pixels of the earlier test pin the
                // arithmetic.
                const Pixel expected {
                    light_channel(old.r, interpolate_light(tl.red, tr.red, bl.red, br.red, u, v)),
                    light_channel(old.g, interpolate_light(tl.green, tr.green, bl.green, br.green, u, v)),
                    light_channel(old.b, interpolate_light(tl.blue, tr.blue, bl.blue, br.blue, u, v)),
                };
                ASSERT_EQ(pixel_at(map, x, y), expected) << x << "," << y << " scroll " << scroll;
            }
        }
    }
}

TEST(Light, LanesGiveThePlainPixels)
{
    // Narrow maps leave tails shorter than a lane block; bands start and
    // end inside quads; fields at the ends of what the lanes hold, and past
    // them (which the lanes leave to the plain loop).
    const struct {
        const char* what;
        int32_t width;
        int32_t scroll_x;
        int32_t scroll_y;
        int32_t first_row;
        int32_t end_row;
        int32_t low_field;  // Fields spread over [low_field, high_field].
        int32_t high_field;
    } cases[] = {
        { "whole map", map_width, 7, 3, 0, map_height, 0, 255 },
        { "negative scroll, odd band", map_width, -37, -21, 5, 38, 0, 255 },
        { "a band of one row", map_width, 31, 32, 200, 201, 0, 255 },
        { "the last rows", map_width, 1, -1, 349, map_height, 0, 255 },
        { "a width off the lane blocks", 479, 13, 9, 0, 64, 0, 255 },
        { "a narrow map", 7, -5, 5, 0, 40, 0, 255 },
        { "fields at the lanes' ends", map_width, 17, -3, 0, map_height, -256, 511 },
        { "fields past the lanes", map_width, 3, 3, 0, 100, -4000, 4000 },
    };
    for (const auto& c : cases) {
        LightGrid grid;
        // Both ends are included, so -256 to 511 is a spread of 768 values.
        const int32_t spread = c.high_field - c.low_field + 1;
        for (int32_t i = 0; i < light_grid_fields; ++i) {
            // Every tenth field at an end of the range.
            const int32_t end = i % 20 == 0 ? c.low_field : c.high_field;
            grid.fields[size_t(i)] = i % 10 == 0
                ? LightField { end, end, end }
                : LightField { c.low_field + (i * 97) % spread, c.low_field + (i * 31 + 5) % spread,
                      c.low_field + (i * 13 + 200) % spread };
        }
        RgbSurface plain = make_surface(c.width, map_height);
        for (size_t i = 0; i < plain.pixels.size(); ++i)
            plain.pixels[i] = uint8_t(i * 11 + i / 479);
        RgbSurface lanes = plain;
        // Both pictures start from the same bytes and are compared whole, so a lane write outside
        // the band would show as well.
        darken_rows(plain, grid, c.scroll_x, c.scroll_y, c.first_row, c.end_row, PixelPath::Plain);
        darken_rows(lanes, grid, c.scroll_x, c.scroll_y, c.first_row, c.end_row, PixelPath::Fastest);
        EXPECT_EQ(lanes.pixels, plain.pixels) << c.what;
    }
}
