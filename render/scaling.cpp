#include "render/scaling.h"

#include "types/panic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace qm::render {

namespace {

// The plan of `stretch_picture` and its bands' lines, kept per calling
// thread.
struct StretchScratch {
    StretchPlan plan;
    std::vector<StretchLines> lines;
};

thread_local StretchScratch stretch_scratch;

#if defined(__x86_64__) || defined(__i386__)
// What the processor offers beyond the baseline, looked at once.
struct ProcessorFeatures {
    bool ssse3 = false;
    bool avx2 = false;
};

const ProcessorFeatures processor = [] {
    __builtin_cpu_init(); // This may run before the library's own start-up code.
    return ProcessorFeatures { __builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("avx2") != 0 };
}();
#endif

// One padded row of the horizontal pass. Each target pixel blends the six
// bytes of its two samples at once in 16-bit lanes: the products and their
// sum stay below 65536, so the lanes never carry into each other. The
// loads reach two bytes past the samples; the padded row keeps that slack.
void blend_columns(const uint8_t* __restrict row, const uint32_t* __restrict offsets,
    const uint16_t* __restrict lane_weights, const AxisEntry* entries, uint16_t* __restrict out, int32_t count,
    PixelPath path);

#if defined(__x86_64__) || defined(__i386__)
// The baseline's steps for two pixels at once, one in each half of the
// register. A step's second store reaches one value into the pixel after
// it, which the next step writes; the last pixel goes the baseline's way.
__attribute__((target("avx2"))) void blend_columns_avx2(const uint8_t* __restrict row,
    const uint32_t* __restrict offsets, const uint16_t* __restrict lane_weights, const AxisEntry* entries,
    uint16_t* __restrict out, int32_t count)
{
    int32_t k = 0;
    for (; k + 2 < count; k += 2, out += 6) {
        const __m128i pair = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[k])),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[k + 1])));
        const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane_weights + size_t(k) * 8));
        const __m256i products = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(pair), weights);
        const __m256i sum = _mm256_add_epi16(products, _mm256_srli_si256(products, 6));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(sum));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3), _mm256_extracti128_si256(sum, 1));
    }
    // As in blend_rows_avx2: no upper halves left in use for the SSE code.
    _mm256_zeroupper();
    blend_columns(row, offsets + k, lane_weights + size_t(k) * 8, entries + k, out, count - k, PixelPath::Baseline);
}
#endif

void blend_columns(const uint8_t* __restrict row, const uint32_t* __restrict offsets,
    const uint16_t* __restrict lane_weights, const AxisEntry* entries, uint16_t* __restrict out, int32_t count,
    PixelPath path)
{
#if defined(__x86_64__) || defined(__i386__)
    if (path == PixelPath::Fastest && processor.avx2) {
        blend_columns_avx2(row, offsets, lane_weights, entries, out, count);
        return;
    }
#endif
    int32_t k = 0;
#if defined(__SSE2__)
    // The last pixel of the row goes the plain way, so that no store
    // reaches into the next row, which another thread may have written.
    const __m128i zero = _mm_setzero_si128();
    for (; path != PixelPath::Plain && k + 1 < count; ++k, out += 3) {
        const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[k])), zero);
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane_weights + size_t(k) * 8));
        const __m128i products = _mm_mullo_epi16(samples, weights);
        const __m128i sum = _mm_add_epi16(products, _mm_srli_si128(products, 6));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), sum);
    }
#else
    (void)lane_weights;
    (void)path;
#endif
    for (; k < count; ++k, out += 3) {
        const uint32_t weight = uint32_t(entries[k].weight);
        const uint8_t* left = row + offsets[k];
        out[0] = stretch_horizontal(left[0], left[3], weight);
        out[1] = stretch_horizontal(left[1], left[4], weight);
        out[2] = stretch_horizontal(left[2], left[5], weight);
    }
}

// One target row of the vertical pass. The SSE2 form moves both values
// into signed 16-bit lanes (v - 32768) so that one multiply-add gives
// upper * (256 - w) + lower * w - 32768 * 256 exactly in 32 bits; adding
// the offset back makes it the plain formula.
void blend_rows_baseline(const uint16_t* __restrict upper, const uint16_t* __restrict lower, uint32_t weight,
    uint8_t* __restrict out, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    const __m128i weights = _mm_set1_epi32(int32_t(weight << 16 | (256u - weight)));
    const __m128i bias = _mm_set1_epi32(32768 * 256 + 32768);
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i)), flip);
        const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i)), flip);
        const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), bias), 16);
        const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), bias), 16);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
    }
#endif
    for (; i < count; ++i)
        out[i] = stretch_vertical(upper[i], lower[i], weight);
}

