// The GPU renderer against the CPU renderer, pixel for pixel (see
// gpu_compare.h), and the GPU frame's steps.

#include "render/cpu_renderer.h"
#include "render/draw_list_text.h"
#include "render/gpu/gpu_frame.h"
#include "render/gpu/gpu_renderer.h"
#include "render/gpu/headless_gl.h"
#include "render/light.h"
#include "render/png_file.h"
#include "render/tests/gpu_compare.h"
#include "render/tests/synthetic.h"

#include "content/files.h"
#include "content/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

using namespace qm::render;
using namespace qm::render::testing;
using qm::render::gpu::GpuRenderer;

namespace {

GpuRenderer make_renderer(const Assets& assets)
{
    return make_gpu_renderer(assets);
}

// The synthetic world of these tests: sprites of every alpha, masks of
// every part pattern, a skin with transparent holes, the test font.
struct World {
    Assets assets;
    // Tests pick these by index: 0 is 37 by 21, 1 is 5 by 90 and 2 is empty. Lists share the
    // pointers, so the same picture keeps one address across frames.
    std::vector<SharedPicture> pictures;
};

std::vector<uint8_t> random_sprite(std::mt19937& random, bool mask)
{
    std::vector<uint8_t> pixels(sprite_bytes);
    // Masks take each channel from four levels only, so full, half, barely set and unset channels
    // meet in many combinations, where free random bytes would seldom give an exact 0 or 255.
    const std::array<uint8_t, 4> levels { 0, 1, 128, 255 };
    for (size_t i = 0; i < sprite_bytes; i += 4) {
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = mask ? levels[random() % 4] : uint8_t(random());
        // About a quarter of the pixels are fully transparent. The rest get 1 to 255, so alpha 0
        // comes only from the first branch.
        pixels[i + 3] = random() % 4 == 0 ? 0 : uint8_t(1 + random() % 255);
    }
    return pixels;
}

qm::content::Picture random_picture(std::mt19937& random, uint32_t width, uint32_t height)
{
    qm::content::Picture picture = blank_picture(width, height);
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = uint8_t(random());
        picture.pixels[i + 1] = uint8_t(random());
        picture.pixels[i + 2] = uint8_t(random());
        // Setting the lowest bit keeps this branch from giving 0: only the one pixel in five
        // chosen above is a hole.
        picture.pixels[i + 3] = random() % 5 == 0 ? 0 : uint8_t(random() | 1);
    }
    return picture;
}

World make_world()
{
    // The seed is fixed and one generator feeds everything below, so an added or moved draw
    // changes all sprites and pictures after it.
    std::mt19937 random(7);
    std::map<uint16_t, std::vector<uint8_t>> sprites;
    // Ids 31 to 40 are masks, those below are plain sprites. Ids in the tests rely on this split.
    for (uint16_t id = 1; id <= 40; ++id)
        sprites[id] = random_sprite(random, id > 30);
    sprites[41] = flat_sprite(0, 0, 0, 0); // No coloured pixel: absent.
    // 599 is the last id below the 600 passed on below. Ids between these, such as 300, are given
    // no pixels and serve as missing sprites.
    sprites[520] = random_sprite(random, false);
    sprites[599] = random_sprite(random, false);
    World world { test_assets(std::move(sprites), 600, random_picture(random, 70, 50)), {} };
    world.pictures.push_back(std::make_shared<const qm::content::Picture>(random_picture(random, 37, 21)));
    world.pictures.push_back(std::make_shared<const qm::content::Picture>(random_picture(random, 5, 90)));
    world.pictures.push_back(std::make_shared<const qm::content::Picture>(blank_picture(0, 0)));
    return world;
}

World& world()
{
    // Built on first use and then shared by the tests, so they must not change it.
    static World shared = make_world();
    return shared;
}

GpuRenderer& world_renderer()
{
    // Making the renderer first builds the world and the GL context. Local statics are destroyed
    // in reverse order of completion, so both outlive the renderer. Its caches carry over from
    // test to test; a test that depends on a fresh cache or frame count makes its own.
    static GpuRenderer renderer = make_renderer(world().assets);
    return renderer;
}

