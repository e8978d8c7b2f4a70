/*
 * Tests that the software renderer turns a DrawList into exact pixels, and that a warm frame does
 * so without allocating. Lists are built either as raw commands or through a Painter, drawn into
 * an RgbSurface, and checked by probes at chosen pixels, by comparison with a second way of
 * drawing the same thing, or by checksum. Many comparisons repeat on several pool sizes, so that
 * splitting the surface into bands cannot change a result. The global operator new and delete are
 * replaced for the whole program; tests reset the counter, switch counting on around the measured
 * calls and off again before asserting. Several tests deliberately reuse a window and map between
 * frames to show that old pixels do not leak through.
 */
#include "render/cpu_renderer.h"

#include "render/painter.h"
#include "render/pixel_rules.h"
#include "render/scaling.h"
#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <new>
#include <set>
#include <tuple>

using namespace qm::render;
using namespace qm::render::testing;

// Counts the allocations of every thread of the test program while a test
// asks for it.
namespace {
// Both are atomic because a drawing pool's threads may allocate while the test thread switches
// counting on or off and reads the total.
std::atomic<bool> counting_allocations = false;
std::atomic<int64_t> allocations = 0;
} // namespace

// g++ sees these pair malloc with free through operator new and delete and
// warns of a mismatch that is not one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// A request for 0 bytes asks malloc for 1, since malloc(0) may return null and that would be taken
// here for a failure and thrown as bad_alloc. The counter goes up before malloc is called, so an
// attempt that fails is counted too.
void* operator new(size_t size)
{
    if (counting_allocations)
        ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The forms that do not throw are replaced too, so that every block the
// replaced delete frees came from malloc: a library that asks for memory
// with them (Mesa's shader compiler does) would otherwise get it from
// another allocator, which AddressSanitizer reports as a mismatch.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (counting_allocations)
        ++allocations;
    // Out of memory is reported by returning null, as callers of the nothrow form expect; the
    // throwing form turns the same null into bad_alloc.
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

// The compiler may call this sized form when it knows the size of the object. The size is ignored,
// as free needs only the pointer; without this overload such blocks could go to a different
// deallocator than the malloc they came from.
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}

namespace {

struct Probe {
    int32_t x;
    int32_t y;
    Pixel expected;
};

// Draws through the overload that takes no pool, into an empty window, so nothing from an earlier
// frame can affect the probes. The map surface is dropped on return; tests that study what stays
// between frames call cpu_draw_frame themselves.
RgbSurface draw(const DrawList& list, const Assets& assets)
{
    RgbSurface window;
    std::optional<RgbSurface> map;
    cpu_draw_frame(list, assets, window, map);
    return window;
}

// The list drawn into a new window on a pool of `threads` threads.
RgbSurface draw_on_pool(const DrawList& list, const Assets& assets, uint32_t threads)
{
    DrawingPool pool(threads);
    RgbSurface window;
    std::optional<RgbSurface> map;
    cpu_draw_frame(list, assets, window, map, pool);
    return window;
}

// A list of one command on a 16 x 8 window whose background is filled grey.
DrawList one_command(DrawKind kind, Rect clip = { 0, 0, 16, 8 })
{
    DrawList list = make_draw_list({ 16, 8 });
    // The background fill has the whole window as its own clip, so the `clip` argument cuts only
    // the command under test. A probe that still reads grey therefore proves that the tested
    // command did not touch that pixel.
    list.commands.push_back({ command::Fill { { 50, 50, 50 }, { 0, 0, 16, 8 } }, { 0, 0, 16, 8 } });
    list.commands.push_back({ std::move(kind), clip });
    return list;
}

// Uses EXPECT rather than ASSERT, so a failing case reports every wrong probe in one run. `what`
// names the table row, since the failure's own line number is the same for all rows.
void expect_probes(const RgbSurface& surface, std::initializer_list<Probe> probes, const std::string& what)
{
    for (const Probe& probe : probes)
        EXPECT_EQ(pixel_at(surface, probe.x, probe.y), probe.expected)
            << what << " at (" << probe.x << ", " << probe.y << ")";
}

const Pixel grey { 50, 50, 50 };

} // namespace

// The window starts at the right size with one painted pixel, so the first draw has to clear old
// content, not merely allocate. The second draw changes the size to 5 x 2 and expects 30 zero
// bytes: three per pixel with no padding between rows. The map must stay unset, because neither
// list has a map command.
TEST(CpuRenderer, EmptyListGivesABlackWindowOfItsSize)
{
    const Assets assets = test_assets({});
    RgbSurface window = make_surface(3, 3);
    paint(window, 1, 1, { 9, 9, 9 });
    std::optional<RgbSurface> map;
    cpu_draw_frame(make_draw_list({ 3, 3 }), assets, window, map);
    EXPECT_EQ(pixel_at(window, 1, 1), (Pixel {}));
    cpu_draw_frame(make_draw_list({ 5, 2 }), assets, window, map);
    EXPECT_EQ(window.width, 5);
    EXPECT_EQ(window.pixels, std::vector<uint8_t>(5 * 2 * 3, 0));
    EXPECT_FALSE(map.has_value());
}

TEST(CpuRenderer, FillAndDimTable)
{
    const Assets assets = test_assets({});
    // Rectangles are x, y, width, height with the far edge excluded. The first fill starts at -5
    // and is 7 wide, so it covers columns -5 to 1 and column 2 stays grey; its rows are 1 and 2,
    // so row 3 does too.
    const struct {
        const char* what;
        DrawKind kind;
        Rect clip;
        std::initializer_list<Probe> probes;
    } cases[] = {
        { "fill partly left of the window", command::Fill { { 1, 2, 3 }, { -5, 1, 7, 2 } }, { 0, 0, 16, 8 },
            { { 0, 1, { 1, 2, 3 } }, { 1, 2, { 1, 2, 3 } }, { 2, 1, grey }, { 0, 3, grey } } },
        { "fill inside a narrow clip", command::Fill { { 1, 2, 3 }, { 0, 0, 16, 8 } }, { 4, 2, 2, 1 },
            { { 4, 2, { 1, 2, 3 } }, { 5, 2, { 1, 2, 3 } }, { 6, 2, grey }, { 4, 3, grey }, { 3, 2, grey } } },
        { "fill with a clip of width 0", command::Fill { { 1, 2, 3 }, { 0, 0, 16, 8 } }, { 4, 2, 0, 5 },
            { { 4, 2, grey }, { 3, 2, grey } } },
        { "fill with a clip past the window", command::Fill { { 1, 2, 3 }, { 0, 0, 99, 99 } }, { 10, 6, 90, 90 },
            { { 15, 7, { 1, 2, 3 } }, { 9, 7, grey } } },
        { "dim 0", command::Dim { 0, { 0, 0, 16, 8 } }, { 0, 0, 16, 8 }, { { 3, 3, grey } } },
        { "dim 255", command::Dim { 255, { 0, 0, 16, 8 } }, { 0, 0, 16, 8 }, { { 3, 3, {} } } },
        // (50 * 127 + 127) / 255 = 25.
        { "dim 128", command::Dim { 128, { 2, 2, 1, 1 } }, { 0, 0, 16, 8 }, { { 2, 2, { 25, 25, 25 } }, { 3, 2, grey } } },
    };
    for (const auto& c : cases)
        expect_probes(draw(one_command(c.kind, c.clip), assets), c.probes, c.what);

    // 255 dimmed by 128 is 127; 1 by 1 stays 1.
    EXPECT_EQ(dim_channel(255, 128), 127);
    // The rounding term keeps faint channels alive: (1 * 254 + 127) / 255 = 381 / 255 = 1, where
    // plain truncation of 254 / 255 would give 0. With 255 by 128 the same sum is 32512 / 255 =
    // 127.
    EXPECT_EQ(dim_channel(1, 1), 1);
    EXPECT_EQ(dim_channel(200, 0), 200);
}

