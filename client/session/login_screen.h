#pragma once
// The login screen: the background picture with the menu buttons at the
// lower left, and the notice box with the message of the day at the top
// right.
//
// The menu's places are computed here once and used both for drawing and
// for the hit regions. FIXME: the background stretched to the window (with
// its cache of stretched pictures), the notice box and its links come with
// the login-screen work; until then the background is drawn at its own
// size, centred, and the notice box is empty.

#include "client/ui/elements.h"
#include "render/painter.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

struct LoginMenuButtonPlace {
    uint8_t code = 0;       // 0 "Enter Game" ... 5 "Exit Game".
    render::Rect rect;      // Screen pixels, 86 x 20.
    std::string_view label; // The button's text.
};

struct LoginMenuPlaces {
    std::array<LoginMenuButtonPlace, 6> items; // The first `count` are used, top to bottom.
    size_t count = 0;
};

// The menu for a window `height` high: "Recordings" only when the screen
// has a recording state; the last button's top is always at height - 105.
LoginMenuPlaces login_menu_places(const GameScreen&, int32_t height);

// Draws the background and the menu buttons for a window of width x height.
void draw_login_screen(render::Painter&, const GameScreen&, int32_t width, int32_t height);

// Draws the notice box at the top right.
void draw_login_notice(render::Painter&, const GameScreen&, int32_t width);

// The rectangles of the notice box's links, in link order.
std::vector<render::Rect> login_notice_links(const render::Assets&, const GameScreen&, int32_t width);

} // namespace qm::client
