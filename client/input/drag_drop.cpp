/*
 * Turns a press into a remembered drag source and a later drop into a move. press_on_thing stores
 * in screen.pointer what lies under the point, searching the map first, then the inventory, then
 * the open containers. drop_on_field filters drops onto the map and passes them to
 * drop_drag_source, which reads the stored source, lets drop_count choose how much moves, and then
 * sends the move, opens the count dialog or does nothing. An empty source location means there is
 * nothing to drag, so a drop without a successful press has no effect.
 */
#include "client/input/drag_drop.h"

#include "client/input/map_clicks.h"
#include "client/input/walking.h"
#include "client/panels/side_windows.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"
#include "client/view/game_view.h"
#include "render/assets.h"

namespace qm::client {

namespace {

using protocol::creature_object_id;
// The largest stack for which a drop without modifiers opens the count dialog; 101 and more are
// left where they are.
constexpr uint8_t largest_asked_count = 100;

const content::Appearance* appearance_of(const render::Assets& assets, uint16_t item_id)
{
    return content::find_appearance(assets.appearances.items, item_id);
}

// Grounds, items with a stack order and creatures lie under what a drag
// from a field means to take.
bool passed_over(const render::Assets& assets, const state::Thing& thing)
{
    // An item without a known appearance is not passed over, so it can still be picked as the
    // thing to drag.
    if (std::holds_alternative<state::CreatureThing>(thing))
        return true;
    const auto* item = std::get_if<state::ItemThing>(&thing);
    if (!item)
        return false;
    const content::Appearance* appearance = appearance_of(assets, item->item_id);
    return appearance && (appearance->ground || appearance->stack_order != content::StackOrder::None);
}

// Picks the thing of a stack that a drag takes. With ground, creature, sword and coin at 0 to 3,
// the first two are passed over and the sword at 2 is chosen. Should the sword be not moveable,
// the index steps back once to 1, and the creature is dragged instead.
DragSource field_source(const render::Assets& assets, const state::Tile& tile, const Position& position)
{
    const std::vector<state::Thing>& stack = tile.stack;
    if (stack.empty())
        return {};
    size_t index = 0;
    // A lone thing is taken as it is at index 0, even if it is the ground.
    if (stack.size() >= 2) {
        // The last thing is the fallback when all before it are passed over, which is why the loop
        // stops short of it.
        index = stack.size() - 1;
        for (size_t i = 0; i + 1 < stack.size(); ++i)
            if (!passed_over(assets, stack[i])) {
                index = i;
                break;
            }
        // What cannot be moved leaves the thing under it to be dragged.
        if (index > 0)
            if (const auto* item = std::get_if<state::ItemThing>(&stack[index]))
                if (const content::Appearance* appearance = appearance_of(assets, item->item_id);
                    appearance && appearance->not_moveable)
                    --index;
    }
    // Held at 255 so that a very deep index does not wrap in the byte; 300 would otherwise become
    // 44.
    const uint8_t stack_position = uint8_t(std::min<size_t>(index, 255));
    const protocol::ItemPlace place = protocol::ItemPlaceMap { position };
    if (const auto* item = std::get_if<state::ItemThing>(&stack[index]))
        return { place, item->item_id, item->data, stack_position };
    // A creature goes by the shared creature id with data 0, which drop_count answers with One.
    if (std::holds_alternative<state::CreatureThing>(stack[index]))
        return { place, creature_object_id, 0, stack_position };
    return {};
}

// The place's index doubles as the stack position: 0 for an inventory slot, the slot number for a
// container.
DragSource slot_source(const protocol::ItemPlaceSlot& place, const state::Thing& content)
{
    if (const auto* item = std::get_if<state::ItemThing>(&content))
        return { protocol::ItemPlace { place }, item->item_id, item->data, place.index };
    return {};
}

} // namespace

void press_on_thing(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y)
{
    screen.pointer->press_point = { x, y };
    // Cleared before any search, so that each early return below leaves no source from an earlier
    // press.
    screen.pointer->drag_source = {};
    if (rect_contains(layout.map_view, x, y)) {
        const MapViewLayout view = map_view_layout(view_scene(screen), assets);
        const PickedField field = screen_to_field(screen, assets, layout, view, x - layout.map_view.x, y - layout.map_view.y);
        const std::optional<Position> position = view_field_world_position(screen, field);
        if (!position)
            return;
        if (const state::Tile* tile = state::tile_at(screen.world, *position))
            screen.pointer->drag_source = field_source(assets, *tile, *position);
        // A press on the map ends here even when nothing was found; the panels are not searched
        // for it.
        return;
    }
    if (const std::optional<uint8_t> slot = inventory_slot_at(screen, layout, x, y)) {
        if (*slot < screen.world.inventory.size())
            screen.pointer->drag_source = slot_source({ *slot, 0 }, screen.world.inventory[*slot]);
        return;
    }
    const int32_t column_top = side_window_column_top(layout.sidebar.y, screen.panels.inventory_minimised);
    const std::optional<ContainerSlot> hit
        = container_slot_at(panel_scene(screen), layout.sidebar.x, column_top, x, y, EmptySlots::Refused);
    if (!hit)
        return;
    const auto open = screen.world.containers.find(hit->container_id);
    // The slot was found from the panel's layout, so the container and its item are checked again
    // in the world before the item is read.
    if (open == screen.world.containers.end() || hit->slot >= open->second.items.size())
        return;
    const protocol::Thing& thing = open->second.items[hit->slot];
    // Containers are addressed from 64 up, so container 3 becomes 67, while an inventory slot
    // keeps its own number.
    if (const auto* item = std::get_if<protocol::ItemThing>(&thing))
        screen.pointer->drag_source = slot_source({ uint16_t(64 + hit->container_id), hit->slot }, *item);
}

// The order of the tests is the rule: single or unstackable things give One whatever is held, and
// Shift is asked before Ctrl, so both together still move one. Without modifiers a stack of 100
// gives Ask and one of 101 gives Nothing.
DropCount drop_count(const render::Assets& assets, uint16_t object_id, uint8_t count, uint32_t modifiers)
{
    if (object_id == creature_object_id || count <= 1)
        return DropCount::One;
    const content::Appearance* appearance = appearance_of(assets, object_id);
    if (!appearance || !appearance->stackable)
        return DropCount::One;
    const bool shift = (modifiers & key::Shift) != 0;
    const bool ctrl = (modifiers & key::Ctrl) != 0;
    if (shift)
        return DropCount::One;
    if (ctrl)
        return DropCount::Whole;
    return count <= largest_asked_count ? DropCount::Ask : DropCount::Nothing;
}

void drop_drag_source(GameScreen& screen, const render::Assets& assets, const protocol::ItemPlace& target,
    uint32_t modifiers)
{
    // A copy, so that all the values passed on below belong to the same press.
    const DragSource source = screen.pointer->drag_source;
    if (!source.location)
        return;
    switch (drop_count(assets, source.object_id, source.data, modifiers)) {
    case DropCount::One:
        move_thing(thing_command_parts(screen), assets, *source.location, source.object_id, source.stack_position, target, 1);
        return;
    case DropCount::Whole:
        // For a stackable item the data byte is its count, so passing it moves the whole stack.
        // Other items never get here, as drop_count answers One for them.
        move_thing(thing_command_parts(screen), assets, *source.location, source.object_id, source.stack_position, target, source.data);
        return;
    case DropCount::Ask:
        // Nothing moves yet; the dialog carries source, target and count limit with it, so it does
        // not depend on the pointer's drag source.
        open_dialog(screen.dialogs,
            dialog::MoveCount { *source.location, target, source.object_id, source.data, source.stack_position });
        return;
    case DropCount::Nothing:
        return;
    }
}

void drop_on_field(GameScreen& screen, const render::Assets& assets, const PickedField& field, uint32_t modifiers)
{
    if (!screen.world.player_position || !screen.pointer->drag_source.location)
        return;
    const std::optional<Position> target = view_field_world_position(screen, field);
    if (!target)
        return;
    // Only a map source can match here; an item from the inventory or a container may be dropped
    // on any field that has a world position.
    if (const auto* from = std::get_if<protocol::ItemPlaceMap>(&*screen.pointer->drag_source.location);
        from && from->position == *target)
        return;
    drop_drag_source(screen, assets, protocol::ItemPlaceMap { *target }, modifiers);
}

} // namespace qm::client