::testing::AssertionResult draws_alike(const DrawList& list, const std::string& name)
{
    // The name becomes the stem of the PNG files written on a difference, so two lists with one
    // name would overwrite each other's pictures.
    return same_pixels(draw_on_cpu(list, world().assets), draw_on_gpu(world_renderer(), list), name);
}

void push(DrawList& list, DrawKind kind, Rect clip)
{
    list.commands.push_back({ std::move(kind), clip });
}

uint32_t add_text(DrawList& list, std::string_view text)
{
    list.text.insert(list.text.end(), text.begin(), text.end());
    // The new size is the end offset of the text just added, one past its last byte.
    return uint32_t(list.text.size());
}

command::Text text_command(DrawList& list, std::string_view text, uint8_t font, Color color, int32_t x, int32_t y)
{
    // The start must be read before the text is added. On a list that already holds 3 bytes, "AA"
    // gives 3 and 5. Nested in a call of push, this runs before the command is appended.
    const uint32_t start = uint32_t(list.text.size());
    const uint32_t end = add_text(list, text);
    return { font, color, x, y, start, end };
}

// A list with a grey, patterned background so that every command has
// something to overwrite, dim and darken.
DrawList patterned(Size size)
{
    // The stripes are 3 wide and start every 7 columns, so 4 columns of the plain colour show
    // between them. Their colours wrap as bytes: at x = 56 the red is 280 - 256 = 24.
    DrawList list = make_draw_list(size);
    const Rect whole { 0, 0, size.width, size.height };
    push(list, command::Fill { { 90, 100, 110 }, whole }, whole);
    for (int32_t x = 0; x < size.width; x += 7)
        push(list, command::Fill { { uint8_t(x * 5), 200, uint8_t(255 - x) }, { x, 0, 3, size.height } }, whole);
    return list;
}

std::shared_ptr<const LightGrid> light_grid(std::mt19937& random)
{
    auto grid = std::make_shared<LightGrid>();
    for (LightField& field : grid->fields)
        field = { int32_t(random() % 256), int32_t(random() % 256), int32_t(random() % 256) };
    return grid;
}

} // namespace

TEST(GpuRenderer, EmptyListIsBlack)
{
    // With no commands, the picture is only what each renderer starts a frame with, so pixels left
    // over from an earlier frame of the shared renderer would show here.
    EXPECT_TRUE(draws_alike(make_draw_list({ 33, 17 }), "empty"));
}

