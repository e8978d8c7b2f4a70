#pragma once
// Drawing the open dialog over the screen.
//
// FIXME: the frames, widgets and texts of every dialog kind come with the
// dialog drawing work; `draw_dialog` draws nothing until then.

#include "render/painter.h"

#include <cstdint>

namespace qm::client {

struct GameScreen;

// Draws the open dialog, placed in a screen of width x height; nothing
// when none is open.
void draw_dialog(render::Painter&, const GameScreen&, int32_t width, int32_t height);

} // namespace qm::client
