#pragma once
// The presentation pass: the finished window picture onto the window's
// surface at the presentation scale, with black around it.
//
// A whole scale, or any scale with the "nearest" filter, shows each
// picture pixel as a flat block; a fractional scale with the sharp filter
// is sharp bilinear (flat inside a pixel, one blended surface pixel at
// each edge). This pass has no CPU counterpart, so it alone may filter.

#include "client/settings/settings.h"
#include "render/gpu/gl_objects.h"
#include "render/gpu/gpu_renderer.h"
#include "types/error.h"

#include <cstdint>

namespace qm::client {

struct Presenter {
    render::gpu::GlObject program;      // "present".
    render::gpu::GlObject sampler;      // Linear, clamped: only the fractional sharp path filters.
    render::gpu::GlObject vertex_array; // Empty: the triangle comes from the vertex number.
    bool sharp = true;                  // The filter is sharp rather than nearest.
};

// Where the pass draws: a framebuffer of the given size. A window's own
// framebuffer (name 0) has its row 0 at the bottom, so the picture is
// flipped onto it.
struct PresentTarget {
    std::uint32_t framebuffer = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bottom_up = true;
};

// The scale the pass uses (at least 1) and whether it shows whole pixels.
struct PresentScale {
    float scale = 1;
    bool whole = true;
};

PresentScale present_scale(double scale, bool sharp);

[[nodiscard]] Result<Presenter> make_presenter(ScaleFilter);

// Clears the target to black and draws the picture at (offset x, offset y)
// enlarged by the scale.
[[nodiscard]] Status present_pass(const Presenter&, const render::gpu::WindowTexture&, const PresentTarget&,
    std::int32_t offset_x, std::int32_t offset_y, double scale);

} // namespace qm::client
