/*
 * Cuts a picture of cells into glyphs and measures UTF-8 text with them. Loading goes from the
 * content's file through the PNG decoder and the cell cutter into a finished font, and an error
 * stops it at the step that met it. The metrics walk a text with next_char, which moves a shared
 * byte offset, and look up advances or heights by glyph index. The functions on character
 * positions need no font: they count the bytes that are not continuation bytes.
 */
#include "render/font.h"

#include "types/panic.h"
#include "types/utf8.h"

#include <algorithm>

namespace qm::render {

namespace {

// UTF-8 continuation bytes have 10 as their top two bits: 0xA9 masks to 0x80 and is one, while 'A'
// (0x41) masks to 0x40.
bool is_continuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The glyph index of a character: '?' above 255, the cell of 127 below 32.
size_t glyph_index(char32_t c)
{
    // The replacement character U+FFFD is also above 255, so malformed text ends up at '?', index
    // 63 - 32 = 31.
    if (c > 255)
        c = U'?';
    return c < 32 ? 95 : size_t(c - 32);
}

} // namespace

std::vector<Glyph> cut_glyphs(const content::Picture& picture, uint32_t cell_width, uint32_t cell_height,
    uint32_t columns, uint32_t first, uint32_t end)
{
    QM_CHECK(cell_width > 0 && cell_height > 0 && columns > 0);
    std::vector<Glyph> glyphs;
    // The subtraction is unsigned, so an end below first would wrap to a huge reservation; the
    // loop then runs zero times.
    glyphs.reserve(end > first ? end - first : 0);
    for (uint32_t g = first; g < end; ++g) {
        Glyph glyph;
        // Cells run left to right, then down: with 32 columns of 8 x 16 cells, g = 37 starts at
        // left 40, top 16.
        const uint32_t left = g % columns * cell_width;
        const uint32_t top = g / columns * cell_height;
        uint32_t widest = 0;
        uint32_t lowest = 0;
        for (uint32_t y = 0; y < cell_height; ++y) {
            // Pixels take four bytes with alpha last. Nothing here checks bounds, so the caller
            // must ask only for cells that lie inside the picture.
            const uint8_t* row = picture.pixels.data() + (size_t(top + y) * picture.width + left) * 4;
            for (uint32_t x = 0; x < cell_width; ++x) {
                const uint8_t* pixel = row + x * 4;
                if (pixel[3] == 0)
                    continue;
                glyph.pixels.push_back({ uint8_t(x), uint8_t(y), pixel[0], pixel[1], pixel[2] });
                widest = std::max(widest, x);
                lowest = std::max(lowest, y);
            }
        }
        // A widest of 0 covers both an empty cell and one with pixels only in column 0; both
        // advance by the whole cell.
        glyph.advance = widest > 0 ? int32_t(widest + 1) : int32_t(cell_width);
        glyph.height = glyph.pixels.empty() ? 1 : int32_t(lowest + 1);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

Font font_from_picture(content::Picture picture, const FontRecord& record)
{
    QM_CHECK(record.cell_width > 0 && record.cell_height > 0);
    Font font;
    // Division drops a partial cell at the right or bottom edge, which keeps the cut inside the
    // picture: 130 pixels give 16 columns of 8.
    const uint32_t columns = picture.width / record.cell_width;
    const uint32_t rows = picture.height / record.cell_height;
    // A picture narrower than one cell yields a font without glyphs, as cut_glyphs would fail its
    // check on 0 columns.
    if (columns > 0)
        font.glyphs = cut_glyphs(picture, record.cell_width, record.cell_height, columns, 0, columns * rows);
    // Moved only after the cut, which reads these pixels.
    font.picture = std::move(picture);
    font.cell_width = record.cell_width;
    font.cell_height = record.cell_height;
    font.spacing = record.spacing;
    font.line_height = record.line_height;
    font.tallest = 1;
    for (const Glyph& glyph : font.glyphs)
        font.tallest = std::max(font.tallest, glyph.height);
    return font;
}

namespace {

// Reads "pictures/{name}.png" and decodes it with `decode`.
template<typename Decode>
auto decode_picture_file(const content::Content& content, std::string_view name, Decode decode)
    -> decltype(decode(std::string_view {}, std::span<const uint8_t> {}))
{
    const std::string path = "pictures/" + std::string(name) + ".png";
    auto bytes = content::read_content_file(content, path);
    if (!bytes)
        return std::unexpected(bytes.error());
    return decode(content::content_file_label(content, path), bytes->bytes());
}

} // namespace

content::ContentResult<content::Picture> load_picture(const content::Content& content, std::string_view name)
{
    return decode_picture_file(content, name, content::decode_png);
}

content::ContentResult<content::OpaquePicture> load_opaque_picture(const content::Content& content, std::string_view name)
{
    return decode_picture_file(content, name, content::decode_opaque_png);
}

content::ContentResult<Font> load_font_picture(const content::Content& content, const FontRecord& record, uint8_t number)
{
    auto picture = load_picture(content, record.name);
    if (!picture)
        return std::unexpected(picture.error());
    Font font = font_from_picture(std::move(*picture), record);
    font.number = number;
    return font;
}

char32_t next_char(std::string_view text, size_t& offset)
{
    const Utf8Character character = decode_utf8(text, offset);
    offset += character.size;
    // A broken sequence draws as one replacement glyph, not one per byte:
    // the continuation bytes after it go with it, as the character counts
    // (which count the bytes that are not continuation bytes) have it.
    if (!character.valid)
        while (offset < text.size() && is_continuation(uint8_t(text[offset])))
            ++offset;
    return character.code;
}

// The pointer refers into the font's own vector, so it must not outlive the font or a change to
// its glyphs.
const Glyph* glyph_for(const Font& font, char32_t c)
{
    const size_t index = glyph_index(c);
    return index < font.glyphs.size() ? &font.glyphs[index] : nullptr;
}

int32_t char_advance(const Font& font, char32_t c)
{
    // Index 12 is ',' (44 - 32). Without this case a newline would take the advance of cell 95.
    if (c == U' ' || c == U'\n')
        return font.spacing + (font.glyphs.size() > 12 ? font.glyphs[12].advance : 0);
    const Glyph* glyph = glyph_for(font, c);
    return font.spacing + (glyph ? glyph->advance : 0);
}

int32_t text_width(const Font& font, std::string_view text)
{
    int32_t width = 0;
    for (size_t offset = 0; offset < text.size();)
        width += char_advance(font, next_char(text, offset));
    return width;
}

size_t text_fit_count(const Font& font, std::string_view text, int32_t width)
{
    // Starting at minus the spacing leaves out the gap after the last character: with spacing 1
    // and two advances of 5, the total goes -1, 5, 11, so both fit into 11.
    int32_t total = -font.spacing;
    size_t count = 0;
    for (size_t offset = 0; offset < text.size(); ++count) {
        total += char_advance(font, next_char(text, offset));
        // Leaving here skips the loop's increment, so the character that overflowed is not
        // counted.
        if (total > width)
            break;
    }
    return count;
}

std::string text_fit(const Font& font, std::string_view text, int32_t width)
{
    const size_t fit = text_fit_count(font, text, width);
    if (fit >= char_count(text))
        return std::string(text);
    // The dots replace three characters by count and are not measured: a fit of 7 out of 10 keeps
    // 4, and a fit below 3 gives the dots alone.
    std::string cut(char_range(text, 0, fit >= 3 ? fit - 3 : 0));
    cut += "...";
    return cut;
}

int32_t text_max_height(const Font& font, std::string_view text)
{
    int32_t tallest = 0;
    for (size_t offset = 0; offset < text.size();) {
        const char32_t c = next_char(text, offset);
        if (c <= 32)
            continue;
        if (const Glyph* glyph = glyph_for(font, c))
            tallest = std::max(tallest, glyph->height);
    }
    return tallest;
}

size_t char_to_byte_offset(std::string_view text, size_t n)
{
    size_t seen = 0;
    for (size_t offset = 0; offset < text.size(); ++offset) {
        // Only bytes that begin a character are counted: in "aéb", where é takes two bytes,
        // character 2 is at byte 3.
        if (is_continuation(uint8_t(text[offset])))
            continue;
        if (seen == n)
            return offset;
        ++seen;
    }
    return text.size();
}

std::string_view char_range(std::string_view text, size_t start, size_t end)
{
    const size_t first = char_to_byte_offset(text, start);
    // Must come before the subtraction below, which would wrap if end lay before start.
    if (end <= start)
        return text.substr(first, 0);
    return text.substr(first, char_to_byte_offset(text, end) - first);
}

size_t char_count(std::string_view text)
{
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(uint8_t(c)); }));
}

} // namespace qm::render
