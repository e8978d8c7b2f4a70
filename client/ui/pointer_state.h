#pragma once
// The records of the pointer's state that the game screen keeps between
// events: the mouse mode, what a context menu is about, and what a drag
// from the last press would move.

#include "protocol/client_commands.h"
#include "types/position.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qm::client {

// Creature ids from here up belong to creatures that are not players.
inline constexpr uint32_t first_monster_id = 0x40000000;

// The mouse state.
enum class PointerMode : uint8_t {
    Idle = 0,
    LeftDown = 1,
    RightDown = 2,
    BothDown = 3,
    BothRightReleased = 4, // Both were down; the right one is up: the left release looks.
    BothLeftReleased = 5,  // Both were down; the left one is up: the right release looks.
    UseWith = 6,           // Choosing the target of a use.
    ChooseTradePartner = 7,
    Dragging = 8,
};

// How a thing was picked, as the commands carry it; none for no pick.
using Pick = protocol::ClickSpot;

// A thing a context menu is about.
struct MenuThing {
    enum class Kind : uint32_t { Item = 0, Creature = 1, None = 2 };
    Kind kind = Kind::None;                                  // What it is.
    uint32_t creature_id = 0;                                // For a creature.
    protocol::ItemPlace location = protocol::ItemPlaceMap {}; // Where it is.
    uint16_t object_id = 0;                                  // 99 stands for a creature.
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

// What a drag from the last press would move; none without a location.
struct DragSource {
    std::optional<protocol::ItemPlace> location; // Where the thing is; none: nothing to drag.
    uint16_t object_id = 0;                      // 99 for a creature.
    uint8_t data = 0;                            // Count or data; 0 for a creature.
    uint8_t stack_position = 0;                  // Its place in the stack.

    friend bool operator==(const DragSource&, const DragSource&) = default;
};

} // namespace qm::client
