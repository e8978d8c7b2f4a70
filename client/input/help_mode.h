#pragma once
// Help mode: the player points at parts of the screen to read what they
// are. While it is on, the area under the pointer (a band of the sidebar, a
// side window, the console, a creature or a thing on the map) shows its
// help bubble; the next button release ends the mode and does nothing else.

#include "client/ui/layout.h"
#include "render/geometry.h"

#include <cstdint>
#include <optional>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// An area the help can be about: its code and its screen rectangle.
struct HelpArea {
    uint32_t code = 0; // 10-16 sidebar bands, 17-21 side windows, 22-23 the console, 1000 and up the map.
    render::Rect rect; // Screen pixels.

    friend bool operator==(const HelpArea&, const HelpArea&) = default;
};

// Help mode is on: waiting for a point, or showing an area's bubble.
bool help_mode_on(const GameScreen&);


// The area under the point, if any.
std::optional<HelpArea> help_area_at(const GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y);

// A pointer move while help mode is on: shows the area under the point,
// keeps a bubble already shown for the same area, or hides it over none.
void update_help_area(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y);

} // namespace qm::client
