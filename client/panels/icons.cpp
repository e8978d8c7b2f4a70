/*
 * Turns item and outfit appearances into draw-list entries, either tile by tile or as one composed
 * picture. `draw_item` and `draw_creature_icon` split an appearance into tiles for
 * `render_object_icon`, which pushes a command at 32 pixels and a cached picture at other sizes;
 * an outfit with two or more pattern rows goes whole to `render_outfit_icon`, which uses the cache
 * at 32 too. Both cached paths build a key, look it up, and on a miss copy the sprites, colour
 * them, resample with `scale_icon` and insert the result. Pictures are built outside the cache's
 * lock, so a slow resample does not hold up other users.
 */
#include "client/panels/icons.h"

#include "render/assets.h"
#include "render/cpu_renderer.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace qm::client {

namespace {

// The count label's font: the font list's font 1.
constexpr uint8_t count_font_number = 2;
constexpr render::Color count_colour { 192, 192, 192 };
// The panel texture repeats every 96 pixels at the skin's top-left corner.
constexpr int32_t background_period = 96;

// Guards the divisors below: a pattern or frame count of 0 becomes 1, and since `n % 1` is 0 the
// first entry is picked instead of dividing by zero.
uint32_t at_least_one(uint32_t value)
{
    return std::max<uint32_t>(value, 1);
}


// Each byte is widened before its shift, so a feet value of 128 or more does not run into the sign
// bit of an int. Head 1, body 2, legs 3, feet 4 give 0x04030201.
uint32_t pack_colours(const render::command::OutfitColors& colours)
{
    return uint32_t(colours.head) | uint32_t(colours.body) << 8 | uint32_t(colours.legs) << 16
        | uint32_t(colours.feet) << 24;
}

render::command::OutfitColors outfit_colours(const protocol::Outfit& outfit)
{
    return { outfit.head, outfit.body, outfit.legs, outfit.feet };
}

// The pointer is borrowed from the assets. Null is how `scale_icon` learns that it should fill
// with the colour key.
const content::Picture* background_picture(const render::Assets& assets, IconBackground background)
{
    return background == IconBackground::Skin ? &assets.skin.picture() : nullptr;
}

// The narrowing happens on a copy, so the caller's painter keeps its own clip for what it draws
// next.
void push_picture_clipped(render::Painter& painter, render::SharedPicture picture, int32_t x, int32_t y,
    const render::Rect& clip)
{
    render::Painter clipped = narrowed_painter(painter, clip);
    render::push_image(clipped, std::move(picture), x, y);
}

// Places the text's right and bottom ends one pixel inside the square: for a square of 32 at (0,
// 0) and a text 10 high, the right end is at x 31 and the top at y 21. Without assets there is no
// font, so no label is drawn.
void draw_count_label(render::Painter& painter, std::string_view label, int32_t x, int32_t y, int32_t size,
    const render::Rect& clip)
{
    if (!painter.assets)
        return;
    const render::Font& font = render::font_by_number(*painter.assets, count_font_number);
    render::Painter clipped = narrowed_painter(painter, clip);
    render::push_text(clipped, font, label, x + size - 1, y + size - 1 - render::text_max_height(font, label),
        count_colour, render::TextAlign::Right);
}

} // namespace

// The rectangle is shifted by the origin because the painter's own clip does not include that
// offset: with the origin at (100, 50), a rectangle at (4, 4) is intersected at (104, 54). The
// result can only shrink the clip. The origin stays as it was, so callers go on using the same x
// and y.
render::Painter narrowed_painter(const render::Painter& painter, const render::Rect& clip)
{
    render::Painter narrowed = painter;
    narrowed.clip = render::intersect(painter.clip,
        { clip.x + painter.origin.x, clip.y + painter.origin.y, clip.w, clip.h });
    return narrowed;
}

DecimalText decimal_text(uint32_t value)
{
    DecimalText text;
    // The largest value, 4294967295, has 10 digits and fits the 12 characters, so nothing is cut
    // off. The length comes from where the writing stopped.
    const auto end = fmt::format_to_n(text.digits.data(), text.digits.size(), "{}", value);
    text.length = size_t(end.out - text.digits.data());
    return text;
}

