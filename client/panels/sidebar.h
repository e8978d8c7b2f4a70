#pragma once
// The sidebar: the 176-pixel column at the right edge with the mini-map,
// vitals, inventory, status icons, combat and command buttons and the
// side-window toggles, and the column of side windows below it.
//
// FIXME: the buttons, inventory, vitals, icons and their regions come with
// the sidebar work; until then `draw_sidebar` draws the top panel's frame
// and background and the side-window column, and `append_sidebar_regions`
// gives none.

#include "client/ui/elements.h"
#include "render/painter.h"

#include <cstdint>
#include <vector>

namespace qm::client {

struct GameScreen;

// The top panel's height: 349 with the inventory shown, 243 minimised.
inline constexpr int32_t sidebar_width_pixels = 176;

int32_t sidebar_top_panel_height(bool inventory_minimised);

// Draws the sidebar at (x, y), `height` high, with the panels' clock.
void draw_sidebar(render::Painter&, const GameScreen&, uint32_t clock, int32_t x, int32_t y, int32_t height);

// Appends the sidebar's buttons.
void append_sidebar_regions(std::vector<HitRegion>&, const GameScreen&, int32_t x, int32_t y);

} // namespace qm::client