TEST(GpuRenderer, EveryCommandKindDrawsAsOnTheCpu)
{
    const Size size { 96, 64 };
    const Rect whole { 0, 0, size.width, size.height };
    struct Case {
        std::string name;
        std::function<void(DrawList&)> add;
    };
    std::mt19937 random(3);
    // The grid is made once, before the cases, which capture it by reference and run while it is
    // still in scope.
    const auto grid = light_grid(random);
    // Each case adds its commands to a fresh patterned list, so cases do not affect each other.
    // Several sit at the limits: dimming by 0 and 255, a piece reaching from -10 to 80 across a
    // skin 70 wide, sprite ids without pixels or past the count, and a mask, 41, that has no
    // coloured pixel.
    const std::vector<Case> cases {
        { "fill", [&](DrawList& l) { push(l, command::Fill { { 1, 2, 3 }, { -5, 10, 40, 80 } }, whole); } },
        { "dim", [&](DrawList& l) { push(l, command::Dim { 128, { 10, 10, 50, 30 } }, whole); } },
        { "dim-none", [&](DrawList& l) { push(l, command::Dim { 0, { 0, 0, 96, 64 } }, whole); } },
        { "dim-all", [&](DrawList& l) { push(l, command::Dim { 255, { 0, 0, 96, 64 } }, whole); } },
        { "skin-piece", [&](DrawList& l) { push(l, command::SkinPiece { 3, 4, 10, 5, 40, 30 }, whole); } },
        { "skin-piece-past-the-skin",
            [&](DrawList& l) { push(l, command::SkinPiece { 3, 4, -10, 30, 90, 40 }, whole); } },
        { "sprite", [&](DrawList& l) { push(l, command::Sprite { 5, 20, 10 }, whole); } },
        { "sprite-of-a-broken-sheet", [&](DrawList& l) { push(l, command::Sprite { 300, 20, 10 }, whole); } },
        { "sprite-past-the-count", [&](DrawList& l) { push(l, command::Sprite { 700, 20, 10 }, whole); } },
        { "sprite-of-the-second-sheet", [&](DrawList& l) { push(l, command::Sprite { 520, -8, 40 }, whole); } },
        { "outfit", [&](DrawList& l) { push(l, command::Outfit { 6, { 10, 50, 90, 132 }, 30, 20, uint16_t(33) }, whole); } },
        { "outfit-black-parts",
            [&](DrawList& l) { push(l, command::Outfit { 6, { 133, 200, 255, 140 }, 30, 20, uint16_t(34) }, whole); } },
        { "outfit-without-mask", [&](DrawList& l) { push(l, command::Outfit { 7, { 1, 2, 3, 4 }, 30, 20, {} }, whole); } },
        { "outfit-with-missing-mask",
            [&](DrawList& l) { push(l, command::Outfit { 7, { 1, 2, 3, 4 }, 30, 20, uint16_t(41) }, whole); } },
        { "text",
            [&](DrawList& l) { push(l, text_command(l, "A,i?|A A", 1, { 255, 128, 0 }, 5, 20), whole); } },
        { "text-odd-characters",
            [&](DrawList& l) {
                // Mixes control characters, characters of two and three bytes and two stray bytes
                // that begin no valid sequence. The start at -3 puts the text's beginning across
                // the left edge.
                push(l, text_command(l, "A\tA\nA\xE2\x82\xAC\xC3\xA9\x80\xFF|", 0, { 200, 100, 50 }, -3, 30), whole);
            } },
        { "text-in-a-negative-spacing-font",
            [&](DrawList& l) { push(l, text_command(l, "AAAA", 2, { 100, 255, 255 }, 5, 5), whole); } },
        { "picture", [&](DrawList& l) {
             // The picture goes into the list first, because the command refers to it by its
             // index, the last one.
             l.pictures.push_back(world().pictures[0]);
             push(l, command::Picture { uint32_t(l.pictures.size() - 1), 50, 40 }, whole);
         } },
        { "empty-picture", [&](DrawList& l) {
             // A picture of 0 by 0 has no pixels to upload or draw, yet the frame must still
             // succeed.
             l.pictures.push_back(world().pictures[2]);
             push(l, command::Picture { uint32_t(l.pictures.size() - 1), 5, 4 }, whole);
         } },
        { "darkness-in-the-window", [&](DrawList& l) { push(l, command::Darkness { 5, -7, grid }, whole); } },
        { "map-copied", [&](DrawList& l) {
             // Inside the map block the clips are in the map's own 480 by 352 coordinates, not the
             // window's.
             push(l, command::Map { true }, { 0, 0, 480, 352 });
             push(l, command::Fill { { 200, 10, 10 }, { 100, 100, 300, 100 } }, { 0, 0, 480, 352 });
             push(l, command::Darkness { 0, 0, grid }, { 0, 0, 480, 352 });
             // The block is closed before PutMap, which then draws the finished map onto the
             // window. The window is 96 by 64, so only the map's upper left corner shows.
             push(l, command::Map { false }, whole);
             push(l, command::PutMap { false, { 0, 0, 480, 352 } }, whole);
         } },
        { "put-map-without-map", [&](DrawList& l) { push(l, command::PutMap { true, { 10, 10, 50, 30 } }, whole); } },
    };
    for (const Case& c : cases) {
        // A new list for each case keeps texts, pictures and map blocks of one case out of the
        // next.
        DrawList list = patterned(size);
        c.add(list);
        EXPECT_TRUE(draws_alike(list, c.name));
    }
}

