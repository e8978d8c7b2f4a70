/*
 * Looks up the tiles around the player once and answers from that snapshot which floors hide the
 * ones below. A floor's tiles are filled before its flags are worked out, since the flags are read
 * from them. Both top-floor functions end in the same probe over a grid, one of them over a grid
 * holding just the probed fields. The level range is checked before each world lookup, so a null
 * tile also stands for a level outside the map. The grid keeps plain pointers to the world and the
 * appearance table, and both must outlive it.
 */
#include "client/view/view_grid.h"

#include <algorithm>
#include <limits>

namespace qm::client {
namespace {

struct Probe {
    int32_t x;
    int32_t y;
};

// West, north, the player's field, south, east.
constexpr std::array<Probe, 5> probes { { { 7, 6 }, { 8, 5 }, { 8, 6 }, { 8, 7 }, { 9, 6 } } };

void set_field_flags(ViewTileGrid& grid, int32_t floor)
{
    const content::AppearanceTable& table = *grid.appearances;
    const size_t first = view_grid_index(0, 0, floor);
    uint32_t things = 0;
    for (size_t field = first; field < first + size_t(view_floor_fields); ++field) {
        const state::Tile* tile = grid.tiles[field];
        if (tile == nullptr)
            continue;
        things += uint32_t(tile->stack.size());
        uint8_t flags = first_is_ground(grid, tile) ? field_ground_first : 0;
        if (any_item(table, *tile, [](const content::Appearance& a) { return a.translucent; }))
            flags |= field_translucent;
        // Combined rather than assigned, because a creature on an earlier field may already have
        // set field_creatures_near here.
        grid.field_flags[field] |= flags;
        if (tile->creatures.empty())
            continue;
        // Every field whose drawing looks for creatures here.
        const int32_t fx = int32_t(field - first) / view_fields_y;
        // Undoes view_grid_index within one floor: offset 118 gives fx 118 / 14 = 8 and fy 118 %
        // 14 = 6, the player's own field.
        const int32_t fy = int32_t(field - first) % view_fields_y;
        // The bounds are clamped because ny 14 would index the first field of the next column.
        for (int32_t nx = std::max(fx - 1, 0); nx <= std::min(fx + 1, view_fields_x - 1); ++nx)
            for (int32_t ny = std::max(fy - 1, 0); ny <= std::min(fy + 1, view_fields_y - 1); ++ny)
                grid.field_flags[view_grid_index(nx, ny, floor)] |= field_creatures_near;
    }
    grid.things_on_floor[size_t(floor)] = things;
}

} // namespace

int32_t player_floor_index(int8_t level) { return level >= 0 ? level : 2; }

bool floor_in_range(const Position& player, int32_t player_floor, int32_t floor)
{
    const int32_t level = player.z + floor - player_floor;
    return level >= -8 && level <= 7;
}

ViewTileGrid view_tile_grid(const state::WorldState& world, const content::AppearanceTable& appearances,
    const Position& player, const WorldLight& light)
{
    ViewTileGrid grid;
    grid.world = &world;
    grid.appearances = &appearances;
    grid.world_light = light;
    grid.player = player;
    grid.player_floor = player_floor_index(player.z);
    for (int32_t floor = 0; floor < view_floors; ++floor) {
        // A skipped floor keeps its null tiles, zero flags and zero count.
        if (!floor_in_range(player, grid.player_floor, floor))
            continue;
        // Column by column, southwards, as the fields are laid out.
        for (int32_t fx = 0; fx < view_fields_x; ++fx)
            for (int32_t fy = 0; fy < view_fields_y; ++fy)
                grid.tiles[view_grid_index(fx, fy, floor)]
                    = state::tile_at(world, view_field_position(player, grid.player_floor, fx, fy, floor));
        set_field_flags(grid, floor);
    }
    return grid;
}

const state::Tile* tile_above_grid(const ViewTileGrid& grid, int32_t fx, int32_t fy, int32_t floor)
{
    // From level 0 up a floor index equals its level, so index 8 is already out of range. A lookup
    // happens just for a player below level 0: at level -1, index 8 shows level -1 + 8 - 2 = 5.
    if (!field_in_view(fx, fy) || floor < view_floors || !floor_in_range(grid.player, grid.player_floor, floor)
        || grid.world == nullptr)
        return nullptr;
    return state::tile_at(*grid.world, view_field_position(grid.player, grid.player_floor, fx, fy, floor));
}

// Tests the parts of a tile in stacking order. Creatures come before ordinary items, so a tile
// with a creature and a loose item but no ground or top item gives null.
const content::Appearance* first_item_appearance(const ViewTileGrid& grid, const state::Tile* tile)
{
    if (tile == nullptr)
        return nullptr;
    uint16_t id = 0;
    if (tile->ground)
        id = tile->ground->item_id;
    else if (!tile->top_items.empty())
        id = tile->top_items.front().item_id;
    else if (!tile->creatures.empty())
        return nullptr;
    else if (!tile->ordinary_items.empty())
        id = tile->ordinary_items.front().item_id;
    else
        return nullptr;
    return content::find_appearance(grid.appearances->items, id);
}

bool first_is_ground(const ViewTileGrid& grid, const state::Tile* tile)
{
    const content::Appearance* first = first_item_appearance(grid, tile);
    return first != nullptr && first->ground;
}

int32_t top_visible_floor(const ViewTileGrid& grid)
{
    int32_t result = 7;
    const int32_t pf = grid.player_floor;
    for (const Probe& probe : probes) {
        const state::Tile* own = tile_in_view(grid, probe.x, probe.y, pf);
        // A probed field whose own tile blocks projectiles is left out, so what lies above it
        // hides nothing.
        if (own != nullptr
            && any_item(*grid.appearances, *own, [](const content::Appearance& a) { return a.block_projectile; }))
            continue;
        for (int32_t floor = pf + 1; floor <= 7; ++floor) {
            const int32_t diff = floor - pf;
            // Leaving the grid ends the probe, including its check of the unshifted field. With pf
            // 0 the north probe (8, 5) stops at floor 6, where y would be -1.
            if (probe.x - diff < 0 || probe.y - diff < 0)
                break;
            const int32_t below = floor - 1;
            // The result can only fall. With pf 3, a covering tile on floor 5 gives 4, and one on
            // floor 4 gives 3, the player's own floor.
            if (below < result) {
                // The shifted field shows the position straight above the probed one, and just a
                // ground there counts as a roof.
                const content::Appearance* above
                    = first_item_appearance(grid, tile_in_view(grid, probe.x - diff, probe.y - diff, floor));
                if (above != nullptr && above->ground && !above->dont_hide)
                    result = below;
            }
            if (below < result) {
                // The unshifted field is the one drawn over the probed field on screen. Here an
                // item of bottom stack order hides the view as well as a ground.
                const content::Appearance* over = first_item_appearance(grid, tile_in_view(grid, probe.x, probe.y, floor));
                if (over != nullptr && (over->ground || over->stack_order == content::StackOrder::Bottom)
                    && !over->dont_hide)
                    result = below;
            }
        }
    }
    return result;
}

int32_t top_visible_floor_around(const state::WorldState& world, const content::AppearanceTable& appearances,
    const Position& player)
{
    // The grid of the view with only the fields top_visible_floor reads.
    ViewTileGrid grid;
    grid.world = &world;
    grid.appearances = &appearances;
    grid.player = player;
    grid.player_floor = player_floor_index(player.z);
    const int32_t pf = grid.player_floor;
    const auto fill = [&](int32_t fx, int32_t fy, int32_t floor) {
        if (field_in_view(fx, fy) && floor >= 0 && floor < view_floors && floor_in_range(player, pf, floor))
            grid.tiles[view_grid_index(fx, fy, floor)]
                = state::tile_at(world, view_field_position(player, pf, fx, fy, floor));
    };
    for (const Probe& probe : probes) {
        fill(probe.x, probe.y, pf);
        // This loop must keep the bounds and fields of the one in top_visible_floor: a field read
        // there but not filled here would pass for an empty tile.
        for (int32_t floor = pf + 1; floor <= 7; ++floor) {
            const int32_t diff = floor - pf;
            if (probe.x - diff < 0 || probe.y - diff < 0)
                break;
            fill(probe.x - diff, probe.y - diff, floor);
            fill(probe.x, probe.y, floor);
        }
    }
    return top_visible_floor(grid);
}

bool position_in_view(const Position& centre, int32_t last_floor_index, int32_t centre_floor_index,
    const Position& position)
{
    const int32_t d = position.z - centre.z;
    // Each level up is drawn one field up and to the left, so d is taken off. A position 3 east, 2
    // south and 1 level up gives dx 2 and dy 1.
    const int32_t dx = position.x - centre.x - d;
    const int32_t dy = position.y - centre.y - d;
    const int32_t floor = centre_floor_index + d;
    // The grid itself spans dx -8 to 9 and dy -6 to 7, so these limits admit one more field on
    // each side.
    return dx >= -9 && dx <= 10 && dy >= -7 && dy <= 8 && floor >= 0 && floor <= last_floor_index;
}

} // namespace qm::client
