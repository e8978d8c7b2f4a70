#pragma once
// The view's tile grid: the tiles of the 18 x 14 view fields on each of
// the eight floors drawn over each other, looked up once per frame so that
// drawing, the top-floor probes and the culling of texts index it directly.
//
// Field (fx, fy) of floor index f shows the world position (player x - 8 +
// fx + (f - pf), player y - 6 + fy + (f - pf), player level + f - pf), pf
// being the player's floor index (its level when 0 or higher, else 2):
// every floor above is shifted one field to the south-east, so a position
// straight above another is drawn one field up and to the left of it.
//
// Beside each tile the grid keeps what the floor loop asks of its field
// again and again (whether a ground comes first, whether something is
// translucent, whether a creature stands near), worked out once when the
// grid is built, and the number of things on each floor.
//
// Rules: the grid borrows the world's tiles; it lives no longer than the
// frame that built it and the world must not change meanwhile.

#include "client-state/state.h"
#include "content/appearance.h"
#include "types/position.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace qm::client {

struct LightValue;

inline constexpr int32_t view_fields_x = 18;
inline constexpr int32_t view_fields_y = 14;
inline constexpr int32_t view_floors = 8;
inline constexpr int32_t view_floor_fields = view_fields_x * view_fields_y; // 252.
inline constexpr int32_t view_grid_size = view_floors * view_floor_fields;  // 2016.

struct WorldLight {
    int32_t level = 255;
    int32_t red = 255;
    int32_t green = 255;
    int32_t blue = 255;
};

// The bits of a field's flags.
inline constexpr uint8_t field_ground_first = 1;   // The tile's first thing is a ground.
inline constexpr uint8_t field_translucent = 2;    // An item of the tile is translucent.
inline constexpr uint8_t field_creatures_near = 4; // A tile of this field or of one of its eight neighbours holds a creature.

struct ViewTileGrid {
    std::array<const state::Tile*, view_grid_size> tiles {}; // Index f * 252 + fx * 14 + fy; null for no tile.
    std::array<uint8_t, view_grid_size> field_flags {};      // Indexed as the tiles; the field_ bits.
    std::array<uint32_t, view_floors> things_on_floor {};    // Things stacked on the floor's tiles.
    const state::WorldState* world = nullptr;                  // For floors past the grid.
    const content::AppearanceTable* appearances = nullptr;     // For the flag tests.
    WorldLight world_light;                                    // Shown now.
    int32_t player_floor = 7;                                  // pf.
    Position player;                                           // The player's position.
};

// The player's floor index for a level.
int32_t player_floor_index(int8_t level);

// Whether a map position lies in the drawn view around `centre`, given the
// centre's index among the drawn floors and the highest such index.
bool position_in_view(const Position& centre, int32_t last_floor_index, int32_t centre_floor_index,
    const Position& position);

// The world position field (fx, fy) of floor index f shows, saturated to
// 16 bits; the level is not checked.
inline Position view_field_position(const Position& player, int32_t player_floor, int32_t fx, int32_t fy,
    int32_t floor)
{
    const auto saturate = [](int32_t value) {
        return int16_t(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
    };
    const int32_t shift = floor - player_floor;
    return { saturate(player.x - 8 + fx + shift), saturate(player.y - 6 + fy + shift),
        int8_t(std::clamp(player.z + shift, -128, 127)) };
}

// Whether floor index f holds a level inside -8..7.
bool floor_in_range(const Position& player, int32_t player_floor, int32_t floor);

ViewTileGrid view_tile_grid(const state::WorldState&, const content::AppearanceTable&, const Position& player,
    const WorldLight&);

// The tile of a field of floor 8 or above, looked up in the world; null
// past the grid's fields.
const state::Tile* tile_above_grid(const ViewTileGrid&, int32_t fx, int32_t fy, int32_t floor);

// Whether (fx, fy) is one of the view's fields.
inline bool field_in_view(int32_t fx, int32_t fy)
{
    return uint32_t(fx) < uint32_t(view_fields_x) && uint32_t(fy) < uint32_t(view_fields_y);
}

inline size_t view_grid_index(int32_t fx, int32_t fy, int32_t floor)
{
    return size_t(floor * view_floor_fields + fx * view_fields_y + fy);
}

// The tile of a field: null past the grid's fields; floors 8 and above are
// looked up in the world.
inline const state::Tile* tile_in_view(const ViewTileGrid& grid, int32_t fx, int32_t fy, int32_t floor)
{
    if (!field_in_view(fx, fy) || floor < 0)
        return nullptr;
    if (floor < view_floors)
        return grid.tiles[view_grid_index(fx, fy, floor)];
    return tile_above_grid(grid, fx, fy, floor);
}

// The flags of a field of floors 0 to 7; 0 past them.
inline uint8_t field_flags_in_view(const ViewTileGrid& grid, int32_t fx, int32_t fy, int32_t floor)
{
    if (!field_in_view(fx, fy) || uint32_t(floor) >= uint32_t(view_floors))
        return 0;
    return grid.field_flags[view_grid_index(fx, fy, floor)];
}

// The appearance of the tile's first thing when it is an item; null for a
// missing or empty tile, a creature first or an unknown item.
const content::Appearance* first_item_appearance(const ViewTileGrid&, const state::Tile*);

// Whether the tile's first thing is a ground.
bool first_is_ground(const ViewTileGrid&, const state::Tile*);

// Whether any item of the tile passes the test.
template<typename Test>
bool any_item(const content::AppearanceTable& table, const state::Tile& tile, Test test)
{
    const auto check = [&](uint16_t id) {
        const content::Appearance* appearance = content::find_appearance(table.items, id);
        return appearance != nullptr && test(*appearance);
    };
    if (tile.ground && check(tile.ground->item_id))
        return true;
    for (const auto& item : tile.top_items)
        if (check(item.item_id))
            return true;
    for (const auto& item : tile.ordinary_items)
        if (check(item.item_id))
            return true;
    return false;
}

// The highest floor index to draw: the one just below the lowest floor
// above the player that covers one of five fields around it.
int32_t top_visible_floor(const ViewTileGrid&);

// The same from the world itself, looking up only the few fields it
// depends on rather than the whole view (the redraw key asks for it every
// turn a creature walks).
int32_t top_visible_floor_around(const state::WorldState&, const content::AppearanceTable&, const Position& player);

} // namespace qm::client
