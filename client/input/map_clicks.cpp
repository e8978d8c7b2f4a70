/*
 * Turns clicks on the game screen into queued commands, walks, menus, or a pending pointer mode. A
 * map click runs from view pixel to picture pixel, to field, to world position and to one entry of
 * that tile's stack; a click on the sidebar is tested against the mini-map, the slots and the
 * windows in turn. The chosen thing is kept in the pointer's `menu_context`, where menus and the
 * second click of a use-with or trade find it, so it must be filled before either starts.
 * `route_click` and `right_click` start an action, `complete_pointer_mode` finishes one, and all
 * of them stop at the first area that takes the point.
 */
#include "client/input/map_clicks.h"

#include "client/console/console_layout.h"
#include "client/input/console_menus.h"
#include "client/input/context_menu.h"
#include "client/input/drag_drop.h"
#include "client/input/hit_regions.h"
#include "client/input/panel_actions.h"
#include "client/input/walking.h"
#include "client/panels/battle.h"
#include "client/panels/minimap.h"
#include "client/panels/side_windows.h"
#include "client/panels/sidebar.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"
#include "client/view/creature_walk.h"
#include "client/view/game_view.h"
#include "client/view/screen_messages.h"
#include "client/view/view_grid.h"
#include "render/assets.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qm::client {

