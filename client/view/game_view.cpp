#include "client/view/game_view.h"

#include "client-state/state.h"
#include "client/view/creature_walk.h"
#include "client/view/labels.h"
#include "client/view/world_effects.h"
#include "render/assets.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qm::client {
namespace {

render::LightField ambient_light(const WorldLight& light, int32_t level)
{
    const int32_t strength = std::clamp(level, 0, 255);
    return { light.red * strength / 255, light.green * strength / 255, light.blue * strength / 255 };
}

// Resets the light of the floor's fields that hide what lies below, and
// marks the fields whose first thing is a ground for the lights added on
// this floor.
void prepare_floor_light(MapPainter& map, const ViewTileGrid& grid, int32_t floor)
{
    const int32_t level = grid.player.z + floor - grid.player_floor;
    const render::LightField ambient
        = ambient_light(grid.world_light, grid.player.z < 0 ? 0 : grid.world_light.level);
    const render::LightField dimmer = ambient_light(grid.world_light, grid.world_light.level - 1);
    for (int32_t fx = 0; fx < view_fields_x; ++fx)
        for (int32_t fy = 0; fy < view_fields_y; ++fy) {
            const uint8_t flags = field_flags_in_view(grid, fx, fy, floor);
            const bool ground = (flags & field_ground_first) != 0;
            map.state.ground_covered[size_t(fx * view_fields_y + fy)] = ground ? 1 : 0;
            if (floor != 0 && !ground)
                continue;
            render::LightField& field = map.state.light.at(fx, fy);
            const render::LightField before = field;
            field = ambient;
            if (floor > 0 && (flags & field_translucent) != 0) {
                // A translucent ground lets four fifths of the light from below through.
                field.red = std::max(ambient.red, before.red * 4 / 5);
                field.green = std::max(ambient.green, before.green * 4 / 5);
                field.blue = std::max(ambient.blue, before.blue * 4 / 5);
            }
            if (level == -1 && floor < 7 && fx > 0 && fy > 0
                && (field_flags_in_view(grid, fx - 1, fy - 1, floor + 1) & field_translucent) != 0)
                field = dimmer;
        }
}

// The highest floor up to `top` on which each field's light is reset (-1
// for none): a ground without a translucent thing sets the field to the
// world light whatever lay below, so lights added to it earlier cannot
// show.
using FloorOfField = std::array<int8_t, view_floor_fields>;

FloorOfField last_light_resets(const ViewTileGrid& grid, int32_t top)
{
    FloorOfField reset_on;
    reset_on.fill(-1);
    for (int32_t floor = 1; floor <= top; ++floor) {
        if (!floor_in_range(grid.player, grid.player_floor, floor))
            continue;
        for (size_t field = 0; field < size_t(view_floor_fields); ++field)
            if ((grid.field_flags[view_grid_index(0, 0, floor) + field] & (field_ground_first | field_translucent))
                == field_ground_first)
                reset_on[field] = int8_t(floor);
    }
    return reset_on;
}

// Marks, column by column, the fields whose light a floor above `floor`
// resets.
void mark_hidden_light(MapPainter& map, const FloorOfField& reset_on, int32_t floor)
{
    for (int32_t fx = 0; fx < view_fields_x; ++fx) {
        uint16_t hidden = 0;
        for (int32_t fy = 0; fy < view_fields_y; ++fy)
            if (reset_on[size_t(fx * view_fields_y + fy)] > floor)
                hidden = uint16_t(hidden | 1u << fy);
        map.state.light_hidden[size_t(fx)] = hidden;
    }
}

// Room for about the commands the drawn floors push, so that a list that
// starts empty does not grow a dozen times over a busy view. A reused
// list has the room already.
void reserve_map_commands(MapPainter& map, const ViewTileGrid& grid, int32_t top)
{
    if (map.state.drawing == MapDrawing::Off)
        return;
    size_t things = 0;
    for (int32_t floor = 0; floor <= top; ++floor)
        things += grid.things_on_floor[size_t(floor)];
    std::vector<render::DrawCommand>& commands = map.painter.list->commands;
    // The darkness, the map end and the put-map follow the sprites.
    commands.reserve(commands.size() + things + 3);
}

void dim_gathered_light(render::LightGrid& light)
{
    for (render::LightField& field : light.fields) {
        field.red = field.red * 4 / 5;
        field.green = field.green * 4 / 5;
        field.blue = field.blue * 4 / 5;
    }
}

MapPainter new_map_painter(const render::Painter& painter, int32_t animation_tick, MapDrawing drawing, bool darkness)
{
    MapPainter map { painter, {} };
    map.state.animation_tick = animation_tick;
    map.state.drawing = drawing;
    map.state.darkness_wanted = darkness;
    return map;
}

} // namespace

WorldLight view_world_light(const ViewScene& scene)
{
    // A world model fed without the screen's reactions (a tool, a test)
    // holds the light the server gave without its fade.
    if (!scene.effects.world_light.set && scene.world.world_light) {
        const render::Color colour = render::color_from_cube(scene.world.world_light->light_color);
        return { scene.world.world_light->light_level, colour.red, colour.green, colour.blue };
    }
    const LightValue light = current_world_light(scene.effects.world_light, scene.now);
    return { light.level, light.red, light.green, light.blue };
}

