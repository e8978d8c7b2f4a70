#pragma once
// A busy game screen for looking at the panels and timing them: a player
// with vitals, skills and a full inventory, creatures around the player for
// the Battle list, VIP entries, a seen stretch of automap with marks, open
// backpacks, a trade in progress, and the Battle, VIP and Skills windows.
//
// `qmtool screen --game --panels` draws it and the UI pass benchmark times
// it; nothing in the program itself uses it.
//
// Rules: the screen is built through the same operations the session uses
// (the reactions to containers and offers, the Battle list's upkeep, the
// column's fitting), so what it shows is what a player would see.

#include "client/screen/game_screen.h"

#include <cstdint>

namespace qm::client {

enum class SampleLayout : uint8_t {
    Look = 0,  // A backpack, a trade, Battle, VIP and Skills, as a player opens them.
    Bench = 1, // Three backpacks of 20 things each and Battle with 10 creatures, sized to fit.
};

// The sample screen for a window `window_height` logical pixels high.
GameScreen sample_panels_screen(const content::AppearanceTable&, int32_t window_height, SampleLayout);

} // namespace qm::client
