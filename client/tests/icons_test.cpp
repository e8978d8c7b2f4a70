/*
 * Follows an item or outfit on its way to an icon, one stage at a time. A count or fluid value
 * picks a pattern, the pattern with frame and layer picks an index into the sprite list, and the
 * pixels found there are scaled against a key colour or a skin. The early tests build their
 * appearances and pixels by hand, so expected values follow from arithmetic. The last two take
 * generated assets and check the drawing code against the same helper functions.
 */
#include "client/panels/icons.h"

#include "client/tests/screen_support.h"
#include "render/cpu_renderer.h"

#include <gtest/gtest.h>

#include <variant>

namespace qm::client {
namespace {

// All sizes but the two pattern counts are 1, so nothing else can affect the chosen pattern. The
// sprite list gets one entry for each pattern, 8 for a 4 by 2 look.
content::Appearance stackable(uint8_t across, uint8_t down)
{
    content::Appearance look;
    look.stackable = true;
    look.width = look.height = look.layers = look.frames = look.pattern_z = 1;
    look.pattern_x = across;
    look.pattern_y = down;
    look.sprites.assign(size_t(across) * down, 1);
    return look;
}

TEST(ItemIconPattern, CountPatterns)
{
    // The rows sit on both sides of the steps: 5 and 9 share pattern 4, 10 and 24 share 5, 25 and
    // 49 share 6, and from 50 to the byte's maximum it stays at 7.
    const struct {
        uint8_t count;
        uint8_t pattern;
    } cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 4 }, { 9, 4 }, { 10, 5 }, { 24, 5 },
        { 25, 6 }, { 49, 6 }, { 50, 7 }, { 100, 7 }, { 255, 7 } };
    for (const auto& c : cases)
        EXPECT_EQ(count_pattern(c.count), c.pattern) << int(c.count);
}

TEST(ItemIconPattern, StackablesUseCountPatternsOnlyWithMoreThanSeven)
{
    // Four by two gives eight patterns, just enough for the count to matter. The count pattern is
    // split by the pattern width: count 5 gives pattern 4, so x is 4 % 4 = 0 and y is 4 / 4 = 1.
    const content::Appearance wide = stackable(4, 2);
    EXPECT_EQ(item_icon_pattern(wide, 5), (ItemPattern { 0, 1 }));
    EXPECT_EQ(item_icon_pattern(wide, 3), (ItemPattern { 2, 0 }));
    EXPECT_EQ(item_icon_pattern(wide, 100), (ItemPattern { 3, 1 }));
    // Seven patterns or fewer: the first one whatever the count.
    EXPECT_EQ(item_icon_pattern(stackable(7, 1), 100), (ItemPattern { 0, 0 }));
    // The product is a byte: 16 x 16 wraps to 0.
    EXPECT_EQ(item_icon_pattern(stackable(16, 16), 50), (ItemPattern { 0, 0 }));
}

TEST(ItemIconPattern, FluidPatterns)
{
    content::Appearance vial;
    vial.fluid_container = true;
    vial.pattern_x = 4;
    vial.pattern_y = 2;
    // The column is the value modulo 4, the row is the value divided by 4, modulo 2. So 10 gives
    // column 2 and row 2 % 2 = 0. Above 28 this no longer holds: 29 would give column 1, yet the
    // first pattern is expected.
    const struct {
        uint8_t data;
        ItemPattern pattern;
    } cases[] = { { 0, { 0, 0 } }, { 1, { 1, 0 } }, { 5, { 1, 1 } }, { 7, { 3, 1 } }, { 8, { 0, 0 } },
        { 10, { 2, 0 } }, { 15, { 3, 1 } }, { 28, { 0, 1 } }, { 29, { 0, 0 } }, { 255, { 0, 0 } } };
    for (const auto& c : cases)
        EXPECT_EQ(item_icon_pattern(vial, c.data), c.pattern) << int(c.data);
    // A splash of one pattern row keeps within it.
    content::Appearance splash;
    splash.splash = true;
    splash.pattern_x = 4;
    splash.pattern_y = 1;
    EXPECT_EQ(item_icon_pattern(splash, 5), (ItemPattern { 1, 0 }));
    // Patterns of zero count as one.
    content::Appearance flat;
    flat.fluid_container = true;
    EXPECT_EQ(item_icon_pattern(flat, 5), (ItemPattern { 0, 0 }));
}

