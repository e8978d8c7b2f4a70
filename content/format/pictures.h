#pragma once
// Pictures and sprite pages decoded from the content's PNG files.

#include <cstdint>
#include <vector>

namespace qm::content {

// A decoded picture: 8-bit RGBA, rows from the top, pixels left to right.
struct Picture {
    uint32_t width = 0;          // Pixels.
    uint32_t height = 0;         // Pixels.
    std::vector<uint8_t> pixels; // width * height * 4 bytes: red, green, blue, alpha.
};

} // namespace qm::content
