#pragma once
// Drawing things and tiles: which sprites of an appearance show an item or
// an outfit (layers, tiles, patterns by stack count, fluid, wall hook or
// position, animation frame), where they go (tiles step up and to the
// left of the anchor, less the displacement and the elevation of what lies
// below), the light an item gives, and the order in which a tile's ground
// and lower items are drawn.
//
// The count and fluid patterns and the sprite index live here, and the item
// icons of the panels and dialogs (client/panels/icons.h) use them too.
//
// Rules: a number outside its appearance list has no appearance: it draws
// nothing, gives no light and no elevation, and its pattern is (0, 0, 0).
// A sprite index at or past the end of the sprite list draws nothing.

#include "client/view/map_painter.h"
#include "client-state/map.h"
#include "content/appearance.h"
#include "render/draw_list.h"
#include "types/position.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qm::client {

// The elevation of a tile's stack never exceeds this.
inline constexpr int32_t max_elevation = 24;

struct Pattern {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    friend bool operator==(const Pattern&, const Pattern&) = default;
};

// Which wall hook a hangable thing hangs on.
enum class HookSelector : uint8_t {
    East = 0,  // A hook facing east.
    South = 1, // A hook facing south.
    None = 2,  // Not the hanging thing, or no hook.
};

// One sprite of a shape: (layer, pattern, frame, tile row and column).
struct SpritePick {
    int32_t layer = 0;
    Pattern pattern;
    int32_t frame = 0;
    int32_t row = 0;    // 0..height-1, upwards.
    int32_t column = 0; // 0..width-1, leftwards.
};

// The pattern of a fluid container or splash by its fluid kind (the data
// byte, 1 to 28); 0 and kinds past 28 show pattern 0.
inline constexpr std::array<uint8_t, 29> fluid_patterns { 0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 2, 3, 5, 6, 0, 7, 0, 0, 0,
    3, 0, 5, 0, 0, 0, 0, 3, 3, 4 };

uint8_t fluid_pattern(uint8_t fluid_kind);

// The pattern of a stack of `count` things: 0 for 0 or 1, then 1, 2, 3 for
// 2, 3, 4, then 4 for 5-9, 5 for 10-24, 6 for 25-49 and 7 from 50.
uint8_t count_pattern(uint8_t count);

// Where in the appearance's sprite list a tile lies; may be past the list's
// end, which callers skip.
struct SpriteSlot {
    uint32_t frame = 0;     // Animation frame.
    uint32_t pattern_x = 0; // Pattern across.
    uint32_t pattern_y = 0; // Pattern down.
    uint32_t pattern_z = 0; // Pattern in depth.
    uint32_t layer = 0;     // Drawing layer.
    uint32_t row = 0;       // Tile row, from the bottom.
    uint32_t column = 0;    // Tile column, from the right.
};
size_t item_sprite_index(const content::Appearance&, const SpriteSlot&);

// The index into the appearance's sprite list (`item_sprite_index`); may
// be past its end.
uint64_t sprite_index(const content::Appearance&, const SpritePick&);

// The sprite id at an index, or 0 when the index is past the list.
uint16_t sprite_at(const content::Appearance&, uint64_t index);

// The pattern an item shows for its data byte, its position and the hook.
Pattern pattern_of(const content::Appearance*, uint8_t data, const Position&, HookSelector);

// The appearance of an item number, or null outside the table.
const content::Appearance* item_appearance(const content::AppearanceTable&, uint16_t item_id);

// Pushes one sprite per tile of one layer, pattern and frame; tile (r, c)
// at (x - 32 c, y - 32 r).
void push_thing_tiles(MapPainter&, const content::Appearance&, int32_t layer, const Pattern&, int32_t frame,
    int32_t x, int32_t y);

enum class ThingLight : uint8_t {
    Off = 0, // Only the sprites.
    On = 1,  // The item's light is added to the grid as well.
};

// Draws one item at (x, y): the field's top-left pixel less the elevation
// below it.
void draw_thing(MapPainter&, const content::AppearanceTable&, uint16_t item_id, uint8_t data, const Position&,
    int32_t x, int32_t y, ThingLight, HookSelector);

// Where the thing that hangs on a wall lies in a tile.
struct HangingThing {
    enum class Place : uint8_t { None, Ground, Top, Ordinary };
    Place place = Place::None;
    size_t index = 0;        // In `top_items` or `ordinary_items`.
    HookSelector selector = HookSelector::None;

    friend bool operator==(const HangingThing&, const HangingThing&) = default;
};

// The tile's hanging thing and the hook it hangs on.
HangingThing top_thing(const content::AppearanceTable&, const state::Tile&);

struct StackResult {
    int32_t elevation = 0;     // Of all things taken, at most 24.
    bool lying_corpse = false; // Any thing drawn is a lying corpse.
};

enum class StackDrawing : uint8_t {
    ElevationOnly = 0,
    Draw = 1,
};

// Draws (or only measures) the ground, the clip and bottom items in list
// order and the ordinary items from the last to the first.
StackResult draw_tile_stack(MapPainter&, const content::AppearanceTable&, const state::Tile&, const Position&,
    int32_t x, int32_t y, StackDrawing);

// Draws a creature's outfit, or the item it looks like (look type 0).
void draw_outfit(MapPainter&, const content::AppearanceTable&, const protocol::Outfit&, uint8_t direction,
    int32_t phase, int32_t x, int32_t y);

} // namespace qm::client
