#pragma once
// The 12-pixel scrollbar that every scrollable thing on the screen shows:
// the console, each side window, dialog lists, text areas and sliders.
//
// A scrollbar keeps no state. Its owner hands in the length (the full
// extent along its axis, both 12-pixel arrows included), a `ScrollRange`
// and a `ScrollTarget`, and pushes the returned pieces and regions itself.
// The thumb is never shorter than 12 pixels and sits at the end of the
// track when the position is the range's highest.
//
// Rules: nothing here allocates while drawing (pieces come in a fixed
// list) and nothing divides by zero, however short the bar.

#include "client/ui/elements.h"
#include "client/ui/skin_frame.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::client {

struct ScrollRange {
    int32_t lowest = 0;  // The first position.
    int32_t highest = 0; // The last position; no thumb unless above `lowest`.
    int32_t current = 0; // The position shown.
    int32_t visible = 0; // The page: how many positions the view shows at once.

    friend bool operator==(const ScrollRange&, const ScrollRange&) = default;
};

struct ScrollThumbPlace {
    int32_t offset = 0; // From the end of the start arrow, pixels.
    int32_t length = 0; // Pixels, at least 12.

    friend bool operator==(const ScrollThumbPlace&, const ScrollThumbPlace&) = default;
};

// Which arrow is drawn pressed.
enum class ArrowState : uint8_t {
    StartPressed = 0, // The up or left arrow.
    EndPressed = 1,   // The down or right arrow.
    None = 2,
};

// The arrow of the target's bar that looks pressed (`looks_pressed`), if any.
ArrowState pressed_arrow(const std::optional<UiElement>& grab, const std::optional<UiElement>& hovered,
    const ScrollTarget&);

inline constexpr int32_t scrollbar_thickness = 12;

// The thumb of a bar of that length, or none when the range has nothing to
// scroll.
std::optional<ScrollThumbPlace> scrollbar_thumb(int32_t length, const std::optional<ScrollRange>&);

// The position for a dragged thumb whose leading edge is `pointer_offset`
// pixels past the end of the start arrow, clamped to the range. Without a
// thumb the current position; on a bar too short for the thumb to move,
// the range's lowest position.
int32_t scroll_position_at(int32_t length, const ScrollRange&, int32_t pointer_offset);

// The skin pieces of the bar, relative to its top-left corner.
using ScrollbarPieces = PlacementList<6>;
ScrollbarPieces vertical_scrollbar_pieces(int32_t length, const std::optional<ScrollRange>&, ArrowState);
ScrollbarPieces horizontal_scrollbar_pieces(int32_t length, const std::optional<ScrollRange>&, ArrowState);

// Appends the bar's hit regions at (x, y): both arrows, then, when there is
// a thumb, the track and the thumb over it.
void append_vertical_scrollbar_regions(std::vector<HitRegion>&, const ScrollTarget&, int32_t x, int32_t y,
    int32_t length, const std::optional<ScrollRange>&);
void append_horizontal_scrollbar_regions(std::vector<HitRegion>&, const ScrollTarget&, int32_t x, int32_t y,
    int32_t length, const std::optional<ScrollRange>&);

} // namespace qm::client
