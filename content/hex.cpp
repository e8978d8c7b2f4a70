/*
 * Converts bytes to hexadecimal text and back; the parser gives nothing at the first bad digit,
 * not a partial result.
 */
#include "content/hex.h"

namespace qm::content {

std::string hex_text(std::span<const uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::optional<std::vector<uint8_t>> bytes_from_hex(std::string_view digits)
{
    // Keeps `digits[i + 1]` in range below. Empty text passes and gives an empty vector.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_digit_value(digits[i]);
        const int low = hex_digit_value(digits[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "aF" gives 10 << 4 | 15, which is 175.
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return bytes;
}

} // namespace qm::content
