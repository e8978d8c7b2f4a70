#pragma once
// Where things are inside the console, and the laid-out text of the
// current channel.
//
// The console rectangle is the screen layout's console area. Inside it the
// tab row runs along the top (96-pixel tabs from x + 18), the buttons sit at
// the ends of the tab row and beside the input line, the text rectangle
// holds the lines and a vertical scrollbar runs down the right side. The
// frame, the tab row, the input line and the button pictures are drawn by
// the screen's UI pass from the rectangles given here.
//
// FIXME: wrapping the lines, drawing them, mapping the pointer to lines and
// characters and the text selection come with the console work; until then
// `layout_console` lays out no lines and `draw_console` draws nothing.
//
// Rules: nothing is cached; the button list has a fixed capacity so that
// the drawing pass does not allocate for it.

#include "client/ui/elements.h"
#include "client/ui/scrollbar.h"
#include "render/geometry.h"
#include "render/painter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct Console;
struct GameScreen;

// One line of the laid-out view.
struct DisplayLine {
    std::string text;      // The characters of one wrapped piece.
    size_t line_index = 0; // Its channel line, 0 the oldest.
    int32_t indent = 0;    // Pixels.
    render::Color colour;  // The text's colour.
    bool ends_line = false; // A line break follows when the text is copied.
};

struct ConsoleLayout {
    std::vector<DisplayLine> lines; // Oldest first.
    ScrollRange range;              // Lowest: lines that fit above the bottom one; current: the bottom line.
};

// The text rectangle inside the console rectangle.
render::Rect console_text_rect(const render::Rect& console);

// The scrollbar's top-left corner and length: at least 38 pixels.
struct ConsoleScrollbarPlace {
    int32_t x = 0;
    int32_t y = 0;
    int32_t length = 0;
};
ConsoleScrollbarPlace console_scrollbar_place(const render::Rect& console);

// The input line's rectangle.
render::Rect console_input_rect(const render::Rect& console);

// The current channel's lines wrapped into the text rectangle.
ConsoleLayout layout_console(const render::Assets&, const Console&, const render::Rect& text_rect);

// Draws the laid-out lines with the selection highlight.
void draw_console(render::Painter&, const Console&, const ConsoleLayout&, const render::Rect& text_rect);

// One button of the console.
struct ConsoleButton {
    UiElement element;      // What it does.
    render::Rect rect;      // Screen pixels.
    uint64_t piece = 0;     // Skin piece at rest.
    uint64_t pressed = 0;   // Skin piece while pressed.
};

struct ConsoleButtons {
    std::array<ConsoleButton, 7> items; // The first `count` are used, in hit-region order.
    size_t count = 0;
};

// The console's buttons for the console rectangle, by the current channel
// and the hidden tabs.
ConsoleButtons console_regions(const Console&, const render::Rect& console);

// One visible tab.
struct ConsoleTabRect {
    render::Rect rect;   // Screen pixels, 96 x 18.
    uint32_t tab_id = 0; // The channel's tab id.
};

// The visible tabs, left to right; a dragged tab at its drag position.
std::vector<ConsoleTabRect> console_tab_rects(const Console&, const render::Rect& console);

// The left edge of the visible tab at `index`, from the tab row's start:
// index x 96, or the drag position of a tab being dragged.
int32_t console_tab_offset(const Console&, size_t index);

inline constexpr int32_t console_tab_width = 96;
inline constexpr int32_t console_tab_height = 18;

} // namespace qm::client
