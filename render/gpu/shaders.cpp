/*
 * Holds the GLSL text of four programs as string constants and pairs each vertex stage with its
 * fragment stage under a label. The vertex stages work out their corners from gl_VertexID, and
 * just the quad program reads attributes besides. The fragment stages take the integer pixel from
 * gl_FragCoord, turn it into a texel position and fetch or compute one opaque colour. Helpers used
 * by several programs are macros that expand to string literals, which the compiler joins with
 * their neighbours. Names, locations and block layouts here are a contract with the code that
 * fills them, so both sides have to change together.
 */
#include "render/gpu/shaders.h"

namespace qm::render::gpu {

namespace {

// A point in target pixels to clip space, without a flip: row 0 of the
// target is at clip-space y -1, the first row in memory.
#define QM_TO_CLIP_SPACE                                                        \
    "vec4 to_clip_space(vec2 p) { return vec4(p / size * 2.0 - 1.0, 0.0, 1.0); }\n"

// A normalised 8-bit texel arrives as byte / 255, and this turns it back into the byte. The
// rounding matters: 200 may come back as 199.99999 after the multiplication, which plain
// truncation would make 199, and the integer rules after it would then differ from the CPU's. The
// text must be pasted in after the precision statements, since a GLSL ES fragment shader has no
// default precision for float.
#define QM_BYTES "uvec4 bytes(vec4 t) { return uvec4(round(t * 255.0)); }\n"

// Clips by moving the corners. dst is x, y, width, height, while clip is left, top, right, bottom.
// With dst (10, 20, 32, 32) and clip (0, 30, 480, 352), lo is (10, 30) and hi is (42, 52). The
// outer max keeps hi from falling below lo, so a rectangle wholly outside its clip gets no area
// instead of turning inside out. v_dst passes on the unclipped rectangle, because the fragment
// stage counts its source offset from there: row 30 still reads source row 10. Vertices 0 to 3 run
// left to right, then top to bottom, as a strip needs.
constexpr std::string_view quad_vertex = "#version 300 es\n"
                                         "precision highp float;\n"
                                         "precision highp int;\n"
                                         "uniform vec2 size;\n"
                                         "layout(location = 0) in ivec4 dst;\n"
                                         "layout(location = 1) in ivec4 clip;\n"
                                         "layout(location = 2) in ivec4 src;\n"
                                         "layout(location = 3) in uvec4 colors;\n"
                                         "layout(location = 4) in ivec4 mask;\n"
                                         "flat out ivec4 v_dst;\n"
                                         "flat out ivec4 v_src;\n"
                                         "flat out uvec4 v_colors;\n"
                                         "flat out ivec4 v_mask;\n" QM_TO_CLIP_SPACE
                                         "void main() {\n"
                                         "    ivec2 lo = max(dst.xy, clip.xy);\n"
                                         "    ivec2 hi = max(lo, min(dst.xy + dst.zw, clip.zw));\n"
                                         "    int v = gl_VertexID;\n"
                                         "    vec2 corner = mix(vec2(lo), vec2(hi), vec2(float(v & 1), float(v >> 1)));\n"
                                         "    gl_Position = to_clip_space(corner);\n"
                                         "    v_dst = dst;\n"
                                         "    v_src = src;\n"
                                         "    v_colors = colors;\n"
                                         "    v_mask = mask;\n"
                                         "}\n";

// src.w picks the kind and src.z the sprite layer; a kind with no branch of its own reads image.
// FILL and DIM return before the source position is used. colors.x is a colour, but for DIM the
// factor to keep: 200 at 128 gives (25600 + 127) / 255 = 100. An outfit's mask is read at the same
// offset as its sprite: yellow (6) takes colors.x, red (4) y, green (2) z, blue (1) w, and other
// mixtures leave the sprite untinted. Tinting shifts by 8, so even a full channel darkens
// slightly: 200 * 255 >> 8 is 199.
constexpr std::string_view quad_fragment = "#version 300 es\n"
                                           "precision highp float;\n"
                                           "precision highp int;\n"
                                           "precision highp sampler2D;\n"
                                           "precision highp sampler2DArray;\n"
                                           "uniform sampler2D atlas;\n"
                                           "uniform sampler2DArray sprites;\n"
                                           "uniform sampler2D fonts;\n"
                                           "uniform sampler2D image;\n"
                                           "flat in ivec4 v_dst;\n"
                                           "flat in ivec4 v_src;\n"
                                           "flat in uvec4 v_colors;\n"
                                           "flat in ivec4 v_mask;\n"
                                           "out vec4 out_color;\n"
                                           "const int FILL = 0;\n"
                                           "const int ATLAS = 1;\n"
                                           "const int SPRITE = 2;\n"
                                           "const int OUTFIT = 3;\n"
                                           "const int GLYPH = 4;\n"
                                           "const int DIM = 6;\n" QM_BYTES
                                           "uvec3 rgb(uint c) { return uvec3((c >> 16) & 255u, (c >> 8) & 255u, c & 255u); }\n"
                                           "vec4 color(uvec3 c) { return vec4(vec3(c) / 255.0, 1.0); }\n"
                                           // tint_channel: (channel * colour) >> 8.
                                           "uvec3 tint(uvec3 c, uint colour) { return (c * rgb(colour)) >> 8u; }\n"
                                           "void main() {\n"
                                           "    ivec2 pixel = ivec2(gl_FragCoord.xy);\n"
                                           "    int kind = v_src.w;\n"
                                           "    if (kind == FILL) { out_color = color(rgb(v_colors.x)); return; }\n"
                                           // dim_channel: (c * keep + 127) / 255, reading the copy at the pixel.
                                           "    if (kind == DIM) {\n"
                                           "        uvec4 t = bytes(texelFetch(image, pixel, 0));\n"
                                           "        out_color = color((t.rgb * v_colors.x + 127u) / 255u);\n"
                                           "        return;\n"
                                           "    }\n"
                                           "    ivec2 p = v_src.xy + (pixel - v_dst.xy);\n"
                                           "    vec4 texel;\n"
                                           "    if (kind == ATLAS) texel = texelFetch(atlas, p, 0);\n"
                                           "    else if (kind == SPRITE || kind == OUTFIT) texel = texelFetch(sprites, ivec3(p, v_src.z), 0);\n"
                                           "    else if (kind == GLYPH) texel = texelFetch(fonts, p, 0);\n"
                                           "    else texel = texelFetch(image, p, 0);\n"
                                           "    uvec4 t = bytes(texel);\n"
                                           "    if (t.a == 0u) discard;\n"
                                           "    if (kind == GLYPH) { out_color = color(tint(uvec3(t.r), v_colors.x)); return; }\n"
                                           "    if (kind == OUTFIT && v_mask.w != 0) {\n"
                                           "        uvec4 m = bytes(texelFetch(sprites, ivec3(v_mask.xy + (pixel - v_dst.xy), v_mask.z), 0));\n"
                                           "        if (m.a != 0u) {\n"
                                           "            int parts = (m.r > 0u ? 4 : 0) | (m.g > 0u ? 2 : 0) | (m.b > 0u ? 1 : 0);\n"
                                           "            if (parts == 6) { out_color = color(tint(t.rgb, v_colors.x)); return; }\n"
                                           "            if (parts == 4) { out_color = color(tint(t.rgb, v_colors.y)); return; }\n"
                                           "            if (parts == 2) { out_color = color(tint(t.rgb, v_colors.z)); return; }\n"
                                           "            if (parts == 1) { out_color = color(tint(t.rgb, v_colors.w)); return; }\n"
                                           "        }\n"
                                           "    }\n"
                                           "    out_color = color(t.rgb);\n"
                                           "}\n";

// The rectangle [0, extent) of the target, as a triangle strip.
constexpr std::string_view darken_vertex = "#version 300 es\n"
                                           "precision highp float;\n"
                                           "precision highp int;\n"
                                           "uniform vec2 size;\n"
                                           "uniform vec2 extent;\n" QM_TO_CLIP_SPACE
                                           "void main() {\n"
                                           "    int v = gl_VertexID;\n"
                                           "    gl_Position = to_clip_space(vec2(float(v & 1), float(v >> 1)) * extent);\n"
                                           "}\n";

// With no scroll, pixel 0 gives m = 48, quad 1 and offset 2 * 16 + 1 = 33, so it lies between cell
// columns 0 and 1. The shift floors negative values too, and the clamp repeats the grid's edge
// cells. Cells are stored column by column, 14 to a column and 18 columns, hence 252. On the
// diagonal u + v = 64 both formulas reduce to tr * u + bl * v, so there is no seam. The weights
// add up to 64, which the rounded shift by 6 takes out; the clamp comes after it because cells may
// lie outside 0..255.
constexpr std::string_view darken_fragment
    = "#version 300 es\n"
      "precision highp float;\n"
      "precision highp int;\n"
      "precision highp sampler2D;\n"
      "uniform sampler2D before;\n"
      "layout(std140) uniform Light {\n"
      "    ivec4 cells[252];\n"
      "    ivec4 scroll;\n"
      "} light;\n"
      "out vec4 out_color;\n" QM_BYTES
      // The quad of a coordinate and the pixel centre's place in it, in
      // 64ths (1..63); the grid starts 48 pixels before the picture.
      "ivec2 split(int n) {\n"
      "    int m = n + 48;\n"
      "    int q = m >> 5;\n"
      "    return ivec2(q, 2 * (m - 32 * q) + 1);\n"
      "}\n"
      "ivec3 cell(int fx, int fy) { return light.cells[clamp(fx, 0, 17) * 14 + clamp(fy, 0, 13)].xyz; }\n"
      "void main() {\n"
      "    ivec2 pixel = ivec2(gl_FragCoord.xy);\n"
      "    ivec2 sx = split(pixel.x + light.scroll.x);\n"
      "    ivec2 sy = split(pixel.y + light.scroll.y);\n"
      "    int u = sx.y;\n"
      "    int v = sy.y;\n"
      "    ivec3 tl = cell(sx.x - 1, sy.x - 1);\n"
      "    ivec3 tr = cell(sx.x, sy.x - 1);\n"
      "    ivec3 bl = cell(sx.x - 1, sy.x);\n"
      "    ivec3 br = cell(sx.x, sy.x);\n"
      // interpolate_light: split along the top-right to bottom-left diagonal.
      "    ivec3 l = u + v <= 64 ? tl * 64 + (tr - tl) * u + (bl - tl) * v\n"
      "                          : br * 64 + (bl - br) * (64 - u) + (tr - br) * (64 - v);\n"
      "    uvec3 lit = uvec3(clamp((l + 32) >> 6, 0, 255));\n"
      "    uvec3 p = bytes(texelFetch(before, pixel, 0)).rgb;\n"
      // light_channel: (2 * p * lit + 255) / 510.
      "    out_color = vec4(vec3((2u * p * lit + 255u) / 510u) / 255.0, 1.0);\n"
      "}\n";

// rect is x, y, width, height in target pixels, and it is not clipped here. The View block is
// declared again in view_fragment, and the two declarations must match member for member, or the
// program will not link. In std140 its three ivec4 take 48 bytes with no padding between them.
constexpr std::string_view view_vertex = "#version 300 es\n"
                                         "precision highp float;\n"
                                         "precision highp int;\n"
                                         "uniform vec2 size;\n"
                                         "layout(std140) uniform View {\n"
                                         "    ivec4 rect;\n"
                                         "    ivec4 start_stretched;\n"
                                         "    ivec4 table;\n"
                                         "} view;\n" QM_TO_CLIP_SPACE
                                         "void main() {\n"
                                         "    int v = gl_VertexID;\n"
                                         "    vec2 corner = vec2(view.rect.xy) + vec2(float(v & 1), float(v >> 1)) * vec2(view.rect.zw);\n"
                                         "    gl_Position = to_clip_space(corner);\n"
                                         "}\n";

// The stretch is the CPU's two separable passes, per pixel: the map is
// taken as padded by one pixel (padded index k is map pixel k - 1, index
// 0 repeats the edge, index 480 + 1 or 352 + 1 is black), each axis entry
// names the first of two padded samples and the second's weight in
// 256ths, and the rounding is stretch_horizontal's and stretch_vertical's.
constexpr std::string_view view_fragment
    = "#version 300 es\n"
      "precision highp float;\n"
      "precision highp int;\n"
      "precision highp sampler2D;\n"
      "precision highp usampler2D;\n"
      "uniform sampler2D map;\n"
      "uniform usampler2D axes;\n"
      "layout(std140) uniform View {\n"
      "    ivec4 rect;\n"
      "    ivec4 start_stretched;\n"
      "    ivec4 table;\n"
      "} view;\n"
      "out vec4 out_color;\n"
      "const int MAP_WIDTH = 480;\n"
      "const int MAP_HEIGHT = 352;\n" QM_BYTES
      "uvec3 padded(int column, int row) {\n"
      "    if (column > MAP_WIDTH || row > MAP_HEIGHT) return uvec3(0u);\n"
      "    return bytes(texelFetch(map, ivec2(max(column - 1, 0), max(row - 1, 0)), 0)).rgb;\n"
      "}\n"
      // stretch_horizontal: left * (256 - w) + right * w.
      "uvec3 horizontal(int row, int column, uint weight) {\n"
      "    return padded(column, row) * (256u - weight) + padded(column + 1, row) * weight;\n"
      "}\n"
      "void main() {\n"
      "    ivec2 at = ivec2(gl_FragCoord.xy) - view.rect.xy;\n"
      "    if (view.start_stretched.z == 0) {\n"
      "        out_color = vec4(texelFetch(map, view.start_stretched.xy + at, 0).rgb, 1.0);\n"
      "        return;\n"
      "    }\n"
      "    ivec2 k = at - view.table.xy;\n"
      "    uint column_entry = texelFetch(axes, ivec2(k.x, 0), 0).r;\n"
      "    uint row_entry = texelFetch(axes, ivec2(k.y, 1), 0).r;\n"
      "    int column = int(column_entry >> 9);\n"
      "    uint wx = column_entry & 511u;\n"
      "    int row = int(row_entry >> 9);\n"
      "    uint wy = row_entry & 511u;\n"
      "    uvec3 upper = horizontal(row, column, wx);\n"
      "    uvec3 lower = horizontal(row + 1, column, wx);\n"
      // stretch_vertical: (upper * (256 - w) + lower * w + 32768) >> 16.
      "    uvec3 value = (upper * (256u - wy) + lower * wy + 32768u) >> 16u;\n"
      "    out_color = vec4(vec3(value) / 255.0, 1.0);\n"
      "}\n";

// One triangle over the whole surface.
constexpr std::string_view present_vertex = "#version 300 es\n"
                                            "precision highp float;\n"
                                            "precision highp int;\n"
                                            "void main() {\n"
                                            "    int v = gl_VertexID;\n"
                                            "    vec2 p = vec2(float((v << 1) & 2), float(v & 2));\n"
                                            "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                                            "}\n";

// The picture at the presentation scale with black around it. A whole
// scale (or the "nearest" filter) shows each picture pixel as a flat
// block; otherwise sharp bilinear: as if enlarged by the whole part of
// the scale with nearest pixels and then by the rest linearly, so that
// only a band one surface pixel wide at each pixel edge blends.
constexpr std::string_view present_fragment
    = "#version 300 es\n"
      "precision highp float;\n"
      "precision highp int;\n"
      "precision highp sampler2D;\n"
      "uniform sampler2D picture;\n"
      "uniform ivec2 picture_size;\n"
      "uniform ivec2 offset;\n"
      "uniform float scale;\n"
      "uniform int whole;\n"
      "uniform int flip_height;\n" // The surface's height when its row 0 is at the bottom, else 0.
      "out vec4 out_color;\n"
      "void main() {\n"
      "    ivec2 pixel = ivec2(gl_FragCoord.xy);\n"
      "    if (flip_height > 0) pixel.y = flip_height - 1 - pixel.y;\n"
      "    ivec2 at = pixel - offset;\n"
      "    if (at.x < 0 || at.y < 0) { out_color = vec4(0.0, 0.0, 0.0, 1.0); return; }\n"
      "    vec2 size = vec2(picture_size);\n"
      "    vec2 texel = (vec2(at) + 0.5) / scale;\n"
      "    if (texel.x >= size.x || texel.y >= size.y) { out_color = vec4(0.0, 0.0, 0.0, 1.0); return; }\n"
      "    if (whole != 0) {\n"
      "        out_color = vec4(texelFetch(picture, ivec2(floor(texel)), 0).rgb, 1.0);\n"
      "        return;\n"
      "    }\n"
      "    float prescale = floor(scale);\n"
      "    float range = 0.5 - 0.5 / prescale;\n"
      "    vec2 centre = fract(texel) - 0.5;\n"
      "    vec2 f = (centre - clamp(centre, -range, range)) * prescale + 0.5;\n"
      "    vec2 uv = (floor(texel) + f) / size;\n"
      "    out_color = vec4(textureLod(picture, uv, 0.0).rgb, 1.0);\n"
      "}\n";

#undef QM_TO_CLIP_SPACE
#undef QM_BYTES

} // namespace