namespace {

namespace command = protocol::client;

// The player's own field in the view grid. Subtracting it turns a field into an offset from the
// player: field (10, 5) is (+2, -1).
constexpr int32_t player_field_x = 8;
constexpr int32_t player_field_y = 6;
using protocol::creature_object_id;


const content::Appearance* appearance_of(const content::AppearanceTable& items, uint16_t item_id)
{
    // The result can be null for an id without an entry; the callers then treat the item as having
    // none of the flags they ask about.
    return content::find_appearance(items.items, item_id);
}

const content::Appearance* appearance_of(const render::Assets& assets, uint16_t item_id)
{
    return appearance_of(assets.appearances, item_id);
}

const state::ItemThing* item_of(const state::Thing& thing)
{
    return std::get_if<state::ItemThing>(&thing);
}

bool is_creature(const state::Thing& thing)
{
    return std::holds_alternative<state::CreatureThing>(thing);
}

// A known item that lies under everything else: a ground or an item with a
// stack order.
bool lies_below(const content::AppearanceTable& items, const state::Thing& thing)
{
    const state::ItemThing* item = item_of(thing);
    if (!item)
        return false;
    const content::Appearance* appearance = appearance_of(items, item->item_id);
    // An item without a known appearance counts as not lying below, so the stack searches stop at
    // it instead of passing over it.
    return appearance && (appearance->ground || appearance->stack_order != content::StackOrder::None);
}

// The flag is passed as a member pointer, so one helper serves ground, splash and force-use tests.
// Creatures, empty entries and items of unknown appearance all answer false.
bool item_has(const content::AppearanceTable& items, const state::Thing& thing, bool content::Appearance::*flag)
{
    const state::ItemThing* item = item_of(thing);
    if (!item)
        return false;
    const content::Appearance* appearance = appearance_of(items, item->item_id);
    return appearance && appearance->*flag;
}

// Builds the menu's description of one stack entry. The index must be inside the stack, as it is
// not checked here.
MenuThing entry_of(const std::vector<state::Thing>& stack, size_t index, const Position& position)
{
    MenuThing thing;
    thing.location = protocol::ItemPlaceMap { position };
    // The stack position is one byte, so deeper entries are held at 255; a bare cast would turn
    // 256 into 0 and point at the bottom of the stack.
    thing.stack_position = uint8_t(std::min<size_t>(index, 255));
    if (const state::ItemThing* item = item_of(stack[index])) {
        thing.kind = MenuThing::Kind::Item;
        thing.object_id = item->item_id;
        thing.data = item->data;
    } else if (const auto* creature = std::get_if<state::CreatureThing>(&stack[index])) {
        thing.kind = MenuThing::Kind::Creature;
        thing.creature_id = creature->id;
        // Creatures share one object id in item commands; `creature_id` is what tells them apart.
        thing.object_id = creature_object_id;
    }
    return thing;
}

bool modifiers_held(uint32_t modifiers)
{
    // Bits outside the modifier mask are ignored, so other flags in the value do not count as a
    // held key.
    return (modifiers & key::Modifiers) != 0;
}

void show_status(GameScreen& screen, std::string_view text)
{
    screen.effects.status_line = StatusLine { std::string(text), clock_ms(screen) };
}

bool is_player(const GameScreen& screen, uint32_t creature_id)
{
    // False while the player's id is still unknown, in which case every creature passes as
    // somebody else.
    return screen.world.player_id && *screen.world.player_id == creature_id;
}

int32_t column_top(const GameScreen& screen, const ScreenLayout& layout)
{
    // Worked out anew for each click, because the column's top depends on whether the inventory is
    // minimised.
    return side_window_column_top(layout.sidebar.y, screen.panels.inventory_minimised);
}

int8_t clamp_offset(int32_t value)
{
    return int8_t(std::clamp(value, -128, 127));
}

// The spot of a map click as an offset from the player's field, each axis held to a signed byte.
// Field (10, 5) gives (2, -1); the floor is not part of it.
Pick field_pick(const PickedField& field)
{
    return protocol::ClickSpotOffset { clamp_offset(field.x - player_field_x), clamp_offset(field.y - player_field_y) };
}

// The two clicks of a use-with, when the first is known.
std::optional<protocol::UseTrace> use_trace(const GameScreen& screen, const Pick& target)
{
    if (!screen.pointer->use_with_source)
        return std::nullopt;
    // A clock reading before the first click counts as no time passed, and the upper bound keeps
    // the cast to 32 bits from wrapping.
    const ScreenMs elapsed = std::max<ScreenMs>(0, clock_ms(screen) - screen.pointer->use_with_source->start);
    return protocol::UseTrace { screen.pointer->use_with_source->pick, target,
        uint32_t(std::min<ScreenMs>(elapsed, UINT32_MAX)) };
}

// World x and y are stored in 16 signed bits. Callers test the 32-bit sums here before they narrow
// them, otherwise a field beyond the map's edge would wrap to its far side.
bool representable(int32_t x, int32_t y)
{
    return x >= lowest_map_x && y >= lowest_map_y && x <= 32767 && y <= 32767;
}

// The map pixel under a point of the view, before the player's own walk
// offset is added: what the drawn map picture shows there.
std::array<int32_t, 2> picture_point(const ScreenLayout& layout, int32_t x, int32_t y)
{
    // At least one pixel each way, so that a view of no size does not divide by zero below.
    const int32_t width = std::max(1, layout.map_view.w);
    const int32_t height = std::max(1, layout.map_view.h);
    // Unstretched, the picture is centred in the view. A view 100 pixels narrower than the picture
    // shows it from picture column 50 on; a wider view gives a negative margin, so points beside
    // the picture map outside it.
    if (layout.no_stretching)
        return { x + (render::map_width - width) / 2, y + (render::map_height - height) / 2 };
    // Stretched, the point is scaled: in a view half as wide as the picture, x 100 is picture
    // column 200. The product is taken in 64 bits so it cannot overflow.
    return { int32_t(int64_t(x) * render::map_width / width), int32_t(int64_t(y) * render::map_height / height) };
}

const state::Tile* tile_of_field(const GameScreen& screen, const PickedField& field)
{
    // Null both when the field has no world position and when no tile is found there.
    const std::optional<Position> position = view_field_world_position(screen, field);
    return position ? state::tile_at(screen.world, *position) : nullptr;
}

void look_at(GameScreen& screen, const MenuThing& thing)
{
    if (thing.kind != MenuThing::Kind::None)
        push_walking_command(screen.walking, screen.outbox, command::Look { thing.location, thing.object_id, thing.stack_position });
}

// Uses an item at once, or starts choosing its target when it is used with
// another thing.
void use_item(GameScreen& screen, const render::Assets& assets, const MenuThing& thing, const Pick& pick,
    uint8_t container)
{
    if (thing.kind != MenuThing::Kind::Item)
        return;
    const content::Appearance* appearance = appearance_of(assets, thing.object_id);
    // A multi-use item sends nothing yet. The mode, the spot and the time are kept, and the second
    // click reads the item itself from `menu_context.use_thing`, so the caller must have stored it
    // there before this call. An item of unknown appearance is used at once.
    if (appearance && appearance->multi_use) {
        screen.pointer->mode = PointerMode::UseWith;
        screen.pointer->use_with_source = UseWithSource { pick, clock_ms(screen) };
        return;
    }
    push_walking_command(screen.walking, screen.outbox, command::UseItem { thing.location, thing.object_id, thing.stack_position, container, pick });
}

bool on_minimap(const ScreenLayout& layout, int32_t x, int32_t y)
{
    const int32_t sx = layout.sidebar.x;
    const int32_t sy = layout.sidebar.y;
    // A square of 106 by 106 pixels; its right and bottom edges are exclusive.
    return x >= sx + 11 && x < sx + 117 && y >= sy + 7 && y < sy + 113;
}

// Walks to the mini-map point; true when the point lies on the mini-map
// with the player's position known.
bool walk_to_minimap_point(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x,
    int32_t y)
{
    if (!on_minimap(layout, x, y))
        return false;
    // Can fail even on the mini-map, and the click then goes on to the areas tested after it.
    const std::optional<Position> target = minimap_position_at(screen.automap_view, screen.world.player_position, layout.sidebar.x, layout.sidebar.y, x, y);
    if (!target)
        return false;
    walk_to(screen, assets.appearances, *target, 1, 1);
    return true;
}

// The row of a creature in the Battle window, counted as it is drawn.
uint8_t battle_row_of(const GameScreen& screen, uint32_t creature_id)
{
    // The battle list holds indexes into the known creatures. An index past their end is passed
    // over without using up a row: with 50 known creatures and the list 4, 90, 2, the creature at
    // index 2 is in row 1. A creature not in the list gets the number of valid rows, and the
    // result is capped at 255.
    const auto& known = screen.world.known_creatures;
    uint32_t row = 0;
    for (const uint32_t slot : screen.panels.battle_list) {
        if (slot >= known.size())
            continue;
        if (known[slot] == creature_id)
            break;
        ++row;
    }
    return uint8_t(std::min<uint32_t>(row, 255));
}

// Describes a slot's content for menus and commands. Anything but an item leaves the result
// without a kind, which callers read as an empty slot.
MenuThing slot_thing(const protocol::ItemPlaceSlot& place, const state::Thing& content)
{
    MenuThing thing;
    if (const state::ItemThing* item = item_of(content)) {
        thing.kind = MenuThing::Kind::Item;
        thing.location = place;
        thing.object_id = item->item_id;
        thing.stack_position = place.index;
        thing.data = item->data;
    }
    return thing;
}

state::Thing container_content(const GameScreen& screen, uint8_t container_id, uint8_t index)
{
    const auto found = screen.world.containers.find(container_id);
    // The container may have been closed or may hold fewer items than the slot number suggests;
    // both count as an empty slot.
    if (found == screen.world.containers.end() || index >= found->second.items.size())
        return state::NoThing {};
    // Container entries have a variant type of their own, so the visit rebuilds the entry as a
    // general `Thing`.
    return std::visit([](const auto& thing) -> state::Thing { return thing; }, found->second.items[index]);
}

state::Thing inventory_content(const GameScreen& screen, uint8_t slot)
{
    // Slot numbers index the inventory directly; one past its end reads as empty.
    return slot < screen.world.inventory.size() ? screen.world.inventory[slot] : state::Thing { state::NoThing {} };
}

} // namespace

