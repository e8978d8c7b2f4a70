#pragma once
// Mouse input on the game screen: presses, releases, movement and the
// wheel, in logical pixels.

#include "client/ui/layout.h"

#include <cstdint>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

void on_left_press(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
void on_left_release(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
void on_right_press(GameScreen&);
void on_right_release(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
void on_cursor_moved(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y);
// Positive steps are away from the player.
void on_wheel(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t x, std::int32_t y, std::int32_t steps);
// A held scroll arrow or track repeats once a turn.
void repeat_held_scroll(GameScreen&, const render::Assets&, const ScreenLayout&);

} // namespace qm::client
