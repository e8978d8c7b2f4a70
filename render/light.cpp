#include "render/light.h"

#include "render/pixel_rules.h"

#include <algorithm>
#include <cmath>

namespace qm::render {

namespace {

// Floor division by 32 and the pixel centre's place in its quad in 64ths.
struct QuadPlace {
    int32_t quad = 0;
    int32_t offset = 0; // 1..63.
};

QuadPlace quad_place(int32_t n)
{
    const int32_t quad = n >> 5;
    return { quad, 2 * (n - 32 * quad) + 1 };
}

const LightField& field_clamped(const LightGrid& grid, int32_t fx, int32_t fy)
{
    return grid.at(std::clamp(fx, 0, light_grid_columns - 1), std::clamp(fy, 0, light_grid_rows - 1));
}

} // namespace

LightGrid uniform_light(Color color)
{
    LightGrid grid;
    grid.fields.fill(LightField { color.red, color.green, color.blue });
    return grid;
}

void add_light(LightGrid& grid, int32_t x, int32_t y, int32_t radius, Color color, const LightFlags& flags)
{
    if (radius < 1)
        return;
    const int32_t field_x = x >> 5;
    const int32_t field_y = y >> 5;
    for (int32_t fx = field_x - radius + 1; fx <= field_x + radius - 1; ++fx) {
        if (fx < 0 || fx >= light_grid_columns)
            continue;
        for (int32_t fy = field_y - radius + 1; fy <= field_y + radius - 1; ++fy) {
            if (fy < 0 || fy >= light_grid_rows)
                continue;
            const double dx = 32.0 * fx + 16 - x;
            const double dy = 32.0 * fy + 16 - y;
            const int32_t distance = int32_t(std::sqrt(dx * dx + dy * dy));
            const int32_t strength = 32 * radius - distance;
            const bool full = flags[size_t(fx * light_grid_rows + fy)] != 0;
            const auto lift = [&](int32_t& field, int32_t channel) {
                int32_t v = channel * strength / 160;
                if (!full)
                    v = v * 4 / 5;
                field = std::max(field, std::clamp(v, 0, 255));
            };
            LightField& field = grid.at(fx, fy);
            lift(field.red, color.red);
            lift(field.green, color.green);
            lift(field.blue, color.blue);
        }
    }
}

const std::array<std::array<uint8_t, 256>, 256>& light_blend_table()
{
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> entries {};
        for (uint32_t lit = 0; lit < 256; ++lit)
            for (uint32_t p = 0; p < 256; ++p)
                entries[lit][p] = light_channel(uint8_t(p), uint8_t(lit));
        return entries;
    }();
    return table;
}

void darken(RgbSurface& map, const LightGrid& grid, int32_t scroll_x, int32_t scroll_y, DrawingPool& pool)
{
    pool.run_rows(std::min(map.height, map_height),
        [&](int32_t first, int32_t end) { darken_rows(map, grid, scroll_x, scroll_y, first, end); });
}

namespace {

// One row of the darkness: every channel under its light.
void light_row(uint8_t* __restrict pixels, const uint8_t* __restrict lit, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        pixels[i] = light_channel(pixels[i], lit[i]);
}

} // namespace

void darken_rows(RgbSurface& map, const LightGrid& grid, int32_t scroll_x, int32_t scroll_y, int32_t first_row,
    int32_t end_row)
{
    const int32_t width = std::min(map.width, map_width);
    std::array<uint8_t, map_width * 3> lit;
    for (int32_t y = first_row; y < end_row; ++y) {
        const QuadPlace row_place = quad_place(y + scroll_y + 48);
        const int32_t v = row_place.offset;
        uint8_t* out = lit.data();
        int32_t x = 0;
        while (x < width) {
            // One run per quad column: the four fields stay the same. On each
            // side of the quad's diagonal the light is linear in u, so it
            // moves by a fixed step per pixel; the sums are exactly those of
            // interpolate_light.
            const int32_t n = x + scroll_x + 48;
            const QuadPlace place = quad_place(n);
            const int32_t run_end = std::min(width, x + (32 - (n - 32 * place.quad)));
            const LightField& tl = field_clamped(grid, place.quad - 1, row_place.quad - 1);
            const LightField& tr = field_clamped(grid, place.quad, row_place.quad - 1);
            const LightField& bl = field_clamped(grid, place.quad - 1, row_place.quad);
            const LightField& br = field_clamped(grid, place.quad, row_place.quad);
            const int32_t run_start = x;
            const int32_t upper_pixels = 64 - v - place.offset >= 0 ? (64 - v - place.offset) / 2 + 1 : 0;
            const int32_t split = std::min(run_end, run_start + upper_pixels);
            const auto shade = [&](int32_t end, std::array<int32_t, 3> sums, std::array<int32_t, 3> steps) {
                for (; x < end; ++x, out += 3) {
                    out[0] = light_from_sum(sums[0]);
                    out[1] = light_from_sum(sums[1]);
                    out[2] = light_from_sum(sums[2]);
                    sums[0] += steps[0];
                    sums[1] += steps[1];
                    sums[2] += steps[2];
                }
            };
            // Above the diagonal: tl * 64 + (tr - tl) * u + (bl - tl) * v.
            const int32_t u = place.offset;
            shade(split,
                { tl.red * 64 + (tr.red - tl.red) * u + (bl.red - tl.red) * v,
                    tl.green * 64 + (tr.green - tl.green) * u + (bl.green - tl.green) * v,
                    tl.blue * 64 + (tr.blue - tl.blue) * u + (bl.blue - tl.blue) * v },
                { 2 * (tr.red - tl.red), 2 * (tr.green - tl.green), 2 * (tr.blue - tl.blue) });
            // Below it: br * 64 + (bl - br) * (64 - u) + (tr - br) * (64 - v).
            const int32_t lower_u = place.offset + 2 * (split - run_start);
            shade(run_end,
                { br.red * 64 + (bl.red - br.red) * (64 - lower_u) + (tr.red - br.red) * (64 - v),
                    br.green * 64 + (bl.green - br.green) * (64 - lower_u) + (tr.green - br.green) * (64 - v),
                    br.blue * 64 + (bl.blue - br.blue) * (64 - lower_u) + (tr.blue - br.blue) * (64 - v) },
                { -2 * (bl.red - br.red), -2 * (bl.green - br.green), -2 * (bl.blue - br.blue) });
        }
        light_row(map.row(y), lit.data(), size_t(width) * 3);
    }
}

} // namespace qm::render
