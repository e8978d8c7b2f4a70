#pragma once
// Drawing the on-screen messages over the game view: each shown message's
// box is placed by its kind and place (speech over the speaker's field,
// private messages at a quarter of the height, the rest around the
// middle), kept inside the view, pushed apart from overlapping boxes one
// pixel a pass until the overlap stops shrinking, and its lines aligned by
// how far the box had to move. Boxes of speech follow the map's smooth
// scrolling unless held at a side of the view.
//
// Rules: nothing is kept between frames. Positions are view pixels,
// relative to the painter's origin (the view's top-left corner).

#include "client/view/screen_messages.h"
#include "render/painter.h"
#include "types/position.h"

#include <cstdint>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct MessageView {
    int32_t width = 480;  // W, pixels as drawn.
    int32_t height = 352; // H.
    bool stretched = false;
};

struct MessagePlacement {
    size_t slot = 0;     // The message's slot.
    int32_t x_lo = 0;    // Range of the box's centre x.
    int32_t x_hi = 0;
    int32_t y_lo = 0;    // Range of the box's centre y.
    int32_t y_hi = 0;
    int32_t width = 0;   // The widest line's width.
    int32_t height = 0;  // 15 x lines.
    int32_t anchor_x = 0; // The centre x the message asks for.
    int32_t x = 0;       // The box's centre now.
    int32_t y = 0;
    bool on_tile = false; // Anchored on its speaker's field.

    friend bool operator==(const MessagePlacement&, const MessagePlacement&) = default;
};

// The colour of a message kind's text.
render::Color message_colour(uint8_t kind);

// The boxes of the shown messages in slot order, separated.
std::vector<MessagePlacement> place_screen_messages(const ScreenMessages&, const render::Font&, const Position& player,
    bool status_shown, const MessageView&);

// Places and draws every shown message; the scroll is in view pixels.
void draw_screen_messages(const ScreenMessages&, render::Painter&, const Position& player, bool status_shown,
    int32_t scroll_x, int32_t scroll_y, const MessageView&);

} // namespace qm::client
