#pragma once
// The column of side windows under the sidebar's top panel as a record:
// the windows stacked from the top with their heights, limits and scroll,
// and the edits of the column (opening with making room, minimising,
// resizing, dragging, fitting it to a height). What the windows show and
// how they are drawn is the panels' (panels/side_windows.h).
//
// Rules: at most one window of each of the kinds Skills, Battle, Trade and
// VIP, and at most one container window per container id. Heights include
// the 19-pixel title strip and the frame. A layout step (making room,
// fitting) shrinks the Trade window but never drops it: the other windows
// give way first, so only the player or the server ends a trade.

#include "client/ui/elements.h"
#include "render/draw_list.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::client {

struct SideWindow {
    std::optional<int32_t> saved_height;             // Present while minimised: the height it had.
    int32_t height = 0;                              // Pixels, title and frame included; 19 while minimised.
    int32_t min_height = 0;                          // Pixels.
    int32_t max_height = 0;                          // Pixels.
    int32_t scroll = 0;                              // The content's vertical offset, pixels.
    SideWindowKind kind = SideWindowKind::Container; // What it shows.
    uint8_t container_id = 0;                        // The container's number; 0 for the other kinds.

    friend bool operator==(const SideWindow&, const SideWindow&) = default;
};

inline constexpr int32_t minimised_side_window_height = 19;
// Every window is as wide as the sidebar.
inline constexpr int32_t side_window_width = 176;
// The column's height on a new game screen.
inline constexpr int32_t initial_column_height = 381;

struct SideWindowColumn {
    std::vector<SideWindow> windows;              // Top to bottom.
    int32_t total_height = initial_column_height; // Pixels available below the sidebar's top panel.

    friend bool operator==(const SideWindowColumn&, const SideWindowColumn&) = default;
};

SideWindowId side_window_id(const SideWindow&);

// The window with that identity, or null.
const SideWindow* find_side_window(const SideWindowColumn&, SideWindowId);
SideWindow* find_side_window(SideWindowColumn&, SideWindowId);

// The first window of that kind that is not minimised, with its top in a
// column whose top is at `column_top`.
struct PlacedSideWindow {
    const SideWindow* window = nullptr; // None when there is no such window.
    int32_t top = 0;                    // Pixels.
};
PlacedSideWindow first_shown_side_window(const SideWindowColumn&, SideWindowKind, int32_t column_top);

// Whether any window of that kind is open.
bool has_side_window_kind(const SideWindowColumn&, SideWindowKind);

// Adds the window at the bottom unless the column has it. When the free
// height is below both the wanted and the minimum height, the lowest
// windows shrink to their floor (a minimised one's is its strip) or, when
// that is not enough, close, from the bottom up, until the minimum fits.
// The new window may be lower than its minimum in a short column; it is
// not opened when not even its title strip would fit.
void open_side_window(SideWindowColumn&, SideWindowKind, uint8_t container_id, int32_t wanted_height,
    int32_t min_height);

// Drops the window of that identity from the column.
void remove_side_window(SideWindowColumn&, SideWindowId);

// Minimises a shown window to its title strip, or restores a minimised one
// as far as the free height allows.
void toggle_side_window_minimised(SideWindowColumn&, SideWindowId);

// The window's lower edge is dragged to give it `requested_height`,
// clamped to its limits. Shrinking hands the height to the windows below;
// growing takes the free height first, then from the windows below.
void resize_side_window(SideWindowColumn&, SideWindowId, int32_t requested_height);

// The window is dragged to `requested_top` (from the column's top): it
// swaps with its neighbour once past that neighbour's middle. Returns the
// top at which to draw it, kept inside the column.
int32_t drag_side_window(SideWindowColumn&, SideWindowId, int32_t requested_top);

// Sets the column's total height and shrinks or closes the lowest windows
// until the column fits, the Trade window last of all and never closed.
void fit_side_window_column(SideWindowColumn&, int32_t total_height);

// The window's place in a column whose top is at `column_top`.
std::optional<render::Rect> side_window_rect(const SideWindowColumn&, SideWindowId, int32_t column_x,
    int32_t column_top);

} // namespace qm::client