// Finds the field under a point given relative to the map view's corner, and the topmost floor
// that shows something solid there. The player's walk offset at the held clock is added first,
// because the picture slides while the player walks.
PickedField screen_to_field(const GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    const MapViewLayout& view, int32_t x, int32_t y)
{
    if (const auto& player = screen.world.player_id) {
        const PixelOffset offset = creature_walk_offset(view_scene(screen), *player, held_clock_ms(screen));
        x += offset.x;
        y += offset.y;
    }
    const auto [map_x, map_y] = picture_point(layout, x, y);
    // Fields are 32 picture pixels wide and the picture starts at field 1, as field 0 lies outside
    // it. Column 230 gives 230 / 32 + 1 = 8, the player's own column. Floor 0 is the answer when
    // no higher floor claims the field or the player's position is unknown.
    PickedField field { map_x / 32 + 1, map_y / 32 + 1, 0 };
    const std::optional<Position>& player = screen.world.player_position;
    if (!player)
        return field;
    // Floors are tried from the highest drawn one down, and the first match wins, as it covers
    // those under it. Floor 0 needs no test because it is the fallback.
    for (int32_t floor = std::min(view.top_floor, view_floors - 1); floor >= 1; --floor) {
        const std::optional<Position> position = view_field_world_position(screen, { field.x, field.y, floor });
        if (!position)
            continue;
        const state::Tile* tile = state::tile_at(screen.world, *position);
        if (!tile || tile->stack.empty())
            continue;
        // Takes any index: past the end of the stack it answers false, so entry 1 may be asked
        // about on a tile with a single thing.
        const auto bottom_item = [&](size_t index) {
            if (index >= tile->stack.size())
                return false;
            const state::ItemThing* item = item_of(tile->stack[index]);
            const content::Appearance* appearance = item ? appearance_of(assets, item->item_id) : nullptr;
            return appearance && appearance->stack_order == content::StackOrder::Bottom;
        };
        // A floor claims the field with a ground at the bottom of the stack, or with a
        // bottom-order item in one of its first two entries. A tile that holds only other things
        // is looked through.
        if (item_has(assets.appearances, tile->stack[0], &content::Appearance::ground) || bottom_item(0) || bottom_item(1)) {
            field.floor = floor;
            return field;
        }
    }
    return field;
}

// Returns a point on the screen, with the map view's corner added, whereas `picture_point` takes
// one relative to that corner. Field 8 has its middle at picture column 7 * 32 + 16 = 240.
PointerPosition view_field_centre(const ScreenLayout& layout, int32_t fx, int32_t fy)
{
    // The inverse of `picture_point` at the field's middle pixel of the picture.
    const int32_t map_x = (fx - 1) * 32 + 16;
    const int32_t map_y = (fy - 1) * 32 + 16;
    const int32_t width = std::max(1, layout.map_view.w);
    const int32_t height = std::max(1, layout.map_view.h);
    if (layout.no_stretching)
        return { layout.map_view.x + map_x - (render::map_width - width) / 2,
            layout.map_view.y + map_y - (render::map_height - height) / 2 };
    return { layout.map_view.x + int32_t(int64_t(map_x) * width / render::map_width),
        layout.map_view.y + int32_t(int64_t(map_y) * height / render::map_height) };
}