TEST(CpuRenderer, SpriteTable)
{
    // Sprites are 32 x 32 pixels of four bytes: red, green, blue, alpha. Byte 3 is thus the alpha
    // of pixel (0, 0), and bytes 4 to 7 are the whole of pixel (1, 0).
    std::vector<uint8_t> sprite = flat_sprite(200, 100, 0, 255);
    // Column 0 of row 0 transparent; column 1 of row 0 barely visible: replaces all the same.
    sprite[3] = 0;
    sprite[4] = 7;
    sprite[5] = 8;
    sprite[6] = 9;
    // Alpha 1 is the smallest value that still paints. The case below expects exactly (7, 8, 9)
    // over grey, so alpha decides between painting and skipping and does not blend.
    sprite[7] = 1;
    // Ids 600 and 601 sit on either side of the limit: the first draws and the second must be
    // ignored. Sprite 300 is handed visible pixels here, yet its case expects grey, so the result
    // cannot be put down to a transparent sprite.
    const Assets assets = test_assets({ { 3, sprite }, { 4, flat_sprite(1, 1, 1, 0) }, { 600, flat_sprite(1, 2, 3, 255) },
        { 300, flat_sprite(1, 2, 3, 255) } });
    const Pixel orange { 200, 100, 0 };
    // In the case placed at (-30, -31), sprite columns 30 and 31 land on window columns 0 and 1,
    // and sprite row 31 lands on row 0. Only those two pixels show, which is why (2, 0) and (0, 1)
    // stay grey.
    const struct {
        const char* what;
        uint16_t id;
        int32_t x;
        int32_t y;
        Rect clip;
        std::initializer_list<Probe> probes;
    } cases[] = {
        { "alpha 0 skipped, partial alpha replaces", 3, 2, 1, { 0, 0, 16, 8 },
            { { 2, 1, grey }, { 3, 1, { 7, 8, 9 } }, { 4, 1, orange }, { 2, 2, orange }, { 1, 1, grey } } },
        { "from above and left of the window", 3, -30, -31, { 0, 0, 16, 8 },
            { { 0, 0, orange }, { 1, 0, orange }, { 2, 0, grey }, { 0, 1, grey } } },
        { "inside the clip only", 3, 0, 0, { 5, 5, 3, 2 },
            { { 5, 5, orange }, { 7, 6, orange }, { 8, 5, grey }, { 5, 7, grey }, { 4, 5, grey } } },
        { "id 0", 0, 0, 0, { 0, 0, 16, 8 }, { { 5, 5, grey } } },
        { "transparent everywhere", 4, 0, 0, { 0, 0, 16, 8 }, { { 5, 5, grey } } },
        { "the last id", 600, 0, 0, { 0, 0, 16, 8 }, { { 5, 5, { 1, 2, 3 } } } },
        { "past the count", 601, 0, 0, { 0, 0, 16, 8 }, { { 5, 5, grey } } },
        { "on a sheet that failed", 300, 0, 0, { 0, 0, 16, 8 }, { { 5, 5, grey } } },
    };
    for (const auto& c : cases)
        expect_probes(draw(one_command(command::Sprite { c.id, c.x, c.y }, c.clip), assets), c.probes, c.what);
}

// Compares the blit of raw sprite bytes with the blit of the prepared form. The two must agree
// byte for byte, as other tests here use the plain blit as the reference for what the renderer
// draws.
TEST(CpuRenderer, PlainAndPreparedSpriteBlitsAgree)
{
    // Every alpha pattern of a row, clipped on every side.
    std::vector<uint8_t> sprite(sprite_bytes);
    for (size_t i = 0; i < 1024; ++i) {
        sprite[i * 4] = uint8_t(i);
        sprite[i * 4 + 1] = uint8_t(i >> 2);
        sprite[i * 4 + 2] = uint8_t(i * 7);
        // Multiplying by a large odd number and shifting scatters the transparent pixels, so
        // opaque runs have many lengths and positions. Pixel 1 gives 324027, which divides by 3,
        // so its alpha is 0. Pixels whose index divides by 5 come out transparent as well, since 0
        // * 60 is 0.
        sprite[i * 4 + 3] = uint8_t((i * 2654435761u >> 13) % 3 == 0 ? 0 : i % 5 * 60);
    }
    // The span is built explicitly because its length is part of its type, and a vector, whose
    // length is known only at run time, does not convert to it implicitly. The vector must really
    // hold sprite_bytes bytes.
    const PreparedSprite prepared = prepare_sprite(std::span<const uint8_t, sprite_bytes>(sprite.data(), sprite_bytes));
    // The clips are the whole surface, an inner rectangle, a single column at the left edge and
    // two columns at the right edge. The narrow ones cut a sprite down to a sliver, where an error
    // in the first or last column of a run would show.
    for (const Rect& clip : { Rect { 0, 0, 40, 40 }, Rect { 7, 3, 20, 30 }, Rect { 0, 0, 1, 40 }, Rect { 38, 0, 2, 40 } }) {
        // At -31 only sprite column 31 falls on the surface, and at 39 only column 0. The row is
        // half the offset, rounded towards zero, so -31 gives row -15 and the top is cut as well.
        // Some pairs miss the clip completely, and then both surfaces must stay untouched.
        for (const int32_t offset : { -31, -5, 0, 3, 8, 39 }) {
            RgbSurface plain = make_surface(40, 40);
            RgbSurface fast = make_surface(40, 40);
            const ClipBox box = clip_box(clip, 40, 40);
            cpu_blit_sprite({ plain, box }, sprite, offset, offset / 2);
            cpu_blit_prepared_sprite({ fast, box }, prepared, offset, offset / 2);
            EXPECT_EQ(plain.pixels, fast.pixels) << clip.x << " " << clip.w << " at " << offset;
        }
    }
}

namespace {

// A sprite of every alpha pattern of a row, different for each seed.
std::vector<uint8_t> patterned_sprite(uint32_t seed)
{
    std::vector<uint8_t> sprite(sprite_bytes);
    for (uint32_t i = 0; i < 1024; ++i) {
        sprite[i * 4] = uint8_t(i + seed * 40);
        sprite[i * 4 + 1] = uint8_t(i >> 2);
        sprite[i * 4 + 2] = uint8_t(i * 7 + seed);
        // Unlike the pattern in the test above, a pixel that passes the scatter test gets at least
        // alpha 1, so the scatter alone decides transparency. The sum wraps at 32 bits, which is
        // well defined for unsigned numbers. With seed 0, pixel 1 is transparent and pixel 2 gets
        // 1 + 2 * 60 = 121. The seed shifts the holes by 11 pixels, so stacked sprites show
        // through each other.
        sprite[i * 4 + 3] = uint8_t(((i + seed * 11) * 2654435761u >> 13) % 3 == 0 ? 0 : 1 + i % 5 * 60);
    }
    return sprite;
}

} // namespace

TEST(CpuRenderer, SpritesOverACoverGiveThePixelsOfDrawingInOrder)
{
    // Places across the cover's words (bit x + 64), off every edge, with
    // clips that cut them: drawn last first over a cover against in order.
    constexpr int32_t width = 200, height = 50;
    const Rect clips[] = { { 0, 0, width, height }, { 5, 3, 120, 40 }, { 64, 0, 1, height }, { 0, 10, width, 1 } };
    // A sprite at 32 takes bits 96 to 127 and one at 33 takes bits 97 to 128, so neighbouring
    // places fall just inside and just across a multiple of 64. The sprite at 168 ends exactly on
    // the last column, 199, and those at 190 and 199 run past it.
    const int32_t places[] = { -31, -1, 0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 150, 168, 190, 199 };
    std::vector<std::vector<uint8_t>> sprites;
    std::vector<PreparedSprite> prepared;
    // The raw and the prepared form of a sprite share one index, since both are pushed in the same
    // turn. A Placed entry relies on this to name the same sprite for either way of drawing.
    for (uint32_t seed = 0; seed < 5; ++seed) {
        sprites.push_back(patterned_sprite(seed));
        prepared.push_back(prepare_sprite(std::span<const uint8_t, sprite_bytes>(sprites.back().data(), sprite_bytes)));
    }
    // One sprite drawn at a place under a clip that clip_box has already limited to the surface.
    // Keeping the placements in a list lets the same ones be walked forwards for one surface and
    // backwards for the other.
    struct Placed {
        size_t sprite;
        int32_t x;
        int32_t y;
        ClipBox clip;
    };
    std::vector<Placed> placed;
    // Makes 48 placements, three for each place, with sprite, row and clip changing at different
    // rates. For k = 9 this is sprite 4 at x = 65, y = 63 - 31 = 32, under clip 9 / 5 = 1. Rows
    // run from -31 to 32, so sprites are cut at the top and at the bottom of the 50 rows.
    for (size_t k = 0; k < std::size(places) * 3; ++k)
        placed.push_back({ k % prepared.size(), places[k % std::size(places)], int32_t(k * 7 % 70) - 31,
            clip_box(clips[k / 5 % std::size(clips)], width, height) });
    // The bands are half open: the whole surface, rows 9 to 11, and rows 40 to 49. The last two
    // start below row 0, so a cover that confused surface rows with rows counted from the band's
    // top would give different pixels.
    for (const auto& [first_row, end_row] : { std::pair { 0, height }, std::pair { 9, 12 }, std::pair { 40, height } }) {
        RgbSurface in_order = make_surface(width, height);
        RgbSurface covered = make_surface(width, height);
        // Both surfaces start with the same varied bytes instead of one flat colour. Where no
        // sprite paints, the old bytes must survive in both, and a stray write is unlikely to
        // match what was there.
        for (size_t i = 0; i < in_order.pixels.size(); ++i)
            in_order.pixels[i] = covered.pixels[i] = uint8_t(i * 13);
        // Narrows a clip to the band. The result can be empty with its top below its bottom: the
        // one-row clip at row 10 against the band from row 40 gives top 40 and bottom 11. The
        // backward loop skips such clips, while the forward loop hands them to the plain blit,
        // which must draw nothing.
        const auto band_clip = [&](ClipBox clip) {
            clip.top = std::max(clip.top, first_row);
            clip.bottom = std::min(clip.bottom, end_row);
            return clip;
        };
        for (const Placed& p : placed)
            cpu_blit_sprite({ in_order, band_clip(p.clip) }, sprites[p.sprite], p.x, p.y);
        CoverRows cover;
        // The cover is reset for each band before its first sprite, and with that band's own rows.
        // Marks kept from a previous band would make pixels look taken, and the sprites beneath
        // would be missing from the result.
        reset_cover(cover, width, first_row, end_row);
        // Going backwards, the topmost sprite paints first and marks its pixels in the cover;
        // sprites further down may fill only what is still free. That gives the same picture as
        // painting in order, where the last sprite wins. The order and the cover belong together:
        // reversing either alone puts the wrong sprite on top.
        for (auto p = placed.rbegin(); p != placed.rend(); ++p)
            if (const ClipBox clip = band_clip(p->clip); !clip.empty())
                cpu_blit_prepared_sprite_uncovered({ covered, clip }, prepared[p->sprite], p->x, p->y, cover);
        EXPECT_EQ(covered.pixels, in_order.pixels) << "rows " << first_row << " to " << end_row;
    }
}