ItemPattern item_icon_pattern(const content::Appearance& look, uint8_t data)
{
    // The product is taken as a byte, as the appearance data stores it.
    if (look.stackable && uint8_t(look.pattern_x * look.pattern_y) > 7) {
        // A byte product above 7 means neither factor is 0, so these divisions need no guard. With
        // 4 patterns across, v = 5 gives column 1, row 1.
        const uint32_t v = count_pattern(data);
        return { v % look.pattern_x, v / look.pattern_x };
    }
    // Here either pattern count may be 0, hence the guards. The row wraps as well: in a 4 x 2
    // pattern, v = 6 gives (2, 1) and v = 9 gives (1, 0).
    if (look.fluid_container || look.splash) {
        const uint32_t v = fluid_pattern(data);
        const uint32_t across = at_least_one(look.pattern_x);
        return { v % across, (v / across) % at_least_one(look.pattern_y) };
    }
    return {};
}

// The division drops the remainder, so clocks 0 to 4 show frame 0 and 5 to 9 frame 1. With 3
// frames, clock 17 is step 3 and wraps to frame 0.
uint32_t item_animation_frame(const content::Appearance& look, uint32_t clock)
{
    return (clock / 5) % at_least_one(look.frames);
}

// Scales so that `exact_size` pixels of the appearance fill the square: an exact size of 64 in a
// 32-pixel square gives tiles of 16, and one of 32 gives tiles as large as the square. The result
// is rounded down, and an exact size of 0 counts as 1 to avoid dividing by zero.
int32_t icon_tile_edge(const content::Appearance& look, int32_t size)
{
    return size * 32 / std::max<int32_t>(1, look.exact_size);
}

// A field added to `IconKey` should be mixed in here too, or keys differing only in it will
// collide. The fields packed into one value occupy separate bits, so none hides another.
size_t IconKeyHash::operator()(const IconKey& key) const
{
    uint64_t h = uint64_t(uint32_t(key.size)) * 0x9E3779B97F4A7C15ull;
    // Multiplication carries differences only towards the high bits; adding the old hash shifted
    // right brings them back to the low ones.
    const auto mix = [&](uint64_t value) { h = (h ^ value) * 0x100000001B3ull + (h >> 29); };
    mix(key.kind);
    mix(uint64_t(key.sprite) << 16 | key.base);
    mix(key.colours);
    mix(uint64_t(key.outfit_type) << 8 | key.addon_mask);
    mix(uint64_t(key.colour_key.red) | uint64_t(key.colour_key.green) << 8 | uint64_t(key.colour_key.blue) << 16
        | uint64_t(key.background) << 24);
    return size_t(h);
}

// The shared pointer is copied while the lock is held, so the picture stays valid even if another
// thread empties the cache right afterwards.
std::optional<render::SharedPicture> IconCache::find(const IconKey& key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_icons.find(key);
    if (found == m_icons.end())
        return std::nullopt;
    return found->second;
}

void IconCache::insert(const IconKey& key, render::SharedPicture picture)
{
    const std::lock_guard lock(m_mutex);
    // No per-entry bookkeeping: a full cache starts again from empty. The
    // pictures live on in the draw lists that still hold them.
    if (m_icons.size() >= capacity)
        m_icons.clear();
    // Two threads that miss on the same key may both build the picture. The later insertion
    // replaces the earlier, which is harmless because equal keys stand for the same picture.
    m_icons.insert_or_assign(key, std::move(picture));
}

size_t IconCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_icons.size();
}

void IconCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_icons.clear();
}

// The language makes the first initialisation of a local static thread-safe, so concurrent first
// calls get the same cache.
IconCache& process_icon_cache()
{
    static IconCache cache;
    return cache;
}

