#pragma once
// The game screen's small actions on its panels: opening and closing side
// windows, ending a trade whose window is gone, clicks in the Trade and
// Battle windows, and opening a popup menu at the pointer.
//
// Rules: these only change the screen and queue commands; a click that
// misses what it is about changes nothing.

#include "client/ui/elements.h"
#include "client/ui/layout.h"
#include "client/ui/popup_menu.h"

#include <cstdint>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// Closes the side windows of that kind (for containers: that container),
// or opens one; opening may push the Trade window out, which ends the trade.
void toggle_side_window(GameScreen&, SideWindowKind, uint8_t container_id);

// The Trade window's close button: removes the window and ends the trade.
void close_trade_window(GameScreen&);

// A click in the Trade window's item area asks the server to describe the
// item; true when the point lies in that area (also on the gaps between
// cells, which send nothing).
bool trade_window_click(GameScreen&, int32_t column_x, int32_t column_top, int32_t x, int32_t y);

// A click on a Battle row: Alt attacks (or stops attacking), Shift looks,
// otherwise the creature's menu opens; false when no row is under the point.
bool battle_window_click(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y,
    uint32_t modifiers);

// Lays the menu out at the pointer ((0, 0) when it is outside the window)
// inside the window and makes it the open menu; the mouse goes idle.
void open_popup_menu(GameScreen&, const render::Assets&, const ScreenLayout&, PopupMenu, MenuContext);

} // namespace qm::client