// The sprite list is laid out like nested loops, with the tile column fastest and the frame
// slowest. A step in one field skips the product of the faster sizes: 2 for a tile row, 6 for a
// layer, 12 for a pattern column, 48 for a pattern row, 96 for a frame.
TEST(ItemSpriteIndex, FollowsFramesPatternsLayersAndTiles)
{
    content::Appearance look;
    look.width = 2;
    look.height = 3;
    look.layers = 2;
    look.pattern_x = 4;
    look.pattern_y = 2;
    look.pattern_z = 1;
    look.frames = 3;
    // Rows with a single 1 isolate one stride. The last row takes the highest value of each field
    // and gives 287, the final index of 3 * 96 = 288 sprites.
    const struct {
        SpriteSlot slot;
        size_t index;
    } cases[] = {
        { { 0, 0, 0, 0, 0, 0, 0 }, 0 },
        { { 0, 0, 0, 0, 0, 0, 1 }, 1 },
        { { 0, 0, 0, 0, 0, 1, 0 }, 2 },
        { { 0, 0, 0, 0, 1, 0, 0 }, 6 },
        { { 0, 1, 0, 0, 0, 0, 0 }, 12 },
        { { 0, 0, 1, 0, 0, 0, 0 }, 48 },
        { { 1, 0, 0, 0, 0, 0, 0 }, 96 },
        { { 2, 3, 1, 0, 1, 2, 1 }, 2 * 96 + 48 + 36 + 6 + 4 + 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(item_sprite_index(look, c.slot), c.index);
}

TEST(ItemAnimationFrame, OneFrameEveryHalfSecond)
{
    content::Appearance look;
    look.frames = 4;
    // A frame lasts five clock units and the sequence wraps: 15 / 5 = 3 is the last of four
    // frames, and 20 / 5 = 4 goes back to 0.
    const uint32_t clocks[] = { 0, 5, 10, 15, 20, 4 };
    const uint32_t frames[] = { 0, 1, 2, 3, 0, 0 };
    for (size_t i = 0; i < std::size(clocks); ++i)
        EXPECT_EQ(item_animation_frame(look, clocks[i]), frames[i]);
    EXPECT_EQ(item_animation_frame(content::Appearance {}, 25), 0u);
}

// Red encodes the column and green the row, each times 8, so the highest value, 31 * 8 = 248, fits
// a byte. One output pixel thus tells which source position it was sampled from.
std::vector<uint8_t> gradient_sprite()
{
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (size_t i = 0; i < 32 * 32; ++i) {
        pixels[i * 4 + 0] = uint8_t(i % 32 * 8);
        pixels[i * 4 + 1] = uint8_t(i / 32 * 8);
        pixels[i * 4 + 2] = 100;
        // The left quarter is transparent.
        pixels[i * 4 + 3] = i % 32 < 8 ? 0 : 255;
    }
    return pixels;
}

TEST(ScaleIcon, SameSizeKeepsOpaquePixelsAndKeysTheRest)
{
    const auto source = gradient_sprite();
    // Opaque colours near the key would be cleared too. Column 9 of row 9 has red and green 72,
    // one off the key, and is kept because its blue is 100.
    const render::Color key { 71, 71, 71 };
    const content::Picture picture = scale_icon(source, 32, 32, key, nullptr);
    ASSERT_EQ(picture.width, 32u);
    ASSERT_EQ(picture.pixels.size(), 32u * 32 * 4);
    for (size_t i = 0; i < 32 * 32; ++i) {
        const uint8_t* out = picture.pixels.data() + i * 4;
        if (i % 32 < 8) {
            EXPECT_EQ(out[3], 0) << i;
            EXPECT_EQ(out[0], 0) << i;
        } else {
            EXPECT_EQ(out[0], source[i * 4]) << i;
            EXPECT_EQ(out[1], source[i * 4 + 1]) << i;
            EXPECT_EQ(out[2], 100) << i;
            EXPECT_EQ(out[3], 255) << i;
        }
    }
}

TEST(ScaleIcon, NearTheKeyBecomesTransparent)
{
    std::vector<uint8_t> source(32 * 32 * 4, 0);
    for (size_t i = 0; i < 32 * 32; ++i) {
        source[i * 4 + 0] = 70;
        source[i * 4 + 1] = 72;
        source[i * 4 + 2] = 73;
        source[i * 4 + 3] = 255;
    }
    // The channels differ from this key by 1, 1 and 2, close enough to count as the key. With blue
    // 60 in the next key that channel is 13 away, and the pixel stays opaque.
    const content::Picture keyed = scale_icon(source, 32, 18, { 71, 71, 71 }, nullptr);
    EXPECT_EQ(keyed.pixels[3], 0);
    const content::Picture other = scale_icon(source, 32, 18, { 71, 71, 60 }, nullptr);
    EXPECT_EQ(other.pixels[3], 255);
    EXPECT_EQ(other.pixels[0], 70);
}

TEST(ScaleIcon, DoubleSizeInterpolatesAndBlendsPastTheEdge)
{
    const auto source = gradient_sprite();
    // A black key adds nothing to the sums at the edge. Positions map through pixel centres:
    // column 20 becomes (20 + 0.5) * 32 / 64 - 0.5 = 9.75.
    const content::Picture picture = scale_icon(source, 32, 64, { 0, 0, 0 }, nullptr);
    ASSERT_EQ(picture.width, 64u);
    const auto pixel = [&](int32_t x, int32_t y) { return picture.pixels.data() + (size_t(y) * 64 + size_t(x)) * 4; };
    // Target column 20 samples source x 9.75: a quarter of column 9 and
    // three quarters of column 10; rows at 5.25 likewise.
    // Red: 9 * 8 + 0.75 * 8 = 78, plus 0.5 rounds to 78.
    EXPECT_EQ(pixel(20, 11)[0], 78);
    // Green: row 5.25: 5 * 8 + 0.25 * 8 = 42.
    EXPECT_EQ(pixel(20, 11)[1], 42);
    EXPECT_EQ(pixel(20, 11)[3], 255);
    // The last column blends with the key past the edge: x 31.25 is three
    // quarters of column 31 (248) and a quarter of black: 186.
    EXPECT_EQ(pixel(63, 11)[0], 186);
    // Rows above the first repeat it: row 0 samples y -0.25 as row 0.
    EXPECT_EQ(pixel(20, 0)[1], 0);
    EXPECT_TRUE(scale_icon(source, 32, 0, {}, nullptr).pixels.empty());
}

TEST(ScaleIcon, SkinBackgroundFillsTransparentPixels)
{
    content::Picture skin;
    skin.width = skin.height = 96;
    skin.pixels.assign(96 * 96 * 4, 0);
    for (size_t i = 0; i < 96 * 96; ++i) {
        skin.pixels[i * 4 + 0] = 30;
        skin.pixels[i * 4 + 1] = 40;
        skin.pixels[i * 4 + 2] = 50;
        skin.pixels[i * 4 + 3] = 255;
    }
    const auto source = gradient_sprite();
    const content::Picture picture = scale_icon(source, 32, 32, { 71, 71, 71 }, &skin);
    // Pixel 0 lies in the transparent quarter. Without a skin it would come out with alpha 0; with
    // one it takes the skin's colour and is opaque.
    EXPECT_EQ(picture.pixels[0], 30);
    EXPECT_EQ(picture.pixels[1], 40);
    EXPECT_EQ(picture.pixels[2], 50);
    EXPECT_EQ(picture.pixels[3], 255);
}

IconKey key_of(int32_t size, render::Color colour_key = {}, IconBackground background = IconBackground::ColourKey)
{
    IconKey key;
    key.size = size;
    key.colour_key = colour_key;
    key.background = background;
    return key;
}

TEST(IconCache, EmptiesWhenFullAndKeepsHeldPictures)
{
    IconCache cache;
    render::SharedPicture first = std::make_shared<const content::Picture>();
    for (int32_t i = 0; i < int32_t(IconCache::capacity); ++i)
        cache.insert(key_of(i + 1), i == 0 ? first : std::make_shared<const content::Picture>());
    EXPECT_EQ(cache.size(), IconCache::capacity);
    EXPECT_TRUE(cache.find(key_of(1)));
    // An insert into a full cache drops all entries, not just one, and then stores the new
    // picture, so the size falls to 1. Size -5 cannot match a key from the loop.
    cache.insert(key_of(-5), std::make_shared<const content::Picture>());
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.find(key_of(1)));
    EXPECT_TRUE(cache.find(key_of(-5)));
    // The picture the frame still holds is alive.
    EXPECT_EQ(first.use_count(), 1);
    // Keys differ in every field.
    EXPECT_FALSE(cache.find(key_of(-5, { 1, 0, 0 })));
    EXPECT_FALSE(cache.find(key_of(-5, {}, IconBackground::Skin)));
}

TEST(DrawItem, SizeThirtyTwoPushesSpritesAndCountLabel)
{
    const render::Assets& assets = testing::generated_assets();
    // The first stackable item of the content with count patterns.
    uint16_t item = 0;
    // An item of 0 means that nothing was found yet. The search starts at 100, so a match cannot
    // be mistaken for it.
    for (size_t i = 100; i < assets.appearances.items.size() && item == 0; ++i) {
        const content::Appearance& look = assets.appearances.items[i];
        if (look.stackable && look.pattern_x * look.pattern_y > 7 && !look.sprites.empty())
            item = uint16_t(i);
    }
    ASSERT_NE(item, 0);
    render::DrawList list = render::make_draw_list({ 200, 200 });
    render::Painter painter = render::make_painter(list, &assets);
    draw_item(painter, item, 30, 0, 10, 10, 32, {}, { 10, 10, 32, 32 });
    size_t sprites = 0;
    size_t texts = 0;
    for (const render::DrawCommand& command : list.commands) {
        if (const auto* sprite = std::get_if<render::command::Sprite>(&command.kind)) {
            ++sprites;
            EXPECT_EQ(command.clip, (render::Rect { 10, 10, 32, 32 }));
            // The expected sprite is worked out with the functions tested above, at frame 0, layer
            // 0 and tile 0; count 30 selects count pattern 6.
            const content::Appearance& look = assets.appearances.items[item];
            const ItemPattern pattern = item_icon_pattern(look, 30);
            EXPECT_EQ(sprite->sprite_id, look.sprites[item_sprite_index(look, { 0, pattern.x, pattern.y, 0, 0, 0, 0 })]);
        }
        texts += std::holds_alternative<render::command::Text>(command.kind);
    }
    EXPECT_GE(sprites, 1u);
    EXPECT_EQ(texts, 1u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(list.text.data()), list.text.size()), "30");

    // Outside the clip nothing is pushed; an unknown item draws nothing.
    render::DrawList empty = render::make_draw_list({ 200, 200 });
    render::Painter other = render::make_painter(empty, &assets);
    draw_item(other, item, 1, 0, 100, 100, 32, {}, { 0, 0, 10, 10 });
    draw_item(other, 65535, 5, 0, 10, 10, 32, {}, { 10, 10, 32, 32 });
    for (const render::DrawCommand& command : empty.commands)
        EXPECT_FALSE(std::holds_alternative<render::command::Sprite>(command.kind));
    // The label is written even for a count of 1. As the buffer then holds exactly "1", the two
    // calls before left no text either, not even a 5 for the unknown item.
    draw_item_with_count(other, item, 1, 10, 10, 32, { 10, 10, 32, 32 });
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(empty.text.data()), empty.text.size()), "1");
}

