#include "client/input/mouse_input.h"

#include "client/screen/game_screen.h"

namespace qm::client {

// FIXME: hit regions, clicks on the map and the screen, drag and drop.

void on_left_press(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t, std::int32_t) { }

void on_left_release(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t, std::int32_t) { }

void on_right_press(GameScreen&) { }

void on_right_release(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t, std::int32_t) { }

void on_cursor_moved(GameScreen& screen, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y)
{
    screen.pointer = PointerPosition { x, y };
}

void on_wheel(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t, std::int32_t, std::int32_t) { }

void repeat_held_scroll(GameScreen&, const render::Assets&, const ScreenLayout&) { }

} // namespace qm::client
