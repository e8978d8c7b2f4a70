/*
 * Turns one view field into draw commands, and also fills the label and rising-text lists that the
 * caller passes in. draw_tile is the entry: the tile stack comes first and yields an elevation,
 * then creatures from the surrounding tiles are collected, ordered and drawn shifted by it, then
 * effects, then top items. What is painted depends on that order, since later commands cover
 * earlier ones. A null list pointer turns off part of the work, which is how a neighbour is
 * redrawn. The effects must have gone through group_field_effects first, because each field finds
 * its own by binary search.
 */
#include "client/view/field.h"

#include "client-state/state.h"
#include "client/ui/combat_state.h"
#include "client/view/creature_walk.h"
#include "client/view/things.h"
#include "client/view/world_effects.h"
#include "render/light.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>

namespace qm::client {
namespace {

// One creature found near the field. The pointer refers into the tile's own creature list, so an
// entry must not outlive the grid's tiles or a change to them.
struct Collected {
    const protocol::CreatureThing* creature = nullptr;
    protocol::Outfit outfit;
    uint8_t light_level = 0;
    uint8_t light_colour = 0;
    int32_t field_x = 0;       // Of its own tile.
    int32_t field_y = 0;
    int32_t dx = 0;            // From the field being drawn, displacement removed.
    int32_t dy = 0;
    int32_t displacement_x = 0;
    int32_t displacement_y = 0;
    Position position;         // Of its own tile.
};

// At most ten creatures are drawn on a field; kept on the stack, as every
// field of every floor collects them.
struct CollectedList {
    // Slots from count onwards hold default values; begin and end cover just the filled part.
    std::array<Collected, max_creatures_per_field> entries;
    size_t count = 0;

