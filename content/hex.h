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

// Lower-case digits.
std::string hex_text(std::span<const uint8_t> bytes);

// An even number of digits 0-9, a-f, A-F and nothing else; any other text
// (white space included) gives nothing.
std::optional<std::vector<uint8_t>> bytes_from_hex(std::string_view digits);

} // namespace qm::content
