#include "client/frame/frame_build.h"

#include "client/frame/ui_pass.h"
#include "client/shell/cpu_present.h"
#include "client/shell/window.h"
#include "client/view/game_view.h"
#include "render/cpu_renderer.h"
#include "render/frame_damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::client {

Frame build_frame(const GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::uint32_t width,
    std::uint32_t height, double scale, FrameContent content)
{
    const std::uint32_t clock = std::uint32_t(saturated_ms(clock_ms(screen)) / 100);
    std::uint32_t animation = clock;
    if (screen.clock_held)
        animation = std::min<std::uint32_t>(clock, std::uint32_t(std::max<ScreenMs>(screen.hold_ms, 0) / 100));
    Frame frame;
    frame.width = width;
    frame.height = height;
    if (content == FrameContent::ViewOnly) {
        frame.list = build_view_only_frame(screen, assets, animation, ViewSize { render::map_width, render::map_height, false });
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

ViewOnlyPlacement view_only_placement(std::uint32_t width, std::uint32_t height, std::int32_t list_width, std::int32_t list_height)
{
    ViewOnlyPlacement placement;
    const std::uint32_t by_width = list_width > 0 ? width / std::uint32_t(list_width) : 1;
    const std::uint32_t by_height = list_height > 0 ? height / std::uint32_t(list_height) : 1;
    placement.scale = std::max<std::uint32_t>(1, std::min(by_width, by_height));
    const auto offset = [&](std::uint32_t size, std::int32_t list_size) {
        const std::int64_t room = std::int64_t(size) - std::int64_t(list_size) * placement.scale;
        return std::int32_t(std::max<std::int64_t>(room, 0) / 2);
    };
    placement.offset_x = offset(width, list_width);
    placement.offset_y = offset(height, list_height);
    return placement;
}

void present_on_cpu(CpuDrawer& drawer, const render::Assets& assets, const Frame& frame, const Frame* drawn_before,
    CpuDrawnFrame& drawn)
{
    auto buffer = window_software_buffer(drawer.window);
    if (!buffer) {
        // The frame before stays in the pictures, but the caller takes this
        // one as the last frame: the next is drawn whole.
        drawn.valid = false;
        return;
    }
    if (!drawer.window_picture)
        drawer.window_picture = render::RgbSurface {};
    const double whole = std::trunc(frame.scale);
    const std::uint32_t k = whole >= double(std::numeric_limits<std::uint32_t>::max())
        ? std::numeric_limits<std::uint32_t>::max()
        : std::uint32_t(std::max(whole, 0.0));
    const WindowBuffer window {
        std::span<std::uint32_t>(buffer->pixels, std::size_t(buffer->stride) * buffer->height),
        std::min(buffer->width, frame.width), std::min(buffer->height, frame.height), buffer->stride };
    // Rows are drawn again only over pictures and a buffer that hold the
    // frame before, placed the same way.
    const bool buffer_kept = drawn.valid && drawn.buffer == buffer->pixels && drawn.width == buffer->width
        && drawn.height == buffer->height && drawn.stride == buffer->stride;
    std::optional<render::FrameDamage> damage;
    if (buffer_kept && drawn_before && drawn_before->width == frame.width && drawn_before->height == frame.height
        && drawn_before->scale == frame.scale && drawn_before->offset_x == frame.offset_x
        && drawn_before->offset_y == frame.offset_y)
        damage = render::frame_damage(drawn_before->list, frame.list, assets);
    // A picture that covers the buffer as it is goes into it band by band
    // as it is drawn, one pass fewer; present_surface would copy it plainly
    // too.
    if (covers_buffer_plainly(frame.list.size.width, frame.list.size.height, window, k, frame.offset_x, frame.offset_y)) {
        if (damage)
            render::cpu_redraw_frame_into_buffer(frame.list, assets, *drawer.window_picture, drawer.map_picture, *damage,
                window.pixels, std::int32_t(window.width));
        else
            render::cpu_draw_frame_into_buffer(frame.list, assets, *drawer.window_picture, drawer.map_picture,
                window.pixels, std::int32_t(window.width));
    } else {
        if (damage)
            render::cpu_redraw_frame(frame.list, assets, *drawer.window_picture, drawer.map_picture, *damage);
        else
            render::cpu_draw_frame(frame.list, assets, *drawer.window_picture, drawer.map_picture);
        present_surface(*drawer.window_picture, window, k, frame.offset_x, frame.offset_y);
    }
    drawn = { true, buffer->pixels, buffer->width, buffer->height, buffer->stride };
    // A failed present loses this frame only; the next redraw tries again.
    (void)present_software_buffer(drawer.window);
}

} // namespace qm::client
