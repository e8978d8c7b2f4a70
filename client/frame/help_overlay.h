#pragma once
// The help overlay: in help mode, the bubble of the area under the pointer
// (client/ui/help_bubble.h), drawn where it fits beside that area.

#include "render/painter.h"

#include <cstdint>

namespace qm::client {

struct GameScreen;

// Draws the overlay of the screen's help mode for a screen of width x height.
void draw_help_overlay(render::Painter&, const GameScreen&, int32_t width, int32_t height);

} // namespace qm::client
