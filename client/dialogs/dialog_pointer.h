#pragma once
// The dialog's answer to the pointer.
//
// What the player has done to the open dialog (typed, ticked, selected,
// scrolled, dragged) is its `DialogInput` (dialog_state.h). The operations
// here are what the screen's mouse handling calls while a dialog is open:
// the dialog then owns the pointer, and the screen's hit regions are the
// dialog's alone. Each builds the layout again and places the dialog by the
// one placement rule (dialog_draw.h), in an area of the caller's width and
// height. Those that can run a button's action take the screen's
// `DialogParts` and add what the action asks of the whole screen to its
// steps, which the screen's handlers run (input/dialog_input.h).
//
// Rules: with no dialog open every operation does nothing and returns its
// empty result; widget indices outside the layout are ignored.

#include "client/clock/screen_time.h"
#include "client/screen/dialog.h"
#include "client/screen/dialog_state.h"
#include "client/ui/elements.h"
#include "client/ui/scrollbar.h"
#include "client/ui/text_field.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// Appends the open dialog's hit regions for a screen of width x height:
// buttons, check boxes, icon buttons, shown list rows, text inputs (when
// the dialog has two or more), colour cells, then the scrollbars.
void append_dialog_regions(std::vector<HitRegion>&, const DialogState&, const DialogScene&, const render::Assets&,
    int32_t width, int32_t height);
std::vector<HitRegion> dialog_hit_regions(const DialogState&, const DialogScene&, const render::Assets&, int32_t width,
    int32_t height);

// A left press that landed on no hit region: starts a mouse selection in a
// text input or text area. Whether it did.
bool dialog_widget_press(DialogState&, const DialogScene&, const render::Assets&, int32_t width, int32_t height,
    int32_t x, int32_t y);

// A left press in the dialog's top 32 pixels starts a title drag.
bool dialog_grab_title(DialogState&, const DialogScene&, const render::Assets&, int32_t width, int32_t height,
    int32_t x, int32_t y);

// While the title is dragged: the dialog's corner follows the pointer less
// the grab point, held inside the area.
void dialog_drag_title(DialogState&, const DialogScene&, const render::Assets&, int32_t width, int32_t height,
    int32_t x, int32_t y);

// A double click: on the channel list, the character list or the
// recordings list it chooses the row (or the row already selected, or
// closes the dialog when there is none). Whether it was taken.
bool dialog_list_press(DialogParts&, const render::Assets&, int32_t width, int32_t height, int32_t x, int32_t y);

// The left button went up: the title drag and every mouse selection end.
void release_pressed_widgets(DialogInput&);

// The pointer moved: a mouse selection under way follows it.
void dialog_on_cursor_moved(DialogState&, const DialogScene&, const render::Assets&, int32_t width, int32_t height,
    int32_t x, int32_t y);

// The list or text area under the pointer, for the wheel.
std::optional<uint64_t> dialog_on_wheel(const DialogState&, const DialogScene&, const render::Assets&, int32_t width,
    int32_t height, int32_t x, int32_t y);

struct DialogScrollbarAt {
    render::Rect rect; // Screen pixels.
    ScrollRange range;
    int32_t step = 1;  // Positions per arrow press or wheel step.

    friend bool operator==(const DialogScrollbarAt&, const DialogScrollbarAt&) = default;
};

// A widget's scrollbar on the screen.
std::optional<DialogScrollbarAt> dialog_scrollbar_at(const DialogState&, const DialogScene&, const render::Assets&,
    int32_t width, int32_t height, uint64_t widget);

// Moves a widget's scroll position by `steps` positions (negative towards
// the start), held to its range, and stores it: a click on the track pages
// through here. Arrows, the wheel and held arrows take the screen's one
// scrolling step instead (`scroll_by_steps`).
void scroll_dialog_widget(DialogState&, const DialogScene&, const render::Assets&, uint64_t widget, int32_t steps);

// Stores a scroll position for a widget, held to its range (thumb drags).
void set_dialog_scroll(DialogState&, const DialogScene&, const render::Assets&, uint64_t widget, int32_t position);

// A completed click on a widget (a list row or colour cell for `item`).
void activate_dialog_widget(DialogParts&, const render::Assets&, uint64_t widget, uint64_t item);

// The whole text of a list row that is cut where it is shown.
std::optional<std::string> dialog_tooltip(const DialogState&, const DialogScene&, const render::Assets&, uint64_t widget,
    uint64_t item);

// The stored edit state of a text area, or a fresh one over its text: the
// cursor at the end when editable, else at 0.
TextField field_state_for(const DialogInput&, uint64_t widget, std::string_view text, AreaEditing, uint64_t limit);

// The dialog's part of the screen's mouse handling, for the screen's
// handlers to call while a dialog is open: the double-click test, presses
// on regions (which become the pressed element), widgets and the title,
// the title and thumb drags, and clicks completed on release. A release
// that completes a click on a scroll arrow gives the arrow back: the
// screen steps it as it steps every other arrow.
void dialog_left_press(DialogParts&, const render::Assets&, int32_t width, int32_t height, int32_t x, int32_t y);
std::optional<element::ScrollArrow> dialog_left_release(DialogParts&, const render::Assets&, int32_t width,
    int32_t height, int32_t x, int32_t y);
void dialog_pointer_moved(DialogState&, const DialogPointer&, const DialogScene&, const render::Assets&,
    int32_t width, int32_t height, int32_t x, int32_t y);

// The character under a point (relative to the area's top-left corner) of
// a text area with those wrapped lines.
uint64_t text_area_index_at(const render::Font&, std::string_view text, const std::vector<uint64_t>& line_starts,
    int32_t width, int32_t height, int32_t first_line, int32_t shown_lines, int32_t x, int32_t y);

} // namespace qm::client
