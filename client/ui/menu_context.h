#pragma once
// What a context menu is about: the thing, creature, VIP, console line or
// mini-map point a click found. Every click on a thing fills the pointer's
// copy (pointer_state.h); an open popup menu keeps its own (popup_menu.h),
// so the menu and what it was opened for need nothing else of the pointer.

#include "protocol/client_commands.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qm::client {

// A thing a context menu is about.
struct MenuThing {
    enum class Kind : uint32_t { Item = 0, Creature = 1, None = 2 };
    Kind kind = Kind::None;                                  // What it is.
    uint32_t creature_id = 0;                                // For a creature.
    protocol::ItemPlace location = protocol::ItemPlaceMap {}; // Where it is.
    uint16_t object_id = 0;                                  // protocol::creature_object_id for a creature.
    uint8_t stack_position = 0;                              // Its place in the stack.
    uint8_t data = 0;                                        // Count or data.

    friend bool operator==(const MenuThing&, const MenuThing&) = default;
};

// A point of the mini-map as a map position.
struct MinimapPoint {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t level = 0;

    friend bool operator==(const MinimapPoint&, const MinimapPoint&) = default;
};

// What the next context menu is built for; every click on a thing fills it.
struct MenuContext {
    std::optional<uint64_t> console_line;       // The current channel's line a console menu is about.
    std::optional<uint32_t> creature;           // The creature under the pointer or the menu's creature.
    std::optional<uint32_t> vip;                // The VIP entry's creature id.
    std::optional<MinimapPoint> minimap_position; // The map position under a mini-map point.
    MenuThing look_thing;                        // The thing to look at, trade or move up.
    MenuThing use_thing;                         // The thing to use, open, rotate or use with.
    std::optional<std::array<uint16_t, 2>> mark; // The automap mark (x, y) under a mini-map point.

    friend bool operator==(const MenuContext&, const MenuContext&) = default;
};

} // namespace qm::client
