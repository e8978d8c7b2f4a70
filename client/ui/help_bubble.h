#pragma once
// Help bubbles: in help mode, a framed bubble beside the screen area or map
// object under the pointer that says what it is and how to use it. The
// overlay (client/frame/help_overlay.h) draws the help mode's bubble.
//
// The texts are ours, one per area code, each a title line and a few
// sentences in the help markup (client/ui/help_text.h). A bubble is sized
// to its text in steps that keep its frame's pattern whole (a side of 3
// modulo 4) and placed where it fits on the screen without covering the
// area it explains.

#include "client/ui/help_text.h"
#include "render/assets.h"
#include "render/geometry.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::client {

// What the overlay shows for one area.
struct HelpBubble {
    std::vector<HelpRun> runs; // Laid out for the bubble's inner width.
    render::Rect target;       // The area the help is about.
    int32_t width = 0;         // The bubble's size, pixels.
    int32_t height = 0;        // The bubble's size, pixels.
    uint32_t area = 0;         // The area's code.

    friend bool operator==(const HelpBubble&, const HelpBubble&) = default;
};

// The overlay's state: off, on with nothing under the pointer yet, or on
// with a bubble.
namespace help_mode {
struct Off {
    friend bool operator==(const Off&, const Off&) = default;
};
struct Waiting {
    friend bool operator==(const Waiting&, const Waiting&) = default;
};
} // namespace help_mode
using HelpMode = std::variant<help_mode::Off, help_mode::Waiting, HelpBubble>;

// The marked-up help text of an area code, or empty for a code without one.
// Codes 10-23 are screen areas, 1000-1002 things on the map, 1100-1112
// kinds of map objects.
std::string_view help_text_of(uint32_t area);

// The bubble for an area code over a target rectangle, or none for an
// unknown code.
std::optional<HelpBubble> help_texts(const render::Assets&, uint32_t area, const render::Rect& target);

// Where the bubble goes on a screen of width x height: beside the target
// if it fits, else below or above it, else in the top corner away from the
// pointer.
render::Rect place_help_bubble(const HelpBubble&, int32_t screen_width, int32_t screen_height, int32_t pointer_x);

// The frame and the runs in the rectangle.
void draw_help_bubble(const HelpBubble&, render::Painter&, const render::Rect&);

} // namespace qm::client
