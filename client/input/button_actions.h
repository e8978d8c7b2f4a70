#pragma once
// What the screen's buttons do: the sidebar's, the side windows' title
// buttons, the console's, the mini-map's, the recording controls, the trade
// buttons, the hint button, the login screen's menu and links, and the
// dialogs' widgets. A button acts when the left button is pressed and
// released on it; the seek bar, the compass and the scroll arrows act at
// the release itself, where the point matters.
//
// Rules: a button whose target is missing (no recordings folder, no hint
// waiting, no such link) does nothing. The fight, chase and secure modes
// are sent on every change.

#include "client/ui/elements.h"
#include "client/ui/layout.h"

#include <cstdint>
#include <string>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// Carries out the element's action.
void activate(GameScreen&, const render::Assets&, const ScreenLayout&, const UiElement&);

// Asks the shell to open a web address, leaving full screen for the browser.
void queue_link(GameScreen&, std::string link);

// A release on the playback bar's seek track at x: seeks to that point.
void seek_at(GameScreen&, const ScreenLayout&, int32_t x);

} // namespace qm::client
