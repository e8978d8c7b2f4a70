/*
 * Chooses which timed effects show at a clock time, places them on view fields and draws them with
 * their lights and texts. `effects_in_view` turns world positions into view fields, and
 * `draw_tile_effects` draws the results for one field at a time. `active_effect_items` applies the
 * same time limits without the view tests. The effect's age is worked out afresh from its arrival
 * on each call, so calls may come in any order.
 */
#include "client/view/effects.h"

#include "render/light.h"

#include <cmath>
#include <cstdlib>

namespace qm::client {
namespace {

// Both time filters use this limit exclusively, so a text last shows at 1099 ms, risen 20 pixels.
constexpr ScreenMs text_life_ms = 1100;

struct FieldOf {
    bool in_view = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t floor = 0;
};

// The player's own field lands on (8, 6). Each floor of difference shifts x and y by one field:
// with the player at (100, 100, 7), position (101, 101, 8) has difference 1 and also lands on (8,
// 6), one floor index further. The coordinates are filled in even when `in_view` is false, so test
// that before using them as a view field.
FieldOf field_of(const Position& position, const Position& player, int32_t player_floor)
{
    const int32_t difference = position.z - player.z;
    FieldOf field;
    field.floor = difference + player_floor;
    field.x = position.x - difference - player.x + 8;
    field.y = position.y - difference - player.y + 6;
    field.in_view = field.floor >= 0 && field.floor < view_floors && field.x >= 0 && field.x < view_fields_x
        && field.y >= 0 && field.y < view_fields_y;
    return field;
}

// A missing appearance or a frame count of zero counts as one frame, so such an effect still lasts
// its first 100 ms.
int32_t frames_of(const content::Appearance* appearance)
{
    return appearance == nullptr || appearance->frames == 0 ? 1 : appearance->frames;
}

int32_t sign(int32_t value) { return (value > 0) - (value < 0); }

// The way still to go, pointing back from the target to the start. The zero-flight test also
// guards the division, and the minimum keeps the missile from being placed behind its start.
int32_t flight_offset(int32_t d, int32_t flight, int64_t left)
{
    if (flight == 0 || d == 0 || left <= 0)
        return 0;
    const int64_t distance = 32 * int64_t(std::abs(d));
    return int32_t(-sign(d) * std::min(distance, left * distance / flight));
}

// Read together by direction, these walk clockwise round a 3 by 3 grid of patterns from the top
// middle: north is (1, 0), east (2, 1), south (1, 2). The middle cell (1, 1) is not used.
constexpr std::array<int32_t, 8> missile_pattern_x { 1, 2, 2, 2, 1, 0, 0, 0 };
constexpr std::array<int32_t, 8> missile_pattern_y { 0, 0, 1, 2, 2, 2, 1, 0 };

} // namespace

// The root is cut to a whole number before the multiplication, so time grows in steps of 150 ms: 3
// fields take 150 ms and 4 fields take 300. A missile without distance has flight time 0, which
// callers must allow for when dividing.
int32_t missile_flight_ms(int32_t dx, int32_t dy)
{
    const double distance = std::sqrt(double(dx) * dx + double(dy) * dy);
    return int32_t(std::trunc(std::sqrt(distance))) * 150;
}

// Compares dy / |dx| with 618/256 and 106/256, about the tangents of 67.5 and 22.5 degrees, in
// whole numbers, which splits the circle into eight equal sectors. For (3, 1) the slope is 256 and
// `flat` is 318, so the answer is 2, east. The tests run from south to north, and each relies on
// the earlier ones having failed.
uint8_t missile_direction(int32_t dx, int32_t dy)
{
    if (dx == 0)
        return dy > 0 ? 4 : 0;
    const int64_t slope = 256 * int64_t(dy);
    const int64_t steep = int64_t(std::abs(dx)) * 618;
    const int64_t flat = int64_t(std::abs(dx)) * 106;
    if (slope > steep)
        return 4;
    if (dx > 0) {
        if (slope > flat)
            return 3;
        if (slope > -flat)
            return 2;
        if (slope > -steep)
            return 1;
        return 0;
    }
    if (slope > flat)
        return 5;
    if (slope > -flat)
        return 6;
    if (slope > -steep)
        return 7;
    return 0;
}

std::pair<int32_t, int32_t> missile_pattern(const content::Appearance& shape, uint8_t direction)
{
    // A count of 0 or 1 gives index 0, so a shape with a single pattern uses it for every
    // direction.
    const auto cap = [](int32_t value, uint8_t count) { return std::min(value, std::max(int32_t(count) - 1, 0)); };
    return { cap(missile_pattern_x[direction % 8], shape.pattern_x), cap(missile_pattern_y[direction % 8], shape.pattern_y) };
}

std::vector<ViewEffect> effects_in_view(const TimedEffects& effects, ScreenMs now,
    const content::AppearanceTable& appearances, const Position& player, int32_t player_floor)
{
    std::vector<ViewEffect> shown;
    for (const TimedEffect& effect : effects) {
        const ScreenMs elapsed = now - effect.arrival;
        // An arrival later than `now` has not begun; dividing its negative age would give a wrong
        // frame.
        if (elapsed < 0)
            continue;
        if (const auto* magic = std::get_if<timed_effect::MagicEffect>(&effect.effect)) {
            const FieldOf field = field_of(magic->position, player, player_floor);
            const ScreenMs frame = elapsed / 100;
            // The frame is checked before it is narrowed to 8 bits below. With 8 frames the effect
            // shows from 0 to 799 ms.
            if (!field.in_view || frame >= frames_of(content::find_appearance(appearances.effects, magic->effect_type)))
                continue;
            shown.emplace_back(view_effect::Magic { magic->effect_type, uint8_t(frame) }, field.x, field.y, field.floor);
        } else if (const auto* missile = std::get_if<timed_effect::Missile>(&effect.effect)) {
            const FieldOf from = field_of(missile->from, player, player_floor);
            const FieldOf to = field_of(missile->to, player, player_floor);
            if (!from.in_view || !to.in_view || from.floor != player_floor || to.floor != player_floor)
                continue;
            const int32_t dx = to.x - from.x;
            const int32_t dy = to.y - from.y;
            const int32_t flight = missile_flight_ms(dx, dy);
            // A missile still shows at exactly its flight time, when it sits on the target with no
            // offset left.
            if (elapsed > flight)
                continue;
            const int64_t left = flight - elapsed;
            const int32_t pixel_x = to.x * 32 + flight_offset(dx, flight, left);
            const int32_t pixel_y = to.y * 32 + flight_offset(dy, flight, left);
            // Rounding up picks the field whose offset lies in -31..0. Flying from x 4 to x 8
            // takes 300 ms; after 100 ms, 128 * 200 / 300 gives 85 pixels to go, so `pixel_x` is
            // 171, the field is 6 and the offset -21. Both ends being in view keeps the pixels
            // from going negative, where this division would round differently.
            const int32_t field_x = (pixel_x + 31) / 32;
            const int32_t field_y = (pixel_y + 31) / 32;
            shown.emplace_back(view_effect::Missile { pixel_x - field_x * 32, pixel_y - field_y * 32,
                                  missile->missile_type, missile_direction(dx, dy) },
                field_x, field_y, player_floor);
        } else if (const auto* text = std::get_if<timed_effect::AnimatedText>(&effect.effect)) {
            const FieldOf field = field_of(text->position, player, player_floor);
            if (!field.in_view || elapsed >= text_life_ms)
                continue;
            shown.emplace_back(view_effect::Text { text->text, int32_t(elapsed / 100) * 2, text->colour }, field.x,
                field.y, field.floor);
        }
    }
    return shown;
}

// The time limits must match those of `effects_in_view`, or the redraw key would miss a change in
// the picture.
std::vector<ViewEffectKind> active_effect_items(const TimedEffects& effects, ScreenMs now,
    const content::AppearanceTable& appearances, MissileCount missiles)
{
    std::vector<ViewEffectKind> active;
    for (const TimedEffect& effect : effects) {
        const ScreenMs elapsed = now - effect.arrival;
        if (elapsed < 0)
            continue;
        if (const auto* magic = std::get_if<timed_effect::MagicEffect>(&effect.effect)) {
            if (elapsed / 100 < frames_of(content::find_appearance(appearances.effects, magic->effect_type)))
                active.emplace_back(view_effect::Magic { magic->effect_type, uint8_t(elapsed / 100) });
        } else if (const auto* missile = std::get_if<timed_effect::Missile>(&effect.effect)) {
            // The whole flight counts, not only its start, so that a missile
            // moves at the frame rate rather than at the 100-ms tick.
            const int32_t flight = missile_flight_ms(missile->to.x - missile->from.x, missile->to.y - missile->from.y);
            // Offsets and direction stay zero, so the item is the same throughout the flight; its
            // presence, not its value, tells that a missile is flying.
            if (missiles == MissileCount::Include && elapsed <= flight)
                active.emplace_back(view_effect::Missile { 0, 0, missile->missile_type, 0 });
        } else if (const auto* text = std::get_if<timed_effect::AnimatedText>(&effect.effect)) {
            if (elapsed < text_life_ms)
                active.emplace_back(view_effect::Text { text->text, int32_t(elapsed / 100) * 2, text->colour });
        }
    }
    return active;
}

// Sprites are stored with columns changing fastest, then rows, layers, pattern x, pattern y,
// pattern z and frames; pattern z is taken as 0 here. For a 2 by 1 shape with one layer, 3 by 3
// patterns and pattern (2, 1) of frame 0, `first` is (1 * 3 + 2) * 2 = 10. Position (x, y) belongs
// to the bottom right sprite, and further columns and rows go left and up.
void draw_shape_sprites(MapPainter& map, const content::Appearance& shape, int32_t pattern_x, int32_t pattern_y,
    int32_t frame, int32_t x, int32_t y)
{
    const uint64_t tiles = uint64_t(shape.width) * shape.height;
    const uint64_t first
        = ((uint64_t(frame) * shape.pattern_z * shape.pattern_y + uint64_t(pattern_y)) * shape.pattern_x
              + uint64_t(pattern_x))
        * tiles * shape.layers;
    for (int32_t column = 0; column < shape.width; ++column)
        for (int32_t row = 0; row < shape.height; ++row)
            for (int32_t layer = 0; layer < shape.layers; ++layer) {
                const uint64_t index = first + uint64_t(column) + uint64_t(row) * shape.width + uint64_t(layer) * tiles;
                // An index past the end of the sprite list is skipped, so a short list leaves gaps
                // instead of reading out of bounds.
                if (index < shape.sprites.size())
                    push_map_sprite(map, shape.sprites[size_t(index)], x - 32 * column, y - 32 * row);
            }
}

void draw_tile_effects(MapPainter& map, const content::AppearanceTable& appearances,
    std::span<const ViewEffect> effects, int32_t x, int32_t y, int32_t elevation, int32_t field_x, int32_t field_y,
    int32_t floor, std::vector<AnimatedTextLabel>* animated_texts, EffectLists lists)
{
    // Elevation moves the drawing left and up by the same number of pixels.
    const int32_t left = x - elevation;
    const int32_t top = y - elevation;
    const bool with_lists = lists == EffectLists::All;
    for (const ViewEffect& effect : effects) {
        if (const auto* magic = std::get_if<view_effect::Magic>(&effect.kind)) {
            const content::Appearance* shape = content::find_appearance(appearances.effects, magic->effect_type);
            if (shape == nullptr)
                continue;
            draw_shape_sprites(map, *shape, 0, 0, magic->frame, left, top);
            if (with_lists && shape->light_brightness > 0 && adds_lights(map)) {
                const int32_t frames = frames_of(shape);
                // The light swells and fades with the animation. With brightness 3 and 8 frames it
                // is 1, 2, 3 for the first three frames, stays at 3, then drops to 2 and 1 in the
                // last two.
                const int32_t strength
                    = std::min({ int32_t(shape->light_brightness), frames - magic->frame, magic->frame + 1 });
                add_map_light(map, left + map.state.scroll_x + 48, top + map.state.scroll_y + 48, strength,
                    render::color_from_cube(uint8_t(shape->light_color)));
            }
        } else if (const auto* missile = std::get_if<view_effect::Missile>(&effect.kind)) {
            if (!with_lists)
                continue;
            const content::Appearance* shape = content::find_appearance(appearances.missiles, missile->missile_type);
            if (shape == nullptr)
                continue;
            const auto [pattern_x, pattern_y] = missile_pattern(*shape, missile->direction);
            const int32_t at_x = left + missile->offset_x;
            const int32_t at_y = top + missile->offset_y;
            // Missiles use frame 0 only; the pattern alone shows the direction, and their light
            // keeps full brightness throughout the flight.
            draw_shape_sprites(map, *shape, pattern_x, pattern_y, 0, at_x, at_y);
            if (shape->light_brightness > 0 && adds_lights(map))
                add_map_light(map, at_x + map.state.scroll_x + 48, at_y + map.state.scroll_y + 48,
                    shape->light_brightness, render::color_from_cube(uint8_t(shape->light_color)));
        } else if (const auto* text = std::get_if<view_effect::Text>(&effect.kind)) {
            if (!with_lists || animated_texts == nullptr)
                continue;
            // Texts are only collected here, for drawing over the map later. Adding 16 centres the
            // label on the 32-pixel field.
            animated_texts->push_back(
                { text->text, field_x, field_y, floor, left + 16, top - text->rise, text->colour });
        }
    }
}

} // namespace qm::client