TEST(CpuRenderer, SpriteRunsAmongOtherCommandsDrawAsInOrder)
{
    // Runs of sprites long enough to be drawn over a cover, broken by a
    // fill and a short run, in a window and in the map, on one band and many.
    std::map<uint16_t, std::vector<uint8_t>> sprites;
    for (uint16_t id = 1; id <= 5; ++id)
        sprites[id] = patterned_sprite(id);
    const Assets assets = test_assets(sprites);
    for (const bool in_map : { false, true }) {
        const Size size = in_map ? Size { map_width, map_height } : Size { 300, 200 };
        DrawList target_list = make_draw_list(size);
        Painter painter = make_painter(target_list, &assets);
        RgbSurface expected = make_surface(size.width, size.height);
        const ClipBox whole = clip_box({ 0, 0, size.width, size.height }, size.width, size.height);
        // Records the sprite in the list and also draws it straight away into `expected` with the
        // plain blit. Because each command is applied in the order it is pushed, `expected` holds
        // the in-order picture that the renderer has to match, however it groups the sprites.
        const auto push = [&](uint16_t id, int32_t x, int32_t y) {
            push_sprite(painter, id, x, y);
            cpu_blit_sprite({ expected, whole }, sprites[id], x, y);
        };
        const auto fill = [&](const Rect& rect, Color color) {
            push_fill(painter, rect, color);
            // This reference fill writes without any clipping, so its rectangle has to lie inside
            // the surface. Both calls below do, for the map and for the 300 x 200 window; a
            // rectangle running off the edge would write outside the pixel buffer.
            for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
                for (int32_t x = rect.x; x < rect.x + rect.w; ++x)
                    std::copy_n(std::array<uint8_t, 3> { color.red, color.green, color.blue }.data(), 3,
                        expected.row(y) + x * 3);
        };
        for (int32_t k = 0; k < 40; ++k)
            push(uint16_t(1 + k % 5), k * 37 % size.width - 20, k * 23 % size.height - 20);
        fill({ 40, 30, 100, 60 }, { 9, 8, 7 });
        for (int32_t k = 0; k < 3; ++k)
            push(uint16_t(1 + k), 50 + k * 10, 40 + k * 5);
        fill({ 0, 0, 1, 1 }, { 1, 1, 1 });
        // Adding 30 to the range before subtracting 30 makes places run from -30 to the last
        // column or row, so this run is also cut at all four edges of the surface.
        for (int32_t k = 0; k < 30; ++k)
            push(uint16_t(1 + k % 4), k * 53 % (size.width + 30) - 30, k * 31 % (size.height + 30) - 30);
        // In the map case the commands are embedded in a window list of the map's own size and
        // placed at (0, 0) without stretching. The window then shows the map pixel for pixel, so
        // the same `expected` surface serves both cases.
        DrawList list = make_draw_list(size);
        if (in_map) {
            Painter window = make_painter(list, &assets);
            embed_map_list(window, std::move(target_list));
            push_put_map(window, { 0, 0, map_width, map_height }, false);
        } else {
            list = std::move(target_list);
        }
        // The same list must give the same pixels with no pool threads, with 3 and with 8, so a
        // run of sprites cut by a band edge has to continue correctly in the next band.
        for (const uint32_t threads : { 0u, 3u, 8u })
            EXPECT_EQ(draw_on_pool(list, assets, threads).pixels, expected.pixels)
                << (in_map ? "map" : "window") << ", " << threads << " threads";
    }
}

TEST(CpuRenderer, OutfitMaskColouringTable)
{
    const struct {
        Pixel mask;
        uint8_t mask_alpha;
        Pixel expected; // Of a sprite pixel (200, 100, 50).
    } cases[] = {
        // Palette: head 1 ffd4bf, body 78 ffaa00, legs 88 0000ff, feet 133 (past the end: black).
        { { 255, 255, 0 }, 255, { 199, 82, 37 } },   // Head: (200 * 255 >> 8, 100 * 212 >> 8, 50 * 191 >> 8).
        { { 255, 0, 0 }, 255, { 199, 66, 0 } },      // Body.
        { { 0, 255, 0 }, 255, { 0, 0, 49 } },        // Legs.
        { { 0, 0, 255 }, 255, { 0, 0, 0 } },         // Feet, colour 133.
        { { 1, 1, 0 }, 9, { 199, 82, 37 } },         // Any non-zero channel is on.
        { { 255, 255, 255 }, 255, { 200, 100, 50 } }, // No part.
        { { 0, 0, 0 }, 255, { 200, 100, 50 } },      // No part.
        { { 255, 0, 0 }, 0, { 200, 100, 50 } },      // Transparent mask pixel.
    };
    // Colouring multiplies each channel and shifts right by 8, so even a full 255 takes a little
    // away: 200 becomes 199. That tells a coloured pixel from an uncoloured one. For the body
    // colour the sums are 200 * 255 >> 8 = 199, 100 * 170 >> 8 = 66 and 50 * 0 >> 8 = 0.
    for (const auto& c : cases) {
        std::vector<uint8_t> mask = flat_sprite(c.mask.r, c.mask.g, c.mask.b, c.mask_alpha);
        const Assets assets = test_assets({ { 10, flat_sprite(200, 100, 50, 255) }, { 11, mask } });
        const DrawList list = one_command(command::Outfit { 10, { 1, 78, 88, 133 }, 0, 0, 11 });
        EXPECT_EQ(pixel_at(draw(list, assets), 4, 4), c.expected)
            << "mask " << c.mask << " alpha " << int(c.mask_alpha);
    }

    // The sprite's alpha is kept: its transparent pixels stay unpainted.
    std::vector<uint8_t> sprite = flat_sprite(200, 100, 50, 255);
    // Only the sprite's first pixel is made transparent; the mask is opaque there. If the mask's
    // alpha decided what gets painted, the probe at (0, 0) would show the body colour instead of
    // grey.
    sprite[3] = 0;
    const Assets assets = test_assets({ { 10, sprite }, { 11, flat_sprite(255, 0, 0, 255) } });
    expect_probes(draw(one_command(command::Outfit { 10, { 1, 78, 88, 133 }, 0, 0, 11 }), assets),
        { { 0, 0, grey }, { 1, 0, { 199, 66, 0 } } }, "kept alpha");
    // A missing mask, or none, draws the sprite uncoloured; a missing sprite draws nothing.
    expect_probes(draw(one_command(command::Outfit { 10, { 1, 78, 88, 133 }, 0, 0, 12 }), assets),
        { { 1, 0, { 200, 100, 50 } } }, "missing mask");
    expect_probes(draw(one_command(command::Outfit { 10, { 1, 78, 88, 133 }, 0, 0, std::nullopt }), assets),
        { { 1, 0, { 200, 100, 50 } } }, "no mask");
    expect_probes(draw(one_command(command::Outfit { 12, { 1, 78, 88, 133 }, 0, 0, 11 }), assets),
        { { 1, 0, grey } }, "missing sprite");
}

