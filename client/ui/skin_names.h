#pragma once
// The skin pieces the interface draws, by name: what the numbers of the
// skin atlas (render/skin_atlas.h) are to the screens that use them.
//
// A family of pieces that lie in a row of numbers (a button and its held
// look, the map marks, the shield icons) is named by the number before or
// at its first member, as its comment says, and the code adds the member's
// number to it.

#include "render/skin_atlas.h"

#include <cstdint>

namespace qm::client::skin {

// Backgrounds and lines.
inline constexpr uint64_t panel = 7;             // The panel texture, 96 x 96, tiled.
inline constexpr uint64_t highlight_row = 8;     // One light row: a groove's lower half, a sunken panel's bottom.
inline constexpr uint64_t shadow_row = 9;        // One dark row: a groove's upper half, a sunken panel's top.
inline constexpr uint64_t highlight_column = 10; // One light column: a sunken panel's right edge.
inline constexpr uint64_t shadow_column = 11;    // One dark column: a sunken panel's left edge.

// Push buttons, each followed by its held-down look, which also marks the
// chosen member of a group.
inline constexpr uint64_t button = 12;       // 43 x 20.
inline constexpr uint64_t small_button = 14; // 34 x 20.
inline constexpr uint64_t wide_button = 18;  // 86 x 20.
constexpr uint64_t held(uint64_t button) { return button + 1; }

inline constexpr uint64_t icon_frame = 24;          // Around a selectable icon; the next piece when it is selected.
inline constexpr uint64_t window_grip = 42;         // A side window's resize grip.
inline constexpr uint64_t hint_button = 61;         // 32 x 32: at rest, held; then the blink's second phase, at rest, held.
inline constexpr uint64_t map_marks = 74;           // The map marks, 74 + mark type (0 to 13), 11 x 11.
inline constexpr uint64_t container_slot = 125;     // 34 x 34.

// A side window's title buttons, 12 x 12, each followed by its held look.
inline constexpr uint64_t up_button = 126;
inline constexpr uint64_t close_button = 136;
inline constexpr uint64_t minimise_button = 138;
inline constexpr uint64_t maximise_button = 140;

// A check box: its sunken square's edges and its mark.
inline constexpr uint64_t check_box_left = 146;
inline constexpr uint64_t check_box_right = 147;
inline constexpr uint64_t check_box_top = 148;
inline constexpr uint64_t check_box_bottom = 149;
inline constexpr uint64_t check_mark = 150;
inline constexpr uint64_t check_mark_off = 151;

// Scrollbars, 12 pixels thick; each arrow is followed by its held look.
inline constexpr uint64_t up_arrow = 157;
inline constexpr uint64_t down_arrow = 159;
inline constexpr uint64_t vertical_track = 153;
inline constexpr uint64_t vertical_thumb_top = 154;
inline constexpr uint64_t vertical_thumb_middle = 155;
inline constexpr uint64_t vertical_thumb_bottom = 156;
inline constexpr uint64_t horizontal_track = 161;
inline constexpr uint64_t horizontal_thumb_left = 162;
inline constexpr uint64_t horizontal_thumb_middle = 163;
inline constexpr uint64_t horizontal_thumb_right = 164;
inline constexpr uint64_t left_arrow = 165;
inline constexpr uint64_t right_arrow = 167;

inline constexpr uint64_t console_tab_current = 186; // The current channel's tab.
inline constexpr uint64_t console_tab = 187;         // Any other channel's tab.
inline constexpr uint64_t menu_centre = 207;         // A context menu's inside.

// Icons in a row, 217 + VIP icon (0 to 10); the first is also the name
// lists' picture.
inline constexpr uint64_t vip_icons = 217;
inline constexpr uint64_t name_list = vip_icons;
// Skulls and shields: in the battle list (9 x 9) and over creatures on the
// map (11 x 11), each family + the skull or shield number (1 to 4).
inline constexpr uint64_t battle_skulls = 239;
inline constexpr uint64_t label_skulls = 243;
inline constexpr uint64_t battle_shields = 247;
inline constexpr uint64_t label_shields = 251;

} // namespace qm::client::skin