std::optional<Position> view_field_world_position(const GameScreen& screen, const PickedField& field)
{
    const std::optional<Position>& player = screen.world.player_position;
    if (!player)
        return std::nullopt;
    const int32_t player_floor = player_floor_index(player->z);
    // The floor is checked before the position is built, so callers may try floors that do not
    // exist around the player and get no position.
    if (!floor_in_range(*player, player_floor, field.floor))
        return std::nullopt;
    // Floors are drawn one field apart in both directions, so the same field of the view means
    // another x and y on each floor. With the player at x 100, field 10 is x 102 on the player's
    // floor and x 103 one floor index higher.
    const int32_t shift = field.floor - player_floor;
    const int32_t x = player->x - player_field_x + field.x + shift;
    const int32_t y = player->y - player_field_y + field.y + shift;
    if (!representable(x, y))
        return std::nullopt;
    return Position { int16_t(x), int16_t(y), int8_t(player->z + shift) };
}

bool floor_covers_field(const GameScreen& screen, const render::Assets& assets, int32_t fx, int32_t fy, int32_t floor)
{
    const state::Tile* tile = tile_of_field(screen, { fx, fy, floor });
    // Only a ground at the bottom of the stack covers; unlike in `screen_to_field`, a bottom-order
    // item does not.
    return tile && !tile->stack.empty() && item_has(assets.appearances, tile->stack[0], &content::Appearance::ground);
}

// Tests the point, relative to the map view, against where creatures were drawn and not against
// the tiles they stand on, so a walking creature is hit where it is seen. The first match in
// drawing-list order wins.
std::optional<uint32_t> creature_at_point(const GameScreen& screen, const ScreenLayout& layout,
    const MapViewLayout& view, const render::Assets& assets, int32_t x, int32_t y)
{
    const int32_t width = std::max(1, layout.map_view.w);
    const int32_t height = std::max(1, layout.map_view.h);
    const auto [map_x, map_y] = picture_point(layout, x, y);
    for (const DrawnCreature& drawn : view.drawn_creatures) {
        // Creatures whose field lies outside the view grid cannot be picked.
        if (drawn.field_x < 0 || drawn.field_x >= view_fields_x || drawn.field_y < 0 || drawn.field_y >= view_fields_y)
            continue;
        bool hidden = false;
        // A ground on any drawn floor above the creature hides it, so it cannot be clicked through
        // a roof.
        for (int32_t floor = drawn.floor + 1; floor <= view.top_floor && !hidden; ++floor)
            hidden = floor_covers_field(screen, assets, drawn.field_x, drawn.field_y, floor);
        if (hidden)
            continue;
        bool hit = false;
        // `drawn.x` is the middle of the hit box and `drawn.y` its top: 16 picture pixels to each
        // side and 32 down.
        if (layout.no_stretching)
            hit = std::abs(map_x - drawn.x) <= 16 && map_y - drawn.y >= 0 && map_y - drawn.y <= 32;
        else {
            // When stretched, the drawn point is scaled to the view and compared there, with a box
            // that grows with the view: one 900 pixels wide accepts 30 pixels to each side.
            const int64_t centre = int64_t(drawn.x) * width / render::map_width;
            const int64_t top = int64_t(drawn.y) * height / render::map_height;
            hit = std::abs(x - centre) <= width / 30 && y - top >= 0 && y - top <= height / 11;
        }
        if (hit)
            return drawn.creature;
    }
    return std::nullopt;
}

bool field_visible(const MapViewLayout& view, int32_t fx, int32_t fy)
{
    // Must come before the light lookup, which is only asked about fields inside the grid.
    if (fx < 0 || fy < 0 || fx >= view_fields_x || fy >= view_fields_y)
        return false;
    // The player's field and the eight around it count as visible however dark it is.
    if (std::abs(fx - player_field_x) <= 1 && std::abs(fy - player_field_y) <= 1)
        return true;
    return view.light.at(fx, fy).red != 0;
}

// Picks what a look means: the first thing from the bottom that is not ground or stack-ordered. In
// a stack of ground, chest and coin that is the chest, entry 1. When everything before the last
// entry lies below, the last one is taken whatever it is.
MenuThing look_thing(const content::AppearanceTable& items, const std::vector<state::Thing>& stack, const Position& position)
{
    if (stack.empty())
        return {};
    for (size_t index = 0; index + 1 < stack.size(); ++index)
        if (!lies_below(items, stack[index]))
            return entry_of(stack, index, position);
    return entry_of(stack, stack.size() - 1, position);
}

