#pragma once
// The CPU path's last step: the drawn window picture into the window's
// 32-bit buffer, enlarged by a whole scale with nearest-neighbour pixels
// and placed at an offset, black around it.
//
// The buffer holds one word a pixel, 0xFF000000 | red << 16 | green << 8 |
// blue, rows top to bottom, `stride` pixels apart. Rows are split over the
// drawing pool; each output row is written from one source row, so the
// pixels do not depend on the number of threads.

#include "client/present/drawer.h"
#include "client/present/frame.h"
#include "render/assets.h"
#include "render/drawing_pool.h"
#include "render/surface.h"

#include <cstdint>
#include <span>

namespace qm::client {

struct WindowBuffer {
    std::span<std::uint32_t> pixels; // At least stride * height words.
    std::uint32_t width = 0;         // Pixels a row that show.
    std::uint32_t height = 0;        // Rows.
    std::uint32_t stride = 0;        // Pixels from one row to the next.
};

// Whether a picture of `width` x `height` presented at this scale and
// offset covers the whole buffer unscaled, so that presenting it is a plain
// copy of its top-left part, with no black around it.
bool covers_buffer_plainly(std::int32_t width, std::int32_t height, const WindowBuffer&, std::uint32_t k,
    std::int32_t offset_x, std::int32_t offset_y);

// Fills the buffer with opaque black, then puts the surface in at
// (offset_x, offset_y), each source pixel a k x k block (k at least 1).
void present_surface(const render::RgbSurface&, const WindowBuffer&, std::uint32_t k, std::int32_t offset_x,
    std::int32_t offset_y, render::DrawingPool& = render::drawing_pool());

// The same as one plain loop, for tests and as the definition.
void present_surface_plainly(
    const render::RgbSurface&, const WindowBuffer&, std::uint32_t k, std::int32_t offset_x, std::int32_t offset_y);

// What the CPU drawer's pictures and the window's software buffer hold
// once a frame was drawn on the CPU: that frame, in this buffer. The
// window layer keeps the buffer's pixels from one present to the next
// while it stays the same buffer of the same size.
struct CpuDrawnFrame {
    bool valid = false;                    // The pictures and the buffer hold the frame last drawn.
    const std::uint32_t* buffer = nullptr; // The buffer it was drawn into.
    std::uint32_t width = 0;               // The buffer's width, pixels.
    std::uint32_t height = 0;              // Its rows.
    std::uint32_t stride = 0;              // Pixels from one row to the next.
};

// Draws the frame with the CPU renderer and presents it through the
// window's software buffer; a buffer that cannot be had or presented
// loses this frame only. With `drawn_before`, the frame `drawn` says the
// pictures and the buffer hold, only the rows that differ from it are
// drawn again (an idle screen's animations change a few rows, a whole
// frame costs milliseconds); `drawn` then tells what they hold.
void present_on_cpu(CpuDrawer&, const render::Assets&, const Frame&, const Frame* drawn_before, CpuDrawnFrame& drawn);

} // namespace qm::client
