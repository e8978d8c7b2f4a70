#include "render/scaling.h"

#include "render/pixel_rules.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qm::render {

namespace {

struct StretchScratch {
    std::vector<AxisEntry> columns;
    std::vector<AxisEntry> rows;
    std::vector<int32_t> column_offsets; // Per visible column: byte offsets of its two samples in a source row, -1 for black.
    std::vector<int32_t> horizontal;     // Per padded row, 3 values per visible column.
};

thread_local StretchScratch scratch;

} // namespace

std::vector<AxisEntry> scale_axis_table(int32_t source_length, int32_t target_length, int32_t first, int32_t end)
{
    assert(source_length >= 0);
    std::vector<AxisEntry> entries;
    entries.reserve(size_t(std::max(end - first, 0)));
    for (int32_t t = first; t < end; ++t) {
        const double f = double(source_length) * (t + 0.5) / target_length - 0.5;
        const double i = std::floor(f);
        const int64_t index = std::clamp<int64_t>(int64_t(i) + 1, 0, source_length);
        entries.push_back({ uint32_t(index), int32_t(std::lround((f - i) * 256)) });
    }
    return entries;
}

void stretch_picture(const RgbSurface& source, RgbSurface& destination, int32_t x, int32_t y, int32_t w, int32_t h,
    DrawingPool& pool)
{
    assert(w >= 0 && h >= 0);
    const int32_t sw = source.width;
    const int32_t sh = source.height;
    const int32_t first_column = std::max(-x, 0);
    const int32_t end_column = std::clamp(destination.width - x, 0, w);
    const int32_t first_row = std::max(-y, 0);
    const int32_t end_row = std::clamp(destination.height - y, 0, h);
    if (first_column >= end_column || first_row >= end_row || sw <= 0 || sh <= 0)
        return;

    StretchScratch& s = scratch;
    const int32_t visible_columns = end_column - first_column;
    s.columns = scale_axis_table(sw, w, first_column, end_column);
    s.rows = scale_axis_table(sh, h, first_row, end_row);

    // Padded column k is source column k - 1, column 0 repeats column 0 and
    // column sw + 1 is black.
    const auto source_offset = [&](uint32_t padded) { return padded > uint32_t(sw) ? -1 : int32_t(std::max<int32_t>(int32_t(padded) - 1, 0) * 3); };
    s.column_offsets.resize(size_t(visible_columns) * 2);
    for (int32_t k = 0; k < visible_columns; ++k) {
        s.column_offsets[size_t(k) * 2] = source_offset(s.columns[size_t(k)].index);
        s.column_offsets[size_t(k) * 2 + 1] = source_offset(s.columns[size_t(k)].index + 1);
    }

    // Only the padded rows that visible target rows read.
    const uint32_t first_padded = s.rows.front().index;
    const uint32_t end_padded = s.rows.back().index + 2;
    const int32_t padded_rows = int32_t(end_padded - first_padded);
    const size_t stride = size_t(visible_columns) * 3;
    s.horizontal.resize(stride * size_t(padded_rows));

    pool.run_rows(padded_rows, [&](int32_t begin, int32_t end) {
        for (int32_t r = begin; r < end; ++r) {
            const uint32_t padded = first_padded + uint32_t(r);
            int32_t* out = s.horizontal.data() + stride * size_t(r);
            if (padded > uint32_t(sh)) {
                std::fill_n(out, stride, 0);
                continue;
            }
            const uint8_t* row = source.row(std::max<int32_t>(int32_t(padded) - 1, 0));
            for (int32_t k = 0; k < visible_columns; ++k, out += 3) {
                const int32_t weight = s.columns[size_t(k)].weight;
                const int32_t left = s.column_offsets[size_t(k) * 2];
                const int32_t right = s.column_offsets[size_t(k) * 2 + 1];
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t l = left < 0 ? 0 : row[left + c];
                    const int32_t r_value = right < 0 ? 0 : row[right + c];
                    out[c] = stretch_horizontal(l, r_value, weight);
                }
            }
        }
    });

    pool.run_rows(end_row - first_row, [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            const AxisEntry& entry = s.rows[size_t(j)];
            const int32_t* upper = s.horizontal.data() + stride * size_t(entry.index - first_padded);
            const int32_t* lower = upper + stride;
            const int32_t weight = entry.weight;
            uint8_t* out = destination.row(y + first_row + j) + size_t(x + first_column) * 3;
            for (size_t i = 0; i < stride; ++i)
                out[i] = stretch_vertical(upper[i], lower[i], weight);
        }
    });
}

void copy_surface_to_buffer(const RgbSurface& surface, std::span<uint32_t> buffer, int32_t buffer_width,
    DrawingPool& pool)
{
    if (buffer_width <= 0)
        return;
    const int32_t rows = std::min<int32_t>(int32_t(buffer.size() / size_t(buffer_width)), surface.height);
    const int32_t columns = std::min(buffer_width, surface.width);
    pool.run_rows(rows, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const uint8_t* in = surface.row(y);
            uint32_t* out = buffer.data() + size_t(y) * size_t(buffer_width);
            for (int32_t k = 0; k < columns; ++k)
                out[k] = window_pixel(in[k * 3], in[k * 3 + 1], in[k * 3 + 2]);
        }
    });
}

} // namespace qm::render
