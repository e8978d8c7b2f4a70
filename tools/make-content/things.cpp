/*
 * Draws the sprites of the generated content with code and writes the text that describes its
 * objects, outfits, effects and missiles. Each drawing function returns a picture; make_things
 * hands it to SpriteSheets, which copies it into a 512 × 512 sheet and gives back its number. The
 * numbers are collected in a Look, and appearance_block and item_text turn Looks and Items into
 * text. A sprite's number depends only on how many were added before it, so the order of the calls
 * in make_things is part of the result and new sprites belong at the end.
 */
#include "tools/make-content/things.h"

#include "content/format/document.h"
#include "tools/make-content/canvas.h"

#include <fmt/format.h>

#include <cmath>
#include <tuple>
#include <string_view>

namespace qm::make_content {

namespace {

// Many drawing functions lay a shape in this colour first and the same shape one pixel smaller on
// top; the rim left over is the outline. Swapping the two calls would hide the inner shape.
constexpr Colour outline_colour { 24, 20, 18 };

// Packs sprites into sheets of 16 × 16 slots, row by row. Numbering starts at 1, so slot 0 of the
// first sheet stays empty.
class SpriteSheets {
public:
    // The picture (32 × 32) as the next sprite; its number.
    uint16_t add(const Picture& sprite)
    {
        // Counted up before use, so the first sprite gets 1 and the count is also the last number
        // given out.
        const uint32_t number = ++m_count;
        const uint32_t sheet = number / 256;
        // Sheets count from 0, hence `<=`: sprite 256 belongs to sheet 1 and needs two sheets to
        // exist.
        while (m_sheets.size() <= sheet)
            m_sheets.push_back(make_picture(512, 512));
        // Sprite 300, for example, is slot 44 of sheet 1: column 12, row 2, drawn at (384, 64).
        const uint32_t slot = number % 256;
        draw_over(m_sheets[sheet], sprite, int32_t(slot % 16 * 32), int32_t(slot / 16 * 32));
        // Numbers are handed out as 16 bits, so the largest that fits is 65535.
        return uint16_t(number);
    }

    uint16_t count() const { return uint16_t(m_count); }
    // Moves the sheets out, so it has to be the last use of this object apart from `count`.
    std::vector<Picture> take_sheets() { return std::move(m_sheets); }

private:
    uint32_t m_count = 0;
    // One sheet exists from the start, so the result holds a sheet even when no sprite was added.
    std::vector<Picture> m_sheets { make_picture(512, 512) };
};

// The shape and flags of one appearance block.
struct Look {
    // The order is fixed: columns change fastest, then rows, layers, pattern-x, pattern-y and last
    // the frames. The list must hold the product of the six numbers below, for the troll 2 × 2 × 1
    // × 4 × 1 × 3 = 48; nothing here checks it.
    std::vector<uint16_t> sprites;
    int32_t width = 1, height = 1, layers = 1, pattern_x = 1, pattern_y = 1, frames = 1;
    // These are views, so the words must outlive the Look; the callers use string literals.
    std::vector<std::string_view> flags;  // Words of the block's `flags`.
    std::vector<std::string> lines;       // Further nodes, written as they are.
};

// Writes the sprites line, then the flags if there are some, then the further nodes, each behind
// the given indent. The caller supplies the surrounding braces, since outfits, effects, missiles
// and items open their blocks differently.
std::string appearance_block(const Look& look, std::string_view indent)
{
    std::string sprites = "sprites";
    for (const uint16_t id : look.sprites)
        sprites += fmt::format(" {}", id);
    // A dimension of 1 is left out of the text. Grass, the first ground, gives `sprites 1 2 3 4
    // pattern-x=2 pattern-y=2` and nothing about width, height, layers or frames.
    const auto shape = [&](std::string_view key, int32_t value) {
        if (value != 1)
            sprites += fmt::format(" {}={}", key, value);
    };
    shape("width", look.width);
    shape("height", look.height);
    shape("layers", look.layers);
    shape("pattern-x", look.pattern_x);
    shape("pattern-y", look.pattern_y);
    shape("frames", look.frames);
    std::string text = fmt::format("{}{}\n", indent, sprites);
    if (!look.flags.empty()) {
        text += fmt::format("{}flags", indent);
        for (const std::string_view flag : look.flags)
            text += fmt::format(" {}", flag);
        text += "\n";
    }
    for (const std::string& line : look.lines)
        text += fmt::format("{}{}\n", indent, line);
    return text;
}

// An object type with two separate sets of flags: `flags` here go into the item block, those of
// `look` into the nested appearance block. The words differ between them, so a wall has `unpass`
// in one and `not-walkable` in the other, and both need setting.
struct Item {
    uint16_t number = 0;
    std::string_view name;
    std::string_view description;             // Empty for none.
    std::vector<std::string_view> flags;      // Object flags, kebab case.
    std::vector<std::string> attributes;      // "weight 100" and the like.
    Look look;
};

// Name and description are quoted by quote_string; flags, attributes and the appearance's lines
// are written as they are and must already be valid in the format. Empty description and flags
// leave no line behind.
std::string item_text(const Item& item)
{
    std::string text = fmt::format("item {} {} {{\n", item.number, content::quote_string(item.name));
    if (!item.description.empty())
        text += fmt::format("    description {}\n", content::quote_string(item.description));
    if (!item.flags.empty()) {
        text += "    flags";
        for (const std::string_view flag : item.flags)
            text += fmt::format(" {}", flag);
        text += "\n";
    }
    for (const std::string& attribute : item.attributes)
        text += fmt::format("    {}\n", attribute);
    // The appearance is written for every item, indented by eight spaces because it sits one block
    // deeper.
    text += "    appearance {\n" + appearance_block(item.look, "        ") + "    }\n}\n";
    return text;
}

// Ground: a base colour with grain, speckles and a variant seed.
Picture ground_tile(Colour base, uint32_t seed, int32_t grain, Colour speck, int32_t specks)
{
    Picture tile = make_picture(32, 32);
    // The seed is the only source of variation: the same arguments give the same tile, and callers
    // add the variant number to the seed to get tiles that differ.
    Random random { seed };
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            put(tile, x, y, shade(base, random.range(-grain, grain)));
    for (int32_t k = 0; k < specks; ++k) {
        const int32_t x = random.range(0, 31), y = random.range(0, 31);
        put(tile, x, y, speck);
        // Every third speck gets a second, differently shaded pixel above it, so 24 specks bring 8
        // such pairs.
        if (k % 3 == 0)
            put(tile, x, y - 1, shade(speck, 20));
    }
    return tile;
}

Picture stone_floor(uint32_t seed)
{
    // The joints are drawn over a plain grainy ground, in two courses of 16 rows each.
    Picture tile = ground_tile({ 120, 118, 112, 255 }, seed, 5, { 100, 98, 94, 255 }, 10);
    for (int32_t k = 0; k < 32; ++k) {
        put(tile, k, 0, { 84, 82, 78, 255 });
        put(tile, k, 16, { 84, 82, 78, 255 });
        // The seed's parity decides which side the upright joints take: an odd seed puts the upper
        // one at x 8 and the lower at 24, an even seed the reverse. Variants with consecutive
        // seeds therefore alternate. `k / 2` runs over the 16 rows of a course while k runs to 31.
        put(tile, (seed % 2 ? 8 : 24), k / 2, { 84, 82, 78, 255 });
        put(tile, (seed % 2 ? 24 : 8), 16 + k / 2, { 84, 82, 78, 255 });
    }
    return tile;
}

Picture water(int32_t frame, uint32_t seed)
{
    // With 0 specks the speck colour is not used; the waves below are the only pattern on the
    // grain.
    Picture tile = ground_tile({ 40, 90, 170, 255 }, seed, 4, { 60, 120, 200, 255 }, 0);
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t x = 0; x < 32; ++x) {
            // Four wave lines, 8 rows apart, that sway by at most one pixel. The factor 0.39 makes
            // a wave about 16 pixels long, so two fit across and neighbouring tiles nearly meet.
            // Each frame moves the wave by 4 pixels, a quarter of its length, and each row starts
            // 5 pixels further along.
            const int32_t y = row * 8 + 3 + int32_t(std::lround(1.5 * std::sin((x + frame * 4 + row * 5) * 0.39)));
            put(tile, x, y, { 110, 170, 230, 255 });
        }
    return tile;
}

Picture roof_floor(uint32_t seed)
{
    Picture tile = make_picture(32, 32);
    Random random { seed };
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Courses are 8 rows high with a seam in their last row. Upright seams come every 16
            // pixels, at x 0 and 16 in even courses and at 8 and 24 in odd ones, and carry on
            // across neighbouring tiles because 32 is a multiple of 16.
            const bool seam = y % 8 == 7 || (x + (y / 8 % 2) * 8) % 16 == 0;
            // Besides the grain, the shade amount falls by 2 with each row of a course, from 0 at
            // its top to -12 just above the seam.
            put(tile, x, y, seam ? Colour { 90, 40, 30, 255 } : shade({ 150, 70, 50, 255 }, random.range(-6, 6) - (y % 8) * 2));
        }
    return tile;
}

