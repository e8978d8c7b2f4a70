#pragma once
// What a frame changes against the frame drawn before it: the rows of the
// window picture and of the map picture whose pixels can differ, found
// from the two draw lists alone.
//
// A pixel's value follows from the commands that meet it, in their order.
// The commands both lists begin with and end with alike are the same
// commands in the same order, so only the commands between those runs can
// change a pixel, and only within the rows the renderer lets them touch
// (`command_rows`). Rows of the map picture that change reach the window
// through every placement of the map. Whole rows are kept rather than
// rectangles: the renderer draws in bands of rows, and the window's
// buffer is presented by rows.
//
// Rules: a frame of another size, or whose map is not one run of commands
// put into the window after its end, gives no damage at all: it is drawn
// whole. Rows are only ever added, never guessed away: drawing more rows
// than changed costs time, never pixels.

#include "render/assets.h"
#include "render/draw_list.h"

#include <cstdint>
#include <optional>

namespace qm::render {

// Rows [first, end) of a picture; empty when end <= first.
struct RowSpan {
    int32_t first = 0; // The first row.
    int32_t end = 0;   // Past the last row.

    bool empty() const { return end <= first; }
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// The smallest span holding both.
RowSpan span_union(RowSpan, RowSpan);

struct FrameDamage {
    RowSpan window; // Rows of the window picture to draw again.
    RowSpan map;    // Rows of the 480 x 352 map picture to draw again.

    friend bool operator==(const FrameDamage&, const FrameDamage&) = default;
};

// The rows `next` must draw again over pictures that hold `drawn`; none
// when it must be drawn whole.
std::optional<FrameDamage> frame_damage(const DrawList& drawn, const DrawList& next, const Assets&);

} // namespace qm::render