// Picks what a use means. Going up from the bottom, a force-use item wins at once, and otherwise
// the first plain item ends the search, so a force-use item above it is not reached. If neither
// turns up, the last entry is the candidate.
MenuThing top_use_thing(const content::AppearanceTable& items, const std::vector<state::Thing>& stack, const Position& position)
{
    if (stack.size() < 2)
        return stack.empty() ? MenuThing {} : entry_of(stack, 0, position);
    // The fallback may itself be a creature or a splash, which the last loop steps down from. For
    // ground with a creature on it the search finds nothing, starts at entry 1 and ends at the
    // ground, entry 0.
    size_t index = stack.size() - 1;
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        const state::Thing& thing = stack[i];
        if (item_has(items, thing, &content::Appearance::force_use))
            return entry_of(stack, i, position);
        if (is_creature(thing) || lies_below(items, thing))
            continue;
        index = i;
        break;
    }
    // A creature or a splash over the thing found is not what a click
    // means to use; the thing under them is.
    while (index > 0 && (is_creature(stack[index]) || item_has(items, stack[index], &content::Appearance::splash)))
        --index;
    return entry_of(stack, index, position);
}

// Picks the target of a use-with. Unlike `top_use_thing` it stops at a creature and returns it,
// since an item can be used on one: ground with a creature on it gives the creature.
MenuThing use_target_on_tile(const content::AppearanceTable& items, const std::vector<state::Thing>& stack,
    const Position& position)
{
    if (stack.empty())
        return {};
    size_t index = 0;
    for (; index + 1 < stack.size(); ++index) {
        const state::Thing& thing = stack[index];
        if (item_has(items, thing, &content::Appearance::force_use))
            return entry_of(stack, index, position);
        if (!lies_below(items, thing))
            break;
    }
    // Steps down one entry only, so that a splash on the ground gives the thing directly under it.
    if (index > 0 && item_has(items, stack[index], &content::Appearance::splash))
        --index;
    return entry_of(stack, index, position);
}

std::optional<uint8_t> inventory_slot_at(const GameScreen& screen, const ScreenLayout& layout, int32_t x, int32_t y)
{
    // A minimised inventory shows no slots, so its old boxes must not take clicks.
    if (screen.panels.inventory_minimised)
        return std::nullopt;
    for (uint8_t slot = 1; slot <= 10; ++slot) {
        // Slot boxes are relative to the sidebar and are moved to the screen before the test.
        const render::Rect box = inventory_slot_box(slot);
        if (rect_contains({ layout.sidebar.x + box.x, layout.sidebar.y + box.y, box.w, box.h }, x, y))
            return slot;
    }
    return std::nullopt;
}

// The lowest number from 0 to 14 without an open container. When all of these are taken the answer
// is 15, whether or not that one is open.
uint8_t free_container_number(const GameScreen& screen)
{
    for (uint8_t number = 0; number < 15; ++number)
        if (!screen.world.containers.contains(number))
            return number;
    return 15;
}

// Sends a click with no mode pending to the first area that takes it: map, mini-map, Battle
// window, trade window, then slots. An open dialog or an element under the pointer stops it before
// any of these.
void route_click(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y,
    uint32_t modifiers)
{
    const bool on_element = ui_element_at(assets, layout, screen, x, y).has_value();
    if (rect_contains(layout.map_view, x, y) && !screen.dialogs.open && !on_element) {
        click_map(screen, assets, layout, x - layout.map_view.x, y - layout.map_view.y, modifiers);
        return;
    }
    if (screen.dialogs.open || on_element)
        return;
    if (walk_to_minimap_point(screen, assets, layout, x, y))
        return;
    const int32_t top = column_top(screen, layout);
    // Alt stands in when no modifier is held, so that the shared battle handler sees a modifier
    // that asks for an attack.
    if (battle_creature_at(panel_scene(screen), layout.sidebar.x, top, x, y)) {
        // A plain click on a row attacks.
        battle_window_click(screen, assets, layout, x, y, modifiers_held(modifiers) ? modifiers : key::Alt);
        return;
    }
    // The trade window is asked first; a slot reacts here only with a modifier held.
    if (!trade_window_click(screen, layout.sidebar.x, top, x, y) && modifiers_held(modifiers))
        slot_click(screen, assets, layout, x, y, modifiers);
}

