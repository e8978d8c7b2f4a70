#pragma once
// The map painter: the painter of the map view's own draw list (always
// 480 x 352) with the drawing state that the field drawing reads and
// writes while the floors are drawn: the light grid, the scroll, the
// ground-covered bytes of the floor being prepared, the animation tick and
// the creatures drawn with a name label.
//
// Rules: every sprite the map view pushes is tested against the sprite-test
// area (`sprite_test_size`) and carries it as its clip, whatever the
// painter's clip. With drawing off that area is empty, so nothing is pushed
// while lights, labels and the layout are still worked out; with the
// custom size on, the painter's size (the list's own for a painter over a
// whole list) is used and no lights are added.

#include "render/light.h"
#include "render/painter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qm::client {

enum class MapDrawing : uint8_t {
    Off = 0, // Work out lights, labels and the layout only.
    On = 1,  // Push the commands as well.
};

enum class MapSize : uint8_t {
    Fixed = 0,  // Sprites are tested against 480 x 352; lights are added.
    Custom = 1, // Sprites are tested against the list's own size; no lights.
};

// A creature drawn with a name label on the player's floor, kept for
// picking what lies under the pointer.
struct DrawnCreature {
    int32_t field_x = 0;    // View field of the tile it stands on.
    int32_t field_y = 0;
    uint32_t creature = 0;  // Creature number.
    int32_t x = 0;          // Its drawn x plus 16: its horizontal centre, map pixels.
    int32_t y = 0;          // Its drawn top, map pixels.
    int32_t floor = 0;      // Floor index 0..7.

    friend bool operator==(const DrawnCreature&, const DrawnCreature&) = default;
};

struct MapDrawState {
    render::LightGrid light;                    // Built while the floors are drawn.
    int32_t scroll_x = 0;                       // The player's own walk offset, pixels.
    int32_t scroll_y = 0;
    render::LightFlags ground_covered {};       // 1 where the field of the floor being prepared has a ground first.
    std::array<uint16_t, render::light_grid_columns> light_hidden {}; // Per column, bit fy set where a floor drawn later resets the field's light.
    int32_t animation_tick = 0;                 // Game clock / 100 ms.
    int32_t top_floor = 7;                      // Highest floor index drawn, set after drawing.
    bool darkness_wanted = true;                // Push a darkness command after the floors.
    MapDrawing drawing = MapDrawing::On;
    MapSize size = MapSize::Fixed;
    std::vector<DrawnCreature> drawn_creatures; // With a label, on the player's floor.
};

struct MapPainter {
    render::Painter painter; // Map pixels: clip (0, 0, 480, 352), origin (0, 0).
    MapDrawState state;
};

// The area sprites are tested against: empty with drawing off, the
// painter's size with the custom size, else 480 x 352.
inline render::Size sprite_test_size(const MapPainter& map)
{
    if (map.state.drawing == MapDrawing::Off)
        return {};
    if (map.state.size == MapSize::Custom)
        return map.painter.size;
    return { render::map_width, render::map_height };
}

// Whether lights are added to the grid (not with the custom size).
inline bool adds_lights(const MapPainter& map) { return map.state.size == MapSize::Fixed; }

// Pushes a sprite whose 32 x 32 square meets the sprite-test area, clipped
// to that area; sprite 0 and squares outside are left out.
inline void push_map_sprite(MapPainter& map, uint16_t sprite_id, int32_t x, int32_t y)
{
    if (sprite_id == 0)
        return;
    const render::Size area = sprite_test_size(map);
    if (x + 32 <= 0 || y + 32 <= 0 || x >= area.width || y >= area.height)
        return;
    map.painter.list->commands.emplace_back(
        render::command::Sprite { sprite_id, x, y }, render::Rect { 0, 0, area.width, area.height });
}

// Adds a light source at grid position (x, y) with the ground-covered
// bytes of the floor being drawn. A light whose every field a later floor
// resets is left out: the grid ends the same, and a view of many floors
// spends most of its light work on such lights.
void add_map_light(MapPainter&, int32_t x, int32_t y, int32_t radius, render::Color);

} // namespace qm::client
