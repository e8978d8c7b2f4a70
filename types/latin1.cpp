/*
 * Converts between one-byte characters and UTF-8, and cuts UTF-8 text by character count. The
 * conversion from UTF-8 and the cut both step through the text with next_character, so they agree
 * on what one character is, malformed bytes included.
 */
#include "types/latin1.h"

#include "types/utf8.h"

#include <cstdint>

namespace qm {

namespace {

// One character at `at`, advancing past it; a malformed byte is U+FFFD and
// a character of its own.
char32_t next_character(std::string_view text, size_t& at)
{
    const Utf8Character character = decode_utf8(text, at);
    at += character.size;
    return character.code;
}

} // namespace

std::string latin1_to_string(const Latin1String& latin1)
{
    std::string result;
    result.reserve(latin1.bytes.size());
    for (const char c : latin1.bytes) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80) {
            result.push_back(char(b));
        } else {
            // The top two bits go into the lead byte, the low six into the next: 0xE9 gives 0xC3
            // 0xA9.
            result.push_back(char(0xC0 | (b >> 6)));
            result.push_back(char(0x80 | (b & 0x3F)));
        }
    }
    return result;
}

Latin1String string_to_latin1(std::string_view utf8)
{
    Latin1String result;
    result.bytes.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const char32_t code = next_character(utf8, at);
        result.bytes.push_back(code < 256 ? char(code) : '?');
    }
    return result;
}

void truncate_chars(std::string& text, size_t count)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // Text with no more than `count` characters is left as it is.
        if (at >= text.size())
            return;
        next_character(text, at);
    }
    text.resize(at);
}

} // namespace qm