// Handles a click on the map, relative to its corner, by the current pointer mode. A pending mode
// uses the click up even if it leads to nothing, so a failed target never makes the player walk.
void click_map(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y,
    uint32_t modifiers)
{
    const MapViewLayout view = map_view_layout(view_scene(screen), assets);
    const PickedField field = screen_to_field(screen, assets, layout, view, x, y);
    switch (screen.pointer->mode) {
    case PointerMode::UseWith: {
        const MenuThing& used = screen.pointer->menu_context.use_thing;
        if (used.kind != MenuThing::Kind::Item)
            return;
        const std::optional<Position> position = view_field_world_position(screen, field);
        const state::Tile* tile = position ? state::tile_at(screen.world, *position) : nullptr;
        if (!tile)
            return;
        // The target is taken from the tile's stack, not from where creatures are drawn.
        const MenuThing target = use_target_on_tile(assets.appearances, tile->stack, *position);
        const auto trace = use_trace(screen, field_pick(field));
        // Ids from `first_monster_id` up are not players. Those are targeted by creature id; a
        // player goes out as the thing at that place in the stack, like an item.
        if (target.kind == MenuThing::Kind::Creature && target.creature_id >= first_monster_id)
            push_walking_command(screen.walking, screen.outbox,
                command::UseOnCreature { used.location, used.object_id, used.stack_position, target.creature_id,
                    trace });
        else if (target.kind != MenuThing::Kind::None)
            push_walking_command(screen.walking, screen.outbox,
                command::UseWith { used.location, used.object_id, used.stack_position, target.location,
                    target.object_id, target.stack_position, trace });
        return;
    }
    case PointerMode::ChooseTradePartner: {
        const MenuThing& offered = screen.pointer->menu_context.look_thing;
        if (offered.kind == MenuThing::Kind::None)
            return;
        const std::optional<uint32_t> partner = creature_at_point(screen, layout, view, assets, x, y);
        // A partner must be another player: monsters, the player and an empty spot all give the
        // status line instead.
        if (partner && *partner < first_monster_id && !is_player(screen, *partner))
            push_walking_command(screen.walking, screen.outbox,
                command::RequestTrade { offered.location, offered.object_id, offered.stack_position, *partner });
        else
            show_status(screen, choose_trade_partner_text);
        return;
    }
    case PointerMode::Dragging:
        drop_on_field(screen, assets, field, modifiers);
        return;
    default:
        break;
    }
    // With a modifier the click acts on the thing under it; without one it walks.
    if (modifiers_held(modifiers)) {
        click_map_thing(screen, assets, layout, x, y, modifiers);
        return;
    }
    const std::optional<Position>& player = screen.world.player_position;
    if (!player)
        return;
    // The walk goes to the field on the player's own floor, whatever floor was picked. From (100,
    // 200), field (10, 5) leads to (102, 199).
    const int32_t target_x = player->x + field.x - player_field_x;
    const int32_t target_y = player->y + field.y - player_field_y;
    if (representable(target_x, target_y))
        walk_to(screen, assets.appearances, Position { int16_t(target_x), int16_t(target_y), player->z }, 0, 1);
}

// Looks, uses, attacks or opens the menu for the thing under a point of the map. It gathers the
// target first, stores it, and only then lets the modifiers and the control setting choose the
// action.
void click_map_thing(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x,
    int32_t y, uint32_t modifiers)
{
    const MapViewLayout view = map_view_layout(view_scene(screen), assets);
    const PickedField field = screen_to_field(screen, assets, layout, view, x, y);
    // A dark field ends here, before the last pick and the menu context are changed.
    if (!field_visible(view, field.x, field.y)) {
        add_screen_message(screen.effects.messages, 22, "You can't see anything.");
        return;
    }
    const Pick pick = field_pick(field);
    screen.pointer->last_pick = pick;
    MenuThing look;
    MenuThing used;
    // Without a position or a tile both things stay empty, and the actions below then do nothing
    // with them.
    if (const std::optional<Position> position = view_field_world_position(screen, field))
        if (const state::Tile* tile = state::tile_at(screen.world, *position)) {
            look = look_thing(assets.appearances, tile->stack, *position);
            used = top_use_thing(assets.appearances, tile->stack, *position);
        }
    // Found by its drawn picture, so it may stand on another tile than the things looked up above.
    const std::optional<uint32_t> creature = creature_at_point(screen, layout, view, assets, x, y);
    // Replaces the whole context before any action: `open_item_menu` is given no thing, and the
    // second click of a use-with reads its item from here.
    screen.pointer->menu_context = MenuContext { std::nullopt, creature, std::nullopt, std::nullopt, look, used, std::nullopt };

    const bool other_creature = creature && !is_player(screen, *creature);
    const content::Appearance* used_appearance
        = used.kind == MenuThing::Kind::Item ? appearance_of(assets, used.object_id) : nullptr;
    // In classic control this decides between attacking and using. A force-use item under the
    // pointer is used even when a creature is drawn over it, and a click that finds nothing to use
    // does not attack either.
    const bool attacks = other_creature
        && (used.kind == MenuThing::Kind::Creature
            || (used.kind == MenuThing::Kind::Item && !(used_appearance && used_appearance->force_use)));
    // A free container number goes along, so that a container on the map opens in a window of its
    // own.
    const auto use = [&] { use_item(screen, assets, used, pick, free_container_number(screen)); };

    const bool shift = (modifiers & key::Shift) != 0;
    const bool ctrl = (modifiers & key::Ctrl) != 0;
    if (screen.settings.options.classic_control) {
        // Where there is nothing to look at, Shift and Ctrl fall through to
        // attacking and using.
        const bool has_look = look.kind != MenuThing::Kind::None;
        if (shift && has_look)
            look_at(screen, look);
        else if (ctrl && has_look)
            open_item_menu(screen, assets, layout);
        else if (attacks)
            toggle_attack(screen.combat, screen.walking, screen.outbox, *creature);
        else
            use();
        return;
    }
    // Outside classic control Alt is tested first and wins over Shift and Ctrl; without another
    // creature under it the click does nothing.
    if ((modifiers & key::Alt) != 0) {
        if (other_creature)
            toggle_attack(screen.combat, screen.walking, screen.outbox, *creature);
    } else if (shift)
        look_at(screen, look);
    else if (ctrl)
        use();
    else if (look.kind != MenuThing::Kind::None)
        open_item_menu(screen, assets, layout);
}

