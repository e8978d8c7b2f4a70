#pragma once
// The corner overlay: framed lines of text at the top left of the window,
// the frame rate and the connection information of the redraw key's
// `overlay_texts`, each line in the colour of its level.

#include "render/painter.h"

#include <cstdint>
#include <span>

namespace qm::client {

struct GameScreen;

// Draws framed lines (text and level) at the painter's origin, in font 0.
template<typename Line>
void draw_link_info(render::Painter&, std::span<const Line>);

// Draws the corner lines of the redraw key's `overlay_texts` (the frame
// rate, then the connection information) at the top left.
void draw_connection_info(render::Painter&, const GameScreen&, int32_t width, int32_t height);

} // namespace qm::client
