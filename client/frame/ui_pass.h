#pragma once
// The screen's UI pass: one frame's drawing of the login screen, or of the
// game view with every panel, in a fixed order through one painter.
//
// Game screen order: map frame, game view, hint button, playback bar,
// console bar, console frame, text-area border, console lines, console
// scrollbar, tab row, chat line, console buttons, sidebar (with the side
// windows), dialog, popup menu, help overlay, connection information,
// tooltip. Login screen order: login screen, notice box, dialog, help
// overlay, tooltip. Later steps draw over earlier ones. Each panel draws
// itself in its own module; this one calls them with their rectangles and
// draws the pieces that have no other owner (the map frame, the hint
// button, the console bar and frame, the tab row and the chat line).
//
// Rules: the pass keeps no state and only pushes commands. Drawing into a
// list that has drawn before (`render_screen_into`) allocates nothing for
// the pass's own steps.

#include "client/ui/layout.h"
#include "client/ui/skin_frame.h"
#include "render/draw_list.h"
#include "render/painter.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// The whole window in logical pixels. `clock` is the game clock in tenths
// of a second; `view_time` the game view's (held while a played recording
// is paused); without it no game view is drawn.
render::DrawList render_screen(const render::Assets&, const ScreenLayout&, const GameScreen&, uint32_t clock,
    std::optional<uint32_t> view_time);

// The same into a list that is emptied first and keeps its capacity.
void render_screen_into(render::DrawList&, const render::Assets&, const ScreenLayout&, const GameScreen&,
    uint32_t clock, std::optional<uint32_t> view_time);

// The pass itself, through a painter over the window.
void draw_ui(render::Painter&, const ScreenLayout&, const GameScreen&, uint32_t clock,
    std::optional<uint32_t> view_time);

// The frame around the map view and the background around it, relative
// to the map area's origin.
std::array<PiecePlacement, 8> map_frame_pieces(const render::Rect& map_area, const render::Rect& map_view);

// The console's frame, tab-row background and fill, relative to its origin.
std::array<PiecePlacement, 9> console_frame_pieces(const render::Rect& console);

// Colours of the tab labels and the chat line.
inline constexpr render::Color tab_current_colour { 224, 224, 224 };
inline constexpr render::Color tab_unread_colour { 248, 96, 96 };
inline constexpr render::Color tab_blink_colour { 248, 248, 248 };
inline constexpr render::Color tab_plain_colour { 128, 128, 128 };
inline constexpr render::Color chat_default_colour { 224, 224, 224 };
inline constexpr render::Color chat_channel_colour { 160, 160, 255 };
inline constexpr render::Color chat_fill_colour { 54, 54, 54 };

} // namespace qm::client
