#pragma once
// The tooltip's wait: every pointer move hides the tooltip and starts the
// wait again; a button press or release and a key press hide it and stop
// the wait. What is shown once the pointer has rested is looked up by the
// tooltip pass (client/frame/tooltip.h).

#include <cstdint>

namespace qm::client {

struct PointerState;

// The ticks the pointer must rest before a tooltip is looked up.
inline constexpr uint32_t tooltip_rest_ticks = 10;

// A pointer move: hides the tooltip and waits for a rest from this tick.
void note_tooltip_pointer_move(PointerState&, int32_t x, int32_t y, uint32_t tick);

// A button press or release, a key press: hides the tooltip, stops the wait.
void hide_tooltip(PointerState&);

} // namespace qm::client
