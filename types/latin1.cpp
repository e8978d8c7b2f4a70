#include "types/latin1.h"

#include <cstdint>

namespace qm {

namespace {

// Decodes one UTF-8 character at `at`, advancing past it. Malformed input
// yields U+FFFD and consumes one byte, so every byte is accounted for.
char32_t next_character(std::string_view text, size_t& at)
{
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return 0xFFFD;
    }
    if (at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += length;
    return code;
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
        if (at >= text.size())
            return;
        next_character(text, at);
    }
    text.resize(at);
}

} // namespace qm
