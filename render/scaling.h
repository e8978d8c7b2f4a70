#pragma once
// The picture-wide copies of the CPU path: the bilinear stretch of an RGB
// picture into a rectangle, and the copy of the finished window picture
// into the window's 32-bit buffer.
//
// The stretch is exact integer arithmetic on fixed weights in 256ths
// (pixel_rules.h), two separable passes done row by row, so the target's
// rows can be drawn in bands on several threads; its result does not depend
// on the bands. The source is taken as padded by one pixel: the top and
// left edges repeat the picture's edge and the right and bottom edges fade
// to black, as the GPU samples the map texture. A stretch is planned once
// (its tables of source places and weights) and then drawn in any bands;
// the lines a band blends into are kept and reused, so a stretch allocates
// nothing once they have grown.

#include "render/drawing_pool.h"
#include "render/pixel_rules.h"
#include "render/surface.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qm::render {

struct AxisEntry {
    uint32_t index = 0; // Padded source index: the samples are padded pixels index and index + 1.
    int32_t weight = 0; // Of the second sample, in 256ths (0..256).

    friend bool operator==(const AxisEntry&, const AxisEntry&) = default;
};

// The entries of targets [first, end) scaling a source of `source_length`
// pixels to `target_length` pixels.
std::vector<AxisEntry> scale_axis_table(int32_t source_length, int32_t target_length, int32_t first, int32_t end);

// The same into a vector whose capacity is kept.
void fill_axis_table(std::vector<AxisEntry>&, int32_t source_length, int32_t target_length, int32_t first,
    int32_t end);

// The tables of one stretch, made by `plan_stretch` and then only read, so
// that bands on several threads can draw from one plan.
struct StretchPlan {
    int32_t x = 0;            // The target rectangle's place in the destination.
    int32_t y = 0;
    int32_t first_row = 0;    // The target's rows [first_row, end_row) within the destination.
    int32_t end_row = 0;
    int32_t first_column = 0; // The target's columns within the destination.
    int32_t end_column = 0;
    int32_t source_width = 0;
    int32_t source_height = 0;
    std::vector<AxisEntry> columns;       // Per visible column.
    std::vector<AxisEntry> rows;          // Per visible row.
    std::vector<uint32_t> column_offsets; // Per visible column: byte offset of its first sample in a padded row.
    std::vector<uint16_t> lane_weights;   // Per visible column: 256 - w three times, w three times, 0, 0.
    std::array<int32_t, 4> column_key {}; // What the column tables were made for.
    std::array<int32_t, 4> row_key {};    // What the row table was made for.
};

// Plans the stretch of the whole source to the rectangle (x, y, w, h) of
// the destination, clipped to the destination; the tables are kept when
// they were made for the same sizes and clipping. Negative sizes are a
// programming error.
void plan_stretch(StretchPlan&, const RgbSurface& source, const RgbSurface& destination, int32_t x, int32_t y,
    int32_t w, int32_t h);

// What one band of a stretch blends into: the horizontal blend of two
// padded source rows and the padded row they are made from. Bands drawn at
// the same time each need their own; kept, they grow once.
struct StretchLines {
    static constexpr uint32_t no_row = UINT32_MAX;
    std::vector<uint16_t> horizontal;       // Two lines of 3 values per visible column.
    std::vector<uint8_t> padded_row;        // One padded source row, (sw + 2) pixels and 2 bytes of slack.
    std::array<uint32_t, 2> held { no_row, no_row }; // The padded source row each line was made from.
};

// Draws the planned stretch into destination rows [first_row, end_row);
// rows outside the target are left alone. The source and destination must
// be the planned ones' sizes.
void stretch_rows(const StretchPlan&, StretchLines&, const RgbSurface& source, RgbSurface& destination,
    int32_t first_row, int32_t end_row, PixelPath = PixelPath::Fastest);

// The same, for rows that go on from the last call on these lines, with the
// same plan and a source unchanged since: the lines that call made are used
// again, so a band drawn in pieces makes each line once.
void continue_stretch_rows(const StretchPlan&, StretchLines&, const RgbSurface& source, RgbSurface& destination,
    int32_t first_row, int32_t end_row, PixelPath = PixelPath::Fastest);

// Draws the whole source scaled to the rectangle (x, y, w, h) of the
// destination, clipped to the destination. Negative sizes are a
// programming error.
void stretch_picture(const RgbSurface& source, RgbSurface& destination, int32_t x, int32_t y, int32_t w, int32_t h,
    DrawingPool& = drawing_pool());

// Writes the overlap of the surface and a buffer of `buffer_width` pixels
// a row as opaque XRGB; the rest of the buffer is left alone.
void copy_surface_to_buffer(const RgbSurface&, std::span<uint32_t> buffer, int32_t buffer_width,
    DrawingPool& = drawing_pool());

// The same for surface rows [first_row, end_row) only; it reads nothing of
// the surface outside them, so other threads may be drawing the other rows.
// The window copy's baseline is the 16-byte lanes with a byte shuffle
// (SSSE3), where the processor has them.
void copy_surface_rows_to_buffer(const RgbSurface&, std::span<uint32_t> buffer, int32_t buffer_width,
    int32_t first_row, int32_t end_row, PixelPath = PixelPath::Fastest);

} // namespace qm::render
