#include "tools/make-content/proof.h"

#include "tools/make-content/canvas.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qm::make_content {

namespace {

constexpr int32_t margin = 8;     // Pixels around and between the blocks.
constexpr int32_t enlarged = 3;   // How many times the grid and the second sample line are enlarged.
constexpr uint32_t columns = 16;  // Cells a row, as in the font pictures.
constexpr uint32_t rows = 14;     // Characters 32 to 255.

// Grey that both the white letters and their black outlines stand out on.
constexpr Colour paper { 72, 76, 92, 255 };
constexpr Colour grid { 44, 46, 58, 255 };
constexpr Colour cell_paper { 96, 100, 118, 255 };

// Latin-1 text that shows what is easily lost: accents over capitals, the
// diaeresis over a letter, descenders and the closing stroke of g.
constexpr std::u32string_view sample = U"Gr\u00FC\u00DFe, Bag jpqy \u00C4\u00D6\u00DC \u00E4\u00F6\u00FC \u00C9t\u00E9 \u00C5\u00D1\u00C7 \u00FF 0123";

void draw_glyph(Picture& sheet, const render::Glyph& glyph, int32_t x, int32_t y, int32_t scale)
{
    for (const render::GlyphPixel& pixel : glyph.pixels)
        fill(sheet, x + pixel.x * scale, y + pixel.y * scale, scale, scale, { pixel.red, pixel.green, pixel.blue, 255 });
}

int32_t sample_width(const render::Font& font)
{
    int32_t width = 0;
    for (const char32_t c : sample)
        width += render::char_advance(font, c);
    return width;
}

void draw_sample(Picture& sheet, const render::Font& font, int32_t x, int32_t y, int32_t scale)
{
    for (const char32_t c : sample) {
        if (c != U' ')
            if (const render::Glyph* glyph = render::glyph_for(font, c))
                draw_glyph(sheet, *glyph, x, y, scale);
        x += render::char_advance(font, c) * scale;
    }
}

struct Block {
    render::Font font;
    int32_t cell_width = 0;  // Enlarged, with its grid line.
    int32_t cell_height = 0; // Enlarged, with its grid line.
    int32_t width = 0;
    int32_t height = 0;
};

Block block_of(const ProofFont& proof)
{
    Block block { render::font_from_picture(*proof.picture, proof.record) };
    block.cell_width = int32_t(proof.record.cell_width) * enlarged + 1;
    block.cell_height = int32_t(proof.record.cell_height) * enlarged + 1;
    const int32_t line = block.font.line_height;
    block.width = std::max(int32_t(columns) * block.cell_width + 1, sample_width(block.font) * enlarged);
    block.height = int32_t(rows) * block.cell_height + 1 + margin + line + margin + line * enlarged;
    return block;
}

} // namespace

Picture make_glyph_proof(std::span<const ProofFont> fonts)
{
    std::vector<Block> blocks;
    int32_t width = 0, height = margin;
    for (const ProofFont& proof : fonts) {
        blocks.push_back(block_of(proof));
        width = std::max(width, blocks.back().width);
        height += blocks.back().height + 2 * margin;
    }
    Picture sheet = make_picture(uint32_t(width + 2 * margin), uint32_t(height));
    fill(sheet, 0, 0, int32_t(sheet.width), int32_t(sheet.height), paper);

    int32_t top = margin;
    for (const Block& block : blocks) {
        fill(sheet, margin, top, int32_t(columns) * block.cell_width + 1, int32_t(rows) * block.cell_height + 1, grid);
        for (uint32_t index = 0; index < columns * rows; ++index) {
            const int32_t x = margin + int32_t(index % columns) * block.cell_width + 1;
            const int32_t y = top + int32_t(index / columns) * block.cell_height + 1;
            fill(sheet, x, y, block.cell_width - 1, block.cell_height - 1, cell_paper);
            if (index < block.font.glyphs.size())
                draw_glyph(sheet, block.font.glyphs[index], x, y, enlarged);
        }
        int32_t y = top + int32_t(rows) * block.cell_height + 1 + margin;
        draw_sample(sheet, block.font, margin, y, 1);
        y += block.font.line_height + margin;
        draw_sample(sheet, block.font, margin, y, enlarged);
        top += block.height + 2 * margin;
    }
    return sheet;
}

} // namespace qm::make_content
