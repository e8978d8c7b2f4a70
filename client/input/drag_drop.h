#pragma once
// Drag and drop: what a left press would drag (a thing of a map field, an
// inventory slot or a container slot), how many of a dropped stack move
// (the whole stack, one, or a count asked in a dialog), and the move
// command with its refusal for things that cannot be moved.
//
// The press, the threshold that turns it into a drag and the release are
// the mouse handling's; where the release lands is the clicks' routing.
//
// Rules: the server decides everything about a move but one thing: an item
// whose appearance is not moveable is refused here, with a status text, and
// nothing is sent. A creature is always sent.

#include "client/screen/world_commands.h"
#include "client/ui/layout.h"
#include "protocol/client_commands.h"

#include <cstdint>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;
struct PickedField;

// A left press that reached the map or the sidebar: remembers the press
// point and the thing a drag from there would move (none when nothing).
void press_on_thing(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y);

// How many of a stack a drop moves.
enum class DropCount : uint8_t {
    One = 0,     // A creature, an unknown or single item, a thing that does not stack, or Shift.
    Whole = 1,   // Ctrl without Shift.
    Ask = 2,     // No modifier and at most 100: the count dialog.
    Nothing = 3, // No modifier and more than 100.
};
DropCount drop_count(const render::Assets&, uint16_t object_id, uint8_t count, uint32_t modifiers);

// The dragged thing dropped at a target, by the count rule: moved, asked
// for in the count dialog, or left.
void drop_drag_source(GameScreen&, const render::Assets&, const protocol::ItemPlace& target, uint32_t modifiers);

// The drop on a map field; nothing onto the thing's own field.
void drop_on_field(GameScreen&, const render::Assets&, const PickedField&, uint32_t modifiers);

} // namespace qm::client
