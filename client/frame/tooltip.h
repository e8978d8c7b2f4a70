#pragma once
// Tooltips: the short text shown in a dark box near the pointer once it
// has rested for a second: what a button does, the whole name behind a cut
// tab or list entry, the meaning of a status icon, an automap mark's note.
//
// Timing: every pointer move hides the tooltip and starts the wait again;
// a button press or release, a key press and a new screen hide it and stop
// the wait (client/ui/tooltip_wait.h); after ten ticks (tenths of a second)
// of rest the text is looked up once for the pointer's position and kept
// until the next of those.

#include "client/ui/elements.h"
#include "client/ui/layout.h"
#include "render/assets.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::client {

struct Console;
struct GameScreen;

// The text of a status icon by its skin piece number, or none.
std::optional<std::string_view> status_icon_text(uint32_t piece);

// A button's tooltip as the screen's state chooses it, or none.
std::optional<std::string> button_tooltip(const GameScreen&, const UiElement&);

// The whole name of the channel with that tab id when its tab cuts it (not
// every character fits into 88 pixels of the default font); none when the
// whole name fits or no channel has the id.
std::optional<std::string> console_tab_tooltip(const Console&, const render::Assets&, uint32_t tab_id);

// The tooltip for the point, from the first source that applies.
std::optional<std::string> tooltip_at(const GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x,
    int32_t y);

// Once per frame: after a full rest, looks the tooltip up for the pointer.
void update_tooltip(GameScreen&, const render::Assets&, const ScreenLayout&, uint32_t tick);

// Draws the screen's shown tooltip, kept inside a screen of width x height.
void draw_tooltip(render::Painter&, const GameScreen&, int32_t width, int32_t height);

} // namespace qm::client
