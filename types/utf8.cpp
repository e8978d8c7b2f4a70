/*
 * Checks whole texts through `decode_utf8`, stopping at the first error, and encodes single code
 * points. The ASCII shortcuts save time without changing the answer, and an empty text is valid.
 */
#include "types/utf8.h"

#include <cstring>
#include <string>

namespace qm {

bool is_valid_utf8(std::string_view text)
{
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        // Most text is ASCII: pass over it eight bytes at a time.
        while (size - at >= 8) {
            std::uint64_t block;
            // Copied because the bytes at `at` may not be aligned for an eight-byte load.
            std::memcpy(&block, text.data() + at, sizeof block);
            // The mask tests the top bit of all eight bytes, so byte order does not matter; one
            // non-ASCII byte leaves the block to the steps below.
            if (block & 0x8080808080808080ull)
                break;
            at += 8;
        }
        if (at == size)
            break;
        if (static_cast<std::uint8_t>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const Utf8Character character = decode_utf8(text, at);
        if (!character.valid)
            return false;
        at += character.size;
    }
    return true;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes)
{
    return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: its top 4 bits, then 6 and 6.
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

} // namespace qm
