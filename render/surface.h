#pragma once
// The CPU renderer's pictures: RGB surfaces to draw into, and `Image`, a
// picture prepared for fast copies (the skin).
//
// A surface holds no alpha: drawing never blends, so a target only needs
// colour. An `Image` keeps per-row running counts of transparent pixels so
// that a copy can tell in constant time whether a run of a row may be
// copied as one block.

#include "content/format/pictures.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::render {

struct RgbSurface {
    int32_t width = 0;           // Pixels.
    int32_t height = 0;          // Pixels.
    std::vector<uint8_t> pixels; // width * height * 3 bytes: red, green, blue; rows from the top.

    uint8_t* row(int32_t y) { return pixels.data() + size_t(y) * size_t(width) * 3; }
    const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width) * 3; }
};

// A black surface of the size.
RgbSurface make_surface(int32_t width, int32_t height);

// Makes the surface the size and black, keeping its buffer when the size
// is already right.
void reset_surface(RgbSurface&, int32_t width, int32_t height);

// A picture as the CPU renderer copies it: its colours, and where its
// transparent (alpha 0) pixels are; other alpha values draw as opaque.
struct Image {
    int32_t width = 0;                       // Pixels.
    int32_t height = 0;                      // Pixels.
    std::vector<uint8_t> rgb;                // The picture's pixels without alpha, 3 bytes each.
    std::vector<uint32_t> transparent_count; // Per row, width + 1 entries: entry k counts alpha-0 pixels among the first k.

    // Whether pixels [begin, end) of row y hold no transparent pixel.
    bool run_opaque(int32_t y, int32_t begin, int32_t end) const
    {
        const uint32_t* counts = transparent_count.data() + size_t(y) * size_t(width + 1);
        return counts[begin] == counts[end];
    }
};

Image image_from_picture(const content::Picture&);

} // namespace qm::render