    Collected* begin() { return entries.data(); }
    Collected* end() { return entries.data() + count; }
};

// Sorting and searching both use this key, so its order of floor, x, y must stay the same for
// both.
std::tuple<int32_t, int32_t, int32_t> field_key(const ViewEffect& effect)
{
    return { effect.floor, effect.field_x, effect.field_y };
}

bool is_player_creature(const ViewScene& scene, uint32_t id)
{
    return scene.world.player_id && *scene.world.player_id == id;
}

// A creature thing that carries only its facing takes its looks from the
// world's record of the creature.
void take_looks(const ViewScene& scene, const protocol::CreatureThing& creature, Collected& out)
{
    // The thing's own looks are copied first, so a turn-only creature without a record in the
    // world keeps these values.
    out.outfit = creature.outfit;
    out.light_level = creature.light_level;
    out.light_colour = creature.light_color;
    if (!creature.turn_only)
        return;
    if (const auto found = scene.world.looks.find(creature.id); found != scene.world.looks.end()) {
        out.outfit = found->second.outfit;
        out.light_level = found->second.light_level;
        out.light_colour = found->second.light_color;
    }
}

// Packs an item number into two outfit colours, low part in head and high part in body: head 10
// and body 2 give 522. Callers use it when look_type is 0, and a result of 0 then means invisible.
uint16_t item_look(const protocol::Outfit& outfit) { return uint16_t(outfit.head + 256 * outfit.body); }

// Four fills of a frame two pixels thick, each cut to the sprite-test area.
void push_square(MapPainter& map, int32_t x, int32_t y, int32_t size, render::Color colour)
{
    const render::Size area = sprite_test_size(map);
    const render::Rect bounds { 0, 0, area.width, area.height };
    // The left and right sides leave out the corners so that no pixel is filled twice. For size 32
    // they are 2 x 28, starting 2 pixels down, between two strips of 32 x 2.
    const render::Rect sides[] = {
        { x, y, size, 2 },
        { x, y + 2, 2, size - 4 },
        { x + size - 2, y + 2, 2, size - 4 },
        { x, y + size - 2, size, 2 },
    };
    for (const render::Rect& side : sides) {
        const render::Rect cut = render::intersect(side, bounds);
        if (cut.w > 0 && cut.h > 0)
            map.painter.list->commands.push_back({ render::command::Fill { colour, cut }, bounds });
    }
}

// The outfit's animation phase: always running for outfits that animate
// standing still, else the walking frames cycling every 8 pixels of a step.
int32_t animation_phase(const MapPainter& map, const ViewContext& context, uint32_t creature,
    const content::Appearance* shape)
{
    // A missing shape or a frame count of 0 counts as one frame, which keeps the modulo below from
    // dividing by zero.
    const int32_t frames = shape == nullptr || shape->frames == 0 ? 1 : shape->frames;
    if (shape != nullptr && shape->animate_always)
        return int32_t(uint32_t(map.state.animation_tick) / 3 % uint32_t(frames));
    const auto found = context.scene.effects.steps.find(creature);
    // Fewer than two frames must leave here, as the last line takes a remainder by frames - 1.
    if (found == context.scene.effects.steps.end() || frames < 2)
        return 0;
    const StepAnimation& step = found->second;
    const bool time_over = context.now - step.start >= step_time(step);
    // An ended step holds phase 1 until its time is over, then the creature stands in phase 0.
    if (step.ended)
        return time_over ? 0 : 1;
    const PixelOffset offset = step_offset(step, context.now);
    if (offset.x == 0 && offset.y == 0 && time_over)
        return 0;
    // Phase 0 is kept for standing, so walking cycles through 1 to frames - 1. With 3 frames, an
    // offset of 12 gives 12 / 8 = 1, 1 % 2 + 1 = 2, and an offset of 20 gives 2 % 2 + 1 = 1. The
    // larger axis counts, so a diagonal step animates as well.
    return std::max(std::abs(offset.x), std::abs(offset.y)) / 8 % (frames - 1) + 1;
}

// Scans the 3 x 3 tiles column by column and keeps the creatures whose displaced position falls on
// this field. The list comes out in scan order and still needs order_creatures.
void collect_creatures(const ViewContext& context, const ViewField& field, CollectedList& collected)
{
    const content::AppearanceTable& table = context.assets.appearances;
    for (int32_t nx = field.x - 1; nx <= field.x + 1; ++nx)
        for (int32_t ny = field.y - 1; ny <= field.y + 1; ++ny) {
            const state::Tile* tile = tile_in_view(context.grid, nx, ny, field.floor);
            if (tile == nullptr)
                continue;
            for (const protocol::CreatureThing& creature : tile->creatures) {
                // The limit applies in scan order, before sorting, and the return leaves all the
                // loops. It also guards the write at the end of the loop body.
                if (collected.count >= max_creatures_per_field)
                    return;
                Collected entry;
                entry.creature = &creature;
                take_looks(context.scene, creature, entry);
                if (entry.outfit.look_type != 0) {
                    if (const auto* shape = content::find_appearance(table.outfits, entry.outfit.look_type)) {
                        entry.displacement_x = shape->displacement_x;
                        entry.displacement_y = shape->displacement_y;
                    }
                } else if (item_look(entry.outfit) != 0) {
                    if (const auto* shape = content::find_appearance(table.items, item_look(entry.outfit))) {
                        entry.displacement_x = shape->displacement_x;
                        entry.displacement_y = shape->displacement_y;
                    }
                } else {
                    // Invisible: only players are shown, as a shimmer.
                    if (!is_player_creature(context.scene, creature.id) && creature.id >= first_monster_id)
                        continue;
                    // This moves the shimmer's square 8 pixels up and left. draw_creature adds the
                    // 8 back and takes it off again for the sprite, so both land on the same
                    // corner.
                    entry.displacement_x = 8;
                    entry.displacement_y = 8;
                }
                const PixelOffset walk = creature_walk_offset(context.scene, creature.id, context.now);
                entry.dx = walk.x + (nx - field.x) * 32 - entry.displacement_x;
                entry.dy = walk.y + (ny - field.y) * 32 - entry.displacement_y;
                // Neighbouring fields see the same creature 32 pixels apart, so a window of 32
                // values lets one field claim it. With displacement 8 and a walk offset of 20, its
                // own column gets 20 - 8 = 12 and rejects it, while the column to the east gets 20
                // - 32 - 8 = -20 and takes it.
                if (entry.dx < -31 || entry.dx > 0 || entry.dy < -31 || entry.dy > 0)
                    continue;
                entry.field_x = nx;
                entry.field_y = ny;
                entry.position = view_field_position(context.grid.player, context.grid.player_floor, nx, ny, field.floor);
                collected.entries[collected.count++] = entry;
            }
        }
}

// Ascending by dy, then by dx; of equals the later one comes first, as an
// exchange sort that swaps on "not greater" leaves them.
void order_creatures(CollectedList& list)
{
    auto& collected = list.entries;
    // Quadratic, but over ten entries at most. The "<=" on dx is not a strict ordering, so this
    // condition cannot be handed to std::sort as it stands.
    for (size_t i = 0; i < list.count; ++i)
        for (size_t j = i + 1; j < list.count; ++j)
            if (collected[j].dy < collected[i].dy
                || (collected[j].dy == collected[i].dy && collected[j].dx <= collected[i].dx))
                std::swap(collected[i], collected[j]);
}

void push_label(const ViewContext& context, const Collected& entry, const ViewField& field, int32_t x, int32_t y,
    std::vector<CreatureLabel>& labels)
{
    const ViewScene& scene = context.scene;
    const protocol::CreatureThing& creature = *entry.creature;
    const bool is_player = is_player_creature(scene, creature.id);
    const auto record = scene.world.creatures.find(creature.id);
    const bool known = record != scene.world.creatures.end();
    // The world's record takes precedence over the values carried by the creature thing, here and
    // for the name and shield below.
    const uint8_t health = known ? record->second.health : creature.health;
    // The player's own creature skips these checks and gets a label even at health 0. Others must
    // be alive, on the player's floor and within 7 columns and 5 rows.
    if (!is_player) {
        const Position& player = context.grid.player;
        if (!scene.world.player_position || entry.position.z != player.z || health == 0
            || std::abs(entry.position.x - player.x) > 7 || std::abs(entry.position.y - player.y) > 5)
            return;
        if (creature.id >= first_monster_id && entry.outfit.look_type == 0 && item_look(entry.outfit) == 0)
            return;
    }
    CreatureLabel label;
    label.name = known ? record->second.name : creature.name.value_or(std::string {});
    label.field_x = entry.field_x;
    label.field_y = entry.field_y;
    label.creature = creature.id;
    label.x = x;
    label.y = y;
    label.floor = field.floor;
    label.is_player = is_player;
    label.light = entry.light_level;
    label.health = health;
    label.skull = known ? creature_square_colour(scene.effects, scene.world, creature.id, context.now) : creature.skull;
    label.shield = known ? record->second.shield : creature.shield;
    labels.push_back(std::move(label));
}

// Takes x and y as the displaced corner, already shifted by elevation. Squares go under the body;
// the light and the label depend on which lists were given.
void draw_creature(MapPainter& map, const ViewContext& context, const Collected& entry, const ViewField& field,
    int32_t x, int32_t y, std::vector<AnimatedTextLabel>* animated_texts, std::vector<CreatureLabel>* labels)
{
    const ViewScene& scene = context.scene;
    const content::AppearanceTable& table = context.assets.appearances;
    const protocol::CreatureThing& creature = *entry.creature;

    // With a target square present, the mark moves inside it: 28 pixels wide, starting 2 pixels
    // in, so both frames stay visible.
    int32_t inset = 0;
    if (creature.id != 0)
        if (const auto colour = target_square_colour(scene, creature.id)) {
            push_square(map, x, y, 32, *colour);
            inset = 2;
        }
    if (const auto mark = scene.effects.creature_marks.find(creature.id);
        mark != scene.effects.creature_marks.end() && context.now - mark->second.time <= 1000)
        push_square(map, x + inset, y + inset, 32 - 2 * inset, render::color_from_cube(mark->second.colour));

    // Collecting took the displacement out of the position; the sprites are placed from the point
    // before that, while squares and labels use x and y.
    const int32_t at_x = x + entry.displacement_x;
    const int32_t at_y = y + entry.displacement_y;
    uint8_t direction = creature_walk_direction(scene, creature.id);
    // A walk direction of 255 means there is none to use, so the creature's facing applies.
    if (direction == 255)
        direction = uint8_t(creature.facing);
    if (entry.outfit.look_type != 0) {
        const content::Appearance* shape = content::find_appearance(table.outfits, entry.outfit.look_type);
        draw_outfit(map, table, entry.outfit, direction, animation_phase(map, context, creature.id, shape), at_x, at_y);
    } else if (item_look(entry.outfit) != 0) {
        draw_outfit(map, table, entry.outfit, direction, 0, at_x, at_y);
    } else if (table.effects.size() >= 14) {
        // Cycles through frames 1 to 3, changing every three ticks: tick 7 gives 7 / 3 = 2, then 2
        // % 3 + 1 = 3. Frame 0 is not used.
        const uint32_t frame = uint32_t(map.state.animation_tick) / 3 % 3 + 1;
        draw_shape_sprites(map, table.effects[13], 0, 0, int32_t(frame), at_x - 8, at_y - 8);
    }

    // A neighbour's redraw passes no text list; adding light there would count the same creature
    // twice.
    if (animated_texts != nullptr && adds_lights(map)) {
        // Undoes the scroll and the one-field margin from draw_tile, then adds 16 to reach the
        // middle. Field 3 with scroll 10 has x = 54, and 54 + 10 + 48 = 112, which is 3 * 32 + 16.
        const int32_t light_x = x + map.state.scroll_x + 48;
        const int32_t light_y = y + map.state.scroll_y + 48;
        add_map_light(map, light_x, light_y, entry.light_level, render::color_from_cube(entry.light_colour));
        // The player's own creature gets a weak white light when its own level is 0 or 1, so its
        // surroundings are not left without any.
        if (is_player_creature(scene, creature.id) && entry.light_level <= 1)
            add_map_light(map, light_x, light_y, 2, { 255, 255, 255 });
    }
    if (labels != nullptr)
        push_label(context, entry, field, x, y, *labels);
}

} // namespace

FieldEffects group_field_effects(std::vector<ViewEffect> effects)
{
    // Reversing must come before the stable sort, which keeps the order among equals: arrivals A,
    // B, C on one field end as C, B, A. Reversing afterwards would break the ascending keys that
    // effects_of_field searches.
    std::reverse(effects.begin(), effects.end());
    std::stable_sort(effects.begin(), effects.end(),
        [](const ViewEffect& a, const ViewEffect& b) { return field_key(a) < field_key(b); });
    return { std::move(effects) };
}

// The span points into the grouped vector, so that must stay alive and unchanged while the span is
// used. A field without effects gives an empty span.
std::span<const ViewEffect> effects_of_field(const FieldEffects& grouped, int32_t fx, int32_t fy, int32_t floor)
{
    const auto key = std::make_tuple(floor, fx, fy);
    const auto first = std::lower_bound(grouped.effects.begin(), grouped.effects.end(), key,
        [](const ViewEffect& effect, const auto& wanted) { return field_key(effect) < wanted; });
    auto last = first;
    while (last != grouped.effects.end() && field_key(*last) == key)
        ++last;
    return { first, last };
}

std::optional<render::Color> target_square_colour(const ViewScene& scene, uint32_t creature)
{
    const std::optional<uint32_t>& followed = scene.followed;
    const std::optional<uint32_t>& hovered = scene.battle_hovered;
    const std::optional<uint32_t>& attacked = scene.attacked;
    if (creature == 0)
        return std::nullopt;
    // Being followed wins over being hovered, and hovered over attacked. Hovering a followed or
    // attacked creature picks the lighter shade. An empty optional never equals a number, so unset
    // targets need no check.
    if (creature == followed)
        return creature == hovered ? render::Color { 0xB4, 0xF8, 0xB4 } : render::Color { 0x40, 0xE0, 0x40 };
    if (creature == hovered)
        return creature == attacked ? render::Color { 0xF8, 0xA4, 0xA4 } : render::Color { 0xF8, 0xF8, 0xF8 };
    if (creature == attacked)
        return render::Color { 0xE0, 0x40, 0x40 };
    return std::nullopt;
}

void draw_tile(MapPainter& map, const ViewContext& context, const ViewField& field,
    std::vector<AnimatedTextLabel>* animated_texts, std::vector<CreatureLabel>* labels)
{
    const content::AppearanceTable& table = context.assets.appearances;
    // Field 1 starts at pixel 0 when nothing scrolls; field 0 lies one field outside the edge and
    // can scroll into sight.
    const int32_t x = field.x * 32 - 32 - map.state.scroll_x;
    const int32_t y = field.y * 32 - 32 - map.state.scroll_y;
    const state::Tile* tile = tile_in_view(context.grid, field.x, field.y, field.floor);
    // The default position for a missing tile is never drawn with, as the stack and the top items
    // both require a tile.
    const Position position = tile == nullptr
        ? Position {}
        : view_field_position(context.grid.player, context.grid.player_floor, field.x, field.y, field.floor);

    int32_t elevation = 0;
    if (tile != nullptr) {
        // Even a redraw that must not paint the stack again needs its elevation, or the creatures
        // would shift between the two drawings.
        const StackResult stack = draw_tile_stack(map, table, *tile, position, x, y,
            animated_texts != nullptr ? StackDrawing::Draw : StackDrawing::ElevationOnly);
        elevation = stack.elevation;
        if (stack.lying_corpse) {
            // Each nested call lowers x or y and negative fields are skipped, so the recursion
            // ends even if a neighbour reports a corpse too.
            const ViewField neighbours[] = { { field.x - 1, field.y - 1, field.floor },
                { field.x - 1, field.y, field.floor }, { field.x, field.y - 1, field.floor } };
            for (const ViewField& neighbour : neighbours)
                if (neighbour.x >= 0 && neighbour.y >= 0)
                    draw_tile(map, context, neighbour, nullptr, nullptr);
        }
    }

    // Most fields have no creature near; they skip building the list.
    if ((field_flags_in_view(context.grid, field.x, field.y, field.floor) & field_creatures_near) != 0) {
        CollectedList collected;
        collect_creatures(context, field, collected);
        order_creatures(collected);
        for (const Collected& entry : collected)
            draw_creature(map, context, entry, field, x - elevation + entry.dx, y - elevation + entry.dy,
                animated_texts, labels);
    }

    // Runs without a tile as well, since effects are found by field coordinates alone.
    draw_tile_effects(map, table, effects_of_field(context.effects, field.x, field.y, field.floor), x, y, elevation,
        field.x, field.y, field.floor, animated_texts,
        animated_texts != nullptr ? EffectLists::All : EffectLists::MagicOnly);

    if (tile == nullptr
        || std::none_of(tile->top_items.begin(), tile->top_items.end(),
            [](const state::TopItem& item) { return item.order == content::StackOrder::Top; }))
        return;
    const HangingThing hanging = top_thing(table, *tile);
    // The index counts through all top items, including those skipped for their order, because
    // hanging.index is compared against it. These items are drawn at x and y without the
    // elevation.
    for (size_t index = 0; index < tile->top_items.size(); ++index) {
        const state::TopItem& item = tile->top_items[index];
        if (item.order != content::StackOrder::Top)
            continue;
        const HookSelector selector
            = hanging.place == HangingThing::Place::Top && hanging.index == index ? hanging.selector : HookSelector::None;
        draw_thing(map, table, item.item_id, item.data, position, x, y, ThingLight::On, selector);
    }
}

} // namespace qm::client
