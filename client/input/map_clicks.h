#pragma once
// Clicks on the map and the screen: what lies under a point of the map view
// (the field, the floor, the creature, the thing to look at and the thing
// to use), the inventory slots, and what a completed click does there under
// the two control schemes: walk, look, use, attack, open a thing's menu, or
// choose the target of a use-with or the partner of a trade.
//
// Picking reads the same `MapViewLayout` that a drawing of the map view
// leaves, so what is clicked is what was drawn: the floor whose ground or
// wall shows at the field, and only creatures not hidden under a higher
// floor's ground.
//
// Rules: every command goes through `push_walking_command`, which ends an
// auto-walk where the thing acted on lies in the world. A field that is neither next
// to the player nor lit cannot be looked at or used. Missing targets do
// nothing.

#include "client-state/state.h"
#include "client/ui/layout.h"
#include "client/ui/menu_context.h"
#include "types/position.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;
struct MapViewLayout;
struct PointerPosition;

// A field of the map view with the floor index it was picked on.
struct PickedField {
    int32_t x = 0;     // View field; the player stands on (8, 6).
    int32_t y = 0;
    int32_t floor = 0; // Floor index 0..7; 0 also when no floor showed there.

    friend bool operator==(const PickedField&, const PickedField&) = default;
};

// The field and floor under a point given relative to the map view.
PickedField screen_to_field(const GameScreen&, const render::Assets&, const ScreenLayout&, const MapViewLayout&,
    int32_t x, int32_t y);

// The window point at the middle of a view field (the player's is (8, 6))
// as the map view places its picture, stretched or cut: where a click
// picks that field while the player stands still.
PointerPosition view_field_centre(const ScreenLayout&, int32_t fx, int32_t fy);

// The world position a field shows on its floor; none without the player's
// position, for a level outside -8..7 or a position the automap cannot hold.
std::optional<Position> view_field_world_position(const GameScreen&, const PickedField&);

// Whether the field's tile on that floor has a ground item first.
bool floor_covers_field(const GameScreen&, const render::Assets&, int32_t fx, int32_t fy, int32_t floor);

// The creature drawn under a point relative to the map view, unless a
// higher floor's ground hides it.
std::optional<uint32_t> creature_at_point(const GameScreen&, const ScreenLayout&, const MapViewLayout&,
    const render::Assets&, int32_t x, int32_t y);

// Whether a field may be looked at or used: next to the player, or lit.
bool field_visible(const MapViewLayout&, int32_t fx, int32_t fy);

// The things of a stack a click is about, for a stack at that position.
// The thing to look at is the first above the grounds and the items with a
// stack order; the thing to use skips creatures and splashes over it; a
// force-use item is taken wherever it lies.
MenuThing look_thing(const content::AppearanceTable&, const std::vector<state::Thing>& stack, const Position&);
MenuThing top_use_thing(const content::AppearanceTable&, const std::vector<state::Thing>& stack, const Position&);
MenuThing use_target_on_tile(const content::AppearanceTable&, const std::vector<state::Thing>& stack, const Position&);

// The inventory slot (1..10) under a window point, while the inventory is
// shown.
std::optional<uint8_t> inventory_slot_at(const GameScreen&, const ScreenLayout&, int32_t x, int32_t y);

// The lowest container number no open container uses; 15 when 0..14 are
// all in use.
uint8_t free_container_number(const GameScreen&);

// A left click that reached no element of the screen.
void route_click(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y, uint32_t modifiers);

// A click on the map view at a point relative to it, by the pointer mode.
void click_map(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y, uint32_t modifiers);

// A click with modifiers (or a right click) on a thing of the map: look,
// use, attack or its menu, by the control scheme.
void click_map_thing(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y,
    uint32_t modifiers);

// A right click on the map view; true when the point lies there with no
// dialog open and no element over it.
bool right_click_map(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y, uint32_t modifiers);

// A click on an inventory or container slot; true when a slot lies under
// the point, even an empty one.
bool slot_click(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y, uint32_t modifiers);

// The right click: the context menu or, in the classic scheme, the use of
// what lies under the point.
void right_click(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y, uint32_t modifiers);

// The left release that ends a use-with, a trade-partner choice or a drag
// off the screen's elements: the target under the point.
void complete_pointer_mode(GameScreen&, const render::Assets&, const ScreenLayout&, int32_t x, int32_t y,
    uint32_t modifiers);

// A slot chosen as the target of the pointer mode; `thing` is the slot's
// content (none for an empty slot).
void drop_on_slot(GameScreen&, const render::Assets&, const protocol::ItemPlaceSlot&, const MenuThing& thing,
    uint32_t modifiers);

// The status texts of the targets chosen wrongly.
inline constexpr const char* choose_trade_partner_text = "Select a player to trade with.";

} // namespace qm::client