std::optional<MapViewResult> draw_map_view(MapPainter& map, const ViewScene& scene, const render::Assets& assets)
{
    if (!scene.world.player_position)
        return std::nullopt;
    const Position player = *scene.world.player_position;
    const content::AppearanceTable& table = assets.appearances;
    const ViewTileGrid grid = view_tile_grid(scene.world, table, player, view_world_light(scene));
    map.state.light = {};

    const ScreenMs now = scene.now;
    const FieldEffects effects
        = group_field_effects(effects_in_view(scene.effects.timed, now, table, player, grid.player_floor));
    PixelOffset scroll;
    if (scene.world.player_id)
        scroll = creature_walk_offset(scene, *scene.world.player_id, now);
    map.state.scroll_x = scroll.x;
    map.state.scroll_y = scroll.y;

    MapViewResult result;
    result.scroll_x = scroll.x;
    result.scroll_y = scroll.y;
    result.player = player;
    const ViewContext context { scene, assets, grid, effects, now };
    const int32_t top = top_visible_floor(grid);
    const std::optional<FloorOfField> reset_on
        = adds_lights(map) && top > 0 ? std::optional(last_light_resets(grid, top)) : std::nullopt;
    reserve_map_commands(map, grid, top);
    for (int32_t floor = 0; floor <= top; ++floor) {
        if (!floor_in_range(player, grid.player_floor, floor))
            continue;
        if (floor == grid.player_floor && floor != 0)
            dim_gathered_light(map.state.light);
        prepare_floor_light(map, grid, floor);
        if (reset_on)
            mark_hidden_light(map, *reset_on, floor);
        const bool player_floor = floor == grid.player_floor;
        for (int32_t fx = 0; fx < view_fields_x; ++fx)
            for (int32_t fy = 0; fy < view_fields_y; ++fy)
                draw_tile(map, context, { fx, fy, floor }, &result.animated_texts,
                    player_floor ? &result.labels : nullptr);
    }
    map.state.top_floor = top;

    map.state.drawn_creatures.clear();
    for (const CreatureLabel& label : result.labels)
        map.state.drawn_creatures.push_back(
            { label.field_x, label.field_y, label.creature, label.x + 16, label.y, label.floor });

    const render::Size area = sprite_test_size(map);
    if (map.state.darkness_wanted && area.width > 0 && area.height > 0)
        render::push_darkness(map.painter, map.state.light, map.state.scroll_x, map.state.scroll_y);

    colour_creature_labels(result.labels, top, grid, map.state.light);
    cull_animated_texts(result.animated_texts, top, grid);
    return result;
}

void cull_animated_texts(std::vector<AnimatedTextLabel>& texts, int32_t top_floor, const ViewTileGrid& grid)
{
    std::erase_if(texts, [&](const AnimatedTextLabel& text) {
        if (text.floor == grid.player_floor)
            return false;
        for (int32_t floor = text.floor + 1; floor <= top_floor; ++floor)
            if ((field_flags_in_view(grid, text.field_x, text.field_y, floor) & field_ground_first) != 0)
                return true;
        return false;
    });
}

void draw_game_view(render::Painter& painter, const ViewScene& scene, uint32_t animation_tick,
    const ViewSize& size, const render::Rect& view)
{
    const render::Assets& assets = *painter.assets;
    // Straight into the frame's list: a list of its own, embedded after,
    // would grow and then be copied command by command every frame.
    MapPainter map = new_map_painter(render::begin_map_drawing(painter), int32_t(animation_tick), MapDrawing::On, true);
    const std::optional<MapViewResult> result = draw_map_view(map, scene, assets);
    render::end_map_drawing(painter);
    render::push_put_map(painter, view, size.stretch);
    if (!result)
        return;
    render::Painter overlay = render::sub_painter(
        painter, { painter.origin.x + view.x, painter.origin.y + view.y, view.w, view.h });
    draw_view_overlays(*result, overlay, scene, size);
}

render::DrawList build_view_only_frame(const ViewScene& scene, const render::Assets& assets,
    uint32_t animation_tick, const ViewSize& size)
{
    render::DrawList list = render::make_draw_list({ std::max(1, size.width), std::max(1, size.height) });
    render::Painter painter = render::make_painter(list, &assets);
    draw_game_view(painter, scene, animation_tick, size, { 0, 0, size.width, size.height });
    return list;
}

MapViewLayout map_view_layout(const ViewScene& scene, const render::Assets& assets)
{
    render::DrawList list = render::make_draw_list({ render::map_width, render::map_height });
    MapPainter map = new_map_painter(render::make_painter(list, &assets), 0, MapDrawing::Off, false);
    MapViewLayout layout;
    if (draw_map_view(map, scene, assets)) {
        layout.drawn_creatures = std::move(map.state.drawn_creatures);
        layout.light = map.state.light;
        layout.top_floor = map.state.top_floor;
    }
    return layout;
}

} // namespace qm::client
