#pragma once
// Tooltips: the short text shown when the pointer rests on an element.
//
// FIXME: choosing the text for the element under the pointer and drawing
// the tooltip box come with the tooltip work; `draw_tooltip` draws nothing
// until then.

#include "render/painter.h"

#include <cstdint>

namespace qm::client {

struct GameScreen;

// Draws the screen's shown tooltip, kept inside a screen of width x height.
void draw_tooltip(render::Painter&, const GameScreen&, int32_t width, int32_t height);

} // namespace qm::client