constexpr Colour wall_face { 128, 122, 114 };

// A wall: vertical (along x = 0 side) or horizontal, with mortar lines.
Picture wall(bool vertical, bool horizontal)
{
    Picture tile = make_picture(32, 32);
    // The seed is fixed, so every call with the same arguments gives the same bricks. door and
    // hook_wall rely on this: the wall they draw on matches the plain piece beside it.
    Random random { 0x0a11u };
    const auto brick = [&](int32_t x0, int32_t y0, int32_t w, int32_t h) {
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x) {
                // Courses are 6 rows high and bricks 10 pixels long, with odd courses shifted by
                // 5. Both are measured from the band's own corner, so row 0 and, in the first
                // course, column 0 are seams.
                const bool seam = (y - y0) % 6 == 0 || ((x - x0) + ((y - y0) / 6 % 2) * 5) % 10 == 0;
                put(tile, x, y, seam ? Colour { 70, 66, 60, 255 } : shade(wall_face, random.range(-8, 8)));
            }
        outline(tile, x0, y0, w, h, outline_colour);
    };
    // The horizontal band fills the full width in rows 4 to 27, the vertical one the full height
    // in columns 4 to 27, so pieces in a line touch. For a corner both are drawn, and the vertical
    // band, coming second, covers the crossing.
    if (horizontal)
        brick(0, 4, 32, 24);
    if (vertical)
        brick(4, 0, 24, 32);
    return tile;
}

// Stone steps seen from above, rising towards the top of the tile.
Picture staircase()
{
    Picture tile = stone_floor(0x57a1u);
    for (int32_t step = 0; step < 4; ++step) {
        const int32_t y = 2 + step * 7;
        // The steps start at rows 2, 9, 16 and 23 and are shaded by -42, -28, -14 and 0, so the
        // bottom step keeps the plain colour. Each is 6 rows high and leaves the seventh for its
        // joint.
        const int32_t shade_by = (3 - step) * 14;
        fill(tile, 3, y, 26, 6, shade({ 150, 146, 138, 255 }, -shade_by));
        fill(tile, 3, y + 6, 26, 1, { 70, 66, 60, 255 });
    }
    outline(tile, 2, 1, 28, 30, outline_colour);
    return tile;
}

Picture door(bool open)
{
    Picture tile = wall(false, true);
    // The frame shows at the left, top and right only: the inner fill is one pixel smaller on
    // those sides but reaches the same last row, 27.
    fill(tile, 8, 6, 16, 22, outline_colour);
    if (open) {
        // The open door is a dark opening with the leaf seen edge on, three pixels wide, at its
        // left side.
        fill(tile, 9, 7, 14, 21, { 30, 26, 22, 255 });
        fill(tile, 9, 7, 3, 21, { 140, 90, 50, 255 });
    } else {
        fill(tile, 9, 7, 14, 21, { 140, 90, 50, 255 });
        for (int32_t x = 12; x < 23; x += 4)
            fill(tile, x, 7, 1, 21, { 110, 70, 40, 255 });
        disc(tile, 20, 18, 1, { 230, 190, 70, 255 });
    }
    return tile;
}

Picture hook_wall(bool south)
{
    // A south hook needs the horizontal wall and an east hook the vertical one, so the flag is
    // passed on negated for one and as it is for the other.
    Picture tile = wall(!south, south);
    const Colour iron { 60, 60, 66, 255 };
    if (south) {
        fill(tile, 15, 12, 2, 6, iron);
        fill(tile, 15, 17, 4, 2, iron);
    } else {
        // The same hook as above with x and y exchanged; a change to one shape should be mirrored
        // in the other.
        fill(tile, 12, 15, 6, 2, iron);
        fill(tile, 17, 15, 2, 4, iron);
    }
    return tile;
}

// The 2 × 2 tree as one 64 × 64 picture, cut into tiles afterwards.
Picture tree_picture()
{
    Picture tree = make_picture(64, 64);
    // The trunk goes in first so that the crown, drawn later, covers its upper end.
    fill(tree, 28, 36, 10, 26, outline_colour);
    fill(tree, 29, 36, 8, 25, { 110, 72, 40, 255 });
    fill(tree, 30, 36, 2, 25, { 140, 96, 56, 255 });
    Random random { 0x7ee5u };
    // The outlines of all four discs come before any of the green. Outlining and filling disc by
    // disc would leave dark arcs inside the crown where the discs overlap.
    for (const auto& [cx, cy, r] : { std::tuple { 32, 24, 20 }, { 20, 30, 12 }, { 44, 30, 12 }, { 32, 12, 12 } })
        disc(tree, cx, cy, r + 1, outline_colour);
    for (const auto& [cx, cy, r] : { std::tuple { 32, 24, 20 }, { 20, 30, 12 }, { 44, 30, 12 }, { 32, 12, 12 } })
        disc(tree, cx, cy, r, { 50, 120, 45, 255 });
    // The position is drawn from the random numbers before the test, so a miss uses up the same
    // numbers as a hit and the later leaves stay where they are.
    for (int32_t k = 0; k < 90; ++k) {
        const int32_t x = random.range(14, 50), y = random.range(6, 40);
        // Leaves land only on the crown. The limit of 100 on green lets through the crown's 120
        // and the light leaves' 160, and keeps out the outline and the trunk; a pixel already
        // turned into a dark leaf, at 90, is left alone too.
        if (get(tree, x, y).a != 0 && get(tree, x, y).g > 100)
            put(tree, x, y, k % 2 ? Colour { 80, 160, 60, 255 } : Colour { 36, 90, 34, 255 });
    }
    return tree;
}

