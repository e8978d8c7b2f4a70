#pragma once
// Drawing the open dialog over the screen: the nine-piece window frame, the
// title and every widget of its layout in widget order, and the small
// drawing operations the input code shares (the placement rule, the text
// cursor's rectangle, word wrapping).
//
// Rules: nothing is cached between frames; the layout is built again for
// each frame exactly as for hit tests and input events, so what is drawn
// and what is clicked agree. List rows and text-area lines outside the
// shown count are not pushed, and row texts are cut to what fits first.

#include "client/dialogs/dialog_layout.h"
#include "client/dialogs/dialog_pointer.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::client {

// Draws the open dialog, placed in a screen of width x height; nothing
// when none is open. The scene's pressed and hovered elements give the
// pressed look.
void draw_dialog(render::Painter&, const DialogState&, const DialogScene&, int32_t width, int32_t height);

// Draws a layout at a screen position, with the scene's pressed look.
void draw_dialog_layout(render::Painter&, const DialogScene&, const DialogLayout&, render::Point position);

// The dialog's screen position: centred plus the drag offset, held inside
// the area (at 0 when it is larger than the area). Every user of the
// position (drawing, hit regions, presses, the title drag) takes it from here.
render::Point dialog_position(const DialogLayout&, const DialogInput&, int32_t area_width, int32_t area_height);

// Fills the rectangle with (grey, grey, grey) and frames it sunken.
void draw_sunken_panel(render::Painter&, const render::Rect&, uint8_t grey);

// The text cursor of a focused text input or of a text area with a cursor
// in view, in screen pixels; none otherwise.
std::optional<render::Rect> text_cursor_rect(const DialogWidget&, render::Point dialog, const render::Font&);

// One wrapped line: characters [start, end) of the text; it may end with
// the line feed or the break character after which it was broken.
struct WrappedLine {
    uint64_t start = 0;
    uint64_t end = 0;

    friend bool operator==(const WrappedLine&, const WrappedLine&) = default;
};

// Word wrapping of text areas: lines break after the last break character
// (anything but digits, letters and the German umlauts) that fits, or in
// the middle of a word that has none. An empty text is one empty line; a
// text ending in a line feed ends with an empty line.
std::vector<WrappedLine> wrap_text_lines(const render::Font&, std::string_view text, int32_t width);

// The start of each wrapped line.
std::vector<uint64_t> wrapped_line_starts(const std::vector<WrappedLine>&);

// The line of a character position: the first line whose successor starts
// after it, else the last line.
size_t wrapped_line_of(const std::vector<WrappedLine>&, uint64_t position);

} // namespace qm::client
