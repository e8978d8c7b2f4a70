#pragma once
// Drawing one view field of one floor: the tile's ground and lower items,
// the creatures standing on or walking over the field (looked for on the
// nine fields around it, at most ten), their target and mark squares and
// their light, the field's timed effects, and last its top items. Beside
// the commands it collects the creatures' name labels (on the player's
// floor) and the rising texts, which are drawn over the map afterwards.
//
// A creature is drawn by the field its displaced, walking position falls
// on, which may be a neighbour of its own tile, so it is drawn exactly once
// and over the fields to its north and west. A lying corpse reaches up and
// to the left: the three fields there draw their creatures, effects and top
// items again over it.

#include "client/view/effects.h"
#include "client/view/map_painter.h"
#include "client/view/view_grid.h"
#include "client/view/view_scene.h"
#include "render/assets.h"
#include "render/geometry.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm::client {

inline constexpr size_t max_creatures_per_field = 10;

struct CreatureLabel {
    std::string name;
    int32_t field_x = 0;     // View field of the tile it stands on.
    int32_t field_y = 0;
    uint32_t creature = 0;   // Creature number.
    int32_t x = 0;           // Drawn top-left of its 32 x 32 square, map pixels.
    int32_t y = 0;
    int32_t floor = 0;       // Floor index.
    bool is_player = false;  // The player's own creature.
    uint8_t light = 0;       // Its light intensity.
    uint8_t health = 0;      // Percent.
    uint8_t skull = 0;       // 1..4 a skull icon.
    uint8_t shield = 0;      // 1..4 a shield icon.
    render::Color colour;    // Set once the map is drawn.

    friend bool operator==(const CreatureLabel&, const CreatureLabel&) = default;
};

// The timed effects of the frame, ordered by field so that each field finds
// its own; within a field in the reverse of their arrival order.
struct FieldEffects {
    std::vector<ViewEffect> effects;
};

FieldEffects group_field_effects(std::vector<ViewEffect>);

// The effects of one field.
std::span<const ViewEffect> effects_of_field(const FieldEffects&, int32_t fx, int32_t fy, int32_t floor);

struct ViewContext {
    const ViewScene& scene;
    const render::Assets& assets;
    const ViewTileGrid& grid;
    const FieldEffects& effects;
    ScreenMs now = 0; // The held clock.
};

struct ViewField {
    int32_t x = 0;     // 0..17.
    int32_t y = 0;     // 0..13.
    int32_t floor = 0; // 0..7.
};

// The colour of the target square around a creature, if any: followed,
// hovered in the Battle window, attacked.
std::optional<render::Color> target_square_colour(const ViewScene&, uint32_t creature);

// Draws a field. Without the animated-text list (a neighbour's redraw) only
// the creatures, magic effects and top items are drawn and no lights are
// added; the label list is given on the player's floor only.
void draw_tile(MapPainter&, const ViewContext&, const ViewField&, std::vector<AnimatedTextLabel>* animated_texts,
    std::vector<CreatureLabel>* labels);

} // namespace qm::client