// Needs four vertices per instance, drawn as a strip, with attributes set up as integers
// (glVertexAttribIPointer), since the inputs are ivec4 and uvec4. GLSL ES 3.00 cannot state
// texture units or block bindings in the source, so for this and the other programs they have to
// be set on the linked program.
const ShaderSource quad_shader { "quad", quad_vertex, quad_fragment };
// before must be a copy of the target, not the target itself, because GL leaves reading a texture
// while drawing into it undefined. In std140 each cell takes 16 bytes, its fourth component
// unused, so scroll starts at byte 4032 and the Light block is 4048 bytes long.
const ShaderSource darken_shader { "darken", darken_vertex, darken_fragment };
// Without stretching, the map is copied from start_stretched.xy on. Otherwise k indexes axes,
// whose row 0 serves columns and row 1 rows. An entry holds the sample index above nine bits of
// weight, enough for a full 256: 5248 is 10 * 512 + 128, so padded columns 10 and 11, map columns
// 9 and 10, count half each. The two passes scale by 256 * 256, which the final shift by 16
// removes after adding half; the largest sum, 255 * 65536 + 32768, fits a uint. axes is an integer
// texture, which GL treats as complete only with nearest filtering.
const ShaderSource view_shader { "view", view_vertex, view_fragment };
// Three vertices at (-1, -1), (3, -1) and (-1, 3) cover the surface without a diagonal seam. The
// blended path relies on linear filtering of picture and on a scale of at least 1, as prescale is
// a divisor. At scale 2.5, prescale is 2 and range 0.25: a position 0.4 into a texel gives f =
// 0.5, the texel's centre and so its plain colour, while 0.1 gives f = 0.2, which mixes in 0.3 of
// the texel before it. With flip_height 600, surface row 599 shows as row 0.
const ShaderSource present_shader { "present", present_vertex, present_fragment };

} // namespace qm::render::gpu
