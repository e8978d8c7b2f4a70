#pragma once
// The pointer's part of the game screen, kept between events: where the
// pointer is and which modifiers are held, the mouse mode, the element
// pressed and the one under the pointer, the last press, what a context
// menu is about, what a drag from the last press would move, a side window
// being moved, the held scroll repeat, the tooltip's wait and the help mode.
//
// Records only; the input handlers (client/input/) work on them.

#include "client/clock/screen_time.h"
#include "client/ui/double_click.h"
#include "client/ui/elements.h"
#include "client/ui/help_bubble.h"
#include "client/ui/menu_context.h"
#include "protocol/client_commands.h"
#include "types/position.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qm::client {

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

// What a drag from the last press would move; none without a location.
struct DragSource {
    std::optional<protocol::ItemPlace> location; // Where the thing is; none: nothing to drag.
    uint16_t object_id = 0;                      // 99 for a creature.
    uint8_t data = 0;                            // Count or data; 0 for a creature.
    uint8_t stack_position = 0;                  // Its place in the stack.

    friend bool operator==(const DragSource&, const DragSource&) = default;
};

struct PointerPosition {
    int32_t x = 0; // Logical pixels inside the window.
    int32_t y = 0;

    friend bool operator==(const PointerPosition&, const PointerPosition&) = default;
};

// A side window being moved.
struct WindowDrag {
    int32_t top_offset = 0;   // Where it is drawn, from the column's top.
    int32_t grab_offset = 0;  // Where in the window it was grabbed.
    uint8_t kind = 0;         // The window's kind.
    uint8_t container_id = 0; // For a container.
};

// Where a use-with began.
struct UseWithSource {
    Pick pick;          // How its thing was picked.
    ScreenMs start = 0; // When.
};

struct PointerState {
    std::optional<PointerPosition> position;      // Inside the window; none outside.
    uint32_t modifiers = 0;                       // Held modifier bits: 0x200 Shift, 0x400 Ctrl, 0x800 Alt.
    PointerMode mode = PointerMode::Idle;         // The mouse state.
    std::optional<UiElement> grab;                // The element pressed with the left button.
    int32_t grab_offset = 0;                      // Where inside it the press was.
    std::optional<UiElement> hovered;             // The element under the pointer.
    std::optional<LastPress> last_press;          // The previous left press, for double clicks.
    PointerPosition press_point;                  // Where the last left press reached the map or sidebar.
    DragSource drag_source;                       // What a drag from the last press would move.
    bool repeat_on = false;                       // A held scroll arrow or track repeats.
    uint32_t repeat_first_tick = 0;               // The press's tick (tenths).
    uint32_t repeat_last_tick = 0;                // The last repeat's tick (tenths).
    std::optional<WindowDrag> window_drag;        // A side window being moved; none when none is.
    MenuContext menu_context;                     // What the next context menu is built for.
    std::optional<Pick> last_pick;                // The last clicked thing.
    std::optional<UseWithSource> use_with_source; // Where a use-with began.
    std::optional<std::string> tooltip;           // The hover text shown.
    PointerPosition tooltip_position;             // Where it is shown.
    uint32_t tooltip_tick = 0;                    // Tick (tenths) of the last pointer move.
    bool rest_pending = false;                    // A pointer rest is awaited for the tooltip.
    HelpMode help_mode;                           // The help overlay.
};

// Switches help mode on with nothing shown yet.
inline void start_help_mode(PointerState& pointer)
{
    pointer.help_mode = help_mode::Waiting {};
}

// Switches it off (any button release while it is on).
inline void end_help_mode(PointerState& pointer)
{
    pointer.help_mode = help_mode::Off {};
}

} // namespace qm::client
