/*
 * Turns the screen's state into a frame in one of two ways: the whole screen at the caller's
 * scale, or the game view alone at a whole scale worked out from the window. Both take their
 * animation time from the screen's clock, which a hold can stop.
 */
#include "client/frame/frame_build.h"

#include "client/frame/ui_pass.h"
#include "client/view/game_view.h"
#include "render/cpu_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::client {

Frame build_frame(const GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::uint32_t width,
    std::uint32_t height, double scale, FrameContent content)
{
    // Time is counted in tenths of a second: 1234 ms gives 12.
    const std::uint32_t clock = std::uint32_t(saturated_ms(clock_ms(screen)) / 100);
    std::uint32_t animation = clock;
    // A held clock stops the animation at the hold's moment but never runs it ahead: clock 57 with
    // a hold at 4200 ms gives 42.
    if (screen.clock_held)
        animation = std::min<std::uint32_t>(clock, std::uint32_t(std::max<ScreenMs>(screen.hold_ms, 0) / 100));
    Frame frame;
    frame.width = width;
    frame.height = height;
    if (content == FrameContent::ViewOnly) {
        frame.list = build_view_only_frame(view_scene(screen), assets, animation, ViewSize { render::map_width, render::map_height, false });
        const ViewOnlyPlacement placement = view_only_placement(width, height, render::map_width, render::map_height);
        frame.scale = placement.scale;
        frame.offset_x = placement.offset_x;
        frame.offset_y = placement.offset_y;
        return frame;
    }
    const std::optional<std::uint32_t> view_time
        = screen.screen_active ? std::optional<std::uint32_t>(animation) : std::nullopt;
    frame.list = render_screen(assets, layout, screen, clock, view_time);
    frame.scale = scale;
    return frame;
}

// For 480 x 352 in a 1920 x 1080 window the factors are 4 and 3, so the scale is 3 and the offsets
// are 240 and 12.
ViewOnlyPlacement view_only_placement(std::uint32_t width, std::uint32_t height, std::int32_t list_width, std::int32_t list_height)
{
    ViewOnlyPlacement placement;
    const std::uint32_t by_width = list_width > 0 ? width / std::uint32_t(list_width) : 1;
    const std::uint32_t by_height = list_height > 0 ? height / std::uint32_t(list_height) : 1;
    placement.scale = std::max<std::uint32_t>(1, std::min(by_width, by_height));
    const auto offset = [&](std::uint32_t size, std::int32_t list_size) {
        // Signed, because a window smaller than the picture leaves negative room; the offset is
        // then 0 and the picture starts at the top left.
        const std::int64_t room = std::int64_t(size) - std::int64_t(list_size) * placement.scale;
        return std::int32_t(std::max<std::int64_t>(room, 0) / 2);
    };
    placement.offset_x = offset(width, list_width);
    placement.offset_y = offset(height, list_height);
    return placement;
}

} // namespace qm::client