TEST(CpuRenderer, SkinPieceTable)
{
    // A 4 x 2 skin: row 0 opaque red ramp, row 1 with a transparent pixel at column 1.
    qm::content::Picture skin = blank_picture(4, 2);
    // Row 0 holds red 10, 20, 30, 40 and row 1 green 10, 20, 30, 40, so a probe's colour tells
    // which skin pixel it came from. Row 1 uses alpha 128 where it is not transparent and is still
    // expected at full strength: here too alpha selects pixels and does not blend.
    for (uint32_t x = 0; x < 4; ++x) {
        set_pixel(skin, x, 0, uint8_t(10 * (x + 1)), 0, 0, 255);
        set_pixel(skin, x, 1, 0, uint8_t(10 * (x + 1)), 0, x == 1 ? 0 : 128);
    }
    const Assets assets = test_assets({}, 600, skin);
    const struct {
        const char* what;
        // The numbers are the target x and y, the source x and y, then width and height. With
        // source (-1, -1) drawn at (5, 5), skin pixel (0, 0) lands on (6, 6): cutting the source
        // must move the target along with it. Source (2, 1) with size 5 x 5 has only two columns
        // and one row left to draw.
        command::SkinPiece piece;
        Rect clip;
        std::initializer_list<Probe> probes;
    } cases[] = {
        { "whole skin", { 2, 3, 0, 0, 4, 2 }, { 0, 0, 16, 8 },
            { { 2, 3, { 10, 0, 0 } }, { 5, 3, { 40, 0, 0 } }, { 2, 4, { 0, 10, 0 } }, { 3, 4, grey }, { 4, 4, { 0, 30, 0 } } } },
        { "source past the skin", { 0, 0, 2, 1, 5, 5 }, { 0, 0, 16, 8 },
            { { 0, 0, { 0, 30, 0 } }, { 1, 0, { 0, 40, 0 } }, { 2, 0, grey }, { 0, 1, grey } } },
        { "source before the skin", { 5, 5, -1, -1, 3, 3 }, { 0, 0, 16, 8 },
            { { 5, 5, grey }, { 6, 6, { 10, 0, 0 } }, { 7, 7, grey }, { 6, 7, { 0, 10, 0 } } } },
        { "clipped", { 0, 0, 0, 0, 4, 2 }, { 1, 0, 2, 1 },
            { { 0, 0, grey }, { 1, 0, { 20, 0, 0 } }, { 2, 0, { 30, 0, 0 } }, { 3, 0, grey }, { 0, 1, grey } } },
    };
    for (const auto& c : cases)
        expect_probes(draw(one_command(c.piece, c.clip), assets), c.probes, c.what);
}

TEST(CpuRenderer, TextTable)
{
    const Assets assets = test_assets({});
    // This list has no background fill, so untouched pixels read black rather than grey, and the
    // empty probes below check for text that should not be there.
    DrawList list = make_draw_list({ 40, 8 });
    Painter painter = make_painter(list, &assets);
    // The default font, number 0: 'A' at 1..5, the space advances 4, then 'A' at 11.
    push_text(painter, assets.default_font, "A A", 1, 1, { 200, 100, 255 }, TextAlign::Left);
    // Text pushed through the sub-painter is placed relative to its corner and clipped to its 4
    // columns, so x = 0 means window column 20 and columns 20 to 23 are the only ones it may
    // paint.
    Painter narrow = sub_painter(painter, { 20, 0, 4, 8 });
    push_text(narrow, assets.fonts[0], "A", 0, 0, { 255, 255, 255 }, TextAlign::Left);
    // The font's red channel scales the text colour with a shift by 8, so white text comes out as
    // 255 * 255 >> 8 = 254 and not 255. At font value 128 the colour (200, 100, 255) becomes (100,
    // 50, 127).
    const RgbSurface window = draw(list, assets);
    expect_probes(window,
        {
            { 1, 1, {} },                // 'A' row 0 column 0 is empty.
            { 2, 1, { 199, 99, 254 } },  // Red 255: (255 * c) >> 8.
            { 2, 3, { 100, 50, 127 } },  // Red 128: (128 * c) >> 8.
            { 7, 1, {} },                // The space draws nothing.
            { 8, 3, {} },
            { 12, 1, { 199, 99, 254 } }, // The second 'A' one glyph + space later.
            { 21, 0, { 254, 254, 254 } },
            { 23, 0, { 254, 254, 254 } },
            { 24, 0, {} },               // Outside the narrow clip.
        },
        "text");
}

TEST(CpuRenderer, PictureTable)
{
    qm::content::Picture picture = blank_picture(3, 2);
    set_pixel(picture, 0, 0, 1, 2, 3, 255);
    set_pixel(picture, 1, 0, 4, 5, 6, 0);
    // Alpha 1 must paint the pixel's full colour, as it does for sprites. The pixel before it has
    // alpha 0 and a colour of its own, so a renderer that ignored alpha would show (4, 5, 6)
    // instead of grey.
    set_pixel(picture, 2, 0, 7, 8, 9, 1);
    set_pixel(picture, 0, 1, 10, 11, 12, 255);
    const Assets assets = test_assets({});
    const struct {
        const char* what;
        int32_t x;
        int32_t y;
        Rect clip;
        std::initializer_list<Probe> probes;
    } cases[] = {
        { "whole", 4, 4, { 0, 0, 16, 8 },
            { { 4, 4, { 1, 2, 3 } }, { 5, 4, grey }, { 6, 4, { 7, 8, 9 } }, { 4, 5, { 10, 11, 12 } }, { 5, 5, grey } } },
        { "clipped from the left", -2, 0, { 0, 0, 16, 8 }, { { 0, 0, { 7, 8, 9 } }, { 1, 0, grey } } },
        { "clipped to one row", 4, 4, { 0, 5, 16, 1 }, { { 4, 4, grey }, { 4, 5, { 10, 11, 12 } } } },
        { "wholly outside the clip", 4, 4, { 0, 0, 4, 8 }, { { 4, 4, grey }, { 6, 4, grey } } },
    };
    for (const auto& c : cases) {
        DrawList list = one_command(command::Picture { 0, c.x, c.y }, c.clip);
        // The command refers to its picture by index, here 0, into the list's pictures. Pushing
        // the picture after the command is fine because the index is looked up only when the list
        // is drawn.
        list.pictures.push_back(std::make_shared<const qm::content::Picture>(picture));
        expect_probes(draw(list, assets), c.probes, c.what);
    }
}

TEST(CpuRenderer, PutMapTable)
{
    // The map: column x holds red x / 2, row y green y / 2, blue 9.
    DrawList map_list = make_draw_list({ 480, 352 });
    Painter map_painter = make_painter(map_list, nullptr);
    // Each column's red is half its number, so a probe gives away which map column landed there;
    // 479 / 2 = 239 still fits a byte. Columns 2n and 2n + 1 share a value, so a shift by a single
    // column can go unseen by one probe.
    for (int32_t x = 0; x < 480; ++x)
        push_fill(map_painter, { x, 0, 1, 352 }, { uint8_t(x / 2), 0, 9 });
    // Only row 351 has green 200, and it replaces the red there. A probe can thereby tell the
    // map's bottom row from the rows above it, which all have green 0.
    push_fill(map_painter, { 0, 351, 480, 1 }, { 0, 200, 9 });

    const Assets assets = test_assets({});
    // A target no larger than the map without the flag shows the middle: for width 400 the cut is
    // (480 - 400) / 2 = 40 columns, so column 0 has red 20. For height 350 one row is cut at the
    // top, so window row 349 shows map row 350 and no green. One column too wide, 481, stretches
    // even without the flag.
    const struct {
        const char* what;
        command::PutMap put;
        std::initializer_list<Probe> probes;
    } cases[] = {
        { "480 x 352 with the stretch flag copies", { true, { 10, 20, 480, 352 } },
            { { 10, 20, { 0, 0, 9 } }, { 489, 20, { 239, 0, 9 } }, { 9, 20, {} }, { 489, 371, { 0, 200, 9 } } } },
        { "400 x 352 shows columns 40 to 439", { false, { 0, 0, 400, 352 } },
            { { 0, 0, { 20, 0, 9 } }, { 399, 0, { 219, 0, 9 } }, { 400, 0, {} } } },
        { "479 x 350 cuts from the middle", { false, { 0, 0, 479, 350 } }, { { 0, 0, { 0, 0, 9 } }, { 0, 349, { 0, 0, 9 } } } },
        { "481 x 352 stretches", { false, { 0, 0, 481, 352 } }, { { 0, 0, { 0, 0, 9 } }, { 480, 0, { 239, 0, 9 } }, { 480, 351, { 0, 200, 9 } } } },
        { "outside the window", { false, { -470, -340, 480, 352 } }, { { 0, 0, { 235, 0, 9 } }, { 9, 10, { 239, 0, 9 } }, { 9, 11, { 0, 200, 9 } }, { 10, 11, {} } } },
    };
    for (const auto& c : cases) {
        DrawList list = make_draw_list({ 500, 400 });
        Painter painter = make_painter(list, nullptr);
        // Embedding takes the map list by move, so every case works on its own copy and `map_list`
        // stays intact for the next row of the table.
        DrawList copy = map_list;
        embed_map_list(painter, std::move(copy));
        painter.clip = { 0, 0, 1, 1 }; // Not applied to putting the map.
        push_put_map(painter, c.put.rect, c.put.stretch);
        expect_probes(draw(list, assets), c.probes, c.what);
    }
}