// Bilinear resampling: each target pixel's centre is mapped into the source and blended from the
// four samples around it. Transparent samples are replaced before blending, so the icon's edges
// mix with the background or the key colour, and the result is either fully opaque or fully
// transparent.
content::Picture scale_icon(std::span<const uint8_t> rgba, int32_t source_size, int32_t size, render::Color colour_key,
    const content::Picture* background)
{
    content::Picture picture;
    // A size that is not positive or a buffer too short for the square yields a picture without
    // pixels. The product is taken in `size_t` so that it cannot overflow an int.
    if (size <= 0 || source_size <= 0 || rgba.size() < size_t(source_size) * size_t(source_size) * 4)
        return picture;
    picture.width = uint32_t(size);
    picture.height = uint32_t(size);
    // Starts fully transparent; pixels skipped further down stay that way.
    picture.pixels.assign(size_t(size) * size_t(size) * 4, 0);
    const bool has_background = background && background->width > 0 && background->height > 0;

    const auto sample = [&](int32_t x, int32_t y) -> std::array<int32_t, 3> {
        // Only the right and bottom edges count as outside. A coordinate of -1 is clamped to 0 and
        // repeats the first row or column, while one equal to `source_size` falls through to the
        // background or the key.
        if (x < source_size && y < source_size) {
            const uint8_t* p = rgba.data()
                + (size_t(std::clamp(y, 0, source_size - 1)) * size_t(source_size)
                      + size_t(std::clamp(x, 0, source_size - 1)))
                    * 4;
            // Any alpha above 0 counts as opaque; partial transparency is not blended.
            if (p[3] > 0)
                return { p[0], p[1], p[2] };
        }
        if (has_background) {
            // The texture is read in source coordinates, so it is scaled together with the icon.
            // The upper bound includes `source_size`, the one step past the edge that blending can
            // ask for. Where the texture is smaller than its period, the colour key fills in.
            const uint32_t column = uint32_t(std::clamp(x, 0, source_size) % background_period);
            const uint32_t row = uint32_t(std::clamp(y, 0, source_size) % background_period);
            if (column < background->width && row < background->height) {
                const uint8_t* p = background->pixels.data() + (size_t(row) * background->width + column) * 4;
                return { p[0], p[1], p[2] };
            }
        }
        return { colour_key.red, colour_key.green, colour_key.blue };
    };

    const std::array<int32_t, 3> key { colour_key.red, colour_key.green, colour_key.blue };
    for (int32_t i = 0; i < size; ++i) {
        // Maps pixel centres, not corners. From 32 to 64 pixels, row 0 lands at -0.25 and row 63
        // at 31.25; at equal sizes row i lands exactly on i and the pixels are copied unblended.
        const double sy = (i + 0.5) * source_size / size - 0.5;
        // Must round down, not towards zero: -0.25 has to give row -1 with fraction 0.75, where a
        // plain cast would give row 0 with a negative fraction.
        const int32_t y0 = int32_t(std::floor(sy));
        const double fy = sy - y0;
        for (int32_t j = 0; j < size; ++j) {
            const double sx = (j + 0.5) * source_size / size - 0.5;
            const int32_t x0 = int32_t(std::floor(sx));
            const double fx = sx - x0;
            const auto c00 = sample(x0, y0);
            const auto c10 = sample(x0 + 1, y0);
            const auto c01 = sample(x0, y0 + 1);
            const auto c11 = sample(x0 + 1, y0 + 1);
            std::array<uint8_t, 3> value {};
            bool near_key = true;
            for (size_t c = 0; c < 3; ++c) {
                const double top = c00[c] + (c10[c] - c00[c]) * fx;
                const double bottom = c01[c] + (c11[c] - c01[c]) * fx;
                // Blends across first, then down. The added 0.5 makes the cast round to nearest,
                // so 150.5 becomes 151.
                value[c] = uint8_t(std::clamp((bottom - top) * fy + top + 0.5, 0.0, 255.0));
                near_key = near_key && std::abs(int32_t(value[c]) - key[c]) <= 2;
            }
            // The test looks at the blended colour, not at the source's alpha, so with a black key
            // an opaque (1, 2, 0) is left out as well. With a background there are no holes.
            if (!has_background && near_key)
                continue;
            uint8_t* out = picture.pixels.data() + (size_t(i) * size_t(size) + size_t(j)) * 4;
            out[0] = value[0];
            out[1] = value[1];
            out[2] = value[2];
            out[3] = 255;
        }
    }
    return picture;
}

// Writes into `rgba` in place, which is why the callers pass a copy of the sprite and not the
// assets' own pixels.
void colour_outfit_sprite(std::span<uint8_t> rgba, std::span<const uint8_t> mask,
    const render::command::OutfitColors& colours)
{
    // The renderer's own colouring, so a scaled icon and an outfit command
    // of the same creature have the same pixels at 32.
    render::colorize(rgba, mask, colours);
}

