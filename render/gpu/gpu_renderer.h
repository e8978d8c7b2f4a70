#pragma once
// The GPU renderer: executes a draw list with OpenGL ES 3.0 and leaves the
// result in its window texture, pixel for pixel what the CPU renderer
// draws.
//
// It owns every texture that lives across frames: "atlas" (the skin),
// "sprites" (an array of 2048 x 2048 layers, each sprite uploaded on first
// use), "fonts" (the font pictures stacked in font-number order), "map"
// (512 x 512, the 480 x 352 map picture at its top-left), "undarkened" (a
// copy of the map under a darkening or dimming), "window" and "undimmed"
// (the list's size), and a cache of the list's pictures, each dropped in
// the fourth frame in a row that does not draw it. The instance buffer
// grows in powers of two and never shrinks; darkenings and put-maps use
// uniform slots from pools that grow as a frame needs and are kept.
//
// The context it was made in must be current on the calling thread for
// every call, and when it is dropped. A failure GL reports during a frame
// is that frame's error; the renderer stays usable for the next one.

#include "render/assets.h"
#include "render/draw_list.h"
#include "render/gpu/gl_objects.h"
#include "render/gpu/gpu_frame.h"
#include "render/surface.h"
#include "types/error.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qm::render::gpu {

struct CachedPicture {
    SharedPicture picture;      // Kept alive while cached: its address is the key.
    GlObject texture;           // "image": the picture's pixels.
    uint64_t last_used = 0;     // The frame number that last drew it.
};

struct LightSlot {
    GlObject buffer; // "light": a LightUniform.
};

struct ViewSlot {
    GlObject buffer;           // "view": a ViewUniform.
    GlObject axes;             // The stretch tables: row 0 the columns, row 1 the rows (R32UI).
    int32_t axes_width = 0;    // The tables' capacity, entries a row.
};

// What `gpu_draw_frame` leaves for the presentation pass.
struct WindowTexture {
    uint32_t texture = 0;     // GL name of "window".
    uint32_t framebuffer = 0; // A framebuffer reading it, for copies and read-back.
    Size size;
};

struct GpuRenderer {
    const Assets* assets = nullptr;

    GlObject quad_program;
    GlObject darken_program;
    GlObject view_program;
    GlObject vertex_array;

    GlObject atlas;
    GlObject sprites;
    GlObject fonts;
    GlObject no_image;
    GlObject map;
    GlObject map_framebuffer;
    GlObject undarkened;
    GlObject window;
    GlObject window_framebuffer;
    GlObject undimmed;
    Size window_size; // Of "window"; 0 x 0 before the first frame.

    std::array<FontRow, 5> font_rows {};
    std::vector<uint8_t> sprite_state; // Per sprite id 0..count: 0 absent, 1 uploaded, 2 wanted this frame.
    std::unordered_map<const content::Picture*, CachedPicture> pictures;
    uint64_t frame_number = 0;

    GlObject instances;
    size_t instance_capacity = 0; // In instances; 0 before the first frame with instances.
    std::vector<LightSlot> light_slots;
    std::vector<ViewSlot> view_slots;

    GpuFrame frame; // The last frame's work, kept for its capacity.
};

// Builds the programs and the textures that live across frames; the
// window textures, cached pictures, instance buffer and uniform slots come
// with the frames that need them. The assets must outlive the renderer.
[[nodiscard]] Result<GpuRenderer> gpu_renderer_new(const Assets&);

// Draws the list and returns the window texture. The work is submitted
// (flushed) but not waited for.
[[nodiscard]] Result<WindowTexture> gpu_draw_frame(GpuRenderer&, const DrawList&);

// Reads the window texture back as RGB rows, for tests and tools.
[[nodiscard]] Result<RgbSurface> read_window_texture(const WindowTexture&);

} // namespace qm::render::gpu
