/*
 * Clears drag state in one PointerState or copies four fields into another, leaving all other
 * fields untouched.
 */
#include "client/ui/pointer_session.h"

#include "client/ui/pointer_state.h"

namespace qm::client {

void end_drags(PointerState& pointer)
{
    // Other modes, such as UseWith, stay.
    if (pointer.mode == PointerMode::Dragging)
        pointer.mode = PointerMode::Idle;
    pointer.drag_source = DragSource {};
    pointer.window_drag.reset();
}

void keep_pointer(PointerState& fresh, const PointerState& old)
{
    fresh.grab = old.grab;
    fresh.hovered = old.hovered;
    fresh.position = old.position;
    fresh.modifiers = old.modifiers;
}

} // namespace qm::client
