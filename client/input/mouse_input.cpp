#include "client/input/mouse_input.h"

#include "client/dialogs/dialog_pointer.h"
#include "client/screen/game_screen.h"

namespace qm::client {

// FIXME: hit regions, clicks on the map and the screen, drag and drop.

// While a dialog is open it owns the pointer.

void on_left_press(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y)
{
    if (screen.dialog)
        dialog_left_press(screen, assets, layout_width(layout), layout_height(layout), x, y);
}

void on_left_release(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y)
{
    if (screen.dialog)
        dialog_left_release(screen, assets, layout_width(layout), layout_height(layout), x, y);
}

void on_right_press(GameScreen&) { }

void on_right_release(GameScreen&, const render::Assets&, const ScreenLayout&, std::int32_t, std::int32_t) { }

void on_cursor_moved(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y)
{
    screen.pointer = PointerPosition { x, y };
    if (screen.dialog)
        dialog_pointer_moved(screen, assets, layout_width(layout), layout_height(layout), x, y);
}

void on_wheel(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y, std::int32_t steps)
{
    if (screen.dialog)
        dialog_wheel(screen, assets, layout_width(layout), layout_height(layout), x, y, steps);
}

void repeat_held_scroll(GameScreen&, const render::Assets&, const ScreenLayout&) { }

} // namespace qm::client
