#pragma once
// Hexadecimal text of byte strings: digests in manifests and release lists,
// signatures, keys. Two digits a byte, high digit first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::content {

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other
// character.
inline int hex_digit_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Lower-case digits.
std::string hex_text(std::span<const uint8_t> bytes);

// An even number of digits 0-9, a-f, A-F and nothing else; any other text
// (white space included) gives nothing.
std::optional<std::vector<uint8_t>> bytes_from_hex(std::string_view digits);

} // namespace qm::content
