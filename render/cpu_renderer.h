#pragma once
// The CPU renderer: executes a draw list into RGB surfaces.
//
// This defines the pixels of every command; the GPU renderer reproduces
// them exactly. Nothing is alpha-blended: a source pixel with alpha 0 is
// skipped and any other replaces the target pixel. Commands between a map
// begin and a map end draw into the 480 x 352 map surface, which is
// cleared to black once per frame at the first map begin (or put-map) and
// keeps its pixels between frames until then; a put-map command puts it
// into the window surface, copied, cut from the middle or stretched.
//
// The map's commands run on the drawing pool in bands of rows, each band
// running in order the commands that meet its rows; then the window's
// commands do the same in one pass of their own, the window's clearing and
// the map placements included (a placement waits with them for as long as
// the map does not change under it). So every command kind must give each
// pixel from that pixel alone (and its own fields), never from its
// neighbours, or the pixels would depend on the band boundaries. Which
// commands meet a band is decided from the rows they cover within their
// clip (a sprite's or outfit's 32, a text's glyph cells, a picture's
// height, a fill's or skin piece's rectangle; a placement's rectangle), so
// a kind must never draw outside its clip or those rows.

#include "render/assets.h"
#include "render/draw_list.h"
#include "render/frame_damage.h"
#include "render/geometry.h"
#include "render/surface.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qm::render {

// The outfit palette, 0xRRGGBB, indexed by an outfit part's colour byte;
// indices past its end give black.
extern const std::array<uint32_t, 133> outfit_palette;

Color outfit_color(uint8_t index);

// A surface with the clip that drawing into it keeps to.
struct DrawTarget {
    RgbSurface& surface;
    ClipBox clip; // Already within the surface.
};

// Executes the list into the window surface, which is first made the
// list's size and black. The map surface is made the first time a frame
// needs it.
void cpu_draw_frame(const DrawList&, const Assets&, RgbSurface& window, std::optional<RgbSurface>& map,
    DrawingPool& = drawing_pool());

// The same, then the window converted into a buffer of `buffer_width`
// pixels a row as copy_surface_to_buffer does: each band of the window's
// last pass converts its own rows while they are still in the processor's
// cache, so the frame makes one pass fewer over the pool and the memory.
void cpu_draw_frame_into_buffer(const DrawList&, const Assets&, RgbSurface& window, std::optional<RgbSurface>& map,
    std::span<uint32_t> buffer, int32_t buffer_width, DrawingPool& = drawing_pool());

// The rows [first, end) of a surface `height` rows high that a command
// can change: a map placement its rectangle, darkness every row, the rest
// the rows they cover within their clip. Commands never draw outside them,
// so rows can be drawn apart.
std::pair<int32_t, int32_t> command_rows(const DrawCommand&, int32_t height, const DrawList&, const Assets&);

// Draws only the damaged rows of the list (see frame_damage.h) over
// pictures that hold the frame the damage was found against; every other
// row keeps the pixels it has, which are this frame's too. Pictures not of
// the list's size, or a map picture missing where the list needs one, have
// the frame drawn whole.
void cpu_redraw_frame(const DrawList&, const Assets&, RgbSurface& window, std::optional<RgbSurface>& map,
    const FrameDamage&, DrawingPool& = drawing_pool());

// The same, converting only the damaged rows into a buffer that holds the
// frame before.
void cpu_redraw_frame_into_buffer(const DrawList&, const Assets&, RgbSurface& window, std::optional<RgbSurface>& map,
    const FrameDamage&, std::span<uint32_t> buffer, int32_t buffer_width, DrawingPool& = drawing_pool());

// Draws a 32 x 32 RGBA sprite (4096 bytes) at (x, y), skipping alpha 0.
void cpu_blit_sprite(const DrawTarget&, std::span<const uint8_t> sprite, int32_t x, int32_t y);

// The same for a prepared sprite: opaque runs are copied as blocks.
void cpu_blit_prepared_sprite(const DrawTarget&, const PreparedSprite&, int32_t x, int32_t y);

// Which pixels of some rows of a surface are already drawn, a bit each:
// sprites drawn last first, each only where no later one has drawn, give
// the same pixels as drawn in order and write each pixel once. Bit k of a
// row's bits is column k - 64, so that a sprite partly left of the surface
// still finds its columns in two words.
struct CoverRows {
    int32_t width = 0;            // Of the surface, pixels.
    int32_t first_row = 0;        // Surface row of the first row of bits.
    size_t words_per_row = 0;     // (width + 63) / 64 + 2.
    std::vector<uint64_t> words;  // Rows from first_row on.

    uint64_t* row(int32_t y) { return words.data() + size_t(y - first_row) * words_per_row; }
};

// Makes the cover of surface rows [first_row, end_row) all undrawn, keeping
// the words' capacity.
void reset_cover(CoverRows&, int32_t width, int32_t first_row, int32_t end_row);

// Draws the prepared sprite as cpu_blit_prepared_sprite does, but only the
// pixels the cover has not yet got, and adds the ones it draws. The
// target's clip rows must lie in the cover's rows.
void cpu_blit_prepared_sprite_uncovered(const DrawTarget&, const PreparedSprite&, int32_t x, int32_t y, CoverRows&);

// Copies a rectangle of the source to (x, y), clipped to both surfaces.
void cpu_copy_rect(RgbSurface& destination, const RgbSurface& source, const Rect& source_rect, int32_t x, int32_t y);

// Colours a sprite through its mask: mask pixels with alpha 0 leave the
// sprite alone; otherwise the mask's channels, read as on or off, pick the
// part (red and green: head; red: body; green: legs; blue: feet) whose
// palette colour tints the pixel. Alpha is kept.
void colorize(std::span<uint8_t> sprite, std::span<const uint8_t> mask, const command::OutfitColors&);

} // namespace qm::render