void render_object_icon(render::Painter& painter, const IconSource& source, int32_t x, int32_t y, int32_t size,
    render::Color colour_key, IconBackground background, const render::Rect& clip)
{
    const render::Rect area = narrowed_painter(painter, clip).clip;
    // At the native size nothing is resampled, so the colour key and the background play no part
    // and the cache is not touched.
    if (size == 32) {
        // A tile wholly outside the clip adds no command. The clip includes the origin, so the
        // tile's position must too.
        if (!render::overlaps(area, { x + painter.origin.x, y + painter.origin.y, 32, 32 }))
            return;
        render::Painter clipped = painter;
        clipped.clip = area;
        if (source.kind == IconSourceKind::Sprite)
            render::push_sprite(clipped, source.sprite, x, y);
        else
            render::push_outfit(clipped, source.base, source.colours,
                source.kind == IconSourceKind::OutfitMasked ? std::optional<uint16_t>(source.sprite) : std::nullopt, x,
                y);
        return;
    }
    if (!painter.assets)
        return;
    // Fields that do not affect the picture are set to 0 whatever the source holds: base and
    // colours for a plain sprite, the mask sprite for an unmasked outfit. Otherwise identical
    // pictures would take several entries.
    const IconKey key {
        .size = size,
        .kind = uint16_t(source.kind),
        .sprite = source.kind == IconSourceKind::OutfitUnmasked ? uint16_t(0) : source.sprite,
        .base = source.kind == IconSourceKind::Sprite ? uint16_t(0) : source.base,
        .colours = source.kind == IconSourceKind::Sprite ? 0u : pack_colours(source.colours),
        .colour_key = colour_key,
        .background = background,
    };
    IconCache& cache = process_icon_cache();
    std::optional<render::SharedPicture> picture = cache.find(key);
    if (!picture) {
        const render::Assets& assets = *painter.assets;
        const uint16_t sprite = source.kind == IconSourceKind::Sprite ? source.sprite : source.base;
        const std::span<const uint8_t> pixels = render::sprite_pixels(assets, sprite);
        // A missing or short sprite is not cached, so it is looked up again at the next drawing.
        if (pixels.size() < content::sprite_bytes)
            return;
        std::array<uint8_t, content::sprite_bytes> tile;
        std::copy_n(pixels.begin(), tile.size(), tile.begin());
        if (source.kind == IconSourceKind::OutfitMasked) {
            const std::span<const uint8_t> mask = render::sprite_pixels(assets, source.sprite);
            // Without a usable mask the tile keeps its base colours, and is cached like that.
            if (mask.size() >= content::sprite_bytes)
                colour_outfit_sprite(tile, mask, source.colours);
        }
        auto scaled = std::make_shared<const content::Picture>(
            scale_icon(tile, 32, size, colour_key, background_picture(assets, background)));
        cache.insert(key, scaled);
        picture = std::move(scaled);
    }
    push_picture_clipped(painter, std::move(*picture), x, y, clip);
}

