#pragma once
// The Battle window's list: the creatures in view on the player's floor.
//
// The list holds slot numbers of the world's known-creature list, so a
// row keeps its creature while the creature stays known. Entries whose slot
// lies past the known list take no row.
//
// FIXME: drawing the rows (names, health, marks) and the window's tooltips
// come with the Battle, VIP and Skills work.

#include "client-state/state.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::client {

struct GameScreen;

// A creature and where it is.
struct FoundCreature {
    const state::CreatureRecord* creature = nullptr; // Borrowed from the world.
    Position position;                               // Where it was last seen.
};

// The creature with that id when the world knows where it is.
std::optional<FoundCreature> find_creature(const state::WorldState&, uint32_t creature_id);

// Not the player, seen on the player's floor, within 7 columns and 5 rows.
bool in_battle_range(const state::WorldState&, uint32_t creature_id);

// Appends the known slots whose creatures came into range and drops those
// whose creatures left it; the others keep their order. Returns the new
// length.
size_t update_battle_list(std::vector<uint32_t>& battle_list, const state::WorldState&);

// Height of one row of the Battle window, pixels.
inline constexpr int32_t battle_row_height = 22;

// The creature of the Battle row under the point, for a column at
// (column_x, column_top); none outside a shown Battle window's rows.
std::optional<uint32_t> battle_creature_at(const GameScreen&, int32_t column_x, int32_t column_top, int32_t x,
    int32_t y);

} // namespace qm::client