TEST(CpuRenderer, MapIsClearedOncePerFrame)
{
    const Assets assets = test_assets({});
    // The window and the map live across both frames on purpose. The second frame finds a map
    // surface still holding the first frame's colours, and must not show them.
    RgbSurface window;
    std::optional<RgbSurface> map;

    // A put-map without any map begin shows a black map, even over old pixels.
    DrawList first = make_draw_list({ 480, 352 });
    // Map { true } sends the commands after it to the map and Map { false } sends them back to the
    // window. Only the first begin of a frame clears the map: after the second begin, pixel (0, 0)
    // must still have the first fill while (5, 0) has the new one.
    first.commands.push_back({ command::Map { true }, { 0, 0, 480, 352 } });
    first.commands.push_back({ command::Fill { { 1, 2, 3 }, { 0, 0, 10, 10 } }, { 0, 0, 480, 352 } });
    first.commands.push_back({ command::Map { false }, { 0, 0, 480, 352 } });
    first.commands.push_back({ command::Map { true }, { 0, 0, 480, 352 } }); // A second begin keeps the fill.
    first.commands.push_back({ command::Fill { { 4, 5, 6 }, { 5, 0, 10, 10 } }, { 0, 0, 480, 352 } });
    first.commands.push_back({ command::Map { false }, { 0, 0, 480, 352 } });
    first.commands.push_back({ command::PutMap { false, { 0, 0, 480, 352 } }, { 0, 0, 480, 352 } });
    cpu_draw_frame(first, assets, window, map);
    EXPECT_EQ(pixel_at(window, 0, 0), (Pixel { 1, 2, 3 }));
    EXPECT_EQ(pixel_at(window, 5, 0), (Pixel { 4, 5, 6 }));

    DrawList second = make_draw_list({ 480, 352 });
    second.commands.push_back({ command::PutMap { false, { 0, 0, 480, 352 } }, { 0, 0, 480, 352 } });
    // This frame places a map but never begins one, so the renderer has to clear it for the
    // placement itself. Had clearing been tied to the begin command alone, (0, 0) would still read
    // (1, 2, 3).
    cpu_draw_frame(second, assets, window, map);
    EXPECT_EQ(pixel_at(window, 0, 0), (Pixel {}));
}

// The window's commands are drawn together, band by band, after the map
// they place; a placement still shows the map as it was where the list
// places it, under and over the window commands around it, and the window's
// old pixels are cleared wherever nothing is drawn.
TEST(CpuRenderer, PlacementsShowTheMapAsItWasAtTheirPlace)
{
    const Assets assets = test_assets({});
    const Rect whole_map { 0, 0, 480, 352 };
    const Rect whole_window { 0, 0, 700, 800 };
    const Pixel red { 200, 0, 0 }, green { 0, 200, 0 }, blue { 0, 0, 200 }, yellow { 200, 200, 0 };
    const auto map_fill = [&](std::vector<DrawCommand>& list, Pixel colour) {
        list.push_back({ command::Map { true }, whole_map });
        list.push_back({ command::Fill { { colour.r, colour.g, colour.b }, whole_map }, whole_map });
        list.push_back({ command::Map { false }, whole_map });
    };
    const auto put = [](std::vector<DrawCommand>& list, Rect rect, bool stretch = false) {
        // Placements carry a clip of a single pixel throughout, because a clip is not applied to
        // putting the map. If it were, nearly every probe inside a placement would fail.
        list.push_back({ command::PutMap { stretch, rect }, { 0, 0, 1, 1 } });
    };
    const auto fill = [&](std::vector<DrawCommand>& list, Rect rect, Pixel colour) {
        list.push_back({ command::Fill { { colour.r, colour.g, colour.b }, rect }, whole_window });
    };
    const struct {
        const char* what;
        // Each case is a function that appends commands, since the order in which map drawing,
        // placements and window fills are mixed is the very thing under test.
        std::function<void(std::vector<DrawCommand>&)> build;
        std::initializer_list<Probe> probes;
    } cases[] = {
        { "two maps, each placed before the next is drawn",
            [&](auto& list) {
                // The second map_fill repaints the same map surface after red has been placed. The
                // renderer may delay window drawing, but the probe at (500, 300) must still be
                // red, so it needs the map's contents as they were at that point. Pixel (100, 410)
                // lies in the gap between rows 400 and 420 and must be black.
                map_fill(list, red);
                put(list, { 0, 0, 600, 400 }, true);
                map_fill(list, green);
                put(list, { 0, 420, 480, 352 });
                fill(list, { 0, 0, 50, 50 }, blue);
            },
            { { 10, 10, blue }, { 100, 100, red }, { 500, 300, red }, { 100, 500, green }, { 650, 100, {} },
                { 100, 410, {} } } },
        { "window commands under and over a placement",
            [&](auto& list) {
                fill(list, { 0, 0, 700, 800 }, yellow);
                map_fill(list, red);
                fill(list, { 0, 0, 100, 100 }, blue);
                put(list, { 50, 50, 400, 300 });
                fill(list, { 300, 300, 10, 10 }, green);
            },
            { { 10, 10, blue }, { 60, 60, red }, { 305, 305, green }, { 500, 500, yellow } } },
        { "a map that places itself, after a placement of the map before it",
            [&](auto& list) {
                map_fill(list, red);
                put(list, { 0, 0, 480, 352 });
                list.push_back({ command::Map { true }, whole_map });
                list.push_back({ command::Fill { { 0, 200, 0 }, { 0, 0, 10, 10 } }, whole_map });
                // This placement stands between a map begin and its end and still goes to the
                // window. It must show the map at that moment: the green corner at (5, 405) and,
                // since a second begin does not clear, red around it. The blue fill that follows
                // appears only in the last placement, at (205, 5).
                put(list, { 0, 400, 480, 352 });
                list.push_back({ command::Fill { { 0, 0, 200 }, { 0, 0, 10, 10 } }, whole_map });
                list.push_back({ command::Map { false }, whole_map });
                put(list, { 200, 0, 480, 352 });
            },
            { { 5, 5, red }, { 100, 5, red }, { 5, 405, green }, { 100, 405, red }, { 205, 5, blue },
                { 300, 5, red } } },
        { "a placement with no map drawn shows black", [&](auto& list) { put(list, { 0, 0, 600, 500 }, true); },
            { { 10, 10, {} }, { 650, 700, {} } } },
    };
    for (const auto& c : cases) {
        DrawList list = make_draw_list({ 700, 800 });
        c.build(list.commands);
        // A white frame is drawn first into the same window, so a place that the tested frame
        // forgets to clear shows up as white where a probe expects black.
        DrawList white = make_draw_list({ 700, 800 });
        white.commands.push_back({ command::Fill { { 255, 255, 255 }, whole_window }, whole_window });
        for (const uint32_t threads : { 0u, 8u }) {
            DrawingPool pool(threads);
            RgbSurface window;
            std::optional<RgbSurface> map;
            cpu_draw_frame(white, assets, window, map, pool);
            cpu_draw_frame(list, assets, window, map, pool);
            expect_probes(window, c.probes, std::string(c.what) + " on " + std::to_string(threads) + " pool threads");
        }
    }
}