TEST(GpuRenderer, ClipsCutEveryKind)
{
    const Size size { 80, 60 };
    // In order: inside the window, across its upper left corner, past its lower right corner, zero
    // wide, negative in height, and wholly outside. The last three must leave the pattern
    // untouched.
    const std::vector<Rect> clips { { 10, 5, 30, 20 }, { -20, -20, 35, 40 }, { 70, 50, 100, 100 }, { 20, 20, 0, 10 },
        { 20, 20, 10, -3 }, { 100, 0, 10, 10 } };
    int n = 0;
    for (const Rect& clip : clips) {
        DrawList list = patterned(size);
        // The first picture of a new list, so the Picture command below names it as 0.
        list.pictures.push_back(world().pictures[0]);
        // Every command gets the same clip and overlaps others, so a wrong clip or a wrong order
        // of drawing changes the picture.
        push(list, command::Fill { { 250, 250, 0 }, { 0, 0, 80, 60 } }, clip);
        push(list, command::Dim { 100, { 0, 0, 80, 60 } }, clip);
        push(list, command::SkinPiece { 0, 0, 0, 0, 70, 50 }, clip);
        push(list, command::Sprite { 3, 8, 2 }, clip);
        push(list, command::Outfit { 4, { 20, 40, 60, 80 }, 25, 20, uint16_t(35) }, clip);
        push(list, text_command(list, "AAA,|iA", 1, { 255, 255, 255 }, 12, 12), clip);
        push(list, command::Picture { 0, 30, 30 }, clip);
        EXPECT_TRUE(draws_alike(list, "clip-" + std::to_string(n++)));
    }
}

TEST(GpuRenderer, MapViewsCopyCutAndStretch)
{
    std::mt19937 random(11);
    const auto grid = light_grid(random);
    // A view larger than the map on either side is stretched even when not asked, as with 481 by
    // 352. A smaller one is cut unless stretching is asked for, and one of exactly 480 by 352 is
    // copied either way. Some views start at negative places or run past the window, so the part
    // that shows begins in the middle of the scaled map.
    const std::vector<std::pair<Size, command::PutMap>> views {
        { { 500, 400 }, { false, { 10, 20, 480, 352 } } },
        { { 500, 400 }, { true, { 10, 20, 480, 352 } } },
        { { 500, 400 }, { false, { 5, 5, 400, 352 } } },
        { { 500, 400 }, { false, { 5, 5, 400, 300 } } },
        { { 500, 400 }, { true, { 5, 5, 400, 300 } } },
        { { 500, 400 }, { false, { 0, 0, 481, 352 } } },
        { { 970, 720 }, { false, { 5, 8, 960, 704 } } },
        { { 700, 500 }, { false, { -30, -40, 657, 481 } } },
        { { 300, 200 }, { false, { 100, 50, 900, 660 } } },
        { { 640, 480 }, { true, { 0, 0, 480, 400 } } },
        { { 200, 100 }, { true, { 3, 3, 97, 71 } } },
    };
    int n = 0;
    for (const auto& [size, put] : views) {
        DrawList list = patterned(size);
        push(list, command::Map { true }, { 0, 0, 480, 352 });
        // Sharp edges everywhere, so that every weight shows.
        for (int32_t y = 0; y < 352; y += 16)
            for (int32_t x = 0; x < 480; x += 16)
                push(list, command::Fill { { uint8_t(x), uint8_t(y), uint8_t(x ^ y) }, { x, y, 9, 5 } },
                    { 0, 0, 480, 352 });
        // The two sprites fill opposite corners of the map: 448 + 32 = 480 and 320 + 32 = 352.
        // They give the outermost rows and columns detail, where a stretch has no neighbour to
        // blend with on one side.
        push(list, command::Sprite { 9, 0, 0 }, { 0, 0, 480, 352 });
        push(list, command::Sprite { 10, 448, 320 }, { 0, 0, 480, 352 });
        // An offset other than zero, and different in x and y, shows a renderer that ignores or
        // swaps the two.
        push(list, command::Darkness { 13, 29, grid }, { 0, 0, 480, 352 });
        push(list, command::Map { false }, { 0, 0, size.width, size.height });
        push(list, put, { 0, 0, size.width, size.height });
        EXPECT_TRUE(draws_alike(list, "view-" + std::to_string(n++)));
    }
}