// Composes body and add-ons at full size, crops them to a square and resamples once, so tiles and
// add-ons blend with each other and not with the key along their borders.
void render_outfit_icon(render::Painter& painter, const protocol::Outfit& outfit, int32_t x, int32_t y, int32_t size,
    render::Color colour_key, IconBackground background, const render::Rect& clip)
{
    if (!painter.assets)
        return;
    const render::Assets& assets = *painter.assets;
    const content::Appearance* look = content::find_appearance(assets.appearances.outfits, outfit.look_type);
    if (!look || look->width == 0 || look->height == 0)
        return;
    // Keeps only the add-ons the appearance has rows for, matching the loop below. With two rows,
    // add-ons 3 reduce to 1 and share the entry of an outfit wearing only the first.
    const uint8_t addon_mask = look->pattern_y < 2 ? 0 : look->pattern_y == 2 ? (outfit.addons & 1) : (outfit.addons & 3);
    const IconKey key {
        .size = size,
        .kind = whole_outfit_kind,
        .colours = pack_colours(outfit_colours(outfit)),
        .outfit_type = outfit.look_type,
        .addon_mask = addon_mask,
        .colour_key = colour_key,
        .background = background,
    };
    IconCache& cache = process_icon_cache();
    std::optional<render::SharedPicture> picture = cache.find(key);
    if (!picture) {
        const int32_t canvas_width = int32_t(look->width) * 32;
        const int32_t canvas_height = int32_t(look->height) * 32;
        std::vector<uint8_t> canvas(size_t(canvas_width) * size_t(canvas_height) * 4, 0);
        // Direction 2 is south. An appearance with fewer directions wraps round: with 1 or 2 of
        // them, direction 0 is used.
        const uint32_t direction = 2 % at_least_one(look->pattern_x);
        const render::command::OutfitColors colours = outfit_colours(outfit);
        std::array<uint8_t, content::sprite_bytes> tile;
        // Row 0 is the body and is drawn whatever the add-ons; rows 1 and 2 go over it when bit 0
        // or bit 1 is set. The order matters, since later rows cover earlier ones.
        for (uint32_t pattern = 0; pattern < look->pattern_y && pattern <= 2; ++pattern) {
            if (pattern > 0 && !(outfit.addons & (1u << (pattern - 1))))
                continue;
            for (uint32_t row = 0; row < look->height; ++row) {
                for (uint32_t column = 0; column < look->width; ++column) {
                    const SpriteSlot base_slot { 0, direction, pattern, 0, 0, row, column };
                    const size_t base_index = item_sprite_index(*look, base_slot);
                    // A missing sprite leaves out this tile only; the rest of the outfit is still
                    // composed.
                    if (base_index >= look->sprites.size())
                        continue;
                    const std::span<const uint8_t> pixels = render::sprite_pixels(assets, look->sprites[base_index]);
                    if (pixels.size() < content::sprite_bytes)
                        continue;
                    std::copy_n(pixels.begin(), tile.size(), tile.begin());
                    // Layer 1 holds the colour mask for the same tile of layer 0, so the two slots
                    // differ in nothing but the layer.
                    if (look->layers >= 2) {
                        SpriteSlot mask_slot = base_slot;
                        mask_slot.layer = 1;
                        const size_t mask_index = item_sprite_index(*look, mask_slot);
                        if (mask_index < look->sprites.size()) {
                            const std::span<const uint8_t> mask
                                = render::sprite_pixels(assets, look->sprites[mask_index]);
                            if (mask.size() >= content::sprite_bytes)
                                colour_outfit_sprite(tile, mask, colours);
                        }
                    }
                    // Tiles count from the bottom-right corner: in an outfit two tiles wide,
                    // column 0 starts at x 32 and column 1 at x 0.
                    const int32_t left = (int32_t(look->width) - 1 - int32_t(column)) * 32;
                    const int32_t top = (int32_t(look->height) - 1 - int32_t(row)) * 32;
                    for (int32_t py = 0; py < 32; ++py) {
                        for (int32_t px = 0; px < 32; ++px) {
                            const uint8_t* p = tile.data() + (size_t(py) * 32 + size_t(px)) * 4;
                            // Skipping transparent pixels keeps the body visible through the gaps
                            // of an add-on.
                            if (p[3] == 0)
                                continue;
                            uint8_t* out = canvas.data()
                                + (size_t(top + py) * size_t(canvas_width) + size_t(left + px)) * 4;
                            std::copy_n(p, 4, out);
                        }
                    }
                }
            }
        }
        // The smallest square at the bottom-right corner that holds every
        // opaque pixel, at least one tile and at most the canvas.
        int32_t min_column = canvas_width;
        int32_t min_row = canvas_height;
        for (int32_t row = 0; row < canvas_height; ++row)
            for (int32_t column = 0; column < canvas_width; ++column)
                if (canvas[(size_t(row) * size_t(canvas_width) + size_t(column)) * 4 + 3] > 0) {
                    min_column = std::min(min_column, column);
                    min_row = std::min(min_row, row);
                }
        // In a 64 x 64 canvas whose first opaque column is 20 and row 30, the side is 44. A 64 x
        // 32 canvas is limited to 32, which may cut its left part. With no opaque pixel both
        // distances are 0 and the side is 32.
        const int32_t side = std::min(std::max({ canvas_width - min_column, canvas_height - min_row, 32 }),
            std::min(canvas_width, canvas_height));
        std::vector<uint8_t> square(size_t(side) * size_t(side) * 4);
        // Copies row by row from the canvas's bottom-right corner, because the rows of the two
        // buffers differ in length.
        for (int32_t row = 0; row < side; ++row)
            std::copy_n(canvas.data()
                    + (size_t(canvas_height - side + row) * size_t(canvas_width) + size_t(canvas_width - side)) * 4,
                size_t(side) * 4, square.data() + size_t(row) * size_t(side) * 4);
        auto scaled = std::make_shared<const content::Picture>(
            scale_icon(square, side, size, colour_key, background_picture(assets, background)));
        cache.insert(key, scaled);
        picture = std::move(scaled);
    }
    push_picture_clipped(painter, std::move(*picture), x, y, clip);
}

