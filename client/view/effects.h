#pragma once
// The timed effects on the map: magic effects, missiles and rising
// animated texts. Which of them show at a time, on which view field and in
// which frame depends only on their arrival time and the held clock, so
// nothing of them is kept between frames.
//
// A magic effect shows frame elapsed / 100 until its frames run out; a
// missile flies from its start to its target field in a time that grows
// with the square root of the distance, and only on the player's floor
// with both ends in view; an animated text rises 2 pixels every 100 ms for
// 1100 ms.

#include "client/view/effects_state.h"
#include "client/view/map_painter.h"
#include "client/view/view_grid.h"
#include "content/appearance.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qm::client {

namespace view_effect {
struct Magic {
    uint16_t effect_type = 0;
    uint8_t frame = 0; // elapsed / 100.

    friend bool operator==(const Magic&, const Magic&) = default;
};
struct Missile {
    int32_t offset_x = 0;      // -31..0 pixels from the field's position.
    int32_t offset_y = 0;
    uint16_t missile_type = 0;
    uint8_t direction = 0;     // 0 north, clockwise to 7 north-west.

    friend bool operator==(const Missile&, const Missile&) = default;
};
struct Text {
    std::string text;
    int32_t rise = 0;   // Pixels risen.
    uint8_t colour = 0; // Colour-cube index.

    friend bool operator==(const Text&, const Text&) = default;
};
} // namespace view_effect

using ViewEffectKind = std::variant<view_effect::Magic, view_effect::Missile, view_effect::Text>;

struct ViewEffect {
    ViewEffectKind kind;
    int32_t field_x = 0; // View field 0..17.
    int32_t field_y = 0; // View field 0..13.
    int32_t floor = 0;   // Floor index 0..7.

    friend bool operator==(const ViewEffect&, const ViewEffect&) = default;
};

// A rising text collected while the fields are drawn, drawn over the map.
struct AnimatedTextLabel {
    std::string text;
    int32_t field_x = 0; // The field it was drawn on.
    int32_t field_y = 0;
    int32_t floor = 0;   // Floor index.
    int32_t x = 0;       // Its centre, map pixels.
    int32_t y = 0;       // Its top, map pixels.
    uint8_t colour = 0;  // Colour-cube index.

    friend bool operator==(const AnimatedTextLabel&, const AnimatedTextLabel&) = default;
};

// The flight time of a missile over (dx, dy) fields.
int32_t missile_flight_ms(int32_t dx, int32_t dy);

// The direction (0 north, clockwise) of a missile's flight.
uint8_t missile_direction(int32_t dx, int32_t dy);

// The pattern (x, y) of a missile direction, capped to the shape's counts.
std::pair<int32_t, int32_t> missile_pattern(const content::Appearance&, uint8_t direction);

// The timed effects that show in the view at `now`, in list order.
std::vector<ViewEffect> effects_in_view(const TimedEffects&, ScreenMs now,
    const content::AppearanceTable&, const Position& player, int32_t player_floor);

// The timed effects showing now, wherever they are (for the redraw key):
// missiles only when not skipped, for the whole of their flight.
enum class MissileCount : uint8_t { Include = 0, Skip = 1 };
std::vector<ViewEffectKind> active_effect_items(const TimedEffects&, ScreenMs now,
    const content::AppearanceTable&, MissileCount);

// Pushes the sprites of one pattern and frame of a shape, columns outer,
// rows, then layers inner.
void draw_shape_sprites(MapPainter&, const content::Appearance&, int32_t pattern_x, int32_t pattern_y,
    int32_t frame, int32_t x, int32_t y);

enum class EffectLists : uint8_t {
    MagicOnly = 0, // A neighbour's redraw: magic effects only, no lights or texts.
    All = 1,
};

// Draws a field's effects at its pixel position less the elevation.
void draw_tile_effects(MapPainter&, const content::AppearanceTable&, std::span<const ViewEffect>, int32_t x,
    int32_t y, int32_t elevation, int32_t field_x, int32_t field_y, int32_t floor,
    std::vector<AnimatedTextLabel>* animated_texts, EffectLists);

} // namespace qm::client
