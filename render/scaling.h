#pragma once
// The picture-wide copies of the CPU path: the bilinear stretch of an RGB
// picture into a rectangle, and the copy of the finished window picture
// into the window's 32-bit buffer.
//
// The stretch is exact integer arithmetic on fixed weights in 256ths
// (pixel_rules.h), two separable passes whose rows are split over the
// drawing pool; its result does not depend on the number of threads. The
// source is taken as padded by one pixel: the top and left edges repeat the
// picture's edge and the right and bottom edges fade to black, as the GPU
// samples the map texture. The scratch buffers are kept per calling thread
// and reused, so a stretch allocates nothing once they have grown.

#include "render/drawing_pool.h"
#include "render/surface.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qm::render {

struct AxisEntry {
    uint32_t index = 0; // Padded source index: the samples are padded pixels index and index + 1.
    int32_t weight = 0; // Of the second sample, in 256ths (0..256).

    friend bool operator==(const AxisEntry&, const AxisEntry&) = default;
};

// The entries of targets [first, end) scaling a source of `source_length`
// pixels to `target_length` pixels.
std::vector<AxisEntry> scale_axis_table(int32_t source_length, int32_t target_length, int32_t first, int32_t end);

// The same into a vector whose capacity is kept.
void fill_axis_table(std::vector<AxisEntry>&, int32_t source_length, int32_t target_length, int32_t first,
    int32_t end);

// Draws the whole source scaled to the rectangle (x, y, w, h) of the
// destination, clipped to the destination. Negative sizes are a
// programming error.
void stretch_picture(const RgbSurface& source, RgbSurface& destination, int32_t x, int32_t y, int32_t w, int32_t h,
    DrawingPool& = drawing_pool());

// Writes the overlap of the surface and a buffer of `buffer_width` pixels
// a row as opaque XRGB; the rest of the buffer is left alone.
void copy_surface_to_buffer(const RgbSurface&, std::span<uint32_t> buffer, int32_t buffer_width,
    DrawingPool& = drawing_pool());

} // namespace qm::render
