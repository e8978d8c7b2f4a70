#pragma once
// The side windows of the column under the sidebar's top panel:
// containers, Skills, Battle, Trade and VIP, stacked from the top.
//
// The column's record and its edits live in ui/side_window_column.h; this
// module holds what needs more of the screen than the column, read from the
// panels' scene (screen/panel_scene.h): the heights a new window wants, the
// column kept fitted, the scroll ranges, the frame every window shares, the
// container windows' content and the column's hit regions. The Skills,
// Battle and VIP windows draw their content in battle.h, the Trade window
// in trade.h.

#include "client/screen/panel_scene.h"
#include "client/ui/elements.h"
#include "client/ui/scrollbar.h"
#include "client/ui/side_window_column.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// The wanted and the minimum height of a new window of that kind.
struct SideWindowHeights {
    int32_t wanted = 0; // Pixels.
    int32_t minimum = 0; // Pixels.
};
SideWindowHeights side_window_height(SideWindowKind, const PanelScene&);

// The frame update's step: the total from the sidebar's height, the column
// fitted, and the content heights of the Skills, Battle and VIP windows
// remembered for the next opening.
void keep_side_windows_fitted(PanelState&, int32_t sidebar_height);

// The content height a window of that kind has, and how far it scrolls.
struct SideWindowScroll {
    ScrollRange range; // Lowest 0, highest, current and visible, pixels.
    int32_t step = 10; // Pixels a wheel notch or an arrow click moves.
};
SideWindowScroll side_window_scroll(const PanelScene&, const SideWindow&, const render::Rect& content);

// The top of the column: below the sidebar's top panel
// (`sidebar_top_panel_height`).
int32_t side_window_column_top(int32_t sidebar_y, bool inventory_minimised);

// Draws the windows of the column from its top; returns the height they
// use.
int32_t draw_side_window_column(render::Painter&, const PanelScene&, int32_t x, int32_t column_top, uint32_t clock);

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
HeldTitleButton held_title_button(const PanelScene&, SideWindowId);

// Which arrow of a window's scrollbar to draw pressed.
ArrowState held_window_arrow(const PanelScene&, SideWindowId);

// The resize grip at the window's lower left, drawn last by every kind.
void draw_window_grip(render::Painter&, const render::Rect& window);

// Draws the panel texture and the scrollbar of the first window of that
// kind over its content rectangle; returns the rectangle left for the
// content and the scroll offset (unchanged and 0 without such a window).
struct ScrolledContent {
    render::Rect rect; // Left for the content: the scrollbar's 12 pixels off.
    int32_t offset = 0; // The content's scroll, pixels.
};
ScrolledContent draw_side_window_scrollbar(render::Painter&, const PanelScene&, SideWindowKind,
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
std::optional<ContainerSlot> container_slot_at(const PanelScene&, int32_t column_x, int32_t column_top, int32_t x,
    int32_t y, EmptySlots);

// The first letter of each word as a capital; a word is a run of ASCII
// letters ("bag of holding" gives "Bag Of Holding", "o'hara" "O'Hara").
std::string capitalize_words(std::string_view);

// Appends the windows' regions (title buttons, frames, content).
void append_side_window_regions(std::vector<HitRegion>&, const PanelState&, const state::WorldState&, int32_t x,
    int32_t column_top);

// Appends the windows' scrollbar regions.
void append_side_window_scrollbar_regions(std::vector<HitRegion>&, const PanelScene&, int32_t x, int32_t column_top);

} // namespace qm::client