// True means the click fell on the open map, even if it led to no action, and tells `right_click`
// to look no further.
bool right_click_map(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y,
    uint32_t modifiers)
{
    if (!rect_contains(layout.map_view, x, y) || screen.dialogs.open || ui_element_at(assets, layout, screen, x, y))
        return false;
    click_map_thing(screen, assets, layout, x - layout.map_view.x, y - layout.map_view.y, modifiers);
    return true;
}

// Acts on the item in an inventory or container slot. True means a slot was hit, even an empty
// one, so the caller stops there.
bool slot_click(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y,
    uint32_t modifiers)
{
    protocol::ItemPlaceSlot place;
    state::Thing content = state::NoThing {};
    uint8_t opens_in = 0;
    if (const std::optional<uint8_t> slot = inventory_slot_at(screen, layout, x, y)) {
        place = { *slot, 0 };
        content = inventory_content(screen, *slot);
        // An inventory item opens in a free window, while an item inside a container passes that
        // container's number and so opens in its place.
        opens_in = free_container_number(screen);
    } else if (const std::optional<ContainerSlot> hit = container_slot_at(
                   panel_scene(screen), layout.sidebar.x, column_top(screen, layout), x, y, EmptySlots::Allowed);
               hit && hit->slot != 255) {
        // Containers are addressed from 64 up, after the plain slot numbers: slot 3 of container 2
        // is place 66, index 3.
        place = { uint16_t(64 + hit->container_id), hit->slot };
        content = container_content(screen, hit->container_id, hit->slot);
        opens_in = hit->container_id;
    } else
        return false;
    const MenuThing thing = slot_thing(place, content);
    if (thing.kind != MenuThing::Kind::Item)
        return true;
    const Pick pick = protocol::ClickSpotPlace { place };
    screen.pointer->last_pick = pick;
    // The same item serves for looking and using, and must be stored before the menu or a use-with
    // starts.
    screen.pointer->menu_context = MenuContext { std::nullopt, std::nullopt, std::nullopt, std::nullopt, thing, thing, std::nullopt };
    // Ctrl swaps the two actions and classic control swaps them back: a plain click opens the menu
    // and Ctrl uses, while in classic control a plain click uses and Ctrl opens the menu. Shift
    // looks in both.
    const bool ctrl = (modifiers & key::Ctrl) != 0;
    if ((modifiers & key::Shift) != 0)
        look_at(screen, thing);
    else if (!ctrl != screen.settings.options.classic_control)
        open_item_menu(screen, assets, layout);
    else
        use_item(screen, assets, thing, pick, opens_in);
    return true;
}

// Offers a right click to each area in turn and stops at the first that takes it. The order
// matters where areas share a column, and the mini-map comes last.
void right_click(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y,
    uint32_t modifiers)
{
    const std::optional<UiElement> element = ui_element_at(assets, layout, screen, x, y);
    if (!screen.dialogs.open && element)
        if (const auto* tab = std::get_if<element::ConsoleTab>(&*element)) {
            // The tab is selected first, as the menu call is not told which tab was hit.
            select_channel(screen.console, tab->tab_id);
            open_channel_tab_menu(screen, assets, layout);
            return;
        }
    // A side window's frame is the one element let through, because the window tests below cover
    // the area inside it.
    if (screen.dialogs.open || (element && !std::holds_alternative<element::SideWindowFrame>(*element)))
        return;
    const render::Rect text_rect = console_text_rect(layout.console);
    if (rect_contains(text_rect, x, y)) {
        open_console_text_menu(screen, assets, layout, console_line_at(assets, screen.console, text_rect, y));
        return;
    }
    if (right_click_map(screen, assets, layout, x, y, modifiers) || slot_click(screen, assets, layout, x, y, modifiers))
        return;
    const int32_t top = column_top(screen, layout);
    if (trade_window_click(screen, layout.sidebar.x, top, x, y))
        return;
    if (battle_window_click(screen, assets, layout, x, y, modifiers))
        return;
    // The VIP window opens its menu on an empty spot too; the flag says whether an entry was hit,
    // and the id 0 is only a filler without one.
    if (const VipHit vip = vip_entry_at(panel_scene(screen), layout.sidebar.x, top, x, y); vip.inside) {
        open_vip_menu(screen, assets, layout, vip.vip_id.has_value(), vip.vip_id.value_or(0));
        return;
    }
    if (in_skills_window(screen.panels, layout.sidebar.x, top, x, y)) {
        open_skills_menu(screen, assets, layout);
        return;
    }
    if (const std::optional<Position> position
        = minimap_position_at(screen.automap_view, screen.world.player_position, layout.sidebar.x, layout.sidebar.y, x, y)) {
        // Stays empty when no mark is under the pointer, and the menu then gets only the position.
        std::optional<std::array<uint16_t, 2>> mark;
        if (const auto hit = minimap_mark_hit(screen.automap, screen.automap_view, screen.world.player_position, layout.sidebar.x, layout.sidebar.y, x, y))
            mark = std::array<uint16_t, 2> { hit->x, hit->y };
        open_mark_menu(screen, assets, layout,
            MinimapPoint { uint16_t(position->x), uint16_t(position->y), uint16_t(position->z) }, mark);
    }
}

