#pragma once
// A finished frame: the screen's draw list with the window's size, the
// presentation scale and where the drawn picture sits in the window.
//
// Frames are compared whole, so that a redraw whose picture would look
// exactly like the one on screen can be skipped; the draw list's own
// equality leaves out its target size, which a frame compares too.

#include "render/draw_list.h"

#include <cstdint>

namespace qm::client {

struct Frame {
    render::DrawList list;     // The screen, in logical pixels (or the 480 x 352 map view).
    std::uint32_t width = 0;   // The window's inner size, physical pixels.
    std::uint32_t height = 0;
    double scale = 1;          // Physical pixels per logical pixel.
    std::int32_t offset_x = 0; // The drawn picture's place in the window, physical pixels.
    std::int32_t offset_y = 0;
};

// Every part equal: sizes, the scale exactly, the offset, and the draw
// list's size, commands, text and pictures.
bool same_frame(const Frame&, const Frame&);

} // namespace qm::client
