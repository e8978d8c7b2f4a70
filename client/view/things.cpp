/*
 * Turns item numbers, tiles and outfits into sprites pushed on the map painter. For an item the
 * path is appearance lookup, then pattern, then frame, then an index into the flat sprite list,
 * from which the tiles are pushed layer by layer. A tile stack first finds its hanging thing and
 * hook, then draws its things one at a time, carrying a running elevation that shifts later ones
 * up and left. Outfits share the index arithmetic but push their own command with colours and an
 * optional mask. Nothing is kept here between calls: the animation tick, the scroll offset and the
 * lights belong to the painter.
 */
#include "client/view/things.h"

#include "render/light.h"

namespace qm::client {
namespace {

// A remainder that is never negative.
int32_t wrap(int32_t value, int32_t count)
{
    // Most things have one pattern a way; that spares a division.
    if (count == 1)
        return 0;
    // The C++ remainder takes the sign of the value, so -1 % 4 is -1 and becomes 3 below. A count
    // of 0 would divide by zero, so callers pass counts through `at_least_one`.
    const int32_t rest = value % count;
    return rest < 0 ? rest + count : rest;
}

int32_t at_least_one(uint8_t count) { return count == 0 ? 1 : count; }

// Pushes the width x height tiles that start at sprite index `first`, row by
// row; tile (r, c) at (x - 32 c, y - 32 r).
void push_tiles_from(MapPainter& map, const content::Appearance& shape, uint64_t first, int32_t x, int32_t y)
{
    // The index runs without gaps because column and row are the two fastest-changing parts of
    // `item_sprite_index`. A width or height of 0 pushes nothing.
    for (int32_t row = 0; row < shape.height; ++row)
        for (int32_t column = 0; column < shape.width; ++column)
            push_map_sprite(map, sprite_at(shape, first + uint64_t(row) * shape.width + uint64_t(column)),
                x - 32 * column, y - 32 * row);
}

bool has_hook(const content::Appearance* appearance)
{
    return appearance != nullptr && (appearance->hook_south || appearance->hook_east);
}

bool is_hangable(const content::Appearance* appearance) { return appearance != nullptr && appearance->hangable; }

int32_t add_elevation(int32_t elevation, const content::Appearance* appearance)
{
    if (appearance == nullptr)
        return elevation;
    // The cap applies at each step: 20 plus 8 gives 24, not 28.
    return std::min(elevation + int32_t(appearance->elevation), max_elevation);
}

} // namespace

uint8_t fluid_pattern(uint8_t fluid_kind)
{
    // The size check keeps a kind past the table from reading outside it.
    return fluid_kind < fluid_patterns.size() ? fluid_patterns[fluid_kind] : uint8_t(0);
}

uint8_t count_pattern(uint8_t count)
{
    if (count <= 1)
        return 0;
    if (count <= 4)
        return uint8_t(count - 1);
    if (count < 10)
        return 4;
    if (count < 25)
        return 5;
    if (count < 50)
        return 6;
    return 7;
}

size_t item_sprite_index(const content::Appearance& look, const SpriteSlot& slot)
{
    // The parts nest from the slowest, frame, to the fastest, column. With width 2, height 1, 2
    // layers and 4 x 1 x 1 patterns, frame 1, pattern x 2, layer 1, row 0, column 1 gives 1, then
    // 6, 13, 13 and finally 27. A part beyond its own dimension can still land inside the list on
    // another tile, which a check against the list's end does not catch, so parts must be kept in
    // range beforehand.
    const size_t pattern = (size_t(slot.frame) * look.pattern_z + slot.pattern_z) * look.pattern_y + slot.pattern_y;
    return (((pattern * look.pattern_x + slot.pattern_x) * look.layers + slot.layer) * look.height + slot.row)
        * look.width
        + slot.column;
}

uint64_t sprite_index(const content::Appearance& shape, const SpritePick& pick)
{
    return item_sprite_index(shape,
        { uint32_t(pick.frame), uint32_t(pick.pattern.x), uint32_t(pick.pattern.y), uint32_t(pick.pattern.z),
            uint32_t(pick.layer), uint32_t(pick.row), uint32_t(pick.column) });
}

uint16_t sprite_at(const content::Appearance& shape, uint64_t index)
{
    // The comparison is made on the full 64-bit index, before it is narrowed to `size_t`.
    return index < shape.sprites.size() ? shape.sprites[size_t(index)] : uint16_t(0);
}

const content::Appearance* item_appearance(const content::AppearanceTable& table, uint16_t item_id)
{
    return content::find_appearance(table.items, item_id);
}

Pattern pattern_of(const content::Appearance* appearance, uint8_t data, const Position& position,
    HookSelector selector)
{
    if (appearance == nullptr)
        return {};
    const int32_t across = at_least_one(appearance->pattern_x);
    const int32_t down = at_least_one(appearance->pattern_y);
    const int32_t depth = at_least_one(appearance->pattern_z);
    // Level 7 shows depth pattern 0 and level 6 pattern 1; level 8 gives -1, which wraps to 3 when
    // the depth is 4.
    const int32_t level_pattern = wrap(7 - position.z, depth);
    // Hangable things are settled first, so neither their data byte nor their x and y matter.
    // South needs at least two patterns across and East at least three; with fewer, or with no
    // hook, pattern 0 is shown.
    if (appearance->hangable) {
        int32_t x = 0;
        if (selector == HookSelector::South && appearance->pattern_x > 1)
            x = 1;
        else if (selector == HookSelector::East && appearance->pattern_x >= 3)
            x = 2;
        return { x, 0, level_pattern };
    }
    // Counts and fluids choose their pattern as the item's icon does.
    if ((appearance->stackable && uint8_t(appearance->pattern_x * appearance->pattern_y) > 7)
        || appearance->fluid_container || appearance->splash) {
        // The depth pattern is 0 here whatever the level. A stackable item that is no fluid
        // container or splash and has 7 patterns or fewer goes by its position instead.
        const ItemPattern pattern = item_icon_pattern(*appearance, data);
        return { int32_t(pattern.x), int32_t(pattern.y), 0 };
    }
    // Neighbouring squares show neighbouring patterns, so a picture can span several squares: x
    // 101 and y 50 with 4 x 4 patterns give (1, 2).
    return { wrap(position.x, across), wrap(position.y, down), level_pattern };
}

void push_thing_tiles(MapPainter& map, const content::Appearance& shape, int32_t layer, const Pattern& pattern,
    int32_t frame, int32_t x, int32_t y)
{
    // Neither displacement nor light is handled here; the caller passes an anchor that already
    // allows for them.
    push_tiles_from(map, shape, sprite_index(shape, { layer, pattern, frame, 0, 0 }), x, y);
}

namespace {

void draw_appearance(MapPainter& map, const content::Appearance* appearance, uint8_t data, const Position& position,
    int32_t x, int32_t y, ThingLight light, HookSelector selector)
{
    if (appearance == nullptr)
        return;
    const Pattern pattern = pattern_of(appearance, data, position, selector);
    const int32_t left = x - appearance->displacement_x;
    const int32_t top = y - appearance->displacement_y;
    // The light comes before the check for layers, so an appearance without layers still gives
    // light. It follows the displaced anchor, and `adds_lights` can turn it off for the whole map.
    if (light == ThingLight::On && appearance->light_brightness > 0 && adds_lights(map))
        add_map_light(map, left + map.state.scroll_x + 48, top + map.state.scroll_y + 48,
            appearance->light_brightness, render::color_from_cube(uint8_t(appearance->light_color)));
    // Each frame lasts 5 ticks: tick 37 with 4 frames gives 7, then frame 3. The unsigned cast
    // keeps the frame from being negative, and the test for one frame or none avoids a remainder
    // by 0.
    const int32_t frame = appearance->frames <= 1
        ? 0
        : int32_t(uint32_t(map.state.animation_tick) / 5 % uint32_t(appearance->frames));
    if (appearance->layers == 0)
        return;
    // The layers lie one after another, each of width x height tiles.
    const uint64_t first = sprite_index(*appearance, { 0, pattern, frame, 0, 0 });
    // One layer's tiles are contiguous, so the next layer starts width x height further on: 4
    // further for a 2 x 2 shape. The index is thus worked out once, not for each tile.
    const uint64_t layer_tiles = uint64_t(appearance->width) * appearance->height;
    for (int32_t layer = 0; layer < appearance->layers; ++layer)
        push_tiles_from(map, *appearance, first + uint64_t(layer) * layer_tiles, left, top);
}

} // namespace

void draw_thing(MapPainter& map, const content::AppearanceTable& table, uint16_t item_id, uint8_t data,
    const Position& position, int32_t x, int32_t y, ThingLight light, HookSelector selector)
{
    draw_appearance(map, item_appearance(table, item_id), data, position, x, y, light, selector);
}

HangingThing top_thing(const content::AppearanceTable& table, const state::Tile& tile)
{
    HangingThing hanging;
    const auto appearance_of = [&](uint16_t id) { return item_appearance(table, id); };
    // The first hangable thing wins, sought on the ground, then in the top items, then in the
    // ordinary items; the loops stop once a place is set.
    if (tile.ground && is_hangable(appearance_of(tile.ground->item_id))) {
        hanging.place = HangingThing::Place::Ground;
    } else {
        for (size_t index = 0; index < tile.top_items.size() && hanging.place == HangingThing::Place::None; ++index)
            if (is_hangable(appearance_of(tile.top_items[index].item_id)))
                hanging = { HangingThing::Place::Top, index, HookSelector::None };
        for (size_t index = 0; index < tile.ordinary_items.size() && hanging.place == HangingThing::Place::None;
             ++index)
            if (is_hangable(appearance_of(tile.ordinary_items[index].item_id)))
                hanging = { HangingThing::Place::Ordinary, index, HookSelector::None };
    }
    if (hanging.place == HangingThing::Place::None)
        return hanging;

    // The hook is sought separately in the same order, so it may belong to a different thing than
    // the hanging one.
    const content::Appearance* hook = nullptr;
    if (tile.ground && has_hook(appearance_of(tile.ground->item_id)))
        hook = appearance_of(tile.ground->item_id);
    for (size_t index = 0; index < tile.top_items.size() && hook == nullptr; ++index)
        if (has_hook(appearance_of(tile.top_items[index].item_id)))
            hook = appearance_of(tile.top_items[index].item_id);
    for (size_t index = 0; index < tile.ordinary_items.size() && hook == nullptr; ++index)
        if (has_hook(appearance_of(tile.ordinary_items[index].item_id)))
            hook = appearance_of(tile.ordinary_items[index].item_id);
    // A thing with both hooks counts as facing south.
    if (hook != nullptr)
        hanging.selector = hook->hook_south ? HookSelector::South : HookSelector::East;
    return hanging;
}

StackResult draw_tile_stack(MapPainter& map, const content::AppearanceTable& table, const state::Tile& tile,
    const Position& position, int32_t x, int32_t y, StackDrawing drawing)
{
    StackResult result;
    // Measuring must take the same things as drawing, so top items of order `Top` are left out in
    // both. The corpse flag stays false in this mode.
    if (drawing == StackDrawing::ElevationOnly) {
        if (tile.ground)
            result.elevation = add_elevation(result.elevation, item_appearance(table, tile.ground->item_id));
        for (const state::TopItem& item : tile.top_items)
            if (item.order != content::StackOrder::Top)
                result.elevation = add_elevation(result.elevation, item_appearance(table, item.item_id));
        for (const state::OrdinaryItem& item : tile.ordinary_items)
            result.elevation = add_elevation(result.elevation, item_appearance(table, item.item_id));
        return result;
    }

    const HangingThing hanging = top_thing(table, tile);
    // At most one thing on the tile gets the hook's selector. The ground is asked for with index
    // 0, which is the index `top_thing` leaves for it.
    const auto selector_for = [&](HangingThing::Place place, size_t index) {
        return hanging.place == place && hanging.index == index ? hanging.selector : HookSelector::None;
    };
    // A thing is drawn before its own elevation is added, so it is raised only by what lies below.
    // With elevations of 8 each, the first is drawn at (x, y), the second at (x - 8, y - 8) and
    // the third at (x - 16, y - 16).
    const auto take = [&](uint16_t item_id, uint8_t data, HookSelector selector) {
        const content::Appearance* appearance = item_appearance(table, item_id);
        draw_appearance(map, appearance, data, position, x - result.elevation, y - result.elevation, ThingLight::On,
            selector);
        result.elevation = add_elevation(result.elevation, appearance);
        result.lying_corpse = result.lying_corpse || (appearance != nullptr && appearance->lying_corpse);
    };
    if (tile.ground)
        take(tile.ground->item_id, tile.ground->data, selector_for(HangingThing::Place::Ground, 0));
    // The index counts skipped items too, since `hanging.index` refers to the whole list.
    for (size_t index = 0; index < tile.top_items.size(); ++index) {
        const state::TopItem& item = tile.top_items[index];
        if (item.order != content::StackOrder::Top)
            take(item.item_id, item.data, selector_for(HangingThing::Place::Top, index));
    }
    // The test comes before the decrement takes effect in the body, so the unsigned index ends
    // after 0 and an empty list runs no step.
    for (size_t index = tile.ordinary_items.size(); index-- > 0;) {
        const state::OrdinaryItem& item = tile.ordinary_items[index];
        take(item.item_id, item.data, selector_for(HangingThing::Place::Ordinary, index));
    }
    return result;
}

void draw_outfit(MapPainter& map, const content::AppearanceTable& table, const protocol::Outfit& outfit,
    uint8_t direction, int32_t phase, int32_t x, int32_t y)
{
    if (outfit.look_type == 0) {
        // The item number is spread over two colour bytes, low byte first: head 16 and body 2 give
        // 528. Number 0 draws nothing.
        const uint16_t item_id = uint16_t(outfit.head + 256 * outfit.body);
        // The position is chosen so that the item shows its first pattern.
        if (item_id != 0)
            draw_thing(map, table, item_id, 0, Position { int16_t(0x8080), int16_t(0x8200), 7 }, x, y,
                ThingLight::On, HookSelector::None);
        return;
    }
    const content::Appearance* shape = content::find_appearance(table.outfits, outfit.look_type);
    if (shape == nullptr || shape->width == 0 || shape->height == 0)
        return;
    const render::Size area = sprite_test_size(map);
    const render::Rect clip { 0, 0, area.width, area.height };
    const render::command::OutfitColors colours { outfit.head, outfit.body, outfit.legs, outfit.feet };
    // A direction past the patterns wraps round: 5 with 4 patterns gives 1.
    const int32_t across = direction % at_least_one(shape->pattern_x);
    const int32_t left = x - shape->displacement_x;
    const int32_t top = y - shape->displacement_y;
    // Row 0 is the body and is drawn even when the pattern count is 0. Row 1 needs bit 0 of
    // `addons` and row 2 bit 1, so a value of 2 shows only the second add-on.
    for (int32_t row_pattern = 0; row_pattern < at_least_one(shape->pattern_y) && row_pattern < 3; ++row_pattern) {
        // Rows 1 and 2 are the add-ons, drawn only when worn.
        if (row_pattern > 0 && (outfit.addons & (1 << (row_pattern - 1))) == 0)
            continue;
        const Pattern pattern { across, row_pattern, 0 };
        for (int32_t row = 0; row < shape->height; ++row)
            for (int32_t column = 0; column < shape->width; ++column) {
                const int32_t tile_x = left - 32 * column;
                const int32_t tile_y = top - 32 * row;
                // Only tiles wholly outside the area are dropped: at x -31 one pixel column still
                // shows, at -32 none.
                if (tile_x + 32 <= 0 || tile_y + 32 <= 0 || tile_x >= area.width || tile_y >= area.height)
                    continue;
                const uint64_t index = sprite_index(*shape, { 0, pattern, phase, row, column });
                if (index >= shape->sprites.size())
                    continue;
                // Layer 1 holds the mask for the same tile. Without a second layer, or with an
                // index past the list, the mask stays empty and the tile is still drawn.
                std::optional<uint16_t> mask;
                if (shape->layers >= 2) {
                    const uint64_t mask_index = sprite_index(*shape, { 1, pattern, phase, row, column });
                    if (mask_index < shape->sprites.size())
                        mask = shape->sprites[size_t(mask_index)];
                }
                map.painter.list->commands.push_back(
                    { render::command::Outfit { shape->sprites[size_t(index)], colours, tile_x, tile_y, mask }, clip });
            }
    }
}

} // namespace qm::client
