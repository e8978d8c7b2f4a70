#pragma once
// The context menus of the game screen (map, creatures, items, VIP, Skills,
// marks, Battle window) and the actions their entries run.
//
// FIXME: the menus' entries and actions come with the context-menu work;
// until then `build_creature_menu` gives an empty menu.

#include "client/ui/popup_menu.h"

#include <cstdint>

namespace qm::client {

struct GameScreen;

// The menu of a creature (from the map or the Battle window).
PopupMenu build_creature_menu(const GameScreen&, uint32_t creature_id);

} // namespace qm::client