// Column and row count from the top left, while a Look lists the tiles of a large object from the
// bottom right. Callers therefore pass `1 - column` and `1 - row` for a 2 × 2 picture.
Picture tile_of(const Picture& big, int32_t column_from_left, int32_t row_from_top)
{
    Picture tile = make_picture(32, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            put(tile, x, y, get(big, column_from_left * 32 + x, row_from_top * 32 + y));
    return tile;
}

// Coins: a pile that grows with the count pattern.
Picture coins(int32_t pattern)
{
    // Coins shown for each pattern from 0 to 7. The largest value must not exceed the 12 places
    // below. Places are used in order, so a larger pile holds the smaller one's coins plus some
    // more.
    static constexpr int32_t piles[8] = { 1, 2, 3, 4, 5, 7, 9, 12 };
    Picture tile = make_picture(32, 32);
    const std::pair<int32_t, int32_t> places[12] = { { 18, 22 }, { 13, 24 }, { 22, 26 }, { 16, 19 }, { 24, 21 },
        { 10, 20 }, { 19, 16 }, { 14, 15 }, { 25, 17 }, { 20, 12 }, { 11, 26 }, { 16, 11 } };
    for (int32_t k = 0; k < piles[pattern]; ++k) {
        const auto [x, y] = places[k];
        // The centre is passed doubled, as the pixel position times 2.
        ellipse_halves(tile, 2 * x, 2 * y, 9, 6, outline_colour);
        ellipse_halves(tile, 2 * x, 2 * y, 7, 4, { 230, 190, 60, 255 });
        put(tile, x - 1, y - 1, { 255, 240, 150, 255 });
    }
    return tile;
}

// Indexed by the fluid's pattern, 0 to 7, for the flask and the splash alike. Entry 0 is not
// painted: both functions treat pattern 0 as empty before they use a colour.
constexpr Colour fluid_colours[8] = {
    { 0, 0, 0, 0 },         // Empty.
    { 60, 110, 220, 255 },  // Water.
    { 120, 30, 160, 255 },  // Wine and other purple drinks.
    { 150, 100, 40, 255 },  // Beer and mud.
    { 180, 20, 20, 255 },   // Blood.
    { 70, 170, 50, 255 },   // Slime and poison.
    { 240, 240, 230, 255 }, // Milk.
    { 240, 130, 30, 255 },  // Lava and oil.
};

Picture flask(int32_t pattern)
{
    Picture tile = make_picture(32, 32);
    const Colour glass { 200, 220, 230, 255 };
    disc(tile, 16, 20, 8, outline_colour);
    fill(tile, 13, 6, 6, 8, outline_colour);
    disc(tile, 16, 20, 7, glass);
    fill(tile, 14, 7, 4, 7, glass);
    fill(tile, 13, 5, 6, 2, { 140, 100, 60, 255 });
    // The liquid replaces only pixels that still have the glass colour, in rows 18 to 27. Outline
    // and background stay as they are, so no separate shape for the liquid is needed. This works
    // only while the glass shares its red and green with nothing else in those rows.
    if (pattern > 0)
        for (int32_t y = 18; y < 28; ++y)
            for (int32_t x = 8; x < 24; ++x)
                if (get(tile, x, y).r == glass.r && get(tile, x, y).g == glass.g)
                    put(tile, x, y, fluid_colours[pattern]);
    // The glint is set after the liquid has been tested against the glass colour and sits above
    // its surface at row 18.
    put(tile, 13, 16, { 255, 255, 255, 255 });
    return tile;
}

Picture splash(int32_t pattern)
{
    Picture tile = make_picture(32, 32);
    // An empty tile is still returned and added as a sprite, because the pool has to have all
    // eight patterns.
    if (pattern == 0)
        return tile;
    Random random { 0x5a1a5u };
    const Colour colour = fluid_colours[pattern];
    ellipse_halves(tile, 32, 34, 20, 12, colour);
    for (int32_t k = 0; k < 6; ++k)
        disc(tile, random.range(6, 25), random.range(8, 25), random.range(1, 2), colour);
    ellipse_halves(tile, 28, 30, 6, 3, shade(colour, 40));
    return tile;
}

// A round shield to hang: lying, on a south wall, on an east wall.
Picture hanging_shield(int32_t pattern)
{
    Picture tile = make_picture(32, 32);
    // Pattern 0 lies low on the tile and is flattened to 20 by 14. Pattern 1 is a full round of 20
    // by 20 moved up to y 10, and pattern 2 is narrowed to 12 by 20 and moved left to x 10.
    const int32_t cx = pattern == 2 ? 10 : 16, cy = pattern == 1 ? 10 : 18;
    const int32_t rx2 = pattern == 2 ? 12 : 20, ry2 = pattern == 1 ? 20 : (pattern == 2 ? 20 : 14);
    ellipse_halves(tile, 2 * cx, 2 * cy, rx2 + 2, ry2 + 2, outline_colour);
    ellipse_halves(tile, 2 * cx, 2 * cy, rx2, ry2, { 60, 90, 170, 255 });
    // The boss takes a third of each measure in whole numbers, so it is squeezed with the shield:
    // 6 by 4, 6 by 6 and 4 by 6.
    ellipse_halves(tile, 2 * cx, 2 * cy, rx2 / 3, ry2 / 3, { 230, 190, 70, 255 });
    return tile;
}

Picture bag()
{
    Picture tile = make_picture(32, 32);
    // The body is complete before the neck goes on top of it, and the cord at row 13 covers the
    // seam between the two.
    disc(tile, 16, 20, 9, outline_colour);
    disc(tile, 16, 20, 8, { 150, 110, 60, 255 });
    fill(tile, 12, 9, 8, 4, outline_colour);
    fill(tile, 13, 10, 6, 3, { 130, 95, 50, 255 });
    fill(tile, 11, 13, 10, 1, { 90, 60, 30, 255 });
    ellipse_halves(tile, 26, 36, 5, 7, { 180, 140, 80, 255 });
    return tile;
}

Picture torch(int32_t frame)
{
    Picture tile = make_picture(32, 32);
    line(tile, 12, 28, 18, 14, outline_colour);
    line(tile, 13, 28, 19, 14, { 120, 80, 40, 255 });
    line(tile, 14, 28, 20, 14, outline_colour);
    // The second frame lifts the flame by one pixel and moves the spark one to the right; the
    // stick stays the same in both, so only the fire seems to move.
    const int32_t flicker = frame == 0 ? 0 : 1;
    disc(tile, 19, 10 - flicker, 4, { 240, 120, 20, 255 });
    disc(tile, 19, 11 - flicker, 2, { 255, 230, 120, 255 });
    put(tile, 18 + flicker, 4, { 240, 120, 20, 255 });
    return tile;
}

// A fallen figure lying on its side.
Picture corpse()
{
    Picture tile = make_picture(32, 32);
    // The blood is laid down first, so the body covers its middle. Its alpha of 200 makes it the
    // one part of the figure that is not opaque.
    ellipse_halves(tile, 30, 44, 36, 12, { 100, 20, 20, 200 });
    ellipse_halves(tile, 32, 40, 30, 10, outline_colour);
    ellipse_halves(tile, 32, 40, 28, 8, { 110, 100, 90, 255 });
    disc(tile, 6, 19, 4, outline_colour);
    disc(tile, 6, 19, 3, { 200, 170, 140, 255 });
    return tile;
}

// A pane of magic glass, drawn see-through.
Picture glass_pane()
{
    Picture tile = make_picture(32, 32);
    outline(tile, 6, 2, 20, 28, { 120, 200, 255, 255 });
    // A chequered pattern: only pixels with an even x + y are painted, and the ones between stay
    // transparent so that what lies behind shows through.
    for (int32_t y = 3; y < 29; ++y)
        for (int32_t x = 7; x < 25; ++x)
            if ((x + y) % 2 == 0)
                put(tile, x, y, { 150, 210, 255, 255 });
    line(tile, 9, 6, 13, 2, { 255, 255, 255, 255 });
    return tile;
}

// The person: layer 0 the figure (its colourable parts pale grey), layer 1
// the colour mask (yellow head, red body, green legs, blue feet).
constexpr Colour mask_head { 255, 255, 0, 255 };
constexpr Colour mask_body { 255, 0, 0, 255 };
constexpr Colour mask_legs { 0, 255, 0, 255 };
constexpr Colour mask_feet { 0, 0, 255, 255 };
constexpr Colour skin_tone { 224, 180, 140, 255 };
constexpr Colour cloth { 220, 220, 220, 255 };

// Direction 0 north (its back), 1 east, 2 south, 3 west; frame 0 standing,
// 1 and 2 the two steps; addon 0 the person, 1 a hat, 2 a cape.
Picture person(int32_t direction, int32_t frame, int32_t addon, bool mask)
{
    Picture tile = make_picture(32, 32);
    // Picks the colour for the layer being drawn. Both layers run through the same shapes, which
    // is what keeps the mask lined up with the figure pixel for pixel.
    const auto part = [&](Colour mask_colour, Colour colour) { return mask ? mask_colour : colour; };
    const bool side = direction == 1 || direction == 3;
    // Frames 1 and 2 are opposite strides, +2 and -2; standing is 0. `facing` pushes the feet one
    // pixel forward and matters in the side views only.
    const int32_t step = frame == 0 ? 0 : (frame == 1 ? 2 : -2);
    const int32_t facing = direction == 3 ? -1 : 1;
    if (addon == 0) {
        // Outline pass for the figure, then its parts.
        const auto legs = [&](Colour leg, Colour foot, int32_t grow) {
            // `grow` widens each rectangle by that many pixels on every side, so a call with 1
            // gives the outline for a call with 0: a leg 4 wide at x 14 becomes 6 wide at x 13. In
            // a side view the legs part by the stride; from the front or back the leg that steps
            // is raised by one pixel.
            if (side) {
                fill(tile, 14 - grow + step, 21 - grow, 4 + 2 * grow, 7 + 2 * grow, leg);
                fill(tile, 14 - grow - step, 21 - grow, 4 + 2 * grow, 7 + 2 * grow, leg);
                fill(tile, 14 - grow + step + facing, 27 - grow, 4 + 2 * grow, 3 + 2 * grow, foot);
                fill(tile, 14 - grow - step + facing, 27 - grow, 4 + 2 * grow, 3 + 2 * grow, foot);
            } else {
                fill(tile, 11 - grow, 21 - grow + (step > 0 ? -1 : 0), 4 + 2 * grow, 7 + 2 * grow, leg);
                fill(tile, 17 - grow, 21 - grow + (step < 0 ? -1 : 0), 4 + 2 * grow, 7 + 2 * grow, leg);
                fill(tile, 11 - grow, 27 - grow + (step > 0 ? -1 : 0), 4 + 2 * grow, 3 + 2 * grow, foot);
                fill(tile, 17 - grow, 27 - grow + (step < 0 ? -1 : 0), 4 + 2 * grow, 3 + 2 * grow, foot);
            }
        };
        // Only the figure gets an outline. The mask leaves those pixels empty, so they are not
        // marked as colourable.
        if (!mask) {
            legs(outline_colour, outline_colour, 1);
            fill(tile, 9, 11, 14, 12, outline_colour);
            disc(tile, 16, 7, 6, outline_colour);
        }
        legs(part(mask_legs, cloth), part(mask_feet, { 200, 200, 200, 255 }), 0);
        // Body and arms.
        fill(tile, 10, 12, 12, 10, part(mask_body, cloth));
        if (side) {
            // Arms are bare skin, so in the mask they are cut out of the body again. The cut has
            // to follow the body's fill, which would otherwise cover it.
            fill(tile, 15 + step, 13, 3, 8, mask ? transparent : skin_tone);
        } else {
            fill(tile, 8, 13, 2, 8, mask ? transparent : skin_tone);
            fill(tile, 22, 13, 2, 8, mask ? transparent : skin_tone);
        }
        // Head: hair from behind, a face from the front or side.
        disc(tile, 16, 7, 5, part(mask_head, cloth));
        if (!mask) {
            // Seen from behind, direction 0, the head is all hair and no face is drawn. From the
            // side the face and its eye sit at the edge the person looks towards.
            if (direction == 2) {
                fill(tile, 13, 6, 6, 5, skin_tone);
                put(tile, 14, 7, outline_colour);
                put(tile, 17, 7, outline_colour);
            } else if (side) {
                fill(tile, direction == 1 ? 16 : 12, 6, 4, 5, skin_tone);
                put(tile, direction == 1 ? 19 : 12, 7, outline_colour);
            }
        } else if (direction == 2 || side) {
            // The face keeps its own colour.
            fill(tile, 11, 5, 10, 7, transparent);
            // The head's middle was cleared above; this puts back a cap of hair, and the next step
            // cuts the face out of it. The cut uses the same rectangles as the face in the figure,
            // so they have to be changed in both places.
            disc(tile, 16, 4, 4, mask_head);
            if (direction == 2)
                fill(tile, 13, 6, 6, 5, transparent);
            else
                fill(tile, direction == 1 ? 16 : 12, 6, 4, 5, transparent);
        }
    } else if (addon == 1) {
        // A hat with a feather.
        fill(tile, 9, 3, 14, 3, part(mask_head, { 90, 60, 40, 255 }));
        // An add-on is drawn alone on an empty tile, at the place where it fits the person's
        // figure. The hat is masked as head and the cape as body, so they take the colours of
        // those parts.
        fill(tile, 12, 0, 8, 4, part(mask_head, { 90, 60, 40, 255 }));
        // Multiplying by the comparison moves the feather's end from x 24 to 16 when the figure
        // faces west. The feather is missing from the mask and so keeps its red.
        if (!mask)
            line(tile, 20, 0, 24 - 8 * (direction == 3), 4, { 220, 40, 40, 255 });
    } else {
        // A cape over the back, or its edge from the front.
        if (direction == 0)
            fill(tile, 9, 11, 14, 15, part(mask_body, { 120, 30, 30, 255 }));
        else if (side)
            fill(tile, direction == 1 ? 9 : 20, 11, 3, 14, part(mask_body, { 120, 30, 30, 255 }));
        else {
            // From the front only two strips show, in the same columns as the arms. From the side
            // it is one strip behind the back, at x 9 facing east and x 20 facing west.
            fill(tile, 8, 11, 2, 14, part(mask_body, { 120, 30, 30, 255 }));
            fill(tile, 22, 11, 2, 14, part(mask_body, { 120, 30, 30, 255 }));
        }
    }
    return tile;
}

// A slime: one layer, it oozes as it walks.
Picture slime(int32_t direction, int32_t frame)
{
    Picture tile = make_picture(32, 32);
    // What is gained in width is lost in height. The outline measures 32 by 28 at rest, 36 by 24
    // in frame 1 and 28 by 32 in frame 2.
    const int32_t squash = frame == 1 ? 2 : (frame == 2 ? -2 : 0);
    ellipse_halves(tile, 32, 44, 32 + squash * 2, 28 - squash * 2, outline_colour);
    ellipse_halves(tile, 32, 44, 30 + squash * 2, 26 - squash * 2, { 80, 190, 70, 255 });
    ellipse_halves(tile, 26, 38, 8, 6, { 170, 240, 150, 255 });
    // Direction 0 shows the back and so has no eyes; to the sides the eyes move 4 pixels the way
    // it goes.
    if (direction != 0) {
        const int32_t shift = direction == 1 ? 4 : (direction == 3 ? -4 : 0);
        fill(tile, 12 + shift, 19, 2, 3, outline_colour);
        fill(tile, 18 + shift, 19, 2, 3, outline_colour);
    }
    return tile;
}

// Magic effects: sparks that spread over the frames.
Picture effect_frame(int32_t kind, int32_t frame, int32_t frames)
{
    Picture tile = make_picture(32, 32);
    // The seed depends on the kind and not on the frame, so all frames of an effect start from the
    // same random numbers and differ through spread and size.
    Random random { uint32_t(0xeffec7u + uint32_t(kind) * 977u) };
    struct Style {
        Colour inner, outer;
        int32_t particles;
    };
    // Kinds count from 1, so kind k uses entry k - 1 and must lie between 1 and 13. A new kind
    // needs an entry here and a higher limit in the effect loop of make_things.
    static constexpr Style styles[13] = {
        { { 230, 30, 30, 255 }, { 120, 0, 0, 255 }, 10 },    // 1 blood.
        { { 210, 210, 210, 255 }, { 130, 130, 130, 255 }, 8 }, // 2 a puff.
        { { 140, 200, 255, 255 }, { 40, 80, 220, 255 }, 12 },  // 3 blue sparkles.
        { { 255, 220, 80, 255 }, { 240, 90, 10, 255 }, 12 },   // 4 fire.
        { { 150, 240, 90, 255 }, { 40, 140, 30, 255 }, 10 },   // 5 poison.
        { { 255, 255, 180, 255 }, { 120, 140, 255, 255 }, 10 }, // 6 energy.
        { { 255, 255, 255, 255 }, { 110, 230, 110, 255 }, 12 }, // 7 healing.
        { { 255, 240, 160, 255 }, { 230, 100, 20, 255 }, 16 }, // 8 an explosion.
        { { 220, 250, 255, 255 }, { 110, 200, 240, 255 }, 10 }, // 9 ice.
        { { 230, 160, 255, 255 }, { 110, 40, 170, 255 }, 12 }, // 10 a teleport ring.
        { { 255, 255, 120, 255 }, { 200, 160, 30, 255 }, 8 },  // 11 sparks on a block.
        { { 160, 150, 170, 255 }, { 50, 40, 60, 255 }, 10 },   // 12 a dark puff.
        { { 200, 230, 255, 255 }, { 140, 170, 220, 255 }, 6 }, // 13 a creature one cannot see.
    };
    const Style& style = styles[kind - 1];
    // Whole-number steps outwards: with three frames the spread is 3, 6 and 9. The maximum keeps a
    // frame count of 0 from dividing by zero.
    const int32_t spread = 3 + frame * 10 / std::max(frames, 1);
    // The ring is a filled ellipse whose inside is cleared by a smaller transparent one. It has to
    // come before the particles, which would be wiped out otherwise.
    if (kind == 10) {
        ellipse_halves(tile, 32, 32, 2 * spread + 8, 2 * spread + 8, style.outer);
        ellipse_halves(tile, 32, 32, 2 * spread + 2, 2 * spread + 2, transparent);
    }
    if (kind == 13) {
        // A faint shimmer: a dotted ring that turns with the frame.
        for (int32_t k = 0; k < 12; ++k) {
            // Twelve dots 30 degrees apart, turned by 15 degrees a frame. A frame's dots thus fall
            // halfway between those of the one before, and after two frames the ring looks the
            // same with its two colours exchanged.
            const double angle = (k * 30 + frame * 15) * 3.14159265358979 / 180.0;
            const int32_t x = 16 + int32_t(std::lround(10 * std::cos(angle)));
            const int32_t y = 16 + int32_t(std::lround(10 * std::sin(angle)));
            put(tile, x, y, k % 2 ? style.inner : style.outer);
        }
        return tile;
    }
    for (int32_t k = 0; k < style.particles; ++k) {
        const int32_t dx = random.range(-spread, spread), dy = random.range(-spread, spread);
        // Particles shrink with time, and those with an odd k are one smaller: the sizes are 2 and
        // 1 in frames 0 and 1, then 1 and 0 in frame 2. The outer disc is always one larger, so
        // even a size of 0 leaves something to see.
        const int32_t size = std::max(0, 2 - frame / 2 - (k % 2));
        disc(tile, 16 + dx, 16 + dy, size + 1, style.outer);
        disc(tile, 16 + dx, 16 + dy, size, style.inner);
    }
    if (frame == 0)
        disc(tile, 16, 16, 3, style.inner);
    return tile;
}

// A missile flying in direction (dx, dy); (0, 0) is a plain dot.
Picture missile(int32_t kind, int32_t dx, int32_t dy)
{
    Picture tile = make_picture(32, 32);
    if (kind == 1) {
        // An arrow: a shaft with a head and feathers.
        const int32_t hx = 16 + dx * 10, hy = 16 + dy * 10, tx = 16 - dx * 10, ty = 16 - dy * 10;
        // Without a direction head and tail would fall on the same point, so a dot stands in for
        // the arrow.
        if (dx == 0 && dy == 0) {
            disc(tile, 16, 16, 2, { 140, 100, 60, 255 });
            return tile;
        }
        // The shaft runs from 10 pixels behind the centre to 10 pixels ahead on each axis that
        // moves: flying east, from (6, 16) to (26, 16).
        line(tile, tx, ty, hx, hy, { 140, 100, 60, 255 });
        line(tile, tx + (dy != 0 ? 1 : 0), ty + (dx != 0 ? 1 : 0), hx + (dy != 0 ? 1 : 0), hy + (dx != 0 ? 1 : 0), outline_colour);
        disc(tile, hx, hy, 1, { 200, 200, 210, 255 });
        // The feathers sit on both sides of the tail, found by turning the direction a quarter:
        // flying east, the tail at (6, 16) gets them at (6, 17) and (6, 15).
        put(tile, tx - dy, ty + dx, { 230, 230, 230, 255 });
        put(tile, tx + dy, ty - dx, { 230, 230, 230, 255 });
        return tile;
    }
    const Colour inner = kind == 2 ? Colour { 255, 230, 120, 255 } : Colour { 230, 240, 255, 255 };
    const Colour outer = kind == 2 ? Colour { 240, 100, 20, 255 } : Colour { 90, 120, 255, 255 };
    // The trail is drawn from its far end inwards: radius 1 at 9 pixels behind, 2 at 6 and 3 at 3,
    // so nearer discs cover farther ones. Without a direction all of it falls under the central
    // disc of radius 5.
    for (int32_t k = 3; k >= 1; --k)
        disc(tile, 16 - dx * 3 * k, 16 - dy * 3 * k, 4 - k, shade(outer, -30 * k));
    disc(tile, 16, 16, 5, outer);
    disc(tile, 16, 16, 3, inner);
    return tile;
}

// A hole in the floor that leads down: a dark pit with a broken rim.
Picture hole()
{
    Picture tile = stone_floor(0x401eu);
    // Three ellipses, each smaller and darker than the one below it. The innermost is moved one
    // pixel left and two up, so the pit does not look like flat rings. The rim stones follow last
    // and lie over the dark.
    ellipse_halves(tile, 32, 34, 44, 34, outline_colour);
    ellipse_halves(tile, 32, 34, 40, 30, { 22, 18, 16, 255 });
    ellipse_halves(tile, 30, 30, 28, 18, { 8, 6, 6, 255 });
    for (int32_t k = 0; k < 5; ++k)
        fill(tile, 8 + k * 4, 26 + (k % 2), 3, 2, { 96, 90, 82, 255 });
    return tile;
}

// A street lamp two tiles high; row 0 is the post's foot, row 1 the lantern.
Picture lamp_post(int32_t row)
{
    Picture tile = make_picture(32, 32);
    // The post fills columns 13 to 18 in both tiles, down to the last row of the upper one and
    // from row 0 of the lower one, so it joins without a gap.
    if (row == 0) {
        fill(tile, 13, 0, 6, 28, outline_colour);
        fill(tile, 14, 0, 4, 27, { 60, 60, 66, 255 });
        fill(tile, 10, 26, 12, 5, outline_colour);
        fill(tile, 11, 27, 10, 3, { 80, 80, 88, 255 });
    } else {
        fill(tile, 13, 18, 6, 14, outline_colour);
        fill(tile, 14, 18, 4, 14, { 60, 60, 66, 255 });
        // The lantern is painted over the top of the post, and its lid over the lantern.
        fill(tile, 8, 4, 16, 16, outline_colour);
        fill(tile, 9, 5, 14, 14, { 255, 214, 110, 255 });
        fill(tile, 11, 7, 10, 10, { 255, 246, 196, 255 });
        fill(tile, 6, 2, 20, 3, outline_colour);
    }
    return tile;
}

// A camp fire of three flickering frames.
Picture camp_fire(int32_t frame)
{
    Picture tile = make_picture(32, 32);
    line(tile, 6, 27, 26, 23, outline_colour);
    line(tile, 6, 23, 26, 27, outline_colour);
    line(tile, 7, 26, 25, 23, { 110, 70, 36, 255 });
    line(tile, 7, 23, 25, 26, { 110, 70, 36, 255 });
    // The two flames lean in opposite directions. Over the three frames the outer tip moves
    // through x 14, 16 and 18 and the inner one through 17, 16 and 15, while both drop by a pixel
    // a frame.
    const int32_t sway = frame - 1;
    triangle(tile, 9, 25, 23, 25, 16 + sway * 2, 6 + frame, { 230, 90, 20, 255 });
    triangle(tile, 12, 25, 20, 25, 16 - sway, 12 + frame, { 255, 200, 60, 255 });
    disc(tile, 16, 22, 2, { 255, 245, 190, 255 });
    return tile;
}

// A wolf seen from four sides; frames 1 and 2 are its trot.
Picture wolf(int32_t direction, int32_t frame)
{
    Picture tile = make_picture(32, 32);
    const Colour fur { 128, 122, 112, 255 };
    const Colour belly { 180, 172, 158, 255 };
    const int32_t step = frame == 0 ? 0 : (frame == 1 ? 2 : -2);
    const bool side = direction == 1 || direction == 3;
    if (side) {
        // Offsets from the middle column are multiplied by this sign, so the wolf facing west is
        // the mirror image of the one facing east without code of its own.
        const int32_t head = direction == 1 ? 1 : -1;
        ellipse_halves(tile, 32, 38, 34, 16, outline_colour);
        ellipse_halves(tile, 32, 38, 32, 14, fur);
        ellipse_halves(tile, 32, 42, 20, 6, belly);
        // Legs left of the middle move with the stride and the others against it, by one pixel
        // each, since the stride of 2 is halved.
        for (const int32_t leg : { 9, 13, 19, 23 })
            fill(tile, leg + ((leg < 16) ? step : -step) / 2, 23, 2, 7, outline_colour);
        disc(tile, 16 + head * 11, 14, 5, outline_colour);
        disc(tile, 16 + head * 11, 14, 4, fur);
        // A rectangle is given by its left edge, so the mirrored muzzle, 4 pixels wide, has to
        // start 3 pixels further left.
        fill(tile, 16 + head * 14 - (head < 0 ? 3 : 0), 14, 4, 3, fur);
        put(tile, 16 + head * 12, 13, outline_colour);
        triangle(tile, 16 + head * 9, 10, 16 + head * 11, 10, 16 + head * 10, 6, outline_colour);
        // The tail uses the opposite sign and grows from the end away from the head; in frame 2
        // its tip hangs one pixel lower.
        line(tile, 16 - head * 9, 17, 16 - head * 14, 12 + (frame == 2 ? 1 : 0), outline_colour);
    } else {
        ellipse_halves(tile, 32, 40, 20, 30, outline_colour);
        ellipse_halves(tile, 32, 40, 18, 28, fur);
        for (const int32_t leg : { 11, 19 })
            fill(tile, leg, 24 + (leg < 16 ? step : -step) / 2, 2, 6, outline_colour);
        // The head sits lower on the tile when the wolf comes towards the viewer. Ears, eyes and
        // muzzle are placed relative to it, so moving the head takes them along.
        const int32_t head_y = direction == 2 ? 12 : 9;
        disc(tile, 16, head_y, 6, outline_colour);
        disc(tile, 16, head_y, 5, fur);
        triangle(tile, 10, head_y - 3, 13, head_y - 4, 11, head_y - 9, outline_colour);
        triangle(tile, 19, head_y - 4, 22, head_y - 3, 21, head_y - 9, outline_colour);
        if (direction == 2) {
            fill(tile, 14, head_y + 2, 4, 3, belly);
            put(tile, 14, head_y - 1, outline_colour);
            put(tile, 18, head_y - 1, outline_colour);
        } else {
            line(tile, 16, 26, 16, 31, outline_colour);
        }
    }
    return tile;
}

// A troll two tiles wide and high, drawn whole and cut into its four tiles
// by `tile_of`; frames 1 and 2 are its stomp.
Picture troll(int32_t direction, int32_t frame)
{
    Picture body = make_picture(64, 64);
    const Colour hide { 96, 120, 70, 255 };
    const Colour dark { 62, 80, 44, 255 };
    const int32_t step = frame == 0 ? 0 : (frame == 1 ? 3 : -3);
    // Legs and feet.
    fill(body, 20, 44 + std::max(step, 0) / 2, 9, 18, outline_colour);
    // Only one leg moves in each stomp: the left in frame 1 and the right in frame 2, down by one
    // pixel, as 3 / 2 is 1 in whole numbers.
    fill(body, 35, 44 + std::max(-step, 0) / 2, 9, 18, outline_colour);
    fill(body, 21, 45 + std::max(step, 0) / 2, 7, 16, dark);
    fill(body, 36, 45 + std::max(-step, 0) / 2, 7, 16, dark);
    // Body, arms and head.
    ellipse_halves(body, 64, 64, 46, 44, outline_colour);
    ellipse_halves(body, 64, 64, 42, 40, hide);
    fill(body, 22, 42, 20, 6, { 120, 84, 50, 255 });
    // Turning to the side shifts arms, head and club together by 4 pixels; legs and trunk stay in
    // place.
    const int32_t arm = direction == 1 ? 4 : (direction == 3 ? -4 : 0);
    // The arms swing against each other: in frame 1 the left one goes up by a pixel and the right
    // one down.
    fill(body, 7 + arm, 28 - step / 2, 8, 20, outline_colour);
    fill(body, 49 + arm, 28 + step / 2, 8, 20, outline_colour);
    fill(body, 8 + arm, 29 - step / 2, 6, 18, hide);
    fill(body, 50 + arm, 29 + step / 2, 6, 18, hide);
    disc(body, 32 + arm, 16, 10, outline_colour);
    disc(body, 32 + arm, 16, 9, hide);
    if (direction != 0) {
        // Added on top of the head's own shift, so the face moves further than the head and seems
        // to turn. Facing east the head's centre goes from x 32 to 36 and the first eye from 27 to
        // 35.
        const int32_t look = direction == 2 ? 0 : arm;
        fill(body, 27 + arm + look, 13, 3, 3, { 250, 200, 40, 255 });
        fill(body, 34 + arm + look, 13, 3, 3, { 250, 200, 40, 255 });
        fill(body, 28 + arm + look, 20, 8, 2, outline_colour);
    }
    // A club over the shoulder.
    line(body, 54 + arm, 30, 60 + arm, 4, { 110, 70, 36, 255 });
    disc(body, 60 + arm, 5, 4, { 90, 56, 30, 255 });
    return body;
}

// The practice world's tools and furniture: a key, a rope and the spot it
// is used on, a ladder, a sign, a book, a guest list and a bench that turns.
Picture key_item()
{
    Picture tile = make_picture(32, 32);
    disc(tile, 11, 16, 5, outline_colour);
    disc(tile, 11, 16, 4, { 220, 180, 60, 255 });
    // The hole in the key's bow is painted in the outline colour and not cut out, so the floor
    // does not show through it.
    disc(tile, 11, 16, 1, outline_colour);
    fill(tile, 15, 15, 12, 3, { 220, 180, 60, 255 });
    fill(tile, 22, 18, 2, 4, { 220, 180, 60, 255 });
    fill(tile, 25, 18, 2, 3, { 220, 180, 60, 255 });
    return tile;
}

Picture rope_item()
{
    Picture tile = make_picture(32, 32);
    for (int32_t ring = 0; ring < 3; ++ring)
        ellipse_halves(tile, 32, 36 - ring * 4, 24 - ring * 4, 14 - ring * 2, ring % 2 ? Colour { 150, 110, 60, 255 } : Colour { 190, 150, 90, 255 });
    // The coils go from the largest to the smallest, each 2 pixels higher than the last. This dark
    // opening shares its centre with the top coil and has to be drawn after it.
    ellipse_halves(tile, 32, 28, 6, 3, outline_colour);
    return tile;
}

Picture rope_spot()
{
    Picture tile = make_picture(32, 32);
    ellipse_halves(tile, 32, 32, 36, 24, { 170, 168, 150, 255 });
    ellipse_halves(tile, 32, 32, 28, 18, { 200, 198, 180, 255 });
    return tile;
}

Picture ladder()
{
    Picture tile = make_picture(32, 32);
    fill(tile, 8, 1, 3, 30, { 130, 90, 50, 255 });
    fill(tile, 21, 1, 3, 30, { 130, 90, 50, 255 });
    // Five rungs, at rows 4, 10, 16, 22 and 28, that exactly fill the gap between the two
    // uprights.
    for (int32_t y = 4; y < 31; y += 6)
        fill(tile, 11, y, 10, 2, { 160, 115, 65, 255 });
    return tile;
}

Picture sign()
{
    Picture tile = make_picture(32, 32);
    fill(tile, 14, 16, 4, 15, { 110, 70, 40, 255 });
    // Drawn after the post, whose first row it covers, so that the board seems to be nailed in
    // front.
    bevel(tile, 3, 3, 26, 14, { 190, 150, 100, 255 }, { 160, 120, 75, 255 }, { 110, 80, 50, 255 });
    for (int32_t y = 7; y < 15; y += 3)
        fill(tile, 7, y, 18, 1, outline_colour);
    return tile;
}

Picture book()
{
    Picture tile = make_picture(32, 32);
    fill(tile, 7, 8, 18, 18, outline_colour);
    fill(tile, 8, 9, 16, 16, { 150, 40, 40, 255 });
    fill(tile, 8, 9, 3, 16, { 110, 30, 30, 255 });
    fill(tile, 14, 13, 7, 2, { 230, 200, 90, 255 });
    return tile;
}

Picture guest_list()
{
    Picture tile = make_picture(32, 32);
    fill(tile, 9, 5, 14, 20, { 236, 226, 196, 255 });
    // The border is drawn inside the sheet's own rectangle and takes its outermost pixels, so it
    // must come after the fill.
    outline(tile, 9, 5, 14, 20, outline_colour);
    for (int32_t y = 9; y < 23; y += 3)
        fill(tile, 12, y, 8, 1, { 60, 60, 90, 255 });
    return tile;
}

// Facing 0 east, 1 south.
Picture bench(int32_t facing)
{
    Picture tile = make_picture(32, 32);
    const Colour wood { 150, 105, 60, 255 }, dark { 100, 68, 38, 255 };
    // The two benches are the same shape with x and y exchanged, the dark back lying along the
    // left side or along the top.
    if (facing == 0) {
        fill(tile, 10, 4, 12, 24, wood);
        fill(tile, 10, 4, 3, 24, dark);
        outline(tile, 10, 4, 12, 24, outline_colour);
    } else {
        fill(tile, 4, 10, 24, 12, wood);
        fill(tile, 4, 10, 24, 3, dark);
        outline(tile, 4, 10, 24, 12, outline_colour);
    }
    return tile;
}

} // namespace

