#pragma once
// The login screen: the background picture with the menu buttons at the
// lower left, and the notice box with the message of the day at the top
// right.
//
// The menu's places, the notice box and its links are computed here once
// and used both for drawing and for the hit regions. The background is
// stretched to the window once per window size: the last four stretched
// pictures are kept in one process-wide cache behind a mutex (frames may be
// built on any thread), so an idle login screen or a resize back to a known
// size only shares a picture. The links of the message of the day are found
// by the program's one link finder (`url_words`), as in the console.

#include "client/ui/elements.h"
#include "render/painter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

// The menu for a window `height` high: "Recordings" only when a recordings
// folder is set; the last button's top is always at height - 105.
LoginMenuPlaces login_menu_places(const GameScreen&, int32_t height);

// Draws the background and the menu buttons for a window of width x height.
void draw_login_screen(render::Painter&, const GameScreen&, int32_t width, int32_t height);

// The notice box with the message of the day: none without a text.
struct LoginNoticeLayout {
    int32_t x = 0; // Logical pixels.
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    std::vector<std::string_view> lines; // Slices of the screen's message; empty lines kept.
};

std::optional<LoginNoticeLayout> login_notice_layout(const render::Assets&, const GameScreen&, int32_t width);

// Draws the notice box at the top right.
void draw_login_notice(render::Painter&, const GameScreen&, int32_t width);

// The rectangles of the notice box's links, in link order.
std::vector<render::Rect> login_notice_links(const render::Assets&, const GameScreen&, int32_t width);

// The address of the notice box's link `index`, for the click that opens it.
std::optional<std::string> login_notice_link_text(const render::Assets&, const GameScreen&, int32_t width, size_t index);

} // namespace qm::client
