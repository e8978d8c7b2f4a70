#pragma once
// The help overlay: in help mode, a bubble that explains the screen area
// under the pointer.
//
// FIXME: the help texts, their layout and the bubble's drawing come with
// the help work; `draw_help_overlay` draws nothing until then.

#include "render/geometry.h"
#include "render/painter.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qm::client {

struct GameScreen;

// One run of a help text: a piece of a line in one colour.
struct HelpRun {
    std::string text;     // The run's characters.
    render::Color colour; // Its colour.
    int32_t x = 0;        // From the bubble's left edge, pixels.
    int32_t y = 0;        // From the bubble's top edge, pixels.

    friend bool operator==(const HelpRun&, const HelpRun&) = default;
};

// What the overlay shows for one screen area.
struct HelpBubble {
    std::vector<HelpRun> runs; // The laid-out text.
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

// Draws the overlay for a screen of width x height.
void draw_help_overlay(render::Painter&, const GameScreen&, int32_t width, int32_t height);

} // namespace qm::client