// Adds the sprites, collects the items and the appearance text, and joins everything at the end.
// Item and outfit numbers are written out by hand, while sprite numbers follow from the order in
// which `add` is called. An insertion in the middle would renumber all sprites after it, so
// additions go into a new block at the end. The 292 sprites added at present reach into a second
// sheet.
Things make_things()
{
    SpriteSheets sheets;
    const auto add = [&](const Picture& sprite) { return sheets.add(sprite); };
    std::vector<Item> items;

    // Grounds; four variants by position.
    {
        // A plain ground of four variants, chosen by the field's position.
        const auto ground_item = [&](uint16_t number, std::string_view name, std::vector<std::string> lines,
                                     const auto& variant) {
            // Only the look differs from a plain item: the four variants fill a 2 × 2 pattern, the
            // first two being its upper row.
            Item item { number, name, "", {}, {}, {} };
            for (uint32_t v = 0; v < 4; ++v)
                item.look.sprites.push_back(add(variant(v)));
            item.look.pattern_x = item.look.pattern_y = 2;
            item.look.lines = std::move(lines);
            items.push_back(item);
        };
        ground_item(100, "grass", { "ground 150", "minimap-color 24" }, [](uint32_t v) {
            return ground_tile({ 70, 130, 50, 255 }, 0x6a55u + v, 8, { 110, 170, 70, 255 }, 24);
        });
        ground_item(101, "sand", { "ground 180", "minimap-color 207" }, [](uint32_t v) {
            return ground_tile({ 210, 190, 130, 255 }, 0x5a4du + v, 7, { 180, 160, 110, 255 }, 20);
        });
        ground_item(102, "stone floor", { "ground 100", "minimap-color 129" }, [](uint32_t v) { return stone_floor(0x570eu + v); });

        Item sea { 103, "water", "You see the water glitter.", { "unpass", "unthrow" }, {}, {} };
        // Frames are the outer loop, so sprites 13 to 16 are the four variants at frame 0 and 17
        // to 20 the same variants at frame 1. Both frames of a variant share a seed, which keeps
        // the grain still while the waves move. `v * 2` starts each variant 8 pixels further along
        // the wave.
        for (int32_t frame = 0; frame < 2; ++frame)
            for (uint32_t v = 0; v < 4; ++v)
                sea.look.sprites.push_back(add(water(frame + int32_t(v) * 2, 0x3a7eu + v)));
        sea.look.pattern_x = sea.look.pattern_y = 2;
        sea.look.frames = 2;
        sea.look.flags = { "not-walkable" };
        sea.look.lines = { "ground 500", "minimap-color 40" };
        items.push_back(sea);

        Item roof { 104, "roof", "", {}, {}, {} };
        for (uint32_t v = 0; v < 2; ++v)
            roof.look.sprites.push_back(add(roof_floor(0x700fu + v)));
        // Two variants alternate across only, so pattern-y keeps its 1.
        roof.look.pattern_x = 2;
        roof.look.lines = { "ground 100", "minimap-color 186" };
        items.push_back(roof);
    }

    // Walls, doors and hooks.
    const std::vector<std::string_view> wall_flags = { "bottom", "not-walkable", "not-moveable", "block-projectile", "not-pathable" };
    // The object's side of the same wall: these words go into the item block and those of
    // `wall_flags` into its appearance.
    const std::vector<std::string_view> wall_object_flags = { "bottom", "unpass", "unmove", "unthrow", "unlay" };
    // The sprite gets its number inside this call, so the walls are numbered in the order of the
    // calls below. `extra` is added to the appearance's flags only.
    const auto wall_item = [&](uint16_t number, std::string_view name, const Picture& sprite, std::vector<std::string_view> extra) {
        Item item { number, name, "", wall_object_flags, {}, {} };
        item.look.sprites = { add(sprite) };
        item.look.flags = wall_flags;
        item.look.flags.insert(item.look.flags.end(), extra.begin(), extra.end());
        item.look.lines = { "minimap-color 86" };
        items.push_back(item);
    };
    wall_item(110, "a stone wall", wall(true, false), {});
    wall_item(111, "a stone wall", wall(false, true), {});
    wall_item(112, "a stone wall", wall(true, true), {});
    wall_item(113, "a stone wall with a hook", hook_wall(true), { "hook-south" });
    wall_item(114, "a stone wall with a hook", hook_wall(false), { "hook-east" });
    {
        // The two doors name each other as change target, 115 to 116 and back, so using one turns
        // it into the other. Only the closed one has the words that block the way, both in the
        // object and in the look.
        Item closed { 115, "a closed door", "It is locked.", { "bottom", "unpass", "unmove", "unthrow", "unlay", "change-use" }, { "change-target 116" }, {} };
        closed.look.sprites = { add(door(false)) };
        closed.look.flags = wall_flags;
        closed.look.lines = { "minimap-color 121" };
        items.push_back(closed);
        Item open { 116, "an open door", "", { "bottom", "unmove", "change-use" }, { "change-target 115" }, {} };
        open.look.sprites = { add(door(true)) };
        open.look.flags = { "bottom", "not-moveable" };
        open.look.lines = { "minimap-color 121" };
        items.push_back(open);
    }

    // The tree: column 0 is its own tile, further columns lie to the left and
    // further rows above.
    {
        const Picture tree = tree_picture();
        Item item { 120, "an oak", "A tall old tree.", { "unpass", "unmove", "unthrow", "unlay" }, {}, {} };
        // The picture's quarters are added bottom right, bottom left, top right, top left, because
        // both indices are turned round for `tile_of`.
        for (int32_t row = 0; row < 2; ++row)
            for (int32_t column = 0; column < 2; ++column)
                item.look.sprites.push_back(add(tile_of(tree, 1 - column, 1 - row)));
        item.look.width = item.look.height = 2;
        item.look.flags = { "not-walkable", "not-moveable", "block-projectile", "dont-hide" };
        item.look.lines = { "minimap-color 24" };
        items.push_back(item);
    }

    // Things to carry.
    {
        // Counts and fluids each pick one of eight patterns, four across.
        const auto eight_patterns = [&](Item item, Picture (*draw)(int32_t)) {
            // The patterns are added in reading order, so k 5 is the second of the lower row. The
            // item is taken by value, which lets the caller fill in everything but the sprites and
            // the pattern size.
            for (int32_t k = 0; k < 8; ++k)
                item.look.sprites.push_back(add(draw(k)));
            item.look.pattern_x = 4;
            item.look.pattern_y = 2;
            items.push_back(std::move(item));
        };
        Item gold { 130, "a gold coin", "", { "cumulative", "take" }, { "weight 10" }, {} };
        gold.look.flags = { "stackable", "pickupable" };
        eight_patterns(gold, coins);

        Item vial { 131, "a vial", "", { "liquid-container", "take" }, { "weight 180" }, {} };
        vial.look.flags = { "fluid-container", "pickupable", "multi-use" };
        eight_patterns(vial, flask);

        Item pool { 132, "a pool", "", { "liquid-pool", "unmove", "expire" }, { "total-expire-time 120" }, {} };
        pool.look.flags = { "splash", "not-moveable" };
        eight_patterns(pool, splash);

        Item hanging { 133, "a round shield", "It can hang on a wall hook.", { "hang", "take", "shield" },
            { "weight 2500", "shield-defend-value 14" }, {} };
        // The order is that of hanging_shield: lying, on a south wall, on an east wall.
        for (int32_t k = 0; k < 3; ++k)
            hanging.look.sprites.push_back(add(hanging_shield(k)));
        hanging.look.pattern_x = 3;
        hanging.look.flags = { "hangable", "pickupable" };
        items.push_back(hanging);

        Item sack { 134, "a bag", "", { "container", "take" }, { "capacity 8", "weight 800" }, {} };
        sack.look.sprites = { add(bag()) };
        sack.look.flags = { "container", "pickupable" };
        items.push_back(sack);

        Item light { 135, "a torch", "", { "light", "take" }, { "brightness 6", "light-color 206", "weight 500" }, {} };
        // Braces evaluate from left to right, so the first frame is sure to get the lower sprite
        // number.
        light.look.sprites = { add(torch(0)), add(torch(1)) };
        light.look.frames = 2;
        light.look.flags = { "pickupable" };
        // The light stands twice, in the attributes and here in the appearance. The two have to
        // agree, as they do for the street lamp and the camp fire.
        light.look.lines = { "light 6 206" };
        items.push_back(light);

        Item body { 136, "a dead traveller", "", { "container", "corpse", "unmove", "expire" },
            { "capacity 10", "total-expire-time 600" }, {} };
        body.look.sprites = { add(corpse()) };
        body.look.flags = { "container", "lying-corpse", "not-moveable" };
        items.push_back(body);

        // Unlike the walls, the pane has neither `unthrow` nor `block-projectile`: it stops
        // walking but is not marked as stopping what flies.
        Item pane { 137, "a magic pane", "You can see through it.", { "unpass", "unmove", "unlay" }, {}, {} };
        pane.look.sprites = { add(glass_pane()) };
        pane.look.flags = { "translucent", "not-walkable", "not-moveable" };
        items.push_back(pane);
    }

    // Outfits: 1 the traveller, with colour masks, four facings, two add-ons
    // and walking frames; 2 a slime of one layer.
    std::string appearances = "// Outfits, effects and missiles.\n";
    {
        // Four nested loops give 3 × 3 × 4 × 2 = 72 sprites, with the layer changing fastest.
        // Frame 1, addon 2, direction 3, layer 1 is therefore at index 24 + 16 + 6 + 1 = 47.
        Look look;
        for (int32_t frame = 0; frame < 3; ++frame)
            for (int32_t addon = 0; addon < 3; ++addon)
                for (int32_t direction = 0; direction < 4; ++direction)
                    for (int32_t layer = 0; layer < 2; ++layer)
                        look.sprites.push_back(add(person(direction, frame, addon, layer == 1)));
        look.layers = 2;
        look.pattern_x = 4;
        look.pattern_y = 3;
        look.frames = 3;
        appearances += "outfit 1 {\n" + appearance_block(look, "    ") + "}\n";

        // A single layer and no add-ons leave twelve sprites, four facings for each of three
        // frames.
        Look ooze;
        for (int32_t frame = 0; frame < 3; ++frame)
            for (int32_t direction = 0; direction < 4; ++direction)
                ooze.sprites.push_back(add(slime(direction, frame)));
        ooze.pattern_x = 4;
        ooze.frames = 3;
        ooze.flags = { "animate-always" };
        appearances += "outfit 2 {\n" + appearance_block(ooze, "    ") + "}\n";
    }
    for (int32_t kind = 1; kind <= 13; ++kind) {
        Look look;
        // The invisible creature's effect is shown with frames 1 to 3.
        look.frames = kind == 13 ? 4 : 3;
        for (int32_t frame = 0; frame < look.frames; ++frame)
            look.sprites.push_back(add(effect_frame(kind, frame, look.frames)));
        // Only the fire and the explosion shine; the other effects have no further nodes.
        if (kind == 4 || kind == 8)
            look.lines = { kind == 4 ? "light 3 198" : "light 5 204" };
        appearances += fmt::format("effect {} {{\n", kind) + appearance_block(look, "    ") + "}\n";
    }
    for (int32_t kind = 1; kind <= 3; ++kind) {
        Look look;
        // The nine sprites cover the directions from (-1, -1) to (1, 1), row by row. Index 4 is
        // (0, 0), the missile without a direction, and index 5 flies east.
        for (int32_t py = 0; py < 3; ++py)
            for (int32_t px = 0; px < 3; ++px)
                look.sprites.push_back(add(missile(kind, px - 1, py - 1)));
        look.pattern_x = look.pattern_y = 3;
        if (kind == 2)
            look.lines = { "light 2 198" };
        appearances += fmt::format("missile {} {{\n", kind) + appearance_block(look, "    ") + "}\n";
    }

    // Added after every other sprite, so that the numbers of the others stay.
    {
        Item steps { 138, "stairs", "They lead to another floor.", {}, {}, {} };
        steps.look.sprites = { add(staircase()) };
        // The `ground` node makes the stairs a ground themselves, so on a map they replace the
        // floor instead of lying on it. The hole below does the same.
        steps.look.lines = { "ground 100", "minimap-color 210" };
        items.push_back(steps);
    }
    // Later additions, again after all earlier sprites: a hole to the floor
    // below, more light sources, and three more creatures.
    {
        Item pit { 139, "a hole", "It leads down into the dark.", { "unlay" }, {}, {} };
        pit.look.sprites = { add(hole()) };
        pit.look.lines = { "ground 100", "minimap-color 0" };
        items.push_back(pit);

        Item lamp { 140, "a street lamp", "", { "unpass", "unmove", "unlay" }, { "brightness 4", "light-color 206" }, {} };
        // The foot comes first, since rows of a tall object count upwards from its own tile.
        lamp.look.sprites = { add(lamp_post(0)), add(lamp_post(1)) };
        lamp.look.height = 2;
        lamp.look.flags = { "not-walkable", "not-moveable", "dont-hide" };
        lamp.look.lines = { "light 4 206", "minimap-color 129" };
        items.push_back(lamp);

        Item fire { 141, "a camp fire", "", { "unpass", "unmove" }, { "brightness 4", "light-color 198" }, {} };
        for (int32_t frame = 0; frame < 3; ++frame)
            fire.look.sprites.push_back(add(camp_fire(frame)));
        fire.look.frames = 3;
        fire.look.flags = { "not-walkable", "not-moveable", "animate-always" };
        fire.look.lines = { "light 4 198" };
        items.push_back(fire);
    }
    {
        // Outfit 3 a wolf (an animal), 4 a troll two tiles large (a
        // monster), drawn further up and left by its displacement.
        Look wolf_look;
        // The same loop order and shape as the slime's: facings inside frames.
        for (int32_t frame = 0; frame < 3; ++frame)
            for (int32_t direction = 0; direction < 4; ++direction)
                wolf_look.sprites.push_back(add(wolf(direction, frame)));
        wolf_look.pattern_x = 4;
        wolf_look.frames = 3;
        appearances += "outfit 3 {\n" + appearance_block(wolf_look, "    ") + "}\n";

        Look troll_look;
        for (int32_t frame = 0; frame < 3; ++frame)
            for (int32_t direction = 0; direction < 4; ++direction) {
                // Each of the twelve poses is drawn once and cut into four tiles, bottom right
                // first as with the tree.
                const Picture whole = troll(direction, frame);
                for (int32_t row = 0; row < 2; ++row)
                    for (int32_t column = 0; column < 2; ++column)
                        troll_look.sprites.push_back(add(tile_of(whole, 1 - column, 1 - row)));
            }
        troll_look.width = troll_look.height = 2;
        troll_look.pattern_x = 4;
        troll_look.frames = 3;
        troll_look.lines = { "displacement 8 8" };
        appearances += "outfit 4 {\n" + appearance_block(troll_look, "    ") + "}\n";
    }

    // Later still, after every earlier sprite: what the practice world's
    // players use: a key for the house door, a rope and its spot, a ladder,
    // a sign to read, a book to write in, a guest list and a bench.
    {
        Item key { 142, "a key", "It opens the door of the house by the square.", { "key", "take" }, { "weight 100" }, {} };
        key.look.sprites = { add(key_item()) };
        key.look.flags = { "pickupable", "multi-use" };
        items.push_back(key);

        Item rope { 143, "a rope", "", { "take" }, { "weight 1800" }, {} };
        rope.look.sprites = { add(rope_item()) };
        rope.look.flags = { "pickupable", "multi-use" };
        items.push_back(rope);

        Item spot { 144, "a rope spot", "A rope would take you up from here.", { "rope-spot", "unmove" }, {}, {} };
        spot.look.sprites = { add(rope_spot()) };
        spot.look.flags = { "not-moveable" };
        items.push_back(spot);

        Item climb { 145, "a ladder", "It leads up.", { "unmove" }, {}, {} };
        climb.look.sprites = { add(ladder()) };
        climb.look.flags = { "not-moveable" };
        items.push_back(climb);

        Item board { 146, "a sign", "", { "text", "unpass", "unmove" }, {}, {} };
        board.look.sprites = { add(sign()) };
        board.look.flags = { "not-walkable", "not-moveable" };
        items.push_back(board);

        Item pages { 147, "a book", "", { "text", "write", "take" }, { "weight 1300" }, {} };
        pages.look.sprites = { add(book()) };
        pages.look.flags = { "pickupable" };
        // Goes into the appearance, while the item's own flags `text` and `write` say the same of
        // the object.
        pages.look.lines = { "writable 512" };
        items.push_back(pages);

        Item guests { 148, "a guest list", "It names who may enter the house.", { "unmove" }, {}, {} };
        guests.look.sprites = { add(guest_list()) };
        guests.look.flags = { "not-moveable" };
        items.push_back(guests);

        // Bench 149 turns into 150 and back, so turning it repeatedly alternates between the two
        // facings. The number follows the facing that `bench` draws.
        for (int32_t facing = 0; facing < 2; ++facing) {
            Item seat { uint16_t(149 + facing), "a bench", "", { "rotate" }, { facing == 0 ? "rotate-target 150" : "rotate-target 149", "weight 4500" }, {} };
            seat.look.sprites = { add(bench(facing)) };
            seat.look.flags = { "rotateable" };
            items.push_back(seat);
        }
    }

    Things things;
    things.items_text = "// Every object type of the world.\n";
    // Items are written in the order they were added, which so far is also the order of their
    // numbers; nothing sorts them.
    for (const Item& item : items)
        things.items_text += item_text(item);
    things.appearances_text = std::move(appearances);
    // Read before the sheets are moved out. It equals the highest sprite number, since numbering
    // starts at 1.
    things.sprite_count = sheets.count();
    things.sheets = sheets.take_sheets();
    return things;
}

} // namespace qm::make_content
