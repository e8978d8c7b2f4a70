#pragma once
// The characters of KDL: decoding and the classes of code points that
// the grammar treats apart (white space, newlines, code points banned from
// documents, the punctuation a bare identifier cannot hold). Shared by the
// parser and the printer so that what one accepts the other writes.

#include "types/utf8.h"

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

// One UTF-8 sequence, through the program's decoder; a malformed one is
// `invalid_character` and takes one byte, so errors point at its first byte.
inline Decoded decode(std::string_view text, std::size_t at)
{
    const Utf8Character decoded = decode_utf8(text, at);
    return { decoded.valid ? decoded.code : invalid_character, decoded.size };
}

using qm::append_utf8;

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