// A window drawn again is cleared but where a map placement covers it:
// a frame drawn over an older one gives the pixels of the frame drawn
// into a new window, for placements of every kind, inside the window and
// running past its edges.
TEST(CpuRenderer, AFrameOverAnOlderOneDrawsAsIntoANewWindow)
{
    const Assets assets = test_assets({});
    const Rect whole_map { 0, 0, 480, 352 };
    const Rect whole_window { 0, 0, 700, 800 };
    const auto put = [](Rect rect, bool stretch = false) {
        return DrawCommand { command::PutMap { stretch, rect }, { 0, 0, 1, 1 } };
    };
    const auto fill = [&](Rect rect, Color colour) { return DrawCommand { command::Fill { colour, rect }, whole_window }; };
    // The placements cover the cases that matter for deciding what to clear: overhanging two
    // corners, cutting the map's middle, and having zero or negative size. An empty placement
    // covers nothing, so it must not excuse any part of the window from being cleared.
    const struct {
        const char* what;
        std::vector<DrawCommand> placements;
    } cases[] = {
        { "a stretch past the top left corner", { put({ -30, -20, 600, 500 }, true), fill({ 100, 100, 20, 20 }, { 9, 9, 9 }) } },
        { "a copy past the bottom right corner", { put({ 300, 500, 480, 352 }) } },
        { "a cut of the map's middle", { put({ 40, 600, 200, 100 }) } },
        { "a placement of no size and one of a negative size", { put({ 10, 10, 0, 300 }, true), put({ 10, 10, -5, -5 }) } },
        { "window commands under and over two placements",
            { fill({ 0, 0, 700, 400 }, { 1, 2, 3 }), put({ 0, 0, 100, 80 }), put({ 120, 90, 560, 700 }, true),
                fill({ 200, 200, 50, 900 }, { 70, 80, 90 }) } },
    };
    for (const auto& c : cases) {
        DrawList list = make_draw_list({ 700, 800 });
        list.commands.push_back({ command::Map { true }, whole_map });
        // The map gets a second colour inside the first, so that a placement shifted or scaled
        // wrongly also changes the pixels, not just one missing altogether.
        list.commands.push_back({ command::Fill { { 200, 30, 0 }, whole_map }, whole_map });
        list.commands.push_back({ command::Fill { { 0, 100, 250 }, { 100, 50, 200, 200 } }, whole_map });
        list.commands.push_back({ command::Map { false }, whole_map });
        list.commands.insert(list.commands.end(), c.placements.begin(), c.placements.end());
        // Leaves leftovers in both surfaces: the map is filled yellow and then stretched over the
        // whole window, hiding the white fill. Old window pixels and old map pixels would
        // therefore both appear as a colour that the tested frame does not use.
        DrawList white = make_draw_list({ 700, 800 });
        white.commands.push_back({ command::Map { true }, whole_map });
        white.commands.push_back({ command::Fill { { 255, 255, 0 }, whole_map }, whole_map });
        white.commands.push_back({ command::Map { false }, whole_map });
        white.commands.push_back(fill(whole_window, { 255, 255, 255 }));
        white.commands.push_back(put({ 0, 0, 700, 800 }, true));
        for (const uint32_t threads : { 0u, 8u }) {
            // The reference is drawn on its own pool into surfaces that have never been used, so
            // it cannot inherit anything from the older frame. It uses the same number of threads
            // as the reused window it is compared with.
            const RgbSurface fresh = draw_on_pool(list, assets, threads);
            DrawingPool pool(threads);
            RgbSurface window;
            std::optional<RgbSurface> map;
            cpu_draw_frame(white, assets, window, map, pool);
            cpu_draw_frame(list, assets, window, map, pool);
            EXPECT_TRUE(window.pixels == fresh.pixels) << c.what << " on " << threads << " pool threads";
        }
    }
}

TEST(CpuRenderer, DarknessInTheMap)
{
    const Assets assets = test_assets({});
    const struct {
        Color light;
        Pixel expected;
    } cases[] = {
        { { 255, 255, 255 }, { 200, 100, 50 } },
        { { 0, 0, 0 }, { 0, 0, 0 } },
        { { 128, 255, 1 }, { 100, 100, 0 } }, // (2 * 200 * 128 + 255) / 510 = 100; (2 * 50 + 255) / 510 = 0.
    };
    for (const auto& c : cases) {
        DrawList list = make_draw_list({ 480, 352 });
        Painter painter = make_painter(list, nullptr);
        push_command(painter, command::Map { true });
        push_fill(painter, { 0, 0, 480, 352 }, { 200, 100, 50 });
        // The scroll offsets are uneven and one is negative, yet uniform light must look the same
        // wherever the grid starts. The probes are opposite corners of the map, so the light has
        // to reach the whole of it. For green under { 128, 255, 1 } the sum is (2 * 100 * 255 +
        // 255) / 510 = 100, unchanged by full light.
        push_darkness(painter, uniform_light(c.light), 13, -7);
        push_command(painter, command::Map { false });
        push_put_map(painter, { 0, 0, 480, 352 }, false);
        const RgbSurface window = draw(list, assets);
        EXPECT_EQ(pixel_at(window, 0, 0), c.expected);
        EXPECT_EQ(pixel_at(window, 479, 351), c.expected);
    }
}