#if defined(__x86_64__) || defined(__i386__)
// The baseline's steps sixteen values at a time. Unpacking and packing
// work within each half of the register, so the two halves of a step stay
// in order, and one cross-half move puts the sixteen bytes together.
__attribute__((target("avx2"))) void blend_rows_avx2(const uint16_t* __restrict upper,
    const uint16_t* __restrict lower, uint32_t weight, uint8_t* __restrict out, size_t count)
{
    const __m256i flip = _mm256_set1_epi16(int16_t(0x8000));
    const __m256i weights = _mm256_set1_epi32(int32_t(weight << 16 | (256u - weight)));
    const __m256i bias = _mm256_set1_epi32(32768 * 256 + 32768);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i)), flip);
        const __m256i b = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i)), flip);
        const __m256i low
            = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights), bias), 16);
        const __m256i high
            = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights), bias), 16);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(low, high), _mm256_setzero_si256());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0b1000)));
    }
    // g++ leaves the upper halves of the registers in use when this ends
    // in a jump to the baseline's code; some processors then slow every
    // later SSE instruction of the thread, so they are cleared here.
    _mm256_zeroupper();
    blend_rows_baseline(upper + i, lower + i, weight, out + i, count - i);
}
#endif

void blend_rows(const uint16_t* __restrict upper, const uint16_t* __restrict lower, uint32_t weight,
    uint8_t* __restrict out, size_t count, PixelPath path)
{
    switch (path) {
    case PixelPath::Fastest:
#if defined(__x86_64__) || defined(__i386__)
        if (processor.avx2) {
            blend_rows_avx2(upper, lower, weight, out, count);
            return;
        }
#endif
        [[fallthrough]];
    case PixelPath::Baseline:
        blend_rows_baseline(upper, lower, weight, out, count);
        return;
    case PixelPath::Plain:
        for (size_t i = 0; i < count; ++i)
            out[i] = stretch_vertical(upper[i], lower[i], weight);
        return;
    }
}

// One row of the window copy. Each pixel is read as four bytes (its own
// three and the next one's red), so the caller keeps the last pixel of the
// surface out of this.
void copy_row_plain(const uint8_t* __restrict in, uint32_t* __restrict out, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        uint32_t word;
        std::memcpy(&word, in + size_t(k) * 3, 4);
        // Little-endian: red in the low byte; the window wants it at bits 16..23.
        out[k] = 0xFF000000u | (word & 0xFFu) << 16 | (word & 0xFF00u) | (word >> 16 & 0xFFu);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step with one byte shuffle; reads up to 16 bytes from a
// step's first pixel, so the last steps go the plain way.
__attribute__((target("ssse3"))) void copy_row_ssse3(const uint8_t* __restrict in, uint32_t* __restrict out,
    int32_t count)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    // The window's buffer is written past the caches: nothing of this
    // thread reads it again, and a store that goes through them first
    // reads every line of the 8 MB buffer from memory. Streamed stores must
    // be 16-byte aligned, so the pixels before that go the plain way.
    int32_t k = std::min<int32_t>(count, int32_t((16 - reinterpret_cast<uintptr_t>(out) % 16) % 16 / 4));
    copy_row_plain(in, out, k);
    for (; k + 6 <= count; k += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(k) * 3));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(_mm_shuffle_epi8(pixels, order), opaque));
    }
    copy_row_plain(in + size_t(k) * 3, out + k, count - k);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a step: each half of the register takes four pixels from
// its own load (the second twelve bytes on), and the byte shuffle works
// within each half, so one shuffle serves both. Reads up to 28 bytes from
// a step's first pixel; the last steps go the plain way.
__attribute__((target("avx2"))) void copy_row_avx2(const uint8_t* __restrict in, uint32_t* __restrict out,
    int32_t count)
{
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0, -1, 5, 4, 3,
        -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    // Streamed past the caches as in copy_row_ssse3; these stores must be
    // 32-byte aligned.
    int32_t k = std::min<int32_t>(count, int32_t((32 - reinterpret_cast<uintptr_t>(out) % 32) % 32 / 4));
    copy_row_plain(in, out, k);
    for (; k + 10 <= count; k += 8) {
        const uint8_t* pixels = in + size_t(k) * 3;
        const __m256i both = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 12)), 1);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(_mm256_shuffle_epi8(both, order), opaque));
    }
    // As in blend_rows_avx2: no upper halves left in use for the SSE code.
    _mm256_zeroupper();
    copy_row_plain(in + size_t(k) * 3, out + k, count - k);
}
#endif

void copy_row(const uint8_t* in, uint32_t* out, int32_t count, PixelPath path)
{
#if defined(__x86_64__) || defined(__i386__)
    if (path == PixelPath::Fastest && processor.avx2) {
        copy_row_avx2(in, out, count);
        return;
    }
    if (path != PixelPath::Plain && processor.ssse3) {
        copy_row_ssse3(in, out, count);
        return;
    }
#else
    (void)path;
#endif
    copy_row_plain(in, out, count);
}

} // namespace