void draw_item(render::Painter& painter, uint16_t item_id, uint8_t data, uint32_t clock, int32_t x, int32_t y,
    int32_t size, render::Color colour_key, const render::Rect& clip)
{
    if (!painter.assets)
        return;
    const content::Appearance* look = content::find_appearance(painter.assets->appearances.items, item_id);
    if (!look)
        return;
    const int32_t edge = icon_tile_edge(*look, size);
    const ItemPattern pattern = item_icon_pattern(*look, data);
    const uint32_t frame = item_animation_frame(*look, clock);
    if (look->layers != 0 && look->width != 0 && look->height != 0) {
        // Layers are pushed in rising order, so a higher one covers a lower one.
        for (uint32_t layer = 0; layer < look->layers; ++layer)
            for (uint32_t row = 0; row < look->height; ++row)
                for (uint32_t column = 0; column < look->width; ++column) {
                    const size_t index
                        = item_sprite_index(*look, { frame, pattern.x, pattern.y, 0, layer, row, column });
                    if (index >= look->sprites.size())
                        continue;
                    // With a size of 32 and an edge of 16, column 0 is drawn at x + 16 and column
                    // 1 at x. An item larger than its square runs out to the left and top, where
                    // the clip cuts it.
                    render_object_icon(painter, { IconSourceKind::Sprite, look->sprites[index], 0, {} },
                        x + size - int32_t(column + 1) * edge, y + size - int32_t(row + 1) * edge, edge, colour_key,
                        IconBackground::ColourKey, clip);
                }
    }
    // Drawn after the tiles so that it stays on top. The text lives in a temporary that lasts
    // until the call returns, so the view must not be kept beyond it.
    if (look->stackable && data >= 2)
        draw_count_label(painter, decimal_text(data).view(), x, y, size, clip);
}

void draw_item_with_count(render::Painter& painter, uint16_t item_id, uint8_t count, int32_t x, int32_t y,
    int32_t size, const render::Rect& clip)
{
    draw_item(painter, item_id, count, 0, x, y, size, {}, clip);
    // For a stackable item with a count other than 1 the label is left to `draw_item`, or it would
    // be drawn twice; a count of 0 therefore shows no number. An unknown item has no picture but
    // still gets its label.
    if (count != 1 && painter.assets) {
        const content::Appearance* look = content::find_appearance(painter.assets->appearances.items, item_id);
        if (look && look->stackable)
            return;
    }
    draw_count_label(painter, decimal_text(count).view(), x, y, size, clip);
}

void draw_creature_icon(render::Painter& painter, IconBackground background, const protocol::Outfit& outfit,
    int32_t x, int32_t y, int32_t size, render::Color colour_key, const render::Rect& clip)
{
    // The item id is split over two colour bytes: head 100 and body 12 give 100 + 256 x 12 = 3172.
    // An id of 0 draws nothing. The background choice is not passed on, as items use the colour
    // key.
    if (outfit.look_type == 0) {
        if (const uint16_t item = outfit_item_id(outfit); item != 0)
            draw_item(painter, item, 0, 0, x, y, size, colour_key, clip);
        return;
    }
    if (!painter.assets)
        return;
    const content::Appearance* look = content::find_appearance(painter.assets->appearances.outfits, outfit.look_type);
    if (!look)
        return;
    // The number of pattern rows decides, not the add-ons worn, so such an outfit is composed
    // whole even when it wears none.
    if (look->pattern_y >= 2) {
        render_outfit_icon(painter, outfit, x, y, size, colour_key, background, clip);
        return;
    }
    if (look->width == 0 || look->height == 0)
        return;
    const uint32_t direction = 2 % at_least_one(look->pattern_x);
    const int32_t edge = icon_tile_edge(*look, size);
    const render::command::OutfitColors colours = outfit_colours(outfit);
    for (uint32_t row = 0; row < look->height; ++row)
        for (uint32_t column = 0; column < look->width; ++column) {
            const size_t base = item_sprite_index(*look, { 0, direction, 0, 0, 0, row, column });
            if (base >= look->sprites.size())
                continue;
            // Starts as unmasked and becomes masked only when the second layer has a sprite for
            // this tile, so an outfit without a mask is still drawn in its base colours.
            IconSource source { IconSourceKind::OutfitUnmasked, 0, look->sprites[base], colours };
            if (look->layers >= 2) {
                const size_t mask = item_sprite_index(*look, { 0, direction, 0, 0, 1, row, column });
                if (mask < look->sprites.size()) {
                    source.kind = IconSourceKind::OutfitMasked;
                    source.sprite = look->sprites[mask];
                }
            }
            render_object_icon(painter, source, x + size - int32_t(column + 1) * edge,
                y + size - int32_t(row + 1) * edge, edge, colour_key, background, clip);
        }
}

} // namespace qm::client