TEST(GpuRenderer, SampleFrameDrawsAsOnTheCpu)
{
    // Needs the content already built in the build tree; without it the assertion ends the test
    // here.
    const std::filesystem::path content_folder = std::filesystem::path(QM_BINARY_DIR) / "content";
    auto content = qm::content::open_content(content_folder);
    ASSERT_TRUE(content) << qm::content::describe_content_error(content.error());
    auto assets = assets_load(std::make_shared<const qm::content::Content>(std::move(*content)));
    ASSERT_TRUE(assets) << assets.error().text();
    const auto source = qm::content::read_file_bytes(std::filesystem::path(QM_TEST_INPUTS) / "sample-frame.txt");
    ASSERT_TRUE(source);
    // The view points into the bytes of source, which therefore has to stay alive during parsing.
    const auto parsed = parse_draw_list_text(
        std::string_view(reinterpret_cast<const char*>(source->data()), source->size()), QM_TEST_INPUTS);
    ASSERT_TRUE(parsed) << parsed.error().text();
    // A renderer belongs to the assets it was made with, so the shared one, made for the synthetic
    // world, cannot draw this frame. For the same reason the comparisons below name the assets
    // themselves.
    GpuRenderer renderer = make_renderer(*assets);
    // Twice: the second frame finds its sprites and pictures uploaded.
    EXPECT_TRUE(same_pixels(draw_on_cpu(parsed->list, *assets), draw_on_gpu(renderer, parsed->list), "sample-frame"));
    // A separate name keeps the pictures of the first comparison if both fail.
    EXPECT_TRUE(same_pixels(draw_on_cpu(parsed->list, *assets), draw_on_gpu(renderer, parsed->list), "sample-frame-again"));
}

