#pragma once
// Frame building: the whole screen as one draw list with the window's size
// and scale; shell/cpu_present puts it into the window on the CPU.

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

} // namespace qm::client
