#pragma once
// The column of side windows under the sidebar's top panel: containers,
// Skills, Battle, Trade and VIP, stacked from the top.
//
// This module holds the column's records and its basic edits.
// FIXME: making room when a window opens (shrinking or dropping the lowest
// windows, a Trade window last), dragging, resizing, the windows' drawing,
// their hit regions and scrollbars come with the side-window work; until
// then `open_side_window` only appends, and drawing and regions give
// nothing.
//
// Rules: at most one window of each of the kinds Skills, Battle, Trade and
// VIP, and at most one container window per container id. Heights include
// the 19-pixel title strip and the frame.

#include "client/ui/elements.h"
#include "client/ui/scrollbar.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::client {

struct GameScreen;

struct SideWindow {
    std::optional<int32_t> saved_height; // Present while minimised: the height it had.
    int32_t height = 0;                  // Pixels, title and frame included; 19 while minimised.
    int32_t min_height = 0;              // Pixels.
    int32_t max_height = 0;              // Pixels.
    int32_t scroll = 0;                  // The content's vertical offset, pixels.
    SideWindowKind kind = SideWindowKind::Container; // What it shows.
    uint8_t container_id = 0;            // The container's number; 0 for the other kinds.

    friend bool operator==(const SideWindow&, const SideWindow&) = default;
};

inline constexpr int32_t minimised_side_window_height = 19;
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

// Whether any window of that kind is open.
bool has_side_window_kind(const SideWindowColumn&, SideWindowKind);

// The wanted and the minimum height of a new window of that kind.
struct SideWindowHeights {
    int32_t wanted = 0; // Pixels.
    int32_t minimum = 0; // Pixels.
};
SideWindowHeights side_window_height(SideWindowKind, const GameScreen&);

// Adds the window unless the column has it.
void open_side_window(SideWindowColumn&, SideWindowKind, uint8_t container_id, int32_t wanted_height,
    int32_t min_height);

// Drops the window of that identity from the column.
void remove_side_window(SideWindowColumn&, SideWindowId);

// The top of the column: below the sidebar's top panel (349 pixels, 243
// with the inventory minimised).
int32_t side_window_column_top(int32_t sidebar_y, bool inventory_minimised);

// Draws the windows of the column from its top.
void draw_side_window_column(render::Painter&, const GameScreen&, int32_t x, int32_t column_top, uint32_t clock);

// Appends the windows' regions (title buttons, frames, content).
void append_side_window_regions(std::vector<HitRegion>&, const GameScreen&, int32_t x, int32_t column_top);

// Appends the windows' scrollbar regions.
void append_side_window_scrollbar_regions(std::vector<HitRegion>&, const GameScreen&, int32_t x, int32_t column_top);

} // namespace qm::client