namespace {

Rect random_rect(std::mt19937& random, Size size)
{
    // Both ends are included: between(-5, 136) picks one of 142 values. Widths and heights can
    // thus be zero or negative, and places can lie outside the target.
    const auto between = [&](int32_t low, int32_t high) { return low + int32_t(random() % uint32_t(high - low + 1)); };
    return { between(-40, size.width + 10), between(-40, size.height + 10), between(-5, size.width + 40),
        between(-5, size.height + 40) };
}

std::string random_text(std::mt19937& random)
{
    // Pieces are joined blindly, so a lone lead byte may meet a stray continuation byte: "\xC3"
    // followed by "\x80" becomes one valid character, while "\xC3" before "A" stays malformed.
    static const std::vector<std::string> pieces { "A", ",", "i", "?", "|", " ", "\n", "\t", "\x01", "\x7f",
        "\xC3\xA9", "\xC2\xA0", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xFF", "AAi", "b" };
    std::string text;
    // From 0 to 11 pieces; with 0 the command's start and end are equal.
    const size_t count = random() % 12;
    for (size_t i = 0; i < count; ++i)
        text += pieces[random() % pieces.size()];
    return text;
}

// A list of random commands of every kind: clips inside, across and
// outside the target, overlapping rectangles, map blocks with darkness and
// put-maps of every kind of size.
DrawList random_list(std::mt19937& random)
{
    // The size runs from 1 by 1 to 520 by 400, so windows both smaller and larger than the map
    // occur.
    const Size size { int32_t(1 + random() % 520), int32_t(1 + random() % 400) };
    DrawList list = make_draw_list(size);
    const Rect whole { 0, 0, size.width, size.height };
    const Rect map_whole { 0, 0, 480, 352 };
    // Besides plain sprites and masks, this has ids without pixels (0 and 300), the one with no
    // coloured pixel (41), the last valid one (599) and one past the count (700).
    const std::vector<uint16_t> sprite_ids { 1, 2, 5, 17, 29, 30, 31, 38, 40, 41, 0, 300, 520, 599, 700 };
    // Tells which target the commands go to at this point of the list. Nothing closes a block at
    // the end, so a list may finish with the map still open.
    bool in_map = false;
    const size_t count = 1 + random() % 70;
    for (size_t i = 0; i < count; ++i) {
        const Size target = in_map ? Size { 480, 352 } : size;
        // One clip in three is random; the others are the whole of the current target, so that
        // most commands leave visible pixels.
        const Rect clip = random() % 3 == 0 ? random_rect(random, target) : (in_map ? map_whole : whole);
        const Rect rect = random_rect(random, target);
        // Values 0 to 12: sprites and texts hold two of them each and come up twice as often as
        // the other kinds. The default is 12 alone.
        switch (random() % 13) {
        case 0:
            // The clip is that of the target being switched to, so the command must be pushed
            // before in_map changes.
            push(list, command::Map { !in_map }, in_map ? whole : map_whole);
            in_map = !in_map;
            break;
        case 1:
            push(list, command::Fill { { uint8_t(random()), uint8_t(random()), uint8_t(random()) }, rect }, clip);
            break;
        case 2:
            push(list, command::Dim { uint8_t(random()), rect }, clip);
            break;
        case 3:
            // The place in the skin runs from -10 to 79 and from -10 to 59, past the 70 by 50 skin
            // on every side.
            push(list, command::SkinPiece { rect.x, rect.y, int32_t(random() % 90) - 10, int32_t(random() % 70) - 10,
                rect.w, rect.h }, clip);
            break;
        case 4:
        case 5:
            push(list, command::Sprite { sprite_ids[random() % sprite_ids.size()], rect.x, rect.y }, clip);
            break;
        case 6: {
            // One outfit in four has no mask. The others take any id of the list, including plain
            // sprites and missing ones.
            std::optional<uint16_t> mask;
            if (random() % 4 != 0)
                mask = sprite_ids[random() % sprite_ids.size()];
            push(list, command::Outfit { sprite_ids[random() % sprite_ids.size()],
                { uint8_t(random() % 140), uint8_t(random() % 140), uint8_t(random() % 140), uint8_t(random() % 140) },
                rect.x, rect.y, mask }, clip);
            break;
        }
        case 7:
        case 8:
            push(list, text_command(list, random_text(random), uint8_t(random() % 5),
                { uint8_t(random()), uint8_t(random()), uint8_t(random()) }, rect.x, rect.y), clip);
            break;
        case 9: {
            // A picture is added anew for each command, so the same pointer may stand at several
            // indices of one list.
            list.pictures.push_back(world().pictures[random() % world().pictures.size()]);
            push(list, command::Picture { uint32_t(list.pictures.size() - 1), rect.x, rect.y }, clip);
            break;
        }
        case 10:
            push(list, command::Darkness { int32_t(random() % 200) - 100, int32_t(random() % 200) - 100,
                light_grid(random) }, clip);
            break;
        case 11: {
            // Copies, middle cuts and stretches, inside and across the window.
            const std::array<Size, 6> sizes { { { 480, 352 }, { 300, 200 }, { 481, 352 }, { 480, 353 },
                { int32_t(random() % 1000), int32_t(random() % 800) }, { int32_t(random() % 480), int32_t(random() % 352) } } };
            // The sizes are the exact map, a smaller cut, one column or one row too many, any size
            // up to 999 by 799, and one below the map's. PutMap may also come up while the map
            // itself is the target.
            const Size view = sizes[random() % sizes.size()];
            push(list, command::PutMap { random() % 2 == 0, { rect.x, rect.y, view.width, view.height } }, clip);
            break;
        }
        default:
            // A third of the rectangle, rounded toward zero, gives small fills that leave more of
            // the earlier commands visible; a width of -5 becomes -1 and -2 becomes 0.
            push(list, command::Fill { { uint8_t(random()), 0, 255 }, { rect.x, rect.y, rect.w / 3, rect.h / 3 } }, clip);
            break;
        }
    }
    return list;
}

} // namespace

TEST(GpuRenderer, RandomListsDrawAsOnTheCpu)
{
    // One generator runs through all lists, so list n can be made again only by making the n lists
    // before it. The first difference ends the test.
    std::mt19937 random(2024);
    for (int n = 0; n < 120; ++n) {
        const DrawList list = random_list(random);
        ASSERT_TRUE(draws_alike(list, "random-" + std::to_string(n))) << "list " << n << " of " << list.commands.size()
                                                                        << " commands";
    }
}

TEST(GpuFrame, PicturesShareAStepOnlyWithThemselves)
{
    World& shared = world();
    std::vector<uint8_t> state(601, 0);
    gpu::GpuFrameContext context { shared.assets, {}, state };
    gpu::GpuFrame frame;
    DrawList list = make_draw_list({ 100, 100 });
    const Rect whole { 0, 0, 100, 100 };
    // Entries 0 and 1 are the same picture and entry 2 is another, so steps must be told apart by
    // the picture itself and not by its index.
    list.pictures = { shared.pictures[0], shared.pictures[0], shared.pictures[1] };
    push(list, command::Fill { { 1, 1, 1 }, { 0, 0, 10, 10 } }, whole);
    push(list, command::Picture { 0, 0, 0 }, whole);
    push(list, command::Picture { 1, 5, 5 }, whole);
    push(list, command::Picture { 2, 5, 5 }, whole);
    gpu::build_gpu_frame(list, context, frame);
    // The fill needs no picture and joins the first step: instances 0 to 2 are the fill and the
    // two uses of one picture, under its first index, 0. The other picture starts a new step at
    // instance 3.
    ASSERT_EQ(frame.steps.size(), 2u);
    const auto& first = std::get<gpu::QuadsStep>(frame.steps[0]);
    const auto& second = std::get<gpu::QuadsStep>(frame.steps[1]);
    EXPECT_EQ(first.first, 0u);
    EXPECT_EQ(first.end, 3u);
    EXPECT_EQ(first.picture, 0u);
    EXPECT_EQ(second.first, 3u);
    EXPECT_EQ(second.end, 4u);
    EXPECT_EQ(second.picture, 2u);
}

TEST(GpuFrame, DimmingsAndTargetsCutTheSteps)
{
    World& shared = world();
    // One entry for each id from 0 to 600, all starting at 0. Building the frame uses this and the
    // assets, and no renderer.
    std::vector<uint8_t> state(601, 0);
    gpu::GpuFrameContext context { shared.assets, {}, state };
    gpu::GpuFrame frame;
    DrawList list = make_draw_list({ 100, 100 });
    const Rect whole { 0, 0, 100, 100 };
    push(list, command::Fill { { 1, 1, 1 }, { 0, 0, 10, 10 } }, whole);
    push(list, command::Dim { 10, { 0, 0, 10, 10 } }, whole);
    push(list, command::Fill { { 1, 1, 1 }, { 0, 0, 10, 10 } }, whole);
    push(list, command::Map { true }, { 0, 0, 480, 352 });
    push(list, command::Sprite { 1, 0, 0 }, { 0, 0, 480, 352 });
    push(list, command::Sprite { 1, 40, 0 }, { 0, 0, 480, 352 });
    push(list, command::Map { false }, whole);
    push(list, command::PutMap { false, { 0, 0, 480, 352 } }, whole);
    push(list, command::Dim { 10, { 200, 200, 10, 10 } }, whole); // Outside the window: no step.
    gpu::build_gpu_frame(list, context, frame);
    // Nine commands give five steps: fill, dimming, fill, the two sprites on the map, and the
    // map's view. The Map commands only change the target and add no step of their own.
    ASSERT_EQ(frame.steps.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<gpu::QuadsStep>(frame.steps[0]));
    // The first fill took instance 0, so the dimming is instance 1. It works on the pixels already
    // drawn, so the fills before and after it cannot share a step.
    EXPECT_EQ(std::get<gpu::CopyAndDimStep>(frame.steps[1]).instance, 1u);
    EXPECT_EQ(std::get<gpu::QuadsStep>(frame.steps[2]).target, gpu::GpuTarget::Window);
    const auto& map = std::get<gpu::QuadsStep>(frame.steps[3]);
    EXPECT_EQ(map.target, gpu::GpuTarget::Map);
    EXPECT_EQ(map.end - map.first, 2u);
    EXPECT_EQ(std::get<gpu::ViewMapStep>(frame.steps[4]).view.stretched, 0);
    EXPECT_EQ(frame.wanted_sprites, std::vector<uint16_t> { 1 }); // Wanted once.
}

TEST(GpuFrame, PutMapsStretchWhenLargerOrAsked)
{
    // Stretching is asked for, but at exactly 480 by 352 there is nothing to scale, so the map is
    // copied.
    EXPECT_FALSE(gpu::put_map_stretches({ true, { 0, 0, 480, 352 } }));
    // One column more than the map is enough to stretch without being asked.
    EXPECT_TRUE(gpu::put_map_stretches({ false, { 0, 0, 481, 352 } }));
    EXPECT_FALSE(gpu::put_map_stretches({ false, { 0, 0, 400, 300 } }));
    EXPECT_TRUE(gpu::put_map_stretches({ true, { 0, 0, 400, 300 } }));
}

TEST(GpuFrame, InstanceBufferGrowsInPowersOfTwo)
{
    // The result is the smallest power of two that holds the count, and at least 1, so an empty
    // frame still gets a buffer. A count that is already a power of two, such as 1024, is not
    // doubled.
    EXPECT_EQ(gpu::instance_capacity(0), 1u);
    EXPECT_EQ(gpu::instance_capacity(1), 1u);
    EXPECT_EQ(gpu::instance_capacity(2), 2u);
    EXPECT_EQ(gpu::instance_capacity(13), 16u);
    EXPECT_EQ(gpu::instance_capacity(1024), 1024u);
}

TEST(GpuRenderer, PicturesLeaveTheCacheAfterFourFramesUnused)
{
    // The test counts frames from 1, so it needs a renderer that has drawn nothing yet.
    GpuRenderer renderer = make_renderer(world().assets);
    DrawList with_picture = make_draw_list({ 50, 50 });
    with_picture.pictures.push_back(world().pictures[0]);
    push(with_picture, command::Picture { 0, 0, 0 }, { 0, 0, 50, 50 });
    const DrawList without = make_draw_list({ 50, 50 });
    // The cache is keyed by the picture's address, which stays valid because the world holds the
    // picture.
    const qm::content::Picture* key = world().pictures[0].get();
    ASSERT_TRUE(gpu::gpu_draw_frame(renderer, with_picture)); // Frame 1.
    // This second use must renew the picture's last frame. Counted from frame 1, it would already
    // be gone at frame 5, as 5 - 1 = 4.
    ASSERT_TRUE(gpu::gpu_draw_frame(renderer, with_picture)); // Frame 2.
    for (int frame = 3; frame <= 5; ++frame)
        ASSERT_TRUE(gpu::gpu_draw_frame(renderer, without));
    EXPECT_TRUE(renderer.pictures.contains(key)); // 5 - 2 < 4.
    ASSERT_TRUE(gpu::gpu_draw_frame(renderer, without));
    EXPECT_FALSE(renderer.pictures.contains(key)); // 6 - 2 >= 4.
}

TEST(GpuRenderer, AWindowOfANewSizeIsMadeAnew)
{
    // The same renderer that draws_alike uses, so its window size below is the one left by that
    // draw.
    GpuRenderer& renderer = world_renderer();
    // One column more and then back again: a window texture kept from the larger size would show
    // in the third round.
    for (const Size size : { Size { 40, 30 }, Size { 41, 30 }, Size { 40, 30 } }) {
        DrawList list = patterned(size);
        EXPECT_TRUE(draws_alike(list, "size-" + std::to_string(size.width)));
        EXPECT_EQ(renderer.window_size, size);
    }
}

TEST(GpuRenderer, AFailedFrameLeavesTheRendererUsable)
{
    // A fresh renderer has not uploaded sprite 12 yet, which the last comparison depends on.
    GpuRenderer renderer = make_renderer(world().assets);
    // Wider than any GL texture may be: the window texture cannot be made.
    DrawList too_wide = make_draw_list({ 1 << 20, 8 });
    push(too_wide, command::Sprite { 12, 0, 0 }, { 0, 0, 1 << 20, 8 });
    const auto failed = gpu::gpu_draw_frame(renderer, too_wide);
    ASSERT_FALSE(failed);
    // The message must name the window, so a failure for some other reason does not pass as this
    // one.
    EXPECT_NE(failed.error().text().find("window"), std::string::npos) << failed.error().text();
    // The sprite it wanted was never uploaded: the next frame uploads it.
    DrawList list = patterned({ 64, 48 });
    // The same sprite as in the failed frame: had that frame left it marked as uploaded, it would
    // be drawn here without its pixels and differ from the CPU's picture.
    push(list, command::Sprite { 12, 5, 6 }, { 0, 0, 64, 48 });
    EXPECT_TRUE(same_pixels(draw_on_cpu(list, world().assets), draw_on_gpu(renderer, list), "after-a-failure"));
}
