#include "client/panels/battle.h"

#include "client/screen/game_screen.h"

#include <algorithm>
#include <cstdlib>

namespace qm::client {

std::optional<FoundCreature> find_creature(const state::WorldState& world, uint32_t creature_id)
{
    const auto found = world.creatures.find(creature_id);
    if (found == world.creatures.end() || !found->second.position)
        return std::nullopt;
    return FoundCreature { &found->second, *found->second.position };
}

bool in_battle_range(const state::WorldState& world, uint32_t creature_id)
{
    if (!world.player_position || (world.player_id && *world.player_id == creature_id))
        return false;
    const auto found = find_creature(world, creature_id);
    if (!found)
        return false;
    const Position& player = *world.player_position;
    return found->position.z == player.z && std::abs(found->position.x - player.x) <= 7
        && std::abs(found->position.y - player.y) <= 5;
}

size_t update_battle_list(std::vector<uint32_t>& battle_list, const state::WorldState& world)
{
    for (size_t slot = 0; slot < world.known_creatures.size(); ++slot) {
        const uint32_t id = world.known_creatures[slot];
        if (id == 0)
            continue;
        const auto entry = std::ranges::find(battle_list, uint32_t(slot));
        const bool listed = entry != battle_list.end();
        const bool in_range = in_battle_range(world, id);
        if (!listed && in_range)
            battle_list.push_back(uint32_t(slot));
        else if (listed && !in_range)
            battle_list.erase(entry);
    }
    return battle_list.size();
}

std::optional<uint32_t> battle_creature_at(const GameScreen& screen, int32_t column_x, int32_t column_top, int32_t x,
    int32_t y)
{
    int32_t window_y = column_top;
    const SideWindow* battle = nullptr;
    for (const SideWindow& window : screen.side_windows.windows) {
        if (window.kind == SideWindowKind::Battle && !window.saved_height) {
            battle = &window;
            break;
        }
        window_y += window.height;
    }
    if (!battle)
        return std::nullopt;
    const int32_t content_x = x - (column_x + 4);
    const int32_t content_y = y - (window_y + 15);
    if (content_x < 0 || content_x > 155 || content_y < 0 || content_y >= battle->height - 19)
        return std::nullopt;
    const int32_t row = (content_y + battle->scroll) / battle_row_height;
    const auto& known = screen.world.known_creatures;
    int32_t counted = 0;
    for (const uint32_t slot : screen.battle_list) {
        if (slot >= known.size())
            continue;
        if (counted++ == row)
            return known[slot];
    }
    return std::nullopt;
}

} // namespace qm::client
