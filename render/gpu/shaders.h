#pragma once
// The GLSL ES 3.00 programs of the GPU path, written in OpenGL ES 3.0's
// own language since that is the one GPU layer the program draws through.
//
// "quad" draws every rectangle of the draw list, "darken" lays the light
// over the map, "view" puts the map into the window and "present" puts the
// finished window picture onto the window's surface. The first three must
// give exactly the CPU renderer's pixels, so they fetch whole texels
// (texelFetch, never filtering), turn each channel back into its byte and
// do every tint, dimming and interpolation in integer arithmetic, line for
// line as render/pixel_rules.h does. They never blend: a texel with alpha
// 0 discards the fragment and any other output replaces the pixel; output
// is opaque. Only "present" filters, for fractional scales, where there is
// no CPU picture to equal.
//
// Coordinates: targets are addressed in their memory order, row 0 first,
// so a fragment's pixel is floor(gl_FragCoord.xy) with no flip; "present"
// alone flips when it draws onto a window, whose row 0 is at the bottom.

#include <string_view>

namespace qm::render::gpu {

struct ShaderSource {
    std::string_view label;
    std::string_view vertex;
    std::string_view fragment;
};

extern const ShaderSource quad_shader;
extern const ShaderSource darken_shader;
extern const ShaderSource view_shader;
extern const ShaderSource present_shader;

// Vertex attribute locations of the quad pipeline's instance record.
inline constexpr unsigned quad_attribute_dst = 0;
inline constexpr unsigned quad_attribute_clip = 1;
inline constexpr unsigned quad_attribute_src = 2;
inline constexpr unsigned quad_attribute_colors = 3;
inline constexpr unsigned quad_attribute_mask = 4;

// Texture units, fixed per program.
inline constexpr int unit_atlas = 0;
inline constexpr int unit_sprites = 1;
inline constexpr int unit_fonts = 2;
inline constexpr int unit_image = 3;
inline constexpr int unit_before = 0;  // "darken"
inline constexpr int unit_map = 0;     // "view"
inline constexpr int unit_axes = 1;    // "view"
inline constexpr int unit_picture = 0; // "present"

// Uniform block bindings.
inline constexpr unsigned binding_light = 0;
inline constexpr unsigned binding_view = 1;

} // namespace qm::render::gpu
