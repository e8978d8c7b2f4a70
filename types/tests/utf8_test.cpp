#include "types/latin1.h"
#include "types/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace qm;

TEST(Utf8, DecodesEachFormAtItsBounds)
{
    const struct {
        std::string_view text;
        char32_t code;
        uint8_t size;
    } cases[] = {
        { "A", U'A', 1 },
        { std::string_view("\0", 1), 0, 1 },
        { "\x7f", 0x7F, 1 },
        { "\xc2\x80", 0x80, 2 },
        { "\xc3\xa9", 0xE9, 2 },
        { "\xdf\xbf", 0x7FF, 2 },
        { "\xe0\xa0\x80", 0x800, 3 },
        { "\xed\x9f\xbf", 0xD7FF, 3 },
        { "\xee\x80\x80", 0xE000, 3 },
        { "\xef\xbf\xbd", 0xFFFD, 3 },
        { "\xef\xbf\xbf", 0xFFFF, 3 },
        { "\xf0\x90\x80\x80", 0x10000, 4 },
        { "\xf0\x9f\x98\x80", 0x1F600, 4 },
        { "\xf4\x8f\xbf\xbf", 0x10FFFF, 4 },
    };
    for (const auto& c : cases) {
        const Utf8Character decoded = decode_utf8(c.text, 0);
        EXPECT_TRUE(decoded.valid) << c.text;
        EXPECT_EQ(decoded.code, c.code) << c.text;
        EXPECT_EQ(decoded.size, c.size) << c.text;
        EXPECT_TRUE(is_valid_utf8(c.text)) << c.text;
        std::string encoded;
        append_utf8(encoded, c.code);
        EXPECT_EQ(encoded, c.text);
    }
}

// Every error looks the same: U+FFFD, not valid, one byte taken.
TEST(Utf8, EveryErrorIsOneReplacementByte)
{
    const std::string_view cases[] = {
        "\x80",             // A continuation byte with no lead.
        "\xbf",             //
        "\xc0\xaf",         // Overlong forms.
        "\xc1\xbf",         //
        "\xe0\x9f\xbf",     //
        "\xf0\x8f\xbf\xbf", //
        "\xed\xa0\x80",     // Surrogates.
        "\xed\xbf\xbf",     //
        "\xf4\x90\x80\x80", // Past U+10FFFF.
        "\xf5\x80\x80\x80", // Leads no character starts with.
        "\xfe",             //
        "\xff",             //
        "\xc3",             // Cut short.
        "\xe2\x82",         //
        "\xf0\x9f\x98",     //
        "\xc3(",            // A lead followed by a byte that is no continuation.
        "\xe2\x28\xa1",     //
        "\xf0\x9f\x28\x80", //
    };
    for (const std::string_view text : cases) {
        const Utf8Character decoded = decode_utf8(text, 0);
        EXPECT_FALSE(decoded.valid) << testing::PrintToString(text);
        EXPECT_EQ(decoded.code, replacement_character) << testing::PrintToString(text);
        EXPECT_EQ(decoded.size, 1) << testing::PrintToString(text);
        EXPECT_FALSE(is_valid_utf8(text)) << testing::PrintToString(text);
        // The same sequence after enough ASCII to take the eight-byte path.
        EXPECT_FALSE(is_valid_utf8("plain ascii text " + std::string(text) + " more")) << testing::PrintToString(text);
    }
}

// Validation and decoding agree on every sequence of up to three bytes
// (the four-byte forms share the same second-byte rule).
TEST(Utf8, ValidationAgreesWithDecoding)
{
    size_t valid = 0;
    std::string text(3, '\0');
    for (uint32_t bytes = 0; bytes < (1u << 24); ++bytes) {
        text[0] = char(bytes >> 16);
        text[1] = char(bytes >> 8);
        text[2] = char(bytes);
        size_t at = 0;
        bool all_valid = true;
        while (at < text.size()) {
            const Utf8Character decoded = decode_utf8(text, at);
            all_valid = all_valid && decoded.valid;
            at += decoded.size;
        }
        ASSERT_EQ(at, text.size());
        ASSERT_EQ(is_valid_utf8(text), all_valid) << std::hex << bytes;
        valid += all_valid;
    }
    // 128^3 all-ASCII, 2 * 128 * 1920 with one two-byte character, 61440
    // three-byte characters (65536 code points less the 2048 below U+0800
    // and the 2048 surrogates).
    EXPECT_EQ(valid, 128u * 128 * 128 + 2u * 128 * 1920 + 61440u);
}

// Latin-1 keeps its own result: each malformed byte is one '?'.
TEST(Utf8, Latin1ConversionCountsAMalformedByteAsOneCharacter)
{
    EXPECT_EQ(string_to_latin1("a\xc3\xa9\xe2\x82\xac\x80\xc0\xaf!").bytes, "a\xe9???\?!");
    std::string text = "\xed\xa0\x80xyz";
    truncate_chars(text, 4);
    EXPECT_EQ(text, "\xed\xa0\x80x");
}
