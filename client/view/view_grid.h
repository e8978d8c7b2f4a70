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
// Rules: the grid borrows the world's tiles; it lives no longer than the
// frame that built it and the world must not change meanwhile.

#include "client-state/state.h"
#include "content/appearance.h"
#include "types/position.h"

#include <array>
#include <cstdint>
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

struct ViewTileGrid {
    std::array<const state::Tile*, view_grid_size> tiles {}; // Index f * 252 + fx * 14 + fy; null for no tile.
    const state::WorldState* world = nullptr;                  // For floors past the grid.
    const content::AppearanceTable* appearances = nullptr;     // For the flag tests.
    WorldLight world_light;                                    // Shown now.
    int32_t player_floor = 7;                                  // pf.
    Position player;                                           // The player's position.
};

// The player's floor index for a level.
int32_t player_floor_index(int8_t level);

// The world position field (fx, fy) of floor index f shows, saturated to
// 16 bits; the level is not checked.
Position view_field_position(const Position& player, int32_t player_floor, int32_t fx, int32_t fy, int32_t floor);

// Whether floor index f holds a level inside -8..7.
bool floor_in_range(const Position& player, int32_t player_floor, int32_t floor);

ViewTileGrid view_tile_grid(const state::WorldState&, const content::AppearanceTable&, const Position& player,
    const WorldLight&);

// The tile of a field: null past the grid's fields; floors 8 and above are
// looked up in the world.
const state::Tile* tile_in_view(const ViewTileGrid&, int32_t fx, int32_t fy, int32_t floor);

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

} // namespace qm::client
