#include "render/light.h"

#include "render/pixel_rules.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The plain darkness, pixel by pixel: the rule the vector forms are held to.
void darken_rows_plain(RgbSurface& map, const LightGrid& grid, int32_t scroll_x, int32_t scroll_y, int32_t first_row,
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

// The vector forms work in 16-bit lanes. A light sum of fields within
// this range fits them (64 * 511 + 32 < 32768), and the parts of a sum may
// wrap as they are added, since the sum they make is exact modulo 65536.
constexpr int32_t lowest_lane_field = -256;
constexpr int32_t highest_lane_field = 511;

bool fits_lanes(const LightGrid& grid)
{
    return std::all_of(grid.fields.begin(), grid.fields.end(), [](const LightField& field) {
        return std::min({ field.red, field.green, field.blue }) >= lowest_lane_field
            && std::max({ field.red, field.green, field.blue }) <= highest_lane_field;
    });
}

// The light rule of one row of quads, byte by byte as the map's rows hold
// their channels: within it the sum of a channel is `upper + upper_step *
// v` while v <= limit (above the quad's diagonal) and `lower + lower_step *
// v` below, v being the row's place in its quad in 64ths. So a row of the
// quad row is a few lane operations a byte, with no runs and no branches,
// and the tables are made once for all its up to 32 rows.
struct QuadRowRule {
    std::array<int16_t, map_width * 3> limit;
    std::array<int16_t, map_width * 3> upper;
    std::array<int16_t, map_width * 3> upper_step;
    std::array<int16_t, map_width * 3> lower;
    std::array<int16_t, map_width * 3> lower_step;
};

void make_quad_row_rule(QuadRowRule& rule, const LightGrid& grid, int32_t quad_row, int32_t scroll_x, int32_t width)
{
    size_t i = 0;
    for (int32_t x = 0; x < width;) {
        const int32_t n = x + scroll_x + 48;
        const QuadPlace place = quad_place(n);
        const int32_t run_end = std::min(width, x + (32 - (n - 32 * place.quad)));
        const LightField& tl = field_clamped(grid, place.quad - 1, quad_row - 1);
        const LightField& tr = field_clamped(grid, place.quad, quad_row - 1);
        const LightField& bl = field_clamped(grid, place.quad - 1, quad_row);
        const LightField& br = field_clamped(grid, place.quad, quad_row);
        const std::array<int32_t, 3> top_left { tl.red, tl.green, tl.blue };
        const std::array<int32_t, 3> top_right { tr.red, tr.green, tr.blue };
        const std::array<int32_t, 3> bottom_left { bl.red, bl.green, bl.blue };
        const std::array<int32_t, 3> bottom_right { br.red, br.green, br.blue };
        for (int32_t u = place.offset; x < run_end; ++x, u += 2) {
            for (size_t c = 0; c < 3; ++c, ++i) {
                // tl * 64 + (tr - tl) * u + (bl - tl) * v above; below,
                // br * 64 + (bl - br) * (64 - u) + (tr - br) * (64 - v).
                rule.limit[i] = int16_t(64 - u);
                rule.upper[i] = int16_t(top_left[c] * 64 + (top_right[c] - top_left[c]) * u);
                rule.upper_step[i] = int16_t(bottom_left[c] - top_left[c]);
                rule.lower[i] = int16_t(bottom_right[c] * 64 + (bottom_left[c] - bottom_right[c]) * (64 - u)
                    + (top_right[c] - bottom_right[c]) * 64);
                rule.lower_step[i] = int16_t(bottom_right[c] - top_right[c]);
            }
        }
    }
}

// Bytes [first, end) of a row under the rule, one at a time, in the same
// 16-bit arithmetic as the lanes.
void light_bytes_by_rule(uint8_t* row, const QuadRowRule& rule, int32_t v, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i) {
        const int16_t sum = v <= rule.limit[i] ? int16_t(rule.upper[i] + rule.upper_step[i] * v)
                                               : int16_t(rule.lower[i] + rule.lower_step[i] * v);
        row[i] = light_channel(row[i], light_from_sum(sum));
    }
}

#if defined(__SSE2__)
// The light of eight bytes, clamped to 0..255, in 16-bit lanes.
inline __m128i light_lanes(const QuadRowRule& rule, size_t i, __m128i v)
{
    const auto at = [&](const std::array<int16_t, map_width * 3>& table) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + i));
    };
    const __m128i above = _mm_add_epi16(at(rule.upper), _mm_mullo_epi16(at(rule.upper_step), v));
    const __m128i below = _mm_add_epi16(at(rule.lower), _mm_mullo_epi16(at(rule.lower_step), v));
    const __m128i is_below = _mm_cmpgt_epi16(v, at(rule.limit));
    const __m128i sum = _mm_or_si128(_mm_and_si128(is_below, below), _mm_andnot_si128(is_below, above));
    const __m128i lit = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(32)), 6);
    return _mm_min_epi16(_mm_max_epi16(lit, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// light_channel in 16-bit lanes: p * lit + 127 stays below 65536, and so
// does x + (x >> 8) + 1.
inline __m128i blend_lanes(__m128i pixels, __m128i lit)
{
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(pixels, lit), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(1)), 8);
}

void light_row_by_rule(uint8_t* row, const QuadRowRule& rule, int32_t v, size_t count)
{
    const __m128i lanes_v = _mm_set1_epi16(int16_t(v));
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i low = blend_lanes(_mm_unpacklo_epi8(pixels, zero), light_lanes(rule, i, lanes_v));
        const __m128i high = blend_lanes(_mm_unpackhi_epi8(pixels, zero), light_lanes(rule, i + 8, lanes_v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(low, high));
    }
    light_bytes_by_rule(row, rule, v, i, count);
}
#else
void light_row_by_rule(uint8_t* row, const QuadRowRule& rule, int32_t v, size_t count)
{
    light_bytes_by_rule(row, rule, v, 0, count);
}
#endif

void darken_rows_by_rule(RgbSurface& map, const LightGrid& grid, int32_t scroll_x, int32_t scroll_y,
    int32_t first_row, int32_t end_row)
{
    const int32_t width = std::min(map.width, map_width);
    QuadRowRule rule;
    for (int32_t y = first_row; y < end_row;) {
        const QuadPlace row_place = quad_place(y + scroll_y + 48);
        const int32_t quad_end = std::min(end_row, y + (64 - row_place.offset + 1) / 2);
        make_quad_row_rule(rule, grid, row_place.quad, scroll_x, width);
        for (int32_t v = row_place.offset; y < quad_end; ++y, v += 2)
            light_row_by_rule(map.row(y), rule, v, size_t(width) * 3);
    }
}

} // namespace

void darken_rows(RgbSurface& map, const LightGrid& grid, int32_t scroll_x, int32_t scroll_y, int32_t first_row,
    int32_t end_row, PixelPath path)
{
    if (path == PixelPath::Plain || !fits_lanes(grid))
        darken_rows_plain(map, grid, scroll_x, scroll_y, first_row, end_row);
    else
        darken_rows_by_rule(map, grid, scroll_x, scroll_y, first_row, end_row);
}

} // namespace qm::render
