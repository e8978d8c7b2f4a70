#pragma once
// Frame building: the whole screen as one draw list with the window's size
// and scale, and its presentation on the CPU drawer.

#include "client/present/drawer.h"
#include "client/present/frame.h"
#include "client/screen/game_screen.h"
#include "client/ui/layout.h"
#include "render/assets.h"

#include <cstdint>

namespace qm::client {

enum class FrameContent : std::uint8_t {
    WholeScreen, // The screen at the presentation scale.
    ViewOnly,    // A played recording's game view alone, 480 x 352, enlarged by whole scales and centred.
};

// The screen's drawing for a window of width x height physical pixels.
Frame build_frame(const GameScreen&, const render::Assets&, const ScreenLayout&, std::uint32_t width,
    std::uint32_t height, double scale, FrameContent = FrameContent::WholeScreen);

// The game view alone, as large as whole scales allow, centred: the
// scale and the offset of a 480 x 352 picture in the window.
struct ViewOnlyPlacement {
    std::uint32_t scale = 1;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
};
ViewOnlyPlacement view_only_placement(std::uint32_t width, std::uint32_t height, std::int32_t list_width, std::int32_t list_height);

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
