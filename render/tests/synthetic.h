#pragma once
// Small pictures and fonts made in the tests, so that every expected pixel
// can be worked out by hand.

#include "content/format/pictures.h"
#include "render/assets.h"
#include "render/font.h"
#include "render/png_file.h"
#include "render/surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <initializer_list>
#include <string_view>
#include <map>
#include <ostream>
#include <utility>

namespace qm::render::testing {

inline content::Picture blank_picture(uint32_t width, uint32_t height)
{
    content::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * height * 4, 0);
    return picture;
}

inline void set_pixel(content::Picture& picture, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    uint8_t* pixel = picture.pixels.data() + (size_t(y) * picture.width + x) * 4;
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

// A font picture of 8 x 8 cells, 16 cells a row and 14 rows (characters 32
// to 255). Each listed character gets a glyph drawn from rows of text,
// '#' a full pixel of red 255 and '+' one of red 128.
struct GlyphDrawing {
    unsigned char character;
    std::initializer_list<std::string_view> rows;
};

inline content::Picture font_picture(std::initializer_list<GlyphDrawing> drawings)
{
    content::Picture picture = blank_picture(16 * 8, 14 * 8);
    for (const GlyphDrawing& drawing : drawings) {
        const uint32_t g = drawing.character - 32u;
        const uint32_t left = g % 16 * 8;
        const uint32_t top = g / 16 * 8;
        uint32_t y = 0;
        for (std::string_view row : drawing.rows) {
            for (uint32_t x = 0; x < row.size(); ++x) {
                if (row[x] == '#')
                    set_pixel(picture, left + x, top + y, 255, 10, 20, 255);
                else if (row[x] == '+')
                    set_pixel(picture, left + x, top + y, 128, 0, 0, 200);
            }
            ++y;
        }
    }
    return picture;
}

// The test font: 'A' 5 wide and 3 high, ',' 3 wide, 'i' in column 0 only,
// '?' 4 wide, the cell of 127 2 wide and 6 high, '|' 1 wide and 8 high;
// spacing 1.
inline Font test_font(int32_t spacing = 1, uint8_t number = 1)
{
    content::Picture picture = font_picture({
        { 'A', { ".###.", "#...#", "#+++#" } },
        { ',', { "..#" } },
        { 'i', { "#", "#" } },
        { '?', { "####" } },
        { 127, { "##", "#.", "#.", "#.", "#.", "##" } },
        { '|', { "#", "#", "#", "#", "#", "#", "#", "#" } },
    });
    Font font = font_from_picture(std::move(picture), FontRecord { "test", 8, 8, spacing, 10 });
    font.number = number;
    return font;
}

// A sprite of one colour with the given alpha everywhere.
inline std::vector<uint8_t> flat_sprite(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> pixels(sprite_bytes);
    for (size_t i = 0; i < sprite_bytes; i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return pixels;
}

// Assets with the test font in every slot (numbers 0..4), the given
// sprites (by id; sheet 1, ids 256 to 511, fails to load) and skin.
inline Assets test_assets(std::map<uint16_t, std::vector<uint8_t>> sprites, uint16_t sprite_count = 600,
    content::Picture skin = blank_picture(1, 1))
{
    Assets assets;
    assets.default_font = test_font(1, 0);
    for (uint8_t number = 1; number <= 4; ++number)
        assets.fonts.push_back(test_font(number == 2 ? -1 : 1, number));
    auto shared = std::make_shared<std::map<uint16_t, std::vector<uint8_t>>>(std::move(sprites));
    assets.sprites = SpriteStore(sprite_count, [shared](uint32_t sheet) -> content::ContentResult<content::SpritePage> {
        if (sheet == 1)
            return std::unexpected(content::ContentError { "sprites/001.png", std::nullopt, "a broken test sheet" });
        content::SpritePage page;
        page.not_empty.fill(false);
        page.pixels.assign(sprites_per_sheet * sprite_bytes, 0);
        for (const auto& [id, pixels] : *shared) {
            if (id / sprites_per_sheet != sheet)
                continue;
            std::copy(pixels.begin(), pixels.end(), page.pixels.begin() + (id % sprites_per_sheet) * sprite_bytes);
            for (size_t i = 3; i < sprite_bytes; i += 4)
                page.not_empty[id % sprites_per_sheet] = page.not_empty[id % sprites_per_sheet] || pixels[i] != 0;
        }
        return page;
    });
    assets.skin = SkinPicture(std::move(skin));
    return assets;
}

struct Pixel {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& pixel)
{
    return out << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ")";
}

inline Pixel pixel_at(const RgbSurface& surface, int32_t x, int32_t y)
{
    const uint8_t* p = surface.row(y) + size_t(x) * 3;
    return { p[0], p[1], p[2] };
}

inline void paint(RgbSurface& surface, int32_t x, int32_t y, Pixel colour)
{
    uint8_t* p = surface.row(y) + size_t(x) * 3;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

// FNV-1a 64 over a surface's size and pixels.
inline uint64_t surface_checksum(const RgbSurface& surface)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&](uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
    for (int shift = 0; shift < 32; shift += 8) {
        add(uint8_t(surface.width >> shift));
        add(uint8_t(surface.height >> shift));
    }
    for (uint8_t byte : surface.pixels)
        add(byte);
    return hash;
}

// Checks a surface's checksum; when it differs, writes the surface as
// "NAME.png" into the test's working folder (the build tree) and names that
// file in the failure, so that a person can look at what was drawn.
inline ::testing::AssertionResult checksum_matches(const RgbSurface& surface, uint64_t expected, const std::string& name)
{
    const uint64_t actual = surface_checksum(surface);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const std::filesystem::path picture = std::filesystem::absolute(name + ".png");
    const auto saved = save_png(picture, surface);
    std::ostringstream message;
    message << name << ": checksum 0x" << std::hex << actual << ", expected 0x" << expected << "; ";
    if (saved)
        message << "what was drawn is in " << picture.string();
    else
        message << "writing " << picture.string() << " failed: " << saved.error().text();
    return ::testing::AssertionFailure() << message.str();
}

} // namespace qm::render::testing
