#pragma once
// Bitmap fonts and the text metrics every layout uses.
//
// A font is cut from a picture of cells, one cell per character from 32
// up; each glyph keeps only its coloured pixels. Text is UTF-8: characters
// above 255 count as '?', characters below 32 use the cell of character
// 127, and the space and the newline advance like ',' of the same font
// (the cell of character 32 is not used). A text is always one line. When
// drawn, a glyph pixel's red scales the text colour (pixel_rules.h:
// tint_channel); its green and blue are not used.

#include "content/format/pictures.h"
#include "content/store.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {

struct GlyphPixel {
    uint8_t x = 0;     // Column inside the cell.
    uint8_t y = 0;     // Row inside the cell.
    uint8_t red = 0;   // Scales the text colour.
    uint8_t green = 0; // Kept from the picture; not used in drawing.
    uint8_t blue = 0;  // Kept from the picture; not used in drawing.
};

struct Glyph {
    std::vector<GlyphPixel> pixels; // The cell's pixels with alpha not 0, top row first, left to right.
    int32_t advance = 0;            // 1 + the largest x when that is above 0, else the cell width.
    int32_t height = 1;             // 1 + the largest y; 1 without pixels.
};

// The fixed description of a font of the content.
struct FontRecord {
    std::string_view name; // The picture's name: "pictures/{name}.png".
    uint32_t cell_width;   // Pixels.
    uint32_t cell_height;  // Pixels.
    int32_t spacing;       // Added after every character, pixels.
    int32_t line_height;   // Distance between lines, pixels.
};

// "font-1" to "font-4", drawn as font numbers 1 to 4. The default font
// (number 0) is "font-2" loaded again.
inline constexpr std::array<FontRecord, 4> font_records { {
    { "font-1", 8, 16, 1, 12 },
    { "font-2", 16, 16, -1, 15 },
    { "font-3", 8, 8, 0, 10 },
    { "font-4", 8, 16, 1, 14 },
} };
inline constexpr size_t default_font_record = 1;

struct Font {
    content::Picture picture;  // As loaded; the GPU renderer uploads it.
    std::vector<Glyph> glyphs; // Glyph g is the cell of character g + 32.
    uint32_t cell_width = 0;   // Pixels.
    uint32_t cell_height = 0;  // Pixels.
    int32_t spacing = 0;       // Added between characters: -1, 0 or 1.
    int32_t line_height = 0;   // Pixels.
    int32_t tallest = 1;       // The largest glyph height; 1 without glyphs.
    uint8_t number = 0;        // What text commands carry: 0 default, 1..4.
};

// Cuts a picture into the font's glyphs; the number is left 0 for the
// loader to set. A cell size of 0 is a programming error.
Font font_from_picture(content::Picture, const FontRecord&);

// Reads "pictures/{name}.png" and cuts it; read and decode errors are the
// content's.
[[nodiscard]] content::ContentResult<Font> load_font_picture(const content::Content&, const FontRecord&, uint8_t number);

// Reads and decodes "pictures/{name}.png".
[[nodiscard]] content::ContentResult<content::Picture> load_picture(const content::Content&, std::string_view name);
// The same without its alpha, for a picture only ever drawn opaque.
[[nodiscard]] content::ContentResult<content::OpaquePicture> load_opaque_picture(const content::Content&, std::string_view name);

// The glyphs [first, end) of a picture of cells, `columns` cells a row.
std::vector<Glyph> cut_glyphs(const content::Picture&, uint32_t cell_width, uint32_t cell_height, uint32_t columns,
    uint32_t first, uint32_t end);

// The next character of UTF-8 text from byte `offset`, which moves past
// it. Malformed bytes decode as U+FFFD: a byte that starts no well-formed
// character, together with the continuation bytes that follow it.
char32_t next_char(std::string_view, size_t& offset);

// The glyph a character draws with, or null when the font has none.
const Glyph* glyph_for(const Font&, char32_t);

// How far the pen moves after a character: spacing + advance.
int32_t char_advance(const Font&, char32_t);

// The sum of spacing + advance over the characters; 0 for an empty text.
// The drawn extent of a line is text_width - spacing.
int32_t text_width(const Font&, std::string_view);

// How many leading characters fit into the width.
size_t text_fit_count(const Font&, std::string_view, int32_t width);

// The text when it fits; else its first max(fit - 3, 0) characters and "...".
std::string text_fit(const Font&, std::string_view, int32_t width);

// The tallest glyph among the characters above 32; 0 when there is none.
int32_t text_max_height(const Font&, std::string_view);

// The byte offset of character n, or the byte length when there are n or fewer.
size_t char_to_byte_offset(std::string_view, size_t n);

// Characters [start, end) of the text; empty at the start when end < start.
std::string_view char_range(std::string_view, size_t start, size_t end);

// The number of characters: bytes that are not continuation bytes.
size_t char_count(std::string_view);

} // namespace qm::render
