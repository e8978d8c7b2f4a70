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
// Lines wrap at the text rectangle's width (a blank where one fits, else
// the width cuts a word), the pieces after the first indented 10 pixels
// except for server texts; the newest line sits at the bottom, and
// `Console::scroll` names the display line shown there instead. The
// selection is kept as display-line positions, so it covers other text
// once lines arrive or the width changes.
//
// Rules: nothing is cached: every drawing, hit test and selection step lays
// the current channel out again. A layout borrows the console's line texts
// and is used before the console changes. The button list has a fixed
// capacity so that the drawing pass does not allocate for it.

#include "client/console/console.h"
#include "client/ui/elements.h"
#include "client/ui/scrollbar.h"
#include "render/geometry.h"
#include "render/painter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// One wrapped part of a channel line.
struct LinePiece {
    size_t first_byte = 0;      // Where it starts in the line's shown text.
    size_t byte_count = 0;      // Its length in bytes.
    size_t character_count = 0; // Its length in characters.
    int32_t indent = 0;         // Pixels.
    bool ends_line = false;     // A line break follows when the text is copied.

    friend bool operator==(const LinePiece&, const LinePiece&) = default;
};

// One line of the laid-out view.
struct DisplayLine {
    std::string_view text; // The characters of one wrapped piece, borrowed from the channel line.
    size_t line_index = 0; // Its channel line, 0 the oldest.
    int32_t indent = 0;    // Pixels.
    render::Color colour;  // The text's colour.
    bool ends_line = false; // A line break follows when the text is copied.
};

struct ConsoleLayout {
    std::vector<DisplayLine> lines; // Oldest first.
    ScrollRange range;              // Lowest: lines that fit above the bottom one; current: the bottom line.
};

// The colour of a line of that talk kind.
render::Color console_line_colour(LineKind);

// A line's pieces for a text rectangle `width` pixels wide, in font 3.
std::vector<LinePiece> wrap_channel_line(const render::Font&, const ChannelLine&, int32_t width, StampShown);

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

// Draws the laid-out lines with the selection highlight, cut to the text
// rectangle.
void draw_console(render::Painter&, const Console&, const ConsoleLayout&, const render::Rect& text_rect);

// Once a frame: keeps the text rectangle for the pointer handlers and
// marks the tabs (console.h's `mark_console_tabs`); true when the tab row
// changed.
bool place_console(Console&, const render::Rect& console, int32_t clock);

// The ring index of the channel line under the pointer's y.
std::optional<size_t> console_line_at(const render::Assets&, const Console&, const render::Rect& text_rect, int32_t y);

// A position of the laid-out text with the character count of its line.
struct ConsoleCharHit {
    int32_t line = 0;
    int32_t character = 0;
    int32_t character_count = 0;

    friend bool operator==(const ConsoleCharHit&, const ConsoleCharHit&) = default;
};

// The character under the pointer, the point clamped into the rectangle;
// none without display lines.
std::optional<ConsoleCharHit> console_char_at(const render::Font&, const std::vector<DisplayLine>&, int32_t bottom,
    const render::Rect& text_rect, int32_t x, int32_t y);

// A left press in the text rectangle starts a selection there; pointer
// moves extend it while the button is held.
void begin_console_selection(Console&, const render::Assets&, const render::Rect& text_rect, int32_t x, int32_t y);
void extend_console_selection(Console&, const render::Assets&, const render::Rect& text_rect, int32_t x, int32_t y);

// Selects every line of the current channel (laid out in the last frame's
// text rectangle); an empty channel keeps the selection as it was.
void select_all_console(Console&, const render::Assets&);

// Whether a valid, non-empty selection exists, and its text: pieces of
// one wrapped line joined directly, a line feed after each line that ends
// before the last.
bool console_has_selection(const Console&, const render::Assets&);
std::optional<std::string> console_selection_text(const Console&, const render::Assets&);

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
