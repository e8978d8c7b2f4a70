#pragma once
// The characters of KDL: UTF-8 decoding and the classes of code points that
// the grammar treats apart (white space, newlines, code points banned from
// documents, the punctuation a bare identifier cannot hold). Shared by the
// parser and the printer so that what one accepts the other writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::content::kdl {

inline constexpr char32_t invalid_character = 0xFFFFFFFF;

struct Decoded {
    char32_t character; // invalid_character for a malformed sequence.
    std::size_t length; // Bytes taken; at least 1.
};

// Decodes one UTF-8 sequence, refusing overlong forms, surrogates and values
// above U+10FFFF.
inline Decoded decode(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80)
        return { first, 1 };
    std::size_t length;
    char32_t character;
    char32_t minimum;
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        character = first & 0x1F;
        minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        character = first & 0x0F;
        minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        character = first & 0x07;
        minimum = 0x10000;
    } else {
        return { invalid_character, 1 };
    }
    if (at + length > text.size())
        return { invalid_character, 1 };
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return { invalid_character, 1 };
        character = (character << 6) | (next & 0x3F);
    }
    if (character < minimum || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return { invalid_character, 1 };
    return { character, length };
}

inline void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline bool is_space(char32_t c)
{
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

inline bool is_newline(char32_t c)
{
    return c == 0x0A || c == 0x0D || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Code points that may not stand literally anywhere in a document.
inline bool is_disallowed(char32_t c)
{
    return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c == 0x200E
        || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Code points that a bare identifier cannot hold, text's own punctuation
// included.
inline bool is_non_identifier(char32_t c)
{
    switch (c) {
    case '(': case ')': case '{': case '}': case '[': case ']': case '/': case '\\': case '"': case '#': case ';': case '=':
        return true;
    default:
        return is_space(c) || is_newline(c) || is_disallowed(c);
    }
}

// Classes of single bytes for the scanning loops, so that one table load
// tells what a byte is. Bytes from 0x80 up are in no class: they begin a
// multi-byte sequence, which the slow paths decode.
inline constexpr std::uint8_t identifier_byte = 1; // May continue a bare identifier.
inline constexpr std::uint8_t blank_byte = 2;      // A space or a tab.
inline constexpr std::uint8_t printable_byte = 4;  // Printable ASCII, taken as it is in comments and raw strings.
inline constexpr std::uint8_t quoted_byte = 8;     // Printable ASCII but `"` and `\`, copied as it is in quoted strings.
inline constexpr std::uint8_t newline_byte = 16;   // May begin a newline: LF, CR, VT, FF, or the first byte of NEL, LS and PS.

struct ByteTable {
    std::uint8_t classes[256];
    constexpr ByteTable()
        : classes {}
    {
        for (int c = 0x21; c < 0x7F; ++c)
            classes[c] = identifier_byte;
        for (const char c : std::string_view("(){}[]/\\\"#;="))
            classes[static_cast<unsigned char>(c)] = 0;
        classes[' '] = blank_byte;
        classes['\t'] = blank_byte;
        for (int c = 0x20; c < 0x7F; ++c)
            classes[c] |= printable_byte | (c == '"' || c == '\\' ? 0 : quoted_byte);
        for (const unsigned char c : { 0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2 })
            classes[c] = newline_byte;
    }
};
inline constexpr ByteTable byte_table;

inline bool byte_in(char c, std::uint8_t classes)
{
    return (byte_table.classes[static_cast<unsigned char>(c)] & classes) != 0;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }


} // namespace qm::content::kdl
