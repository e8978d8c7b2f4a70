#pragma once
// The program's one UTF-8 decoder. Wire texts, KDL documents, fonts, the
// release list and Latin-1 conversions all read UTF-8 through it, so that
// they agree on what is well formed.
//
// Well formed means the shortest form of a code point up to U+10FFFF that
// is not a surrogate. Anything else is an error, and an error always looks
// the same: the character is U+FFFD, `valid` is false, and exactly one byte
// is taken, so that decoding goes on at the next byte and every byte is
// accounted for. Callers choose what an error means to them (refuse the
// document, draw a replacement glyph, write "?") from that one result.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm {

inline constexpr char32_t replacement_character = U'\uFFFD';

struct Utf8Character {
    char32_t code = 0;     // The code point; `replacement_character` when not valid.
    std::uint8_t size = 1; // Bytes taken: 1 to 4, always 1 for an error.
    bool valid = true;     // False for a malformed, cut or overlong sequence.
};

// The character that starts at byte `at` of `text` (`at` < text.size()).
// Kept inline: the KDL parser and the fonts call it once per character.
inline Utf8Character decode_utf8(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return { lead, 1, true };
    constexpr Utf8Character error { replacement_character, 1, false };
    std::size_t size;
    char32_t code;
    // The second byte's range, narrowed so that overlong forms, surrogates
    // and values past U+10FFFF are refused by one comparison.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return error; // A continuation byte, C0, C1 or F5 to FF.
    }
    if (text.size() - at < size)
        return error;
    const std::uint8_t second = byte(at + 1);
    if (second < low || second > high)
        return error;
    code = code << 6 | (second & 0x3F);
    for (std::size_t i = 2; i < size; ++i) {
        const std::uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return error;
        code = code << 6 | (next & 0x3F);
    }
    return { code, static_cast<std::uint8_t>(size), true };
}

// Whether every character of the bytes is well formed.
[[nodiscard]] bool is_valid_utf8(std::string_view);
[[nodiscard]] bool is_valid_utf8(std::span<const std::uint8_t>);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void append_utf8(std::string& out, char32_t);

} // namespace qm
