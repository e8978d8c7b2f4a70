#pragma once
// The texts of the fourteen tutorial hints, in the help markup
// (client/ui/help_text.h), as the hint dialog shows them.
//
// Each text is written for a player who has just met the moment that gives
// the hint (client/screen/tutorial_hints.h chooses the moment and owns the
// titles): what is going on, what to do next, and the figures worth
// knowing. The texts are laid out 400 pixels wide and must fit the hint
// page's 340 pixels of height, which has no scrollbar.

#include <cstdint>
#include <string_view>

namespace qm::client {

// The marked-up text of hint 1 to 14; empty for other numbers.
std::string_view hint_text(uint8_t hint);

} // namespace qm::client
