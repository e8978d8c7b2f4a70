#pragma once
// Small pictures and fonts made in the tests, so that every expected pixel
// can be worked out by hand.

#include "content/format/pictures.h"
#include "render/font.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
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

} // namespace qm::render::testing