void fill_axis_table(std::vector<AxisEntry>& entries, int32_t source_length, int32_t target_length, int32_t first,
    int32_t end)
{
    QM_CHECK(source_length >= 0);
    entries.clear();
    for (int32_t t = first; t < end; ++t) {
        const double f = double(source_length) * (t + 0.5) / target_length - 0.5;
        const double i = std::floor(f);
        const int64_t index = std::clamp<int64_t>(int64_t(i) + 1, 0, source_length);
        entries.push_back({ uint32_t(index), int32_t(std::lround((f - i) * 256)) });
    }
}

std::vector<AxisEntry> scale_axis_table(int32_t source_length, int32_t target_length, int32_t first, int32_t end)
{
    std::vector<AxisEntry> entries;
    fill_axis_table(entries, source_length, target_length, first, end);
    return entries;
}

void plan_stretch(StretchPlan& plan, const RgbSurface& source, const RgbSurface& destination, int32_t x, int32_t y,
    int32_t w, int32_t h)
{
    QM_CHECK(w >= 0 && h >= 0);
    const int32_t sw = source.width;
    const int32_t sh = source.height;
    const int32_t first_column = std::max(-x, 0);
    const int32_t end_column = std::clamp(destination.width - x, 0, w);
    const int32_t first_row = std::max(-y, 0);
    const int32_t end_row = std::clamp(destination.height - y, 0, h);
    plan.x = x;
    plan.y = y;
    if (first_column >= end_column || first_row >= end_row || sw <= 0 || sh <= 0) {
        plan.first_row = plan.end_row = 0;
        return;
    }
    plan.first_row = first_row;
    plan.end_row = end_row;
    plan.first_column = first_column;
    plan.end_column = end_column;
    plan.source_width = sw;
    plan.source_height = sh;
    // A window keeps its size and its map's place for many frames, and a
    // picture stretched a band of rows at a time keeps its columns: each
    // table is made again only when what it depends on changed.
    const std::array<int32_t, 4> row_key { sh, h, first_row, end_row };
    if (row_key != plan.row_key) {
        plan.row_key = row_key;
        fill_axis_table(plan.rows, sh, h, first_row, end_row);
    }
    const std::array<int32_t, 4> column_key { sw, w, first_column, end_column };
    if (column_key == plan.column_key)
        return;
    plan.column_key = column_key;
    const int32_t visible_columns = end_column - first_column;
    fill_axis_table(plan.columns, sw, w, first_column, end_column);
    // Offsets into a padded row: padded pixel k is source pixel k - 1,
    // pixel 0 repeats the first one and pixel sw + 1 is black.
    plan.column_offsets.resize(size_t(visible_columns));
    plan.lane_weights.resize(size_t(visible_columns) * 8);
    for (int32_t k = 0; k < visible_columns; ++k) {
        const AxisEntry& entry = plan.columns[size_t(k)];
        plan.column_offsets[size_t(k)] = entry.index * 3;
        uint16_t* lanes = plan.lane_weights.data() + size_t(k) * 8;
        std::fill_n(lanes, 3, uint16_t(256 - entry.weight));
        std::fill_n(lanes + 3, 3, uint16_t(entry.weight));
        std::fill_n(lanes + 6, 2, uint16_t(0));
    }
}

void stretch_rows(const StretchPlan& plan, StretchLines& scratch, const RgbSurface& source, RgbSurface& destination,
    int32_t first_row, int32_t end_row, PixelPath path)
{
    scratch.held = { StretchLines::no_row, StretchLines::no_row };
    continue_stretch_rows(plan, scratch, source, destination, first_row, end_row, path);
}

