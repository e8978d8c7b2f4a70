#pragma once
// A draw list turned into the GPU's work: 80-byte instances of the one
// quad pipeline and the list of steps that draw them.
//
// This is the CPU side of a GPU frame and touches no GL, so it can be
// tested and measured on its own. Every command becomes zero or more
// `Inst` records, drawn in list order without blending so that the last
// write to a pixel wins, as on the CPU. The steps are runs of instances
// into the map or the window, a copy of the target before each dimming
// (a dimming reads the pixels drawn before it), a darkening, and the
// putting of the map into the window. Instances that cannot touch a pixel
// (outside their clip, a glyph without pixels, a missing sprite) are left
// out: the CPU renderer skips the same commands.
//
// The shaders read these records field by field; their layout is pinned
// below and must change together with render/gpu/shaders.cpp.

#include "render/assets.h"
#include "render/draw_list.h"
#include "render/light.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace qm::render::gpu {

// What an instance draws: the shader's kind numbers.
enum class InstKind : int32_t {
    Fill = 0,   // colors[0]: the colour.
    Atlas = 1,  // src: skin picture position.
    Sprite = 2, // src: sprite position and layer.
    Outfit = 3, // src: sprite; colors: head, body, legs, feet; mask: mask sprite.
    Glyph = 4,  // src: glyph cell in the fonts texture; colors[0]: text colour.
    Image = 5,  // src: 0; the step's picture.
    Dim = 6,    // colors[0]: what the dimming keeps, of 255.
};

struct Inst {
    std::array<int32_t, 4> dst {};     // x, y, w, h of the destination, target pixels.
    std::array<int32_t, 4> clip {};    // x0, y0, x1, y1: the command's clip cut to the target.
    std::array<int32_t, 4> src {};     // Source x, source y, source layer, kind.
    std::array<uint32_t, 4> colors {}; // By kind, each packed red << 16 | green << 8 | blue.
    std::array<int32_t, 4> mask {};    // Mask x, mask y, mask layer, has mask (0 or 1).
};
static_assert(sizeof(Inst) == 80);
static_assert(offsetof(Inst, clip) == 16 && offsetof(Inst, src) == 32 && offsetof(Inst, colors) == 48
    && offsetof(Inst, mask) == 64);

// Which texture a step draws into.
enum class GpuTarget : uint8_t { Window, Map };

// The light of a darkening as the "darken" shader reads it (std140).
struct LightUniform {
    std::array<std::array<int32_t, 4>, light_grid_fields> cells {}; // Red, green, blue, 0; field (fx, fy) at fx * 14 + fy.
    std::array<int32_t, 4> scroll {};                               // Scroll x, scroll y, 0, 0.
};
static_assert(sizeof(LightUniform) == 4048);

// Where a put-map goes, as the "view" shader reads it (std140).
struct ViewUniform {
    std::array<int32_t, 4> rect {};  // x, y, w, h in the window.
    std::array<int32_t, 2> start {}; // Where a copy starts in the map.
    int32_t stretched = 0;           // 1: the map is stretched through the axis tables.
    int32_t pad = 0;
    std::array<int32_t, 2> table_first {}; // The first visible target column and row, where the tables start.
    std::array<int32_t, 2> table_size {};  // Visible columns and rows: the tables' lengths.
};
static_assert(sizeof(ViewUniform) == 48);

inline constexpr uint32_t no_picture = UINT32_MAX;

// Draws instances [first, end) into a target, with a picture of the list
// bound as the image (Image instances) or none.
struct QuadsStep {
    GpuTarget target = GpuTarget::Window;
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t picture = no_picture; // Index into the list's pictures.
};

// Copies the target's pixels under the dimming, then draws that one Dim
// instance reading the copy.
struct CopyAndDimStep {
    GpuTarget target = GpuTarget::Window;
    uint32_t instance = 0;
};

// Darkens the target's top-left 480 x 352 pixels (the map picture, or the
// window where a darkness lies outside the map, as the CPU does).
struct DarkenStep {
    GpuTarget target = GpuTarget::Map;
    LightUniform light;
};

// Puts the map into a window rectangle. A stretched view's axis entries
// are `axis_entries[table_offset ..]`: the visible columns, then the
// visible rows.
struct ViewMapStep {
    ViewUniform view;
    uint32_t table_offset = 0;
};

using GpuStep = std::variant<QuadsStep, CopyAndDimStep, DarkenStep, ViewMapStep>;

// A font's place in the fonts texture.
struct FontRow {
    int32_t top = 0;     // The font picture's first row.
    int32_t columns = 1; // Glyph cells a row.
};

// What the builder needs to know of the textures that live across frames.
struct GpuFrameContext {
    const Assets& assets;
    std::array<FontRow, 5> font_rows;                 // By font number.
    std::vector<uint8_t>& sprite_state;               // Per sprite id: 0 absent, 1 uploaded, 2 wanted this frame.
};

// One frame's work; kept from frame to frame so that its arrays keep their
// capacity.
struct GpuFrame {
    Size size;                             // The window texture: the list's size, each at least 1.
    std::vector<Inst> instances;
    std::vector<GpuStep> steps;
    std::vector<uint32_t> axis_entries;    // Packed index << 9 | weight, see pack_axis_entry.
    std::vector<uint16_t> wanted_sprites;  // Sprites to upload before drawing, in first use order.
};

// A sprite's place in the sprite array texture.
struct SpritePlace {
    int32_t x = 0;
    int32_t y = 0;
    int32_t layer = 0;
};

constexpr SpritePlace sprite_place(uint16_t id)
{
    return { (id & 63) * 32, ((id >> 6) & 63) * 32, id >> 12 };
}

// The array layers that hold sprites 0 to the highest id.
constexpr int32_t sprite_layers(uint16_t sprite_count)
{
    return (sprite_count >> 12) + 1;
}

// A colour as the shaders read it.
constexpr uint32_t pack_color(Color color)
{
    return uint32_t(color.red) << 16 | uint32_t(color.green) << 8 | color.blue;
}

// A stretch table entry as the "view" shader reads it: the weight takes 9
// bits (0..256).
constexpr uint32_t pack_axis_entry(uint32_t index, int32_t weight)
{
    return index << 9 | uint32_t(weight);
}

// Whether a put-map of that rectangle stretches rather than copies.
bool put_map_stretches(const command::PutMap&);

// Turns the list into instances and steps, replacing the frame's contents.
void build_gpu_frame(const DrawList&, GpuFrameContext&, GpuFrame&);

// The capacity, in instances, that the instance buffer needs for a count:
// 1 below 2, else the next power of two.
size_t instance_capacity(size_t count);

} // namespace qm::render::gpu
