#pragma once
// Light and darkness of the map picture.
//
// The game view fills a `LightGrid`, one light value per 32-pixel field
// around the view, with the world light and then each light source
// (`add_light`); `darken` then multiplies every pixel of the 480 x 352 map
// picture by the light interpolated between field centres. The grid starts
// 48 pixels left of and above the map picture and moves with the scroll: a
// map pixel (x, y) lies at grid position (x + scroll x + 48, y + scroll y +
// 48). All arithmetic is integer (see pixel_rules.h), so the GPU's darkness
// pass gives the same pixels.

#include "render/drawing_pool.h"
#include "render/geometry.h"
#include "render/pixel_rules.h"
#include "render/surface.h"

#include <array>
#include <cstdint>

namespace qm::render {

inline constexpr int32_t light_grid_columns = 18;
inline constexpr int32_t light_grid_rows = 14;
inline constexpr int32_t light_grid_fields = light_grid_columns * light_grid_rows;
inline constexpr int32_t map_width = 480;  // The map picture, pixels.
inline constexpr int32_t map_height = 352; // The map picture, pixels.

struct LightField {
    int32_t red = 0;   // 0..255 once filled.
    int32_t green = 0; // 0..255 once filled.
    int32_t blue = 0;  // 0..255 once filled.

    friend bool operator==(const LightField&, const LightField&) = default;
};

struct LightGrid {
    std::array<LightField, light_grid_fields> fields {}; // Field (fx, fy) at index fx * 14 + fy.

    LightField& at(int32_t fx, int32_t fy) { return fields[size_t(fx * light_grid_rows + fy)]; }
    const LightField& at(int32_t fx, int32_t fy) const { return fields[size_t(fx * light_grid_rows + fy)]; }

    friend bool operator==(const LightGrid&, const LightGrid&) = default;
};

// A byte per field, laid out like the grid: a field whose byte is 0 takes
// only four fifths of each light added to it.
using LightFlags = std::array<uint8_t, light_grid_fields>;

// A grid with every field at the colour.
LightGrid uniform_light(Color);

// Adds a light source at grid position (x, y) with a radius in fields; a
// radius below 1 adds nothing. A light never lowers a field.
void add_light(LightGrid&, int32_t x, int32_t y, int32_t radius, Color, const LightFlags&);

// The table of light_channel, entry [lit][p], for code that wants one
// lookup per channel (the GPU uploads it).
const std::array<std::array<uint8_t, 256>, 256>& light_blend_table();

// Darkens the whole 480 x 352 map picture in place; rows are split over
// the pool.
void darken(RgbSurface& map, const LightGrid&, int32_t scroll_x, int32_t scroll_y, DrawingPool& = drawing_pool());

// The work of one chunk of `darken`: rows [first_row, end_row). Its lanes
// are the baseline's; grids with fields far outside 0..255 always go the
// plain way, as their sums do not fit the lanes.
void darken_rows(RgbSurface& map, const LightGrid&, int32_t scroll_x, int32_t scroll_y, int32_t first_row,
    int32_t end_row, PixelPath = PixelPath::Fastest);

} // namespace qm::render
