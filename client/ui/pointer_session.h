#pragma once
// The pointer's part of leaving and entering the game: a drag does not
// outlive the world it began in, and the screen made on entering keeps
// what the pointer is doing over the window.

namespace qm::client {

struct PointerState;

// Leaving the game: a thing being dragged, the thing a drag from the last
// press would move and a side window being moved are all let go.
void end_drags(PointerState&);

// Entering it: the fresh screen's pointer keeps the pressed and hovered
// elements, where the pointer is and the modifiers held.
void keep_pointer(PointerState& fresh, const PointerState& old);

} // namespace qm::client