// Finishes a pending use-with, trade choice or drag at the clicked place. The map and the slots
// hand over to `click_map` and `drop_on_slot`, which branch on the mode; the Battle window is
// handled here.
void complete_pointer_mode(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x,
    int32_t y, uint32_t modifiers)
{
    if (rect_contains(layout.map_view, x, y)) {
        click_map(screen, assets, layout, x - layout.map_view.x, y - layout.map_view.y, modifiers);
        return;
    }
    // The mini-map is no target for any mode, so a click there simply walks.
    if (walk_to_minimap_point(screen, assets, layout, x, y))
        return;
    if (const std::optional<uint8_t> slot = inventory_slot_at(screen, layout, x, y)) {
        const protocol::ItemPlaceSlot place { *slot, 0 };
        drop_on_slot(screen, assets, place, slot_thing(place, inventory_content(screen, *slot)), modifiers);
        return;
    }
    const int32_t top = column_top(screen, layout);
    if (const std::optional<uint32_t> creature = battle_creature_at(panel_scene(screen), layout.sidebar.x, top, x, y)) {
        const MenuContext& context = screen.pointer->menu_context;
        if (screen.pointer->mode == PointerMode::ChooseTradePartner && context.look_thing.kind != MenuThing::Kind::None) {
            const MenuThing& offered = context.look_thing;
            // A trade needs a player, so a monster's row only gives the status line. The use-with
            // branch below is the other way round: a row accepts only monsters and refuses
            // players.
            if (*creature >= first_monster_id)
                show_status(screen, choose_trade_partner_text);
            else
                push_walking_command(screen.walking, screen.outbox,
                    command::RequestTrade { offered.location, offered.object_id, offered.stack_position, *creature });
        } else if (screen.pointer->mode == PointerMode::UseWith && context.use_thing.kind != MenuThing::Kind::None) {
            const MenuThing& used = context.use_thing;
            if (*creature >= first_monster_id)
                push_walking_command(screen.walking, screen.outbox,
                    command::UseOnCreature { used.location, used.object_id, used.stack_position, *creature,
                        use_trace(screen, protocol::ClickSpotOther { battle_row_of(screen, *creature) }) });
            else
                show_status(screen, "You are not allowed to shoot directly on players.");
        }
        return;
    }
    // Only a drag may end on an empty container slot; the other modes need a thing there, so empty
    // slots are refused for them.
    const bool dragging = screen.pointer->mode == PointerMode::Dragging;
    const std::optional<ContainerSlot> hit = container_slot_at(
        panel_scene(screen), layout.sidebar.x, top, x, y, dragging ? EmptySlots::Allowed : EmptySlots::Refused);
    // Slot 255 is a hit on a container that names no slot, so there is no place to act on.
    if (!hit || hit->slot == 255)
        return;
    const auto open = screen.world.containers.find(hit->container_id);
    // While dragging, the first free slot after the last item takes a drop
    // too; slots past it are not places of their own.
    if (dragging && (open == screen.world.containers.end() || hit->slot > open->second.items.size()))
        return;
    const protocol::ItemPlaceSlot place { uint16_t(64 + hit->container_id), hit->slot };
    drop_on_slot(screen, assets, place, slot_thing(place, container_content(screen, hit->container_id, hit->slot)),
        modifiers);
}

// Applies the pending mode to one slot; `thing` is what the slot holds now and has no kind when it
// is empty.
void drop_on_slot(GameScreen& screen, const render::Assets& assets, const protocol::ItemPlaceSlot& place,
    const MenuThing& thing, uint32_t modifiers)
{
    switch (screen.pointer->mode) {
    case PointerMode::UseWith: {
        const MenuThing& used = screen.pointer->menu_context.use_thing;
        // Using an item with an empty slot sends nothing.
        if (used.kind == MenuThing::Kind::None || thing.kind != MenuThing::Kind::Item)
            return;
        push_walking_command(screen.walking, screen.outbox,
            command::UseWith { used.location, used.object_id, used.stack_position, place, thing.object_id,
                thing.stack_position, use_trace(screen, protocol::ClickSpotPlace { place }) });
        return;
    }
    case PointerMode::ChooseTradePartner:
        // A slot never holds a trade partner, so the hint is shown again.
        show_status(screen, choose_trade_partner_text);
        return;
    case PointerMode::Dragging:
        // Letting go over the slot the drag started from is no move and sends nothing.
        if (screen.pointer->drag_source.location && *screen.pointer->drag_source.location == protocol::ItemPlace { place })
            return;
        drop_drag_source(screen, assets, place, modifiers);
        return;
    default:
        return;
    }
}

} // namespace qm::client
