/*
 * Checks which rows of the window and of the map a new frame has to draw again, given the list
 * drawn before it. One test compares a fixed list with changed ones and expects exact row ranges,
 * or no answer where a partial redraw is impossible. The other runs an animation through the CPU
 * renderer, redraws only the damaged rows over the surfaces kept from the frame before, and
 * compares the result with the same list drawn whole. Both build their lists with one scene
 * function, so two lists differ only in the arguments changed.
 */
#include "render/frame_damage.h"

#include "render/cpu_renderer.h"
#include "render/light.h"
#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

// A sprite whose rows differ, so that a row drawn from the wrong source
// row shows.
std::vector<uint8_t> striped_sprite()
{
    std::vector<uint8_t> pixels(sprite_bytes);
    for (size_t i = 0; i < sprite_bytes; i += 4) {
        // Four bytes a pixel and 32 pixels a row: byte 132 is pixel 33, in row 1. At row 31 the
        // colours are 226, 45 and 217, so no channel wraps.
        const size_t row = i / 4 / 32;
        pixels[i] = uint8_t(40 + row * 6);
        pixels[i + 1] = uint8_t(200 - row * 5);
        pixels[i + 2] = uint8_t(row * 7);
        pixels[i + 3] = 255;
    }
    return pixels;
}

const Rect whole_map { 0, 0, map_width, map_height };

// A window of `size` with a grey background, a map with a ground fill, a
// sprite at `map_sprite_y` and the light, put at `put`, and a sprite and a
// text of the window above it.
DrawList scene(Size size, Rect put, bool stretch, int32_t map_sprite_y, int32_t window_sprite_y, Color light,
    const std::string& text = "ab")
{
    // The order matters: commands between the two Map commands draw on the map, and PutMap then
    // covers part of the window, so the window's sprite and texts must follow it to stay visible.
    DrawList list = make_draw_list(size);
    const Rect window { 0, 0, size.width, size.height };
    list.commands.push_back({ command::Fill { { 50, 50, 50 }, window }, window });
    list.commands.push_back({ command::Map { true }, whole_map });
    list.commands.push_back({ command::Fill { { 20, 90, 30 }, whole_map }, whole_map });
    list.commands.push_back({ command::Sprite { 3, 100, map_sprite_y }, whole_map });
    list.commands.push_back({ command::Sprite { 3, 300, 200 }, whole_map });
    list.commands.push_back(
        { command::Darkness { 0, 0, std::make_shared<LightGrid>(uniform_light(light)) }, whole_map });
    list.commands.push_back({ command::Map { false }, whole_map });
    list.commands.push_back({ command::PutMap { stretch, put }, window });
    list.commands.push_back({ command::Sprite { 3, 40, window_sprite_y }, window });
    const auto push_text = [&](const std::string& words, int32_t y) {
        // The start is taken before the characters are appended. With "ab" first, "xy" gets
        // offsets 2 to 4; with "abc" it gets 3 to 5, though its words are the same.
        const uint32_t start = uint32_t(list.text.size());
        list.text.insert(list.text.end(), words.begin(), words.end());
        list.commands.push_back({ command::Text { 0, { 255, 255, 255 }, 8, y, start, uint32_t(list.text.size()) }, window });
    };
    push_text(text, 10);
    push_text("xy", 300);
    return list;
}

const Size screen_size { 480, 400 };
const Color full_daylight { 255, 255, 255 };

// The map is put unscaled at the window's origin, so map row n is window row n, and the window's
// rows from 352 on lie below the map.
DrawList plain_scene(int32_t map_sprite_y = 20, int32_t window_sprite_y = 100, Color light = full_daylight,
    const std::string& text = "ab")
{
    return scene(screen_size, whole_map, false, map_sprite_y, window_sprite_y, light, text);
}

} // namespace