namespace {

// A whole frame of every kind: a map of sprites and outfits under a lit
// darkness, stretched into a window with skin, text, dimming and a picture.
struct WholeFrame {
    Assets assets;
    DrawList list;
};

WholeFrame whole_frame(int32_t window_width, int32_t window_height, int32_t view_width, int32_t view_height)
{
    std::map<uint16_t, std::vector<uint8_t>> sprites;
    for (uint16_t id = 1; id < 40; ++id) {
        std::vector<uint8_t> sprite(sprite_bytes);
        for (size_t i = 0; i < 1024; ++i) {
            const int x = int(i % 32) - 16;
            const int y = int(i / 32) - 16;
            const int radius = x * x + y * y;
            sprite[i * 4] = uint8_t(id * 37 + i);
            sprite[i * 4 + 1] = uint8_t(id * 11 + i / 3);
            sprite[i * 4 + 2] = uint8_t(id * 5 + i / 7);
            // Each sprite is a disc: solid in the middle, a ring of partial alpha, then nothing.
            // Sprite 10 is solid below a squared distance of 130 and partial up to 209. From id 26
            // on the ring passes 255 and the alpha wraps to a byte, so a distance of 256 gives
            // alpha 0. The numbers feed the checksums, so changing them changes the expected
            // values.
            sprite[i * 4 + 3] = radius < 100 + id * 3 ? 255 : radius < 180 + id * 3 ? uint8_t(radius) : 0;
        }
        sprites[id] = sprite;
    }
    std::vector<uint8_t> mask(sprite_bytes);
    for (size_t i = 0; i < 1024; ++i) {
        // The mask is split into four bands of 256 pixels, eight rows each, for head, body, legs
        // and feet from top to bottom, so one outfit exercises all four colours.
        const uint8_t part[][3] = { { 255, 255, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
        std::copy_n(part[i / 256], 3, mask.begin() + ptrdiff_t(i * 4));
        mask[i * 4 + 3] = 255;
    }
    sprites[40] = mask;
    qm::content::Picture skin = blank_picture(352, 272);
    for (uint32_t y = 0; y < 272; ++y)
        for (uint32_t x = 0; x < 352; ++x)
            set_pixel(skin, x, y, uint8_t(x), uint8_t(y), uint8_t(x + y), (x * 7 + y) % 23 == 0 ? 0 : 255);

    // The sprites and the skin are moved into the assets here and must not be used afterwards. The
    // frame is created before any painter because the painters below take the address of its
    // assets.
    WholeFrame frame { test_assets(std::move(sprites), 600, std::move(skin)), make_draw_list({ window_width, window_height }) };
    const Assets& assets = frame.assets;

    DrawList map = make_draw_list({ 480, 352 });
    Painter map_painter = make_painter(map, &assets);
    // Eight layers of 15 x 11 sprites, 1320 in all, cover the 480 x 352 map. Each layer shifts by
    // 2 pixels, from +8 down to -6, so the sprites overlap and run over the edges, and the order
    // of drawing matters for the result.
    for (int floor = 0; floor < 8; ++floor)
        for (int32_t y = 0; y < 11; ++y)
            for (int32_t x = 0; x < 15; ++x)
                push_sprite(map_painter, uint16_t(1 + (x * 3 + y * 5 + floor) % 39), x * 32 - floor * 2 + 8,
                    y * 32 - floor * 2 + 8);
    push_outfit(map_painter, 7, { 10, 80, 100, 120 }, 40, 200, 150);
    LightGrid light = uniform_light({ 60, 60, 90 });
    LightFlags flags;
    flags.fill(1);
    // Two lights of different colour and strength are added over a dim base, so the darkness
    // varies across the map and a mistake in the scroll offsets would move visible gradients.
    add_light(light, 240 + 48, 176 + 48, 3, color_from_cube(215), flags);
    add_light(light, 100 + 48, 40 + 48, 2, color_from_cube(180), flags);
    push_darkness(map_painter, light, 5, -3);
    // The name is pushed after the darkness and so keeps its full colour; pushed before it, the
    // darkness would dim the text along with the sprites.
    push_text(map_painter, assets.fonts[3], "Name", 220, 130, { 0, 255, 0 }, TextAlign::Centre);

    Painter painter = make_painter(frame.list, &assets);
    push_fill(painter, { 0, 0, window_width, window_height }, { 20, 20, 20 });
    embed_map_list(painter, std::move(map));
    // With a 480 x 352 view the map is copied as it is, while 826 x 605 stretches it, so the two
    // checksum cases cover both ways of placing it.
    push_put_map(painter, { 0, 0, view_width, view_height }, true);
    const int32_t sidebar = window_width - 176;
    push_skin_piece_tiled(painter, 7, sidebar, 0, 176, window_height, 0, 0);
    // Places ten pieces in two rows of five, 20 pixels apart, relative to the sidebar's left edge.
    // Piece i = 7 is number 73 at (4 + 40, 200 + 20).
    for (int32_t i = 0; i < 10; ++i)
        push_skin_pieces(painter, std::array { SkinPlacement { uint64_t(66 + i), 4 + 20 * (i % 5), 200 + 20 * (i / 5) } },
            sidebar, 0);
    // The console takes what is left under the view. In the larger window that is 730 - 605 = 125
    // rows, and the last of the eight lines starts at 2 + 7 * 14 = 100. The lines go through the
    // five fonts in turn.
    Painter console = sub_painter(painter, { 0, view_height, sidebar, window_height - view_height });
    for (int32_t line = 0; line < 8; ++line)
        push_text(console, font_by_number(assets, uint8_t(line % 5)), "Hello, world: A|?", 4, 2 + line * 14,
            { 240, uint8_t(200 + line), 100 }, TextAlign::Left);
    push_dim(painter, { 100, 100, 200, 150 }, 96);
    qm::content::Picture picture = blank_picture(20, 10);
    for (uint32_t i = 0; i < 200; ++i)
        set_pixel(picture, i % 20, i / 20, uint8_t(i), 0, uint8_t(255 - i), i % 3 == 0 ? 0 : 255);
    push_image(painter, std::make_shared<const qm::content::Picture>(picture), 300, 300);
    return frame;
}

} // namespace

// Pins down the exact output of a frame that uses every kind of command. Any change to a single
// pixel changes the checksum, so the constants must be renewed only when the new picture is what
// is wanted.
TEST(CpuRenderer, WholeFrameChecksums)
{
    const struct {
        int32_t width;
        int32_t height;
        int32_t view_width;
        int32_t view_height;
        uint64_t checksum;
    } cases[] = {
        { 656, 500, 480, 352, 0x2fd1026b6b247fbfull },
        { 1012, 730, 826, 605, 0x25b3a6799a7ac5c4ull },
    };
    for (const auto& c : cases) {
        const WholeFrame frame = whole_frame(c.width, c.height, c.view_width, c.view_height);
        // The frame is drawn with pools of 1 and 8, each into its own window and map so that
        // neither can borrow from the other. Comparing them first separates an error in splitting
        // the work from a change in the picture itself, which only the checksum shows.
        DrawingPool single(1);
        DrawingPool many(8);
        RgbSurface one;
        RgbSurface eight;
        std::optional<RgbSurface> map_one;
        std::optional<RgbSurface> map_eight;
        cpu_draw_frame(frame.list, frame.assets, one, map_one, single);
        cpu_draw_frame(frame.list, frame.assets, eight, map_eight, many);
        EXPECT_EQ(one.pixels, eight.pixels);
        EXPECT_TRUE(checksum_matches(one, c.checksum, "whole-frame-" + std::to_string(c.width) + "x" + std::to_string(c.height)));
    }
}

// Drawing straight into the window buffer gives the buffer that drawing
// and then copying gives, for buffers narrower, wider, shorter and taller
// than the window, on one thread and on many; what lies outside the
// window is left alone.
TEST(CpuRenderer, DrawingIntoTheBufferMatchesDrawingThenCopying)
{
    const WholeFrame frame = whole_frame(1012, 730, 826, 605);
    // The buffer is in turn equal to the window, 12 columns narrower, 18 wider, 230 rows shorter
    // and 70 taller. Narrower and shorter buffers must not be written past their end, and larger
    // ones have an area that no window pixel reaches.
    const struct {
        int32_t buffer_width;
        int32_t buffer_rows;
    } cases[] = { { 1012, 730 }, { 1000, 730 }, { 1030, 730 }, { 1012, 500 }, { 1012, 800 } };
    for (const auto& c : cases)
        for (const uint32_t threads : { 0u, 8u }) {
            DrawingPool pool(threads);
            RgbSurface window;
            std::optional<RgbSurface> map;
            // Every buffer pixel starts with a recognisable non-zero value, so a write outside the
            // window's area, even of black, would be noticed. `buffer` is copied before `expected`
            // is drawn on, so both begin the same.
            std::vector<uint32_t> expected(size_t(c.buffer_width) * size_t(c.buffer_rows), 0x12345678u);
            std::vector<uint32_t> buffer = expected;
            cpu_draw_frame(frame.list, frame.assets, window, map, pool);
            copy_surface_to_buffer(window, expected, c.buffer_width, pool);
            RgbSurface fused_window;
            std::optional<RgbSurface> fused_map;
            // Draws the frame twice into the same surfaces and buffer. The second pass runs over
            // leftovers and already grown storage, and has to end with the same pixels as a first
            // one.
            for (int frame_number = 0; frame_number < 2; ++frame_number)
                cpu_draw_frame_into_buffer(frame.list, frame.assets, fused_window, fused_map, buffer, c.buffer_width, pool);
            // The window surface must be complete as well, including the 12 columns that a
            // narrower buffer has no room for.
            EXPECT_EQ(fused_window.pixels, window.pixels);
            EXPECT_TRUE(buffer == expected) << c.buffer_width << " x " << c.buffer_rows << " on " << threads;
        }
}

// The window's last pass draws its bands in pieces, and a stretch goes on
// from the lines it made for the piece above only once it has drawn in the
// band: a frame whose stretch starts some pieces down a band, after one
// that left lines of the same source rows but of another map, draws as
// into a new window.
TEST(CpuRenderer, AStretchIntoTheBufferNeverTakesLinesLeftByAnEarlierFrame)
{
    const Assets assets = test_assets({});
    const Rect whole_map { 0, 0, 480, 352 };
    // The two frames differ only in the map's main colour and in where the stretch starts. The
    // target size stays 600 x 440, so the nth row of either stretch comes from the same source
    // rows. Lines left by the earlier frame would look reusable by row number and give themselves
    // away by colour.
    const auto frame = [&](Color map_colour, int32_t stretch_top) {
        DrawList list = make_draw_list({ 656, 500 });
        list.commands.push_back({ command::Map { true }, whole_map });
        list.commands.push_back({ command::Fill { map_colour, whole_map }, whole_map });
        list.commands.push_back({ command::Fill { { 0, 100, 250 }, { 100, 0, 200, 20 } }, whole_map });
        list.commands.push_back({ command::Map { false }, whole_map });
        list.commands.push_back({ command::PutMap { true, { 0, stretch_top, 600, 440 } }, { 0, 0, 1, 1 } });
        return list;
    };
    // The first frame's stretch shows only its first row, at the window's
    // foot; the second's starts in the second piece of the first band.
    const DrawList earlier = frame({ 200, 30, 0 }, 499);
    const DrawList later = frame({ 10, 220, 90 }, 40);
    for (const uint32_t threads : { 0u, 1u }) {
        DrawingPool pool(threads);
        std::vector<uint32_t> expected(656 * 500);
        // The reference uses a pool of its own, so that nothing kept from drawing it can help or
        // spoil the two frames drawn on `pool`.
        const RgbSurface fresh = draw_on_pool(later, assets, threads);
        copy_surface_to_buffer(fresh, expected, 656, pool);
        std::vector<uint32_t> buffer(656 * 500);
        RgbSurface window;
        std::optional<RgbSurface> map;
        // Both frames go through the same window, map, buffer and pool, earlier one first. The
        // order is the point of the test: it leaves the first map's lines behind before the second
        // stretch starts part of the way down a band.
        cpu_draw_frame_into_buffer(earlier, assets, window, map, buffer, 656, pool);
        cpu_draw_frame_into_buffer(later, assets, window, map, buffer, 656, pool);
        EXPECT_TRUE(buffer == expected) << "on " << threads << " pool threads";
    }
}

// A band draws only the commands whose rows meet it, so every kind must
// be given all the rows it draws: commands of each kind at every offset
// across the band edges, some with clips that cut them, in the window and
// in the map, draw the same pixels in one band as in many.
TEST(CpuRenderer, EveryKindDrawsAlikeInOneBandAndInMany)
{
    std::vector<uint8_t> mask = flat_sprite(255, 0, 0, 255);
    for (size_t i = 0; i < 1024; i += 3)
        mask[i * 4 + 1] = 255; // Head (red and green) and body (red) pixels.
    // About a fifth of this sprite's pixels are transparent, spread differently from row to row,
    // so it cannot be drawn as one solid block the way the flat sprites 1 and 3 could.
    std::vector<uint8_t> sparse = flat_sprite(90, 180, 30, 255);
    for (size_t i = 0; i < 1024; ++i)
        if ((i * 7 + i / 32) % 5 == 0)
            sparse[i * 4 + 3] = 0;
    qm::content::Picture skin = blank_picture(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            set_pixel(skin, x, y, uint8_t(x * 4), uint8_t(y * 4), 99, (x + y) % 5 == 0 ? 0 : 255);
    const Assets assets = test_assets(
        { { 1, flat_sprite(200, 10, 10, 255) }, { 2, sparse }, { 3, flat_sprite(120, 120, 120, 255) }, { 4, mask } },
        600, std::move(skin));
    qm::content::Picture picture = blank_picture(3, 20);
    for (uint32_t i = 0; i < 60; ++i)
        set_pixel(picture, i % 3, i / 3, uint8_t(i * 4), 50, 200, i % 4 == 0 ? 0 : 255);

    // Commands of every kind down a surface `height` rows tall, each with
    // the whole surface as its clip or a clip of a few rows through it.
    const auto push_kinds = [&](DrawList& list, int32_t width, int32_t height) {
        // The hex escape takes in as many hex digits as follow it, so the comma after \x7f
        // matters: a letter from a to f there would become part of the character. The text has
        // five characters.
        const std::string_view text = "|A\x7f,i";
        // The position moves down 5 rows per command, starting above the surface, so commands meet
        // band edges at many different offsets. The kind repeats every 7 steps and the short clip
        // every 3, so each kind turns up both with and without it within 21 steps. At a height of
        // 352 there are 74 commands.
        for (int32_t k = 0, y = -14; y < height + 2; ++k, y += 5) {
            const int32_t x = (k * 37) % (width - 40);
            // The short clip covers rows y + 3 to y + 9, cutting the top off the command and, for
            // the taller kinds, the bottom too. A band that meets the command's rows but not its
            // clip's must draw nothing.
            const Rect clip = k % 3 == 0 ? Rect { 0, y + 3, width, 7 } : Rect { 0, 0, width, height };
            switch (k % 7) {
            case 0: list.commands.push_back({ command::Fill { { 10, 200, 60 }, { x, y, 9, 11 } }, clip }); break;
            case 1: list.commands.push_back({ command::Dim { 90, { x, y, 13, 9 } }, clip }); break;
            case 2: list.commands.push_back({ command::SkinPiece { x, y, 3, 5, 10, 14 }, clip }); break;
            case 3: list.commands.push_back({ command::Sprite { uint16_t(1 + k % 2), x, y }, clip }); break;
            case 4: list.commands.push_back({ command::Outfit { 3, { 10, 80, 100, 120 }, x, y, 4 }, clip }); break;
            case 5: {
                // A text command holds the range of its characters within the list's shared text,
                // not a string of its own. The start is read before the characters are appended
                // and the end after, so each range covers exactly what this turn added.
                const uint32_t start = uint32_t(list.text.size());
                list.text.insert(list.text.end(), text.begin(), text.end());
                list.commands.push_back(
                    { command::Text { uint8_t(k % 5), { 250, 200, 100 }, x, y, start, uint32_t(list.text.size()) }, clip });
                break;
            }
            default: list.commands.push_back({ command::Picture { 0, x, y }, clip }); break;
            }
        }
        list.pictures.push_back(std::make_shared<const qm::content::Picture>(picture));
    };
    DrawList map = make_draw_list({ 480, 352 });
    push_kinds(map, 480, 352);
    DrawList list = make_draw_list({ 480, 760 });
    Painter painter = make_painter(list, &assets);
    embed_map_list(painter, std::move(map));
    push_put_map(painter, { 0, 400, 480, 352 }, false);
    push_kinds(list, 480, 400);

    const RgbSurface one = draw_on_pool(list, assets, 0);
    const RgbSurface many = draw_on_pool(list, assets, 8);
    // Stops the test if the sizes differ, because the loops below read both surfaces using the
    // width and height of the first one.
    ASSERT_EQ(one.pixels.size(), many.pixels.size());
    // Compares pixel by pixel and stops at the first difference, so the failure names one place,
    // from which the band and the command that drew it can be found.
    for (int32_t y = 0; y < one.height; ++y)
        for (int32_t x = 0; x < one.width; ++x)
            ASSERT_EQ(pixel_at(many, x, y), pixel_at(one, x, y)) << "at (" << x << ", " << y << ")";
    // Both the window's rows and the map's are drawn over, in many colours.
    for (const auto& [first, end] : { std::pair { 0, 400 }, std::pair { 400, 752 } }) {
        // Two blank surfaces would also be equal. Requiring more than 100 colours in the window's
        // rows 0 to 399 and in the map's rows 400 to 751 shows that both parts were really drawn.
        std::set<std::tuple<uint8_t, uint8_t, uint8_t>> colours;
        for (int32_t y = first; y < end; ++y)
            for (int32_t x = 0; x < one.width; ++x) {
                const Pixel pixel = pixel_at(one, x, y);
                colours.insert({ pixel.r, pixel.g, pixel.b });
            }
        EXPECT_GT(colours.size(), 100u) << "rows " << first << " to " << end;
    }
}

TEST(CpuRenderer, RepeatedFrameAllocatesNothing)
{
    const WholeFrame frame = whole_frame(1012, 730, 826, 605);
    DrawingPool pool(8);
    RgbSurface window;
    std::optional<RgbSurface> map;
    std::vector<uint32_t> buffer(1012 * 730);
    // The warm-up lets the window, the map and the renderer's working storage grow to the size
    // this frame needs. It must draw the same frame at the same size as the measured one, or the
    // measured one could still have to grow something.
    for (int warm = 0; warm < 2; ++warm) {
        cpu_draw_frame(frame.list, frame.assets, window, map, pool);
        copy_surface_to_buffer(window, buffer, 1012, pool);
    }
    // The counter sees an allocation...
    allocations = 0;
    counting_allocations = true;
    // Makes exactly two allocations, the vector object and the storage for its 3 integers. Without
    // this check a counter that was not hooked up would make the zero below pass for the wrong
    // reason.
    auto probe = std::make_unique<std::vector<int>>(3);
    counting_allocations = false;
    ASSERT_EQ(allocations.load(), 2);
    // ...and a frame makes none once its buffers have grown.
    allocations = 0;
    counting_allocations = true;
    // The pool's 8 threads are counted along with this one, so the zero holds for the drawing work
    // in every band and for the copy to the buffer.
    cpu_draw_frame(frame.list, frame.assets, window, map, pool);
    copy_surface_to_buffer(window, buffer, 1012, pool);
    counting_allocations = false;
    EXPECT_EQ(allocations.load(), 0);
}

// The light grid goes into the list's own storage, which a warm frame
// reuses, so pushing darkness frame after frame allocates nothing.
TEST(Painter, DarknessInAWarmFrameAllocatesNothing)
{
    LightGrid light = uniform_light({ 40, 50, 60 });
    DrawList list = make_draw_list({ map_width, map_height });
    const auto build_frame = [&](uint8_t shade) {
        // The list is reset and not replaced, which lets it keep its storage from frame to frame.
        // A new list here would allocate on each call and fail the test.
        reset_draw_list(list, { map_width, map_height });
        Painter painter = make_painter(list, nullptr);
        // Changes one cell of the grid in each frame. If the list kept a grid from an earlier
        // frame instead of taking the new contents, the comparison at the end would find a red
        // other than 200.
        light.at(3, 4).red = shade;
        push_fill(painter, { 0, 0, 480, 352 }, { shade, 0, 0 });
        push_darkness(painter, light, 1, 2);
        // A second darkness in the same frame needs a grid separate from the first. Were both
        // commands to share one, the first would end up with the uniform light pushed here.
        push_darkness(painter, uniform_light({ shade, shade, shade }), 0, 0);
    };
    for (uint8_t warm = 0; warm < 2; ++warm)
        build_frame(warm);
    allocations = 0;
    counting_allocations = true;
    build_frame(200);
    counting_allocations = false;
    EXPECT_EQ(allocations.load(), 0);

    // Each command holds what was pushed in this frame.
    ASSERT_EQ(list.commands.size(), 3u);
    // The fill is command 0, so the two darkness commands are 1 and 2. get_if gives null when a
    // command is of another kind, and the ASSERT checks that and the light pointers before they
    // are followed.
    const auto* first = std::get_if<command::Darkness>(&list.commands[1].kind);
    const auto* second = std::get_if<command::Darkness>(&list.commands[2].kind);
    ASSERT_TRUE(first && first->light && second && second->light);
    EXPECT_EQ(*first->light, light);
    EXPECT_EQ(*second->light, uniform_light({ 200, 200, 200 }));
    EXPECT_EQ(first->scroll_x, 1);
    EXPECT_EQ(first->scroll_y, 2);
}

// A copy of an older frame's list (another thread drawing it) keeps its
// light: the next frame writes into another grid.
TEST(Painter, DarknessLeavesAnOlderListsLightAlone)
{
    DrawList list = make_draw_list({ map_width, map_height });
    Painter painter = make_painter(list, nullptr);
    push_darkness(painter, uniform_light({ 10, 10, 10 }), 0, 0);
    // Copying the list copies the command with its pointer to the light, so both lists refer to
    // the same grid at this point. The reset and push that follow may reuse storage only if no
    // other list still refers to it.
    const DrawList older = list;
    reset_draw_list(list, { map_width, map_height });
    painter = make_painter(list, nullptr);
    push_darkness(painter, uniform_light({ 90, 90, 90 }), 0, 0);
    const auto* kept = std::get_if<command::Darkness>(&older.commands.at(0).kind);
    const auto* fresh = std::get_if<command::Darkness>(&list.commands.at(0).kind);
    ASSERT_TRUE(kept && fresh);
    EXPECT_EQ(*kept->light, uniform_light({ 10, 10, 10 }));
    EXPECT_EQ(*fresh->light, uniform_light({ 90, 90, 90 }));
    // Compares the pointers, not the grids: the two lists must hold different grid objects, which
    // is what lets another thread keep reading the older list while the next frame is built.
    EXPECT_NE(kept->light, fresh->light);
}