TEST(OutfitColouring, SameAsTheRenderer)
{
    const render::Assets& assets = testing::generated_assets();
    // An outfit with a colour mask.
    const content::Appearance* look = nullptr;
    for (const content::Appearance& candidate : assets.appearances.outfits)
        if (candidate.layers >= 2 && candidate.sprites.size() >= 2) {
            look = &candidate;
            break;
        }
    ASSERT_NE(look, nullptr);
    const uint16_t base = look->sprites[0];
    // The fifth field selects layer 1, where the colour mask lies; with the others at 0 the index
    // is width * height.
    const uint16_t mask = look->sprites[item_sprite_index(*look, { 0, 0, 0, 0, 1, 0, 0 })];
    const render::command::OutfitColors colours { 10, 50, 90, 132 };
    // The renderer's outfit command at 32 pixels.
    render::DrawList list = render::make_draw_list({ 32, 32 });
    render::Painter painter = render::make_painter(list, &assets);
    render::push_fill(painter, { 0, 0, 32, 32 }, { 71, 71, 71 });
    render::push_outfit(painter, base, colours, mask, 0, 0);
    render::RgbSurface drawn;
    std::optional<render::RgbSurface> map;
    render::cpu_draw_frame(list, assets, drawn, map);
    // The icon's colouring, scaled 1:1 onto the same key.
    std::vector<uint8_t> tile(render::sprite_pixels(assets, base).begin(), render::sprite_pixels(assets, base).end());
    // The colouring changes the bytes it is given, so it works on a copy and the shared assets
    // keep their pixels.
    colour_outfit_sprite(tile, render::sprite_pixels(assets, mask), colours);
    const content::Picture icon = scale_icon(tile, 32, 32, { 71, 71, 71 }, nullptr);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint8_t* p = icon.pixels.data() + (size_t(y) * 32 + size_t(x)) * 4;
            // A transparent icon pixel has its colour cleared, while the renderer's frame shows
            // the fill there, so the two cannot be compared.
            if (p[3] == 0)
                continue;
            const uint8_t* c = drawn.row(y) + size_t(x) * 3;
            EXPECT_EQ((render::Color { c[0], c[1], c[2] }), (render::Color { p[0], p[1], p[2] })) << x << "," << y;
        }
}

} // namespace
} // namespace qm::client