TEST(FrameDamage, RowsOfTheCommandsThatDiffer)
{
    const Assets assets = test_assets({ { 3, striped_sprite() } });
    struct Case {
        const char* what;
        DrawList next;
        std::function<void(const std::optional<FrameDamage>&)> check;
    };
    const DrawList drawn = plain_scene();
    // The expectation is captured by value because the checker outlives this call. The failed
    // assertion leaves only the checker, before an empty optional is read.
    const auto exactly = [](FrameDamage expected) {
        return [expected](const std::optional<FrameDamage>& damage) {
            ASSERT_TRUE(damage);
            EXPECT_EQ(damage->window, expected.window);
            EXPECT_EQ(damage->map, expected.map);
        };
    };
    DrawList second_map = plain_scene();
    second_map.commands.push_back({ command::Map { true }, whole_map });
    second_map.commands.push_back({ command::Map { false }, whole_map });
    DrawList text_moved = plain_scene();
    // Two unused characters in front shift every text by 2, and the loop moves the offsets along,
    // so each command still names the same words.
    text_moved.text.insert(text_moved.text.begin(), { 'q', 'q' });
    for (DrawCommand& entry : text_moved.commands)
        if (auto* text = std::get_if<command::Text>(&entry.kind)) {
            text->start += 2;
            text->end += 2;
        }
    // Ranges are half-open and cover the old and the new place: a 32-row sprite going from 100 to
    // 120 damages 100 to 152.
    const Case cases[] = {
        { "the same frame", plain_scene(), exactly({ {}, {} }) },
        { "the window's sprite moved down 20 rows", plain_scene(20, 120), exactly({ { 100, 152 }, {} }) },
        // The map's rows reach the window with a row to spare on each side.
        { "the map's sprite moved down 8 rows", plain_scene(28), exactly({ { 19, 61 }, { 20, 60 } }) },
        { "the light changed", plain_scene(20, 100, { 90, 90, 120 }), exactly({ { 0, 352 }, { 0, 352 } }) },
        { "the same texts at other offsets", text_moved, exactly({ {}, {} }) },
        { "the first text changed",
            plain_scene(20, 100, full_daylight, "abc"),
            [](const std::optional<FrameDamage>& damage) {
                ASSERT_TRUE(damage);
                EXPECT_TRUE(damage->map.empty());
                EXPECT_LE(damage->window.first, 10);
                EXPECT_GT(damage->window.end, 10);
                // The bound of 100 leaves out the window's sprite at 100 and the text at 300,
                // whose offsets have moved by one character.
                EXPECT_LT(damage->window.end, 100) << "the later text, the sprite and the map are as they were";
            } },
        { "another size", scene({ 480, 401 }, whole_map, false, 20, 100, full_daylight),
            [](const std::optional<FrameDamage>& damage) { EXPECT_FALSE(damage); } },
        { "a second map", second_map, [](const std::optional<FrameDamage>& damage) { EXPECT_FALSE(damage); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(frame_damage(drawn, c.next, assets));
    }
}

// Frames whose map and window change a little at a time, drawn again only
// in their damaged rows over the frame before, give the pixels of each
// frame drawn whole, wherever and however the map is put: copied, cut
// from the middle, stretched up by a fraction or twice, and shrunk.
TEST(FrameDamage, PartialRedrawsGiveTheWholeFramesPixelsThroughEveryPlacement)
{
    const Assets assets = test_assets({ { 3, striped_sprite() } });
    struct Placement {
        const char* what;
        Size size;
        Rect put;
        bool stretch;
    };
    // The factors against the 480 by 352 map are 720 / 480 = 1.5, 960 / 480 = 2 and 300 / 480 =
    // 0.625.
    const Placement placements[] = {
        { "copied", { 480, 400 }, whole_map, false },
        { "cut", { 420, 330 }, { 10, 12, 400, 300 }, false },
        { "stretched by 1.5", { 730, 540 }, { 4, 6, 720, 528 }, false },
        { "stretched twice", { 960, 720 }, { 0, 0, 960, 704 }, false },
        { "shrunk", { 320, 240 }, { 8, 8, 300, 220 }, true },
    };
    for (const Placement& placement : placements) {
        SCOPED_TRACE(placement.what);
        // These live across the frames of a placement: a partial redraw leaves the other rows as
        // the frame before drew them.
        RgbSurface window;
        std::optional<RgbSurface> map;
        std::vector<uint32_t> buffer(size_t(placement.size.width) * placement.size.height);
        std::optional<DrawList> drawn;
        int partial = 0;
        for (int frame = 0; frame < 24; ++frame) {
            // The light changes at frames 12 and 15, damaging the whole map. The map's sprite ends
            // at 3 + 23 * 13 = 302, so its 32 rows stay on the map.
            const Color light = frame >= 12 && frame < 15 ? Color { 150, 140, 200 } : full_daylight;
            DrawList list = scene(placement.size, placement.put, placement.stretch, 3 + frame * 13, 60 + frame % 5,
                light, frame % 7 == 0 ? "ab" : "cd");
            const std::optional<FrameDamage> damage = drawn ? frame_damage(*drawn, list, assets) : std::nullopt;
            if (damage) {
                cpu_redraw_frame_into_buffer(list, assets, window, map, *damage, buffer, placement.size.width);
                // Only damage smaller than the window counts, so reporting every row each time
                // would fail the count below.
                partial += damage->window.end - damage->window.first < placement.size.height ? 1 : 0;
            } else {
                cpu_draw_frame_into_buffer(list, assets, window, map, buffer, placement.size.width);
            }
            // The reference starts from fresh surfaces, so nothing stale can hide in both
            // pictures.
            RgbSurface whole;
            std::optional<RgbSurface> whole_map_picture;
            std::vector<uint32_t> whole_buffer(buffer.size());
            cpu_draw_frame_into_buffer(list, assets, whole, whole_map_picture, whole_buffer, placement.size.width);
            ASSERT_TRUE(window.pixels == whole.pixels) << "frame " << frame;
            ASSERT_TRUE(buffer == whole_buffer) << "frame " << frame;
            // The list is kept only after both draws, as the next frame is compared with it.
            drawn = std::move(list);
        }
        // Frame 0 has nothing before it and is drawn whole, which leaves 23 frames that can be
        // partial.
        EXPECT_GE(partial, 12);
    }
}
