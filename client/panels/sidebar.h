#pragma once
// The sidebar: the 176-pixel column at the right edge with the mini-map
// and its buttons, the vitals, the inventory (or the compact block while it
// is minimised), capacity and soul, the status icons, the combat, command
// and side-window buttons, and the column of side windows below the top
// panel with the sunken free area under them.
//
// Rules: the sidebar keeps no state; every frame is drawn from the panels'
// scene of the game screen, and the hit regions come from the same tables as the drawing, so
// what is drawn and what can be clicked agree. The "Rec" button's place is
// here; its drawing and region are the recording controls'.

#include "client/screen/panel_scene.h"
#include "client/ui/elements.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::client {

inline constexpr int32_t sidebar_width_pixels = 176;

// The top panel's height: 349 with the inventory shown, 243 minimised.
int32_t sidebar_top_panel_height(bool inventory_minimised);

// Where the "Rec" button goes, relative to the sidebar.
render::Rect rec_button_rect(bool inventory_minimised);

// The 35 x 35 box of inventory slot 1 to 10 that takes clicks and drops,
// relative to the sidebar, while the inventory is shown; the slots are
// tested in their number order.
render::Rect inventory_slot_box(uint8_t slot);

// Draws the sidebar at (x, y), `height` high, with the panels' clock.
void draw_sidebar(render::Painter&, const PanelScene&, uint32_t clock, int32_t x, int32_t y, int32_t height);

// Appends the sidebar's 20 buttons: Logout, the VIP, Battle and Skills
// toggles, Help, Options, Stop, the fight, chase and secure modes, the five
// automap buttons, the inventory toggle and the compass.
void append_sidebar_regions(std::vector<HitRegion>&, const PanelState&, int32_t x, int32_t y);

// The skin piece of the status icon under the point, for a sidebar at
// (x, y); none where no shown icon is.
std::optional<uint64_t> status_icon_tooltip(const PanelScene&, int32_t x, int32_t y, int32_t px, int32_t py);

// What a status icon's piece means, for its tooltip.
std::string_view status_icon_text(uint64_t piece);

} // namespace qm::client
