/*
 * Keeps the pointer's tooltip state: a move clears the tooltip and starts a new wait there, while
 * hiding also cancels the wait.
 */
#include "client/ui/tooltip_wait.h"

#include "client/ui/pointer_state.h"

namespace qm::client {

void note_tooltip_pointer_move(PointerState& pointer, int32_t x, int32_t y, uint32_t tick)
{
    pointer.tooltip.reset();
    pointer.tooltip_position = { x, y };
    pointer.tooltip_tick = tick;
    pointer.rest_pending = true;
}

void hide_tooltip(PointerState& pointer)
{
    pointer.tooltip.reset();
    pointer.rest_pending = false;
}

} // namespace qm::client
