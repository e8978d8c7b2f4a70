/*
 * Computes where a scrollbar's thumb sits and turns that one result into skin pieces, hit regions
 * and dragged positions. Drawing and hit testing both go through scrollbar_thumb, so the thumb on
 * screen and the one that can be grabbed coincide. Both axes share the same arithmetic along the
 * bar's length; the vertical and horizontal functions differ in which coordinate receives it and
 * in the order of their pieces.
 */
#include "client/ui/scrollbar.h"
#include "client/ui/skin_names.h"

#include <algorithm>

namespace qm::client {

namespace {

struct ThumbGeometry {
    ScrollThumbPlace place;
    int32_t free = 0; // Track pixels the thumb can move over.
};

// For a 124-pixel bar, range 0 to 100, page 100 and position 40, the track is 100 pixels and the
// total 200. The thumb is then 50 long, 50 pixels stay free, and the offset is 40 * 50 / 100 = 20.
std::optional<ThumbGeometry> thumb_geometry(int32_t length, const std::optional<ScrollRange>& range)
{
    if (!range || range->lowest >= range->highest)
        return std::nullopt;
    const int32_t track = length - 2 * scrollbar_thickness;
    const int32_t page = range->visible;
    // The sum wraps like the 32-bit arithmetic it stands for; a wrapped sum
    // (below the page) means a range too large to show in proportion.
    const int32_t total = int32_t(uint32_t(range->highest) - uint32_t(range->lowest) + uint32_t(page));
    int32_t proportional = 0;
    if (total < page)
        proportional = track;
    else if (track > 0 && page > 0) {
        // The division comes first and the product is truncated. Rearranging this, or using
        // integers, can round differently and shift the thumb's length by a pixel.
        const float quotient = float(page) / float(total);
        const float product = quotient * float(track);
        proportional = int32_t(product);
    }
    // A page of zero or less, or a track without room, leaves the proportional length at 0 and so
    // gets the minimum thumb.
    const int32_t thumb = std::max(scrollbar_thickness, proportional);
    const int32_t free = track - thumb;
    const int64_t span = int64_t(range->highest) - range->lowest;
    // The product is taken in 64 bits because a wide range times the free pixels can exceed 32. On
    // a bar too short for its thumb, free is negative: at length 30 it is -6, and the offset -6
    // makes the thumb end where the end arrow begins.
    const int64_t offset = std::min<int64_t>(free, (int64_t(range->current) - range->lowest) * free / span);
    return ThumbGeometry { { int32_t(offset), thumb }, free };
}

} // namespace

std::optional<ScrollThumbPlace> scrollbar_thumb(int32_t length, const std::optional<ScrollRange>& range)
{
    const auto geometry = thumb_geometry(length, range);
    if (!geometry)
        return std::nullopt;
    return geometry->place;
}

int32_t scroll_position_at(int32_t length, const ScrollRange& range, int32_t pointer_offset)
{
    const auto geometry = thumb_geometry(length, range);
    if (!geometry)
        return range.current;
    // A bar shorter than the thumb plus one pixel has no room to move the
    // thumb in: the divisor would be zero or negative.
    if (geometry->free + 1 <= 0)
        return range.lowest;
    // Counting both ends of the range and of the free pixels gives the last position a stretch of
    // track of its own. With range 0 to 4 and 50 free pixels, offset 10 gives 50 / 51 = 0, offset
    // 11 gives 55 / 51 = 1 and offset 50 gives 4.
    const int64_t span = int64_t(range.highest) - range.lowest + 1;
    const int64_t position = range.lowest + int64_t(pointer_offset) * span / (geometry->free + 1);
    return int32_t(std::clamp<int64_t>(position, range.lowest, range.highest));
}

ScrollbarPieces vertical_scrollbar_pieces(int32_t length, const std::optional<ScrollRange>& range, ArrowState arrows)
{
    ScrollbarPieces pieces;
    // The pressed arrow's piece number directly follows the unpressed one's.
    pieces.push({ skin::up_arrow + (arrows == ArrowState::StartPressed ? 1 : 0), 0, 0, 12, 12, 0, 0 });
    pieces.push({ skin::vertical_track, 0, 12, 12, length - 24, 0, 0 });
    if (const auto thumb = scrollbar_thumb(length, range)) {
        // The thumb's offset starts after the 12-pixel arrow, and each end takes 6 pixels. For
        // offset 20 and length 50 the top is at 32, the middle runs from 38 to 76 and the bottom
        // starts at 76. With both arrows and the track this fills the list's six places.
        pieces.push({ skin::vertical_thumb_top, 0, thumb->offset + 12, 0, 0, 0, 0 });
        pieces.push({ skin::vertical_thumb_middle, 0, thumb->offset + 18, 12, thumb->length - 12, 0, 0 });
        pieces.push({ skin::vertical_thumb_bottom, 0, thumb->offset + thumb->length + 6, 0, 0, 0, 0 });
    }
    pieces.push({ skin::down_arrow + (arrows == ArrowState::EndPressed ? 1 : 0), 0, length - 12, 12, 12, 0, 0 });
    return pieces;
}

ScrollbarPieces horizontal_scrollbar_pieces(int32_t length, const std::optional<ScrollRange>& range, ArrowState arrows)
{
    ScrollbarPieces pieces;
    pieces.push({ skin::horizontal_track, 12, 0, length - 24, 12, 0, 0 });
    if (const auto thumb = scrollbar_thumb(length, range)) {
        pieces.push({ skin::horizontal_thumb_left, thumb->offset + 12, 0, 0, 0, 0, 0 });
        pieces.push({ skin::horizontal_thumb_middle, thumb->offset + 18, 0, thumb->length - 12, 12, 0, 0 });
        pieces.push({ skin::horizontal_thumb_right, thumb->offset + thumb->length + 6, 0, 0, 0, 0, 0 });
    }
    pieces.push({ skin::right_arrow + (arrows == ArrowState::EndPressed ? 1 : 0), length - 12, 0, 12, 12, 0, 0 });
    // Both arrows come after the thumb here, while the vertical bar lists its up arrow first.
    pieces.push({ skin::left_arrow + (arrows == ArrowState::StartPressed ? 1 : 0), 0, 0, 12, 12, 0, 0 });
    return pieces;
}

void append_vertical_scrollbar_regions(std::vector<HitRegion>& regions, const ScrollTarget& target, int32_t x,
    int32_t y, int32_t length, const std::optional<ScrollRange>& range)
{
    regions.push_back({ { x, y, 12, 12 }, element::ScrollArrow { 0, target } });
    regions.push_back({ { x, y + length - 12, 12, 12 }, element::ScrollArrow { 1, target } });
    // Without a thumb the track gets no region either, so just the arrows can be hit.
    if (const auto thumb = scrollbar_thumb(length, range)) {
        regions.push_back({ { x, y + 12, 12, length - 24 }, element::ScrollTrack { target } });
        regions.push_back({ { x, y + 12 + thumb->offset, 12, thumb->length }, element::ScrollThumb { target } });
    }
}

void append_horizontal_scrollbar_regions(std::vector<HitRegion>& regions, const ScrollTarget& target, int32_t x,
    int32_t y, int32_t length, const std::optional<ScrollRange>& range)
{
    regions.push_back({ { x, y, 12, 12 }, element::ScrollArrow { 0, target } });
    regions.push_back({ { x + length - 12, y, 12, 12 }, element::ScrollArrow { 1, target } });
    if (const auto thumb = scrollbar_thumb(length, range)) {
        regions.push_back({ { x + 12, y, length - 24, 12 }, element::ScrollTrack { target } });
        regions.push_back({ { x + 12 + thumb->offset, y, thumb->length, 12 }, element::ScrollThumb { target } });
    }
}

ArrowState pressed_arrow(const std::optional<UiElement>& grab, const std::optional<UiElement>& hovered,
    const ScrollTarget& target)
{
    // The numbers 0 and 1 must match the arrow regions appended above; the target tells this bar's
    // arrows from another bar's.
    if (looks_pressed(grab, hovered, element::ScrollArrow { 0, target }))
        return ArrowState::StartPressed;
    if (looks_pressed(grab, hovered, element::ScrollArrow { 1, target }))
        return ArrowState::EndPressed;
    return ArrowState::None;
}

} // namespace qm::client
