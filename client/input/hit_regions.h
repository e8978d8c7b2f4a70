#pragma once
// What lies under the pointer: the screen's hit regions, rebuilt for every
// query from the same layout that the drawing uses, and searched from the
// last entry back (later regions lie on top).
//
// While a dialog is open the list is the dialog's alone. On the login
// screen it is the menu buttons and the notice links; on the game screen
// the console bar, the console's buttons, tabs and scrollbar, the sidebar,
// the recording controls, the side windows, the Trade window's buttons, the
// hint button and the side windows' scrollbars, in that order.

#include "client/ui/elements.h"
#include "client/ui/layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

std::vector<HitRegion> ui_hit_regions(const render::Assets&, const ScreenLayout&, const GameScreen&);

// The element of the last region that holds the point; none when no
// region does.
std::optional<UiElement> ui_element_at(const render::Assets&, const ScreenLayout&, const GameScreen&, int32_t x,
    int32_t y);

// The same search over a list already built.
std::optional<UiElement> element_at(const std::vector<HitRegion>&, int32_t x, int32_t y);

} // namespace qm::client
