#pragma once
// Popup menus: a framed column of entries, some with a key hint on the
// right, with thin separators between groups.
//
// A builder fills a `PopupMenu` with `push_menu_item` (asking for a
// separator between groups with `separator_pending`); `layout_popup_menu`
// measures it once, places it inside the screen (flipping to the left of
// the point or upwards at the screen's edges) and makes the `OpenPopupMenu`
// the game screen keeps while it is open. Drawing and choosing then use the
// stored rows.
//
// Rules: all text is in font 1 (draw number 2). A menu never starts with a
// separator and never shows two from one request. At most one menu is open.

#include "client/ui/menu_context.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct MenuItem {
    std::optional<std::string> label; // The entry's text; none makes a separator.
    std::string_view key_hint;        // Right-aligned hint such as "(Ctrl)"; may be empty. Always a literal.
    uint8_t action = 0;               // The action code the entry runs.
    uint8_t argument = 0;             // The action's argument.

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// A menu being built.
struct PopupMenu {
    std::vector<MenuItem> items;    // In display order.
    bool separator_pending = false; // A separator goes in before the next entry.
};

struct MenuEntry {
    MenuItem item;          // The entry.
    int32_t row_top = 0;    // From the menu's top, pixels.
    int32_t row_height = 0; // Pixels.

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// A menu laid out and open on the screen.
struct OpenPopupMenu {
    MenuContext context;            // What it was opened for; handed to the chosen action.
    std::vector<MenuEntry> entries; // Rows from the top.
    int32_t x = 0;                  // Top-left corner, screen pixels.
    int32_t y = 0;                  // Top-left corner, screen pixels.
    int32_t width = 0;              // Pixels.
    int32_t height = 0;             // Pixels.

    friend bool operator==(const OpenPopupMenu&, const OpenPopupMenu&) = default;
};

// Appends an entry, with a separator first when one is pending and the
// menu is not empty; the pending request is cleared either way.
void push_menu_item(PopupMenu&, uint8_t action, uint8_t argument, std::string_view label, std::string_view key_hint);

// Sizes the menu from its texts and places it at the point, inside the
// screen's right and bottom edges.
OpenPopupMenu layout_popup_menu(PopupMenu, const render::Assets&, int32_t x, int32_t y, int32_t screen_right,
    int32_t screen_bottom, MenuContext);

// The pointer as the menu drawing sees it: none when outside the window.
void draw_popup_menu(render::Painter&, const OpenPopupMenu&, std::optional<render::Point> pointer);

// The entry a left release at the point chooses, or none (separators,
// margins, outside the menu).
const MenuItem* popup_menu_choice(const OpenPopupMenu&, int32_t x, int32_t y);

} // namespace qm::client
