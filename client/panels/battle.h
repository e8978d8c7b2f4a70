#pragma once
// The Battle, VIP and Skills windows of the side-window column: the Battle
// list's upkeep and rows, the VIP list's order and rows, the Skills lines,
// and the hit tests and tooltips over them.
//
// The Battle list holds slot numbers of the world's known-creature list, so
// a row keeps its creature while the creature stays known. Entries whose
// slot lies past the known list take no row. The VIP order is computed at
// every use and never cached.
//
// Rules: drawing reads the panels' scene only; a creature that
// vanished between the upkeep and the drawing leaves its row empty.

#include "client/panels/side_windows.h"
#include "client-state/state.h"
#include "render/painter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// A creature and where it stands.
struct FoundCreature {
    const state::CreatureRecord* creature = nullptr; // Borrowed from the world.
    const protocol::CreatureThing* thing = nullptr;   // The creature as it stands on its tile, borrowed.
    Position position;                               // Where it was last seen.
};

// The creature with that id when the world knows where it is and its tile
// holds it.
std::optional<FoundCreature> find_creature(const state::WorldState&, uint32_t creature_id);

// How the creature looks: its tile's outfit, completed from the world's
// looks for a creature that only turned.
protocol::Outfit creature_outfit(const state::WorldState&, const FoundCreature&);

// Not the player, seen with health on the player's floor within 7 columns
// and 5 rows, and not an invisible monster.
bool in_battle_range(const state::WorldState&, uint32_t creature_id);

// The world's known-creature slots by the low byte of their ids, as chains
// of slots: what the Battle list's upkeep finds the slots of the creatures
// in range through. Made from a copy of the slots, and made again when the
// world's differ from it, so one kept from an earlier upkeep (the slots
// change only as creatures are seen anew) spares the pass over the slots.
struct KnownSlotIndex {
    std::vector<uint32_t> known;                              // The slots it was made from.
    std::array<uint8_t, 256> first {};                        // Per low byte of an id: its first slot + 1, 0 for none.
    std::array<uint8_t, state::known_creature_slots> next {}; // The next slot of the same byte + 1, 0 for none.
};

// Appends the known slots whose creatures came into range and drops those
// whose creatures left it; the others keep their order. Returns the new
// length. The index is brought up to date with the world's slots first.
size_t update_battle_list(std::vector<uint32_t>& battle_list, const state::WorldState&, KnownSlotIndex&);
size_t update_battle_list(std::vector<uint32_t>& battle_list, const state::WorldState&);

// The Battle rows: entries whose slot lies within the known list.
size_t battle_entry_count(const PanelState&, const state::WorldState&);

// Height of one row of the Battle window, pixels.
inline constexpr int32_t battle_row_height = 22;

// The colour the Battle row's creature is marked with: followed green,
// attacked red, lighter under the pointer, white under the pointer alone.
std::optional<render::Color> battle_mark_colour(const PanelState&, const CombatState&, uint32_t creature_id);

// The health bar's colour for a health percent as received.
render::Color health_bar_colour(uint8_t percent);

// The creature of the Battle row under the point, for a column at
// (column_x, column_top); none outside a shown Battle window's rows.
std::optional<uint32_t> battle_creature_at(const PanelScene&, int32_t column_x, int32_t column_top, int32_t x,
    int32_t y);

// The whole name of the creature under the point when its row cuts it.
std::optional<std::string> battle_tooltip(const PanelScene&, const render::Assets&, int32_t column_x,
    int32_t column_top, int32_t x, int32_t y);

// One shown VIP entry.
struct VipEntryRef {
    uint32_t id = 0;                           // The VIP's creature id.
    const state::VipRecord* record = nullptr;   // Borrowed from the world.
};

// The VIP type the player set, else the server's, else 0.
uint8_t vip_type(const PanelState&, const state::WorldState&, uint32_t creature_id);

// Whether `a` goes before `b` by the player's three sort keys.
bool vip_entry_less(const PanelScene&, const VipEntryRef& a, const VipEntryRef& b);

// The shown VIP entries in display order.
std::vector<VipEntryRef> sorted_vip_entries(const PanelScene&);
size_t shown_vip_count(const state::WorldState&, const Options&);

// Where a point lies in the VIP window.
struct VipHit {
    bool inside = false;             // In the shown VIP window's content.
    std::optional<uint32_t> vip_id;  // The entry there; none on the scrollbar or past the list.
};
VipHit vip_entry_at(const PanelScene&, int32_t column_x, int32_t column_top, int32_t x, int32_t y);

std::optional<std::string> vip_tooltip(const PanelScene&, const render::Assets&, int32_t column_x,
    int32_t column_top, int32_t x, int32_t y);

// Whether the point lies in the content of the shown Skills window.
bool in_skills_window(const PanelState&, int32_t column_x, int32_t column_top, int32_t x, int32_t y);

// A number with a comma before every group of three digits from the right.
std::string grouped_number(uint32_t value);

void draw_battle_window(render::Painter&, const PanelScene&, const render::Rect& window, bool minimised,
    HeldTitleButton);
void draw_vip_window(render::Painter&, const PanelScene&, const render::Rect& window, bool minimised, HeldTitleButton);
void draw_skills_window(render::Painter&, const PanelScene&, const render::Rect& window, bool minimised,
    HeldTitleButton);

} // namespace qm::client
