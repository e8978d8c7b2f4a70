#include "client/shell/cpu_present.h"

#include "client/shell/window.h"
#include "render/cpu_renderer.h"
#include "render/frame_damage.h"
#include "render/scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qm::client {
namespace {

constexpr std::uint32_t opaque_black = 0xFF000000u;

struct Placement {
    std::uint32_t k = 1;
    std::uint32_t x = 0;    // Offset, clamped to the buffer.
    std::uint32_t y = 0;
    std::uint32_t rows = 0; // Output rows and columns of the picture inside the buffer.
    std::uint32_t columns = 0;
};

Placement place(const render::RgbSurface& surface, const WindowBuffer& buffer, std::uint32_t k, std::int32_t offset_x,
    std::int32_t offset_y)
{
    Placement placement;
    placement.k = std::max<std::uint32_t>(k, 1);
    placement.x = std::uint32_t(std::max(offset_x, 0));
    placement.y = std::uint32_t(std::max(offset_y, 0));
    const auto room = [](std::uint32_t size, std::uint32_t offset) { return size > offset ? size - offset : 0u; };
    placement.rows = std::uint32_t(std::min<std::uint64_t>(room(buffer.height, placement.y),
        std::uint64_t(std::max(surface.height, 0)) * placement.k));
    placement.columns = std::uint32_t(std::min<std::uint64_t>(room(buffer.width, placement.x),
        std::uint64_t(std::max(surface.width, 0)) * placement.k));
    return placement;
}

std::uint32_t packed(const std::uint8_t* rgb)
{
    return opaque_black | std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]);
}

// One output row of the picture: each source pixel k times.
void enlarge_row(const std::uint8_t* source, std::uint32_t* out, std::uint32_t columns, std::uint32_t k)
{
    if (k == 1) {
        for (std::uint32_t c = 0; c < columns; ++c)
            out[c] = packed(source + std::size_t(c) * 3);
        return;
    }
    if (k == 2) {
        std::uint32_t c = 0;
        for (const std::uint8_t* pixel = source; c + 1 < columns; pixel += 3, c += 2)
            out[c] = out[c + 1] = packed(pixel);
        if (c < columns)
            out[c] = packed(source + std::size_t(c / 2) * 3);
        return;
    }
    // Whole blocks of k equal pixels, then the cut block at the edge.
    std::uint32_t c = 0;
    for (std::uint32_t sx = 0; c < columns; ++sx) {
        const std::uint32_t pixel = packed(source + std::size_t(sx) * 3);
        const std::uint32_t block_end = std::min(c + k, columns);
        std::fill(out + c, out + block_end, pixel);
        c = block_end;
    }
}

// Buffer rows [first, end): black, with the picture's part of each row.
// The k rows that come from one source row are made once and copied.
void present_rows(const render::RgbSurface& surface, const WindowBuffer& buffer, const Placement& placement,
    std::uint32_t first, std::uint32_t end)
{
    const std::uint32_t* made = nullptr; // The picture part of the last row made in this chunk.
    std::uint32_t made_source_row = 0;
    for (std::uint32_t y = first; y < end; ++y) {
        std::uint32_t* row = buffer.pixels.data() + std::size_t(y) * buffer.stride;
        if (y < placement.y || y >= placement.y + placement.rows || placement.columns == 0) {
            std::fill(row, row + buffer.width, opaque_black);
            continue;
        }
        std::fill(row, row + placement.x, opaque_black);
        std::fill(row + placement.x + placement.columns, row + buffer.width, opaque_black);
        const std::uint32_t source_row = (y - placement.y) / placement.k;
        std::uint32_t* out = row + placement.x;
        if (made != nullptr && made_source_row == source_row)
            std::copy(made, made + placement.columns, out);
        else
            enlarge_row(surface.row(std::int32_t(source_row)), out, placement.columns, placement.k);
        made = out;
        made_source_row = source_row;
    }
}

} // namespace

bool covers_buffer_plainly(std::int32_t width, std::int32_t height, const WindowBuffer& buffer, std::uint32_t k,
    std::int32_t offset_x, std::int32_t offset_y)
{
    return k <= 1 && offset_x <= 0 && offset_y <= 0 && buffer.stride == buffer.width
        && std::uint32_t(std::max(width, 0)) >= buffer.width && std::uint32_t(std::max(height, 0)) >= buffer.height;
}

void present_surface(const render::RgbSurface& surface, const WindowBuffer& buffer, std::uint32_t k,
    std::int32_t offset_x, std::int32_t offset_y, render::DrawingPool& pool)
{
    if (covers_buffer_plainly(surface.width, surface.height, buffer, k, offset_x, offset_y)) {
        // The plain window copy does it all.
        render::copy_surface_to_buffer(surface, buffer.pixels, std::int32_t(buffer.width), pool);
        return;
    }
    const Placement placement = place(surface, buffer, k, offset_x, offset_y);
    pool.run_rows(std::int32_t(buffer.height), [&](std::int32_t first, std::int32_t end) {
        present_rows(surface, buffer, placement, std::uint32_t(first), std::uint32_t(end));
    });
}

void present_surface_plainly(
    const render::RgbSurface& surface, const WindowBuffer& buffer, std::uint32_t k, std::int32_t offset_x, std::int32_t offset_y)
{
    std::fill(buffer.pixels.begin(), buffer.pixels.begin() + std::size_t(buffer.stride) * buffer.height, opaque_black);
    const Placement placement = place(surface, buffer, k, offset_x, offset_y);
    for (std::uint32_t r = 0; r < placement.rows; ++r) {
        for (std::uint32_t c = 0; c < placement.columns; ++c) {
            const std::uint8_t* pixel
                = surface.row(std::int32_t(r / placement.k)) + std::size_t(c / placement.k) * 3;
            buffer.pixels[std::size_t(placement.y + r) * buffer.stride + placement.x + c] = packed(pixel);
        }
    }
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
