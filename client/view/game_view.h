#pragma once
// The game view: the map around the player with its floors, light,
// creatures, effects, names, bars and on-screen messages.
//
// The map is drawn into the frame's list between a map begin and a map
// end, always in 480 x 352 map pixels: floors from the lowest up to the
// highest one not hidden over the player, field by field, with the light
// grid prepared floor by floor and a darkness pass last. A put-map command
// then places the picture into the view rectangle, stretched or cut. The names, bars and texts are drawn
// afterwards over the placed picture, in view pixels.
//
// Rules: nothing survives from one frame to the next; a scene without a
// known player position draws a black map and no overlays.
// `map_view_layout` runs the same drawing with nothing pushed, so what map
// picking finds is what was drawn.

#include "client/view/effects.h"
#include "client/view/field.h"
#include "client/view/map_painter.h"
#include "client/view/view_grid.h"
#include "client/view/view_scene.h"
#include "render/draw_list.h"
#include "render/light.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// The size of the drawn view and whether it is stretched to the rectangle.
struct ViewSize {
    int32_t width = 480;  // Pixels.
    int32_t height = 352; // Pixels.
    bool stretch = true;  // Stretched to the map view rectangle.
};

struct MapViewResult {
    std::vector<CreatureLabel> labels;              // On the player's floor, coloured.
    std::vector<AnimatedTextLabel> animated_texts;  // Those not hidden under an upper floor.
    int32_t scroll_x = 0;                           // Map pixels.
    int32_t scroll_y = 0;
    Position player;                                // The player's position.
};

struct MapViewLayout {
    std::vector<DrawnCreature> drawn_creatures; // With a label, on the player's floor.
    render::LightGrid light;                    // As drawn.
    int32_t top_floor = 7;                      // Highest floor index drawn.

    friend bool operator==(const MapViewLayout&, const MapViewLayout&) = default;
};

// The world light of the scene as the view uses it.
WorldLight view_world_light(const ViewScene&);

// Draws the map into the map painter's list; none (and nothing drawn)
// when the world does not know the player's position.
std::optional<MapViewResult> draw_map_view(MapPainter&, const ViewScene&, const render::Assets&);

// Removes the rising texts hidden under a ground of a floor drawn over them.
void cull_animated_texts(std::vector<AnimatedTextLabel>&, int32_t top_floor, const ViewTileGrid&);

// Draws the game view for the animation tick (game clock / 100 ms) into the
// view rectangle, given relative to the painter's origin.
void draw_game_view(render::Painter&, const ViewScene&, uint32_t animation_tick, const ViewSize&,
    const render::Rect& view);

// A frame of the game view alone, of the view's size (at least 1 x 1).
render::DrawList build_view_only_frame(const ViewScene&, const render::Assets&, uint32_t animation_tick,
    const ViewSize&);

// What a drawing of the map view leaves for picking: the labelled
// creatures, the light grid and the top floor, with nothing pushed.
MapViewLayout map_view_layout(const ViewScene&, const render::Assets&);

} // namespace qm::client