void continue_stretch_rows(const StretchPlan& plan, StretchLines& scratch, const RgbSurface& source,
    RgbSurface& destination, int32_t first_row, int32_t end_row, PixelPath path)
{
    // From destination rows to the plan's target rows, within what is visible.
    const int32_t begin = std::max(first_row - plan.y, plan.first_row);
    const int32_t end = std::min(end_row - plan.y, plan.end_row);
    if (begin >= end)
        return;
    QM_CHECK(source.width == plan.source_width && source.height == plan.source_height);
    const int32_t sw = plan.source_width;
    const int32_t sh = plan.source_height;
    const int32_t visible_columns = plan.end_column - plan.first_column;
    const size_t stride = size_t(visible_columns) * 3;
    const size_t padded_width = size_t(sw + 2) * 3;

    // Each band keeps the horizontal blend of the two padded rows it reads
    // in a pair of lines of its own (small enough to stay in the first-level
    // cache) and makes each line once as it goes down; only the first row of
    // a band may remake a row that the band above made too. A padded row's
    // line does not depend on who makes it, so the pixels do not depend on
    // the bands.
    if (scratch.horizontal.size() != 2 * stride)
        scratch.held = { StretchLines::no_row, StretchLines::no_row };
    scratch.horizontal.resize(2 * stride);
    scratch.padded_row.resize(padded_width + 2);
    uint8_t* padded_row = scratch.padded_row.data();
    uint16_t* const lines[2] = { scratch.horizontal.data(), scratch.horizontal.data() + stride };
    std::array<uint32_t, 2>& held = scratch.held;
    // The line of padded row `padded`, made in the slot not holding `keep`.
    const auto line_of = [&](uint32_t padded, uint32_t keep) -> const uint16_t* {
        for (int i = 0; i < 2; ++i)
            if (held[i] == padded)
                return lines[i];
        const int slot = held[0] == keep ? 1 : 0;
        held[slot] = padded;
        uint16_t* out = lines[slot];
        if (padded > uint32_t(sh)) {
            std::fill_n(out, stride, uint16_t(0));
            return out;
        }
        const uint8_t* row = source.row(std::max<int32_t>(int32_t(padded) - 1, 0));
        std::copy_n(row, 3, padded_row);
        std::copy_n(row, size_t(sw) * 3, padded_row + 3);
        std::fill_n(padded_row + padded_width - 3, 5, uint8_t(0));
        blend_columns(padded_row, plan.column_offsets.data(), plan.lane_weights.data(), plan.columns.data(), out,
            visible_columns, path);
        return out;
    };
    for (int32_t j = begin; j < end; ++j) {
        const AxisEntry& entry = plan.rows[size_t(j - plan.first_row)];
        const uint16_t* upper = line_of(entry.index, entry.index + 1);
        const uint16_t* lower = line_of(entry.index + 1, entry.index);
        blend_rows(upper, lower, uint32_t(entry.weight),
            destination.row(plan.y + j) + size_t(plan.x + plan.first_column) * 3, stride, path);
    }
}

void stretch_picture(const RgbSurface& source, RgbSurface& destination, int32_t x, int32_t y, int32_t w, int32_t h,
    DrawingPool& pool)
{
    StretchScratch& scratch = stretch_scratch;
    StretchPlan& plan = scratch.plan;
    plan_stretch(plan, source, destination, x, y, w, h);
    if (plan.first_row >= plan.end_row)
        return;
    const BandLayout bands = pool.layout(plan.end_row - plan.first_row);
    if (scratch.lines.size() < size_t(bands.count))
        scratch.lines.resize(size_t(bands.count));
    pool.run_rows(bands, [&](int32_t begin, int32_t end) {
        stretch_rows(plan, scratch.lines[size_t(bands.band_of(begin))], source, destination, y + plan.first_row + begin,
            y + plan.first_row + end);
    });
}

void copy_surface_rows_to_buffer(const RgbSurface& surface, std::span<uint32_t> buffer, int32_t buffer_width,
    int32_t first_row, int32_t end_row, PixelPath path)
{
    if (buffer_width <= 0)
        return;
    const int32_t rows = std::min<int32_t>(int32_t(buffer.size() / size_t(buffer_width)), surface.height);
    const int32_t columns = std::min(buffer_width, surface.width);
    end_row = std::min(end_row, rows);
    for (int32_t y = std::max(first_row, 0); y < end_row; ++y) {
        const uint8_t* in = surface.row(y);
        uint32_t* out = buffer.data() + size_t(y) * size_t(buffer_width);
        // Each pixel is read as four bytes, the last one of a row with the
        // next row's first byte; that row may be another band's, drawn at
        // this moment, so the last pixel of the rows' last row is converted
        // on its own.
        const int32_t fast = y == end_row - 1 && columns == surface.width ? columns - 1 : columns;
        copy_row(in, out, fast, path);
        for (int32_t k = fast; k < columns; ++k)
            out[k] = window_pixel(in[k * 3], in[k * 3 + 1], in[k * 3 + 2]);
    }
#if defined(__x86_64__) || defined(__i386__)
    // The streamed stores are ordered before whatever tells another thread
    // that the rows are done.
    _mm_sfence();
#endif
}

void copy_surface_to_buffer(const RgbSurface& surface, std::span<uint32_t> buffer, int32_t buffer_width,
    DrawingPool& pool)
{
    if (buffer_width <= 0)
        return;
    const int32_t rows = std::min<int32_t>(int32_t(buffer.size() / size_t(buffer_width)), surface.height);
    pool.run_rows(rows, [&](int32_t begin, int32_t end) {
        copy_surface_rows_to_buffer(surface, buffer, buffer_width, begin, end);
    });
}

} // namespace qm::render
