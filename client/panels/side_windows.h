#pragma once
// The column of side windows under the sidebar's top panel: containers,
// Skills, Battle, Trade and VIP, stacked from the top.
//
// This module holds the column's records and its edits (opening with
// making room, minimising, resizing, dragging, keeping it fitted), the
// scroll ranges, the frame every window shares, the container windows'
// content and the column's hit regions. The Skills, Battle and VIP windows
// draw their content in battle.h, the Trade window in trade.h.
//
// Rules: at most one window of each of the kinds Skills, Battle, Trade and
// VIP, and at most one container window per container id. Heights include
// the 19-pixel title strip and the frame. A layout step (making room,
// fitting) shrinks the Trade window but never drops it: the other windows
// give way first, so only the player or the server ends a trade.

#include "client/ui/elements.h"
#include "client/ui/scrollbar.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The wanted and the minimum height of a new window of that kind.
struct SideWindowHeights {
    int32_t wanted = 0; // Pixels.
    int32_t minimum = 0; // Pixels.
};
SideWindowHeights side_window_height(SideWindowKind, const GameScreen&);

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

// The frame update's step: the total from the sidebar's height, the column
// fitted, and the content heights of the Skills, Battle and VIP windows
// remembered for the next opening.
void keep_side_windows_fitted(GameScreen&, int32_t sidebar_height);

// The content height a window of that kind has, and how far it scrolls.
struct SideWindowScroll {
    ScrollRange range; // Lowest 0, highest, current and visible, pixels.
    int32_t step = 10; // Pixels a wheel notch or an arrow click moves.
};
SideWindowScroll side_window_scroll(const GameScreen&, const SideWindow&, const render::Rect& content);

// The window's place in a column whose top is at `column_top`.
std::optional<render::Rect> side_window_rect(const SideWindowColumn&, SideWindowId, int32_t column_x,
    int32_t column_top);

// The top of the column: below the sidebar's top panel
// (`sidebar_top_panel_height`).
int32_t side_window_column_top(int32_t sidebar_y, bool inventory_minimised);

// Draws the windows of the column from its top; returns the height they
// use.
int32_t draw_side_window_column(render::Painter&, const GameScreen&, int32_t x, int32_t column_top, uint32_t clock);

// The title icon of a window: a skin piece or an item.
struct TitleIcon {
    uint64_t piece = 0;   // A skin piece, when not 0.
    uint16_t item_id = 0; // Else an item type.
};

// Which title button is held: 0 up, 1 minimise or restore, 2 close.
using HeldTitleButton = std::optional<uint8_t>;

// Draws a window's frame, title, title icon and buttons into the rectangle
// and returns its content rectangle.
render::Rect draw_window_frame(render::Painter&, std::string_view title, const TitleIcon&, bool has_up_button,
    uint32_t clock, const render::Rect& window, bool minimised, HeldTitleButton);

// The title button of the window that the player holds the button on with
// the pointer still over it.
HeldTitleButton held_title_button(const GameScreen&, SideWindowId);

// Which arrow of a window's scrollbar to draw pressed.
ArrowState held_window_arrow(const GameScreen&, SideWindowId);

// The resize grip at the window's lower left, drawn last by every kind.
void draw_window_grip(render::Painter&, const render::Rect& window);

// Draws the panel texture and the scrollbar of the first window of that
// kind over its content rectangle; returns the rectangle left for the
// content and the scroll offset (unchanged and 0 without such a window).
struct ScrolledContent {
    render::Rect rect; // Left for the content: the scrollbar's 12 pixels off.
    int32_t offset = 0; // The content's scroll, pixels.
};
ScrolledContent draw_side_window_scrollbar(render::Painter&, const GameScreen&, SideWindowKind,
    const render::Rect& content);

// The container slot under the point: its container and slot (255 on a
// gap when `allow_empty` is set; with it set, empty slots count too).
struct ContainerSlot {
    uint8_t container_id = 0;
    uint8_t slot = 0;

    friend bool operator==(const ContainerSlot&, const ContainerSlot&) = default;
};
enum class EmptySlots : uint8_t {
    Refused = 0, // Only slots that hold a thing.
    Allowed = 1, // Every slot, and 255 on the gaps (for drops).
};
std::optional<ContainerSlot> container_slot_at(const GameScreen&, int32_t column_x, int32_t column_top, int32_t x,
    int32_t y, EmptySlots);

// The first letter of each word as a capital; a word is a run of ASCII
// letters ("bag of holding" gives "Bag Of Holding", "o'hara" "O'Hara").
std::string capitalize_words(std::string_view);

// Appends the windows' regions (title buttons, frames, content).
void append_side_window_regions(std::vector<HitRegion>&, const GameScreen&, int32_t x, int32_t column_top);

// Appends the windows' scrollbar regions.
void append_side_window_scrollbar_regions(std::vector<HitRegion>&, const GameScreen&, int32_t x, int32_t column_top);

} // namespace qm::client
