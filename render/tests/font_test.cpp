#include "render/font.h"

#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

using namespace qm::render;
using namespace qm::render::testing;

TEST(Font, GlyphMetricsFromTheirPixels)
{
    const Font font = test_font();
    ASSERT_EQ(font.glyphs.size(), 224u);
    const struct {
        unsigned char character;
        int32_t advance;
        int32_t height;
        size_t pixels;
    } cases[] = {
        { 'A', 5, 3, 10 },
        { ',', 3, 1, 1 },
        { 'i', 8, 2, 2 },   // Only column 0: the whole cell.
        { 'B', 8, 1, 0 },   // No pixels: the whole cell, height 1.
        { 127, 2, 6, 8 },
        { '|', 8, 8, 8 },
    };
    for (const auto& c : cases) {
        const Glyph& glyph = font.glyphs[c.character - 32u];
        EXPECT_EQ(glyph.advance, c.advance) << c.character;
        EXPECT_EQ(glyph.height, c.height) << c.character;
        EXPECT_EQ(glyph.pixels.size(), c.pixels) << c.character;
    }
    EXPECT_EQ(font.tallest, 8);
    // Pixels in row order with their red; '+' is red 128.
    const Glyph& a = font.glyphs['A' - 32];
    EXPECT_EQ(a.pixels[0].x, 1);
    EXPECT_EQ(a.pixels[0].y, 0);
    EXPECT_EQ(a.pixels[6].x, 1);
    EXPECT_EQ(a.pixels[6].y, 2);
    EXPECT_EQ(a.pixels[6].red, 128);
    EXPECT_EQ(a.pixels[5].red, 255);
}

TEST(Font, PictureWithoutWholeCellsHasNoGlyphs)
{
    const Font font = font_from_picture(blank_picture(7, 30), FontRecord { "narrow", 8, 8, 0, 10 });
    EXPECT_TRUE(font.glyphs.empty());
    EXPECT_EQ(font.tallest, 1);
    EXPECT_EQ(text_width(font, "A b"), 0);
    EXPECT_EQ(text_max_height(font, "Ab"), 0);
}

TEST(Font, TextWidthTable)
{
    const Font font = test_font(1);
    const Font tight = test_font(-1);
    const struct {
        const Font* font;
        std::string_view text;
        int32_t width;
    } cases[] = {
        { &font, "", 0 },
        { &font, "A", 6 },
        { &font, " ", 4 },                  // Like ',', not like the empty cell of the space.
        { &font, "\n", 4 },                 // A newline advances like a space.
        { &font, "A A", 6 + 4 + 6 },
        { &font, "\t", 3 },                 // Control characters use the cell of 127.
        { &font, "\xe2\x82\xac", 5 },       // Above 255: measured as '?'.
        { &font, "\xc3\xa9", 9 },           // 233 has no pixels: the whole cell.
        { &tight, "AA", 8 },                // 2 x (5 - 1).
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_width(*c.font, c.text), c.width) << c.text;
}

TEST(Font, FontWithoutTheCommaCellGivesSpacesNoWidth)
{
    // One row of 8 cells: glyphs 0..7 only, so no ',' (glyph 12).
    qm::content::Picture picture = blank_picture(64, 8);
    set_pixel(picture, 8 + 3, 0, 255, 0, 0, 255); // Glyph 1, '!', 4 wide.
    const Font font = font_from_picture(std::move(picture), FontRecord { "small", 8, 8, 1, 10 });
    ASSERT_EQ(font.glyphs.size(), 8u);
    EXPECT_EQ(text_width(font, "! !"), 5 + 1 + 5);
}

TEST(Font, FitAndEllipsisTable)
{
    const Font font = test_font(1); // "A" is 6 wide with its spacing, the drawn line 1 less.
    const struct {
        std::string_view text;
        int32_t width;
        size_t fit;
        std::string_view cut;
    } cases[] = {
        { "", 10, 0, "" },
        { "AAA", 17, 3, "AAA" },              // -1 + 18 = 17 fits exactly.
        { "AAA", 16, 2, "..." },              // 2 fit: max(2 - 3, 0) characters and the dots.
        { "AAAAAAAAAA", 35, 6, "AAA..." },    // 10 characters, 6 fit.
        { "AAAAAAAAAA", 4, 0, "..." },
        { "A\xc3\xa9", 5, 1, "..." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_fit_count(font, c.text, c.width), c.fit) << c.text << " in " << c.width;
        EXPECT_EQ(text_fit(font, c.text, c.width), c.cut) << c.text << " in " << c.width;
    }
}

TEST(Font, MaxHeightCountsOnlyInkedCharacters)
{
    const Font font = test_font();
    EXPECT_EQ(text_max_height(font, "   "), 0);
    EXPECT_EQ(text_max_height(font, "A,A"), 3);
    EXPECT_EQ(text_max_height(font, "\t\n A"), 3); // Control characters do not count.
    EXPECT_EQ(text_max_height(font, "\xe2\x82\xac"), 1); // Counted as '?'.
    EXPECT_EQ(text_max_height(font, "|A"), 8);
}

TEST(Font, CharacterOffsetsTable)
{
    const std::string_view three = "a\xc3\xa9z"; // 'a', 'é' (two bytes), 'z'.
    EXPECT_EQ(char_count(three), 3u);
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_to_byte_offset(three, 0), 0u);
    EXPECT_EQ(char_to_byte_offset(three, 1), 1u);
    EXPECT_EQ(char_to_byte_offset(three, 2), 3u);
    EXPECT_EQ(char_to_byte_offset(three, 3), 4u);
    EXPECT_EQ(char_to_byte_offset(three, 9), 4u);
    EXPECT_EQ(char_range(three, 1, 2), "\xc3\xa9");
    EXPECT_EQ(char_range(three, 2, 1), "");
    EXPECT_EQ(char_range(three, 2, 1).data(), three.data() + 3);
    EXPECT_EQ(char_range("ab", 5, 9), "");
}

TEST(Font, DecodesUtf8AndMarksMalformedBytes)
{
    const struct {
        std::string_view text;
        std::u32string chars;
    } cases[] = {
        { "A\xc3\xa9", U"A\u00e9" },
        { "\xf0\x9f\x98\x80!", U"\U0001F600!" },
        { "\xc3!", U"\uFFFD!" },        // A lead byte without its continuation.
        { "\xe2\x82", U"\uFFFD" },      // Cut short at the end.
        { "\xff\x80", U"\uFFFD" },
    };
    for (const auto& c : cases) {
        std::u32string decoded;
        for (size_t offset = 0; offset < c.text.size();)
            decoded += next_char(c.text, offset);
        EXPECT_EQ(decoded, c.chars) << c.text;
    }
}
