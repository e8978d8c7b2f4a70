/*
 * Paints the open dialog and works out where its text lines and text cursor fall. draw_dialog
 * builds a layout from the dialog state, dialog_position places it in the area, and
 * draw_dialog_layout paints the frame, the title and then the widgets in layout order. Widget
 * rectangles are relative to the dialog, so each drawing function first adds the dialog's origin
 * from the WidgetContext, which also carries the current widget's index and flags. Text areas and
 * their cursor both rely on wrap_text_lines and wrapped_line_of, and must use the same width to
 * agree on the lines.
 */
#include "client/dialogs/dialog_draw.h"

#include "client/panels/icons.h"
#include "client/ui/elements.h"
#include "client/ui/help_text.h"
#include "client/ui/scrollbar.h"
#include "client/ui/skin_frame.h"
#include "client/ui/skin_names.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/font.h"

#include <algorithm>

namespace qm::client {

namespace {

constexpr render::Color label_colour { 192, 192, 192 };
constexpr render::Color title_colour { 144, 144, 144 };
constexpr render::Color disabled_colour { 112, 112, 112 };
constexpr render::Color plain_row_colour { 176, 176, 176 };
constexpr render::Color white { 255, 255, 255 };
constexpr render::Color field_colour { 224, 224, 224 };
constexpr render::Color read_only_colour { 176, 176, 176 };
constexpr render::Color selection_colour { 128, 128, 128 };
constexpr render::Color row_bar_colour { 112, 112, 112 };
// Item and outfit icons are drawn over the dialog's panels with this key.
constexpr render::Color icon_colour_key { 71, 71, 71 };

// What one widget is drawn with.
struct WidgetContext {
    render::Painter& painter;
    const DialogScene& scene; // Its pressed and hovered elements.
    const render::Font& font;
    const render::Font& button_font;
    render::Point origin; // The dialog's screen position.
    // The widget's place in the layout. It ties the widget to the scene's pressed or hovered
    // element and to its scroll arrows, so it must be set anew for each widget.
    uint64_t index = 0;
    bool disabled = false;
    bool read_only = false;
};

render::Rect on_screen(const render::Rect& rect, render::Point origin)
{
    return { rect.x + origin.x, rect.y + origin.y, rect.w, rect.h };
}

// A painter whose clip is also narrowed to the rectangle (screen pixels
// before the painter's origin).
render::Painter clipped_to(const render::Painter& painter, const render::Rect& rect)
{
    // The clip is kept with the painter's origin already added, so the rectangle has to be moved
    // by it too. Working on a copy leaves the caller's clip alone, and intersecting means that a
    // clip inside a clip can only get smaller.
    render::Painter clipped = painter;
    clipped.clip = render::intersect(painter.clip,
        { rect.x + painter.origin.x, rect.y + painter.origin.y, rect.w, rect.h });
    return clipped;
}

void tile(render::Painter& painter, uint64_t piece, int32_t x, int32_t y, int32_t w, int32_t h)
{
    render::push_skin_piece_tiled(painter, piece, x, y, w, h, 0, 0);
}

// The four edges of sunken panels and frames (pieces 9 top, 11 left, 10
// right, 8 bottom) around a rectangle.
void draw_frame_box(render::Painter& painter, const render::Rect& r)
{
    // The edges run the full length and share the corner pixels, so the order of drawing decides
    // which piece lies on top there: the bottom edge comes last and covers both lower corners.
    tile(painter, 9, r.x, r.y, r.w, 1);
    tile(painter, 11, r.x, r.y, 1, r.h);
    tile(painter, 10, r.x + r.w - 1, r.y, 1, r.h);
    tile(painter, 8, r.x, r.y + r.h - 1, r.w, 1);
}

// Lists, text areas and sliders all ask here; the widget index alone tells their arrows apart.
ArrowState arrow_state(const DialogScene& scene, uint64_t index)
{
    return pressed_arrow(scene.grab, scene.hovered, scroll_target::DialogList { index });
}

void draw_vertical_bar(WidgetContext& c, const DialogWidget& widget)
{
    const auto bar = dialog_scrollbar(widget, c.font);
    if (!bar)
        return;
    const render::Rect r = on_screen(bar->rect, c.origin);
    render::push_skin_pieces(c.painter, vertical_scrollbar_pieces(r.h, bar->range, arrow_state(c.scene, c.index)).span(),
        r.x, r.y);
}

void draw_button(WidgetContext& c, const widget::Button& button)
{
    const render::Rect r = on_screen(button.rect, c.origin);
    const bool down = looks_pressed(c.scene.grab, c.scene.hovered, element::DialogElement { c.index, 0 });
    // A pressed button takes the next skin piece and moves its label one pixel right and down.
    // Pieces 13 and 19 are exceptions: they keep their piece and carry the shift whether pressed
    // or not, so a press doesn't change their look.
    uint64_t piece = button.piece;
    int32_t shift = 0;
    if (piece == 13)
        shift = 1;
    else if (down) {
        piece = piece == 19 ? 19 : piece + 1;
        shift = 1;
    } else if (piece == 19)
        shift = 1;
    tile(c.painter, piece, r.x, r.y, r.w, r.h);
    render::push_text(c.painter, c.button_font, button.label, r.x + r.w / 2 + shift,
        r.y + (r.h - c.button_font.tallest) / 2 + shift, c.disabled ? disabled_colour : white,
        render::TextAlign::Centre);
}

void draw_label(WidgetContext& c, const widget::Label& label)
{
    const render::Rect r = on_screen(label.rect, c.origin);
    render::Painter clipped = clipped_to(c.painter, r);
    // A single line is centred in the rectangle's height, while several lines start at its top.
    // With a height of 20 and a tallest glyph of 10, a single line starts 5 pixels down.
    const bool one_line = label.text.find('\n') == std::string::npos;
    const int32_t top = one_line ? r.y + (r.h - c.font.tallest) / 2 : r.y;
    size_t start = 0;
    // The loop ends only after drawing a piece with no newline behind it, so the last line is
    // drawn as well. Empty text makes one empty line, and a closing newline makes an empty line at
    // the end.
    for (int32_t k = 0;; ++k) {
        const size_t end = label.text.find('\n', start);
        const std::string_view line
            = std::string_view(label.text).substr(start, end == std::string::npos ? end : end - start);
        render::push_text(clipped, c.font, line, r.x, top + k * c.font.line_height, label_colour,
            render::TextAlign::Left);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void draw_check_box(WidgetContext& c, const widget::CheckBox& box)
{
    const render::Rect r = on_screen(box.rect, c.origin);
    tile(c.painter, skin::check_box_top, r.x, r.y, r.w, 1);
    tile(c.painter, skin::check_box_left, r.x, r.y + 1, 1, r.h - 1);
    tile(c.painter, skin::check_box_right, r.x + r.w - 1, r.y + 1, 1, r.h - 1);
    tile(c.painter, skin::check_box_bottom, r.x + 1, r.y + r.h - 1, r.w - 2, 1);
    tile(c.painter, box.checked ? skin::check_mark : skin::check_mark_off, r.x + 6, r.y + 5, 12, 12);
    // The clip is as wide as the label's own ink rather than the widget's rectangle, so a narrow
    // rectangle doesn't cut the label.
    render::Painter clipped = clipped_to(c.painter, { r.x + 24, r.y + 4, ink_width(c.font, box.label), 14 });
    render::push_text(clipped, c.font, box.label, r.x + 24, r.y + 4 + (14 - c.font.tallest) / 2,
        c.disabled ? disabled_colour : plain_row_colour, render::TextAlign::Left);
}

void draw_list(WidgetContext& c, const widget::ListBox& list, const DialogWidget& widget)
{
    const render::Rect r = on_screen(list.rect, c.origin);
    draw_sunken_panel(c.painter, r, 64);
    draw_vertical_bar(c, widget);
    const int32_t shown = list_visible_rows(list.rect);
    // The panel and the bar are already drawn at this point, so an empty list, or one scrolled
    // past its end, still shows as an empty box.
    if (shown == 0 || list.first_row < 0 || size_t(list.first_row) >= list.rows.size())
        return;
    render::Painter clipped = clipped_to(c.painter, { r.x + 3, r.y + 1, r.w - 18, r.h - 2 });
    for (int32_t k = 0; k < shown && size_t(list.first_row) + size_t(k) < list.rows.size(); ++k) {
        const size_t row = size_t(list.first_row) + size_t(k);
        const bool selected = list.selection == row;
        // The bar goes to the unclipped painter because it starts at r.x + 2, one pixel left of
        // the text's clip. Rows are 14 pixels apart: for k = 2 the bar begins 30 pixels below the
        // list's top and the text 31.
        if (selected)
            render::push_fill(c.painter, { r.x + 2, r.y + 2 + 14 * k, r.w - 16, 12 }, row_bar_colour);
        // A colour given for the row wins, and row_colours may be shorter than the rows. Otherwise
        // bright rows are white, and so is the selected row of an inactive list; in an active list
        // the selected row keeps the plain colour unless it is bright.
        render::Color colour = plain_row_colour;
        if (list.row_colours.size() > row)
            colour = list.row_colours[row];
        else if (list.rows[row].bright || (selected && !list.active))
            colour = white;
        const std::string_view text = list.rows[row].text;
        // The fit is a number of characters, not bytes, so the text is cut with char_range; a byte
        // cut could split a multi-byte character.
        const size_t fit = render::text_fit_count(c.font, text, r.w - 18);
        render::push_text(clipped, c.font, render::char_range(text, 0, fit), r.x + 3, r.y + 3 + 14 * k, colour,
            render::TextAlign::Left);
    }
}

void draw_text_input(WidgetContext& c, const widget::TextInput& input, const DialogWidget& widget)
{
    const render::Rect r = on_screen(input.rect, c.origin);
    // A disabled input shows just its grey panel, without text, selection or cursor.
    if (c.disabled) {
        draw_sunken_panel(c.painter, r, 71);
        return;
    }
    draw_sunken_panel(c.painter, r, 54);
    // Everything below draws and measures this copy, so a masked field's real text doesn't reach
    // the screen. text_cursor_rect makes the same copy, which keeps the cursor in step with the
    // mask characters.
    const TextField shown = input.masked ? edit_masked_copy(input.field) : input.field;
    draw_edit_field(c.painter, c.font, shown, r);
    render::Painter clipped = clipped_to(c.painter, r);
    render::push_text(clipped, c.font, edit_visible_text(shown, c.font, r.w), r.x + 3, r.y + 3,
        c.read_only ? read_only_colour : field_colour, render::TextAlign::Left);
    if (const auto cursor = text_cursor_rect(widget, c.origin, c.font))
        render::push_fill(c.painter, *cursor, white);
}

void draw_text_area(WidgetContext& c, const widget::TextArea& area, const DialogWidget& widget)
{
    const render::Rect r = on_screen(area.rect, c.origin);
    draw_sunken_panel(c.painter, r, 54);
    draw_vertical_bar(c, widget);
    const render::Rect inner { r.x + 1, r.y + 1, r.w - 14, r.h - 2 };
    render::Painter clipped = clipped_to(c.painter, inner);
    // This width must stay equal to the one in text_cursor_rect, or the cursor would be placed by
    // other line breaks than those drawn.
    const std::vector<WrappedLine> lines = wrap_text_lines(c.font, area.text, r.w - 18);
    const int32_t shown = text_area_visible_lines(area.rect);
    const int64_t first = area.first_line;
    const uint64_t count = render::char_count(area.text);
    if (area.selection) {
        const auto [s, e] = *area.selection;
        const int64_t line_s = int64_t(wrapped_line_of(lines, s));
        const int64_t line_e = int64_t(wrapped_line_of(lines, e));
        // Only the selected lines in view are visited. The index is valid even for empty text,
        // since wrap_text_lines gives at least one line.
        for (int64_t line = std::max(line_s, first); line <= std::min(line_e, first + shown - 1); ++line) {
            const uint64_t start = lines[size_t(line)].start;
            const uint64_t next = size_t(line) + 1 < lines.size() ? lines[size_t(line) + 1].start : count;
            // The part of this line that is selected, in characters. For a line from 10 to 20 and
            // a selection from 14 to 25, a is 14 and b is 20, so the bar is offset by the width of
            // characters 10 to 13; on the next line a is 20 and the offset is 0.
            const uint64_t a = std::max(start, s);
            const uint64_t b = std::min(next, e);
            const int32_t offset = start >= s ? 0 : ink_width(c.font, render::char_range(area.text, start, a));
            // A selection that ends exactly at a line's start still counts that line as its last;
            // a equals b there and the bar gets no width.
            const int32_t width = a >= b ? 0 : ink_width(c.font, render::char_range(area.text, a, b));
            const int32_t height = line == line_e ? c.font.tallest : dialog_row_height;
            render::push_fill(clipped, { r.x + 3 + offset, r.y + 3 + 14 * int32_t(line - first), width, height },
                selection_colour);
        }
    }
    const render::Color colour = area.editable ? field_colour : read_only_colour;
    for (int32_t k = 0; k < shown && first + k < int64_t(lines.size()); ++k) {
        // With a negative first line the top rows stay blank instead of indexing before the first
        // line.
        if (first + k < 0)
            continue;
        const WrappedLine& line = lines[size_t(first + k)];
        std::string_view text = render::char_range(area.text, line.start, line.end);
        // A wrapped line includes the newline that ended it, which must not be drawn as a glyph.
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        render::push_text(clipped, c.font, text, r.x + 3, r.y + 3 + 14 * k, colour, render::TextAlign::Left);
    }
    // Comes last so that it lies over the selection and the text.
    if (const auto cursor = text_cursor_rect(widget, c.origin, c.font))
        render::push_fill(clipped, *cursor, white);
}

void draw_progress_bar(WidgetContext& c, const widget::ProgressBar& bar)
{
    const render::Rect r = on_screen(bar.rect, c.origin);
    // The empty bar is drawn whole first, as two 6-pixel ends and a middle, and the filled pieces
    // are then laid over it from the left.
    tile(c.painter, 256, r.x, r.y, 6, r.h);
    tile(c.painter, 257, r.x + 6, r.y, r.w - 12, r.h);
    tile(c.painter, 258, r.x + r.w - 6, r.y, 6, r.h);
    // The product is formed in 64 bits so that a large value doesn't overflow, and a maximum below
    // 1 counts as empty rather than dividing by zero. With a width of 100 and 97 of 100, filled is
    // 97: 6 pixels for the left end, 88 for the middle and 3 for the right end. With 3 of 100 only
    // 3 pixels of the left end show.
    const int32_t filled = bar.maximum >= 1 ? int32_t(int64_t(r.w) * bar.value / bar.maximum) : 0;
    if (filled > 0)
        tile(c.painter, 259, r.x, r.y, std::min(filled, 6), r.h);
    if (filled > 6)
        tile(c.painter, 260, r.x + 6, r.y, std::min(r.w - 12, filled - 6), r.h);
    if (filled > r.w - 6)
        tile(c.painter, 261, r.x + r.w - 6, r.y, filled - (r.w - 6), r.h);
}

void draw_colour_grid(WidgetContext& c, const widget::ColourGrid& grid)
{
    const int32_t x = grid.x + c.origin.x;
    const int32_t y = grid.y + c.origin.y;
    // The 133 colours stand in 7 rows of 19. Cells are 12 pixels wide but 13 apart, which leaves a
    // one-pixel gap; colour 20 falls in column 1 of row 1, at x + 13, y + 13.
    for (int32_t p = 0; p < 133; ++p) {
        const int32_t cell_x = x + 13 * (p % 19);
        const int32_t cell_y = y + 13 * (p / 19);
        render::push_fill(c.painter, { cell_x, cell_y, 12, 12 }, render::outfit_color(uint8_t(p)));
        tile(c.painter, 22, cell_x, cell_y, 12, 12);
    }
    // Drawn after the whole grid, so the selection's mark lies over its cell.
    tile(c.painter, 23, x + 13 * (grid.selected % 19), y + 13 * (grid.selected / 19), 12, 12);
}

void draw_widget(WidgetContext& c, const DialogWidget& widget)
{
    // A new widget type needs a branch here: without one the code still compiles, and the widget
    // is simply not drawn. Functions that ask for a scroll bar or a text cursor get the variant
    // itself as well, because dialog_scrollbar and text_cursor_rect take a DialogWidget.
    std::visit(
        [&](const auto& w) {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, widget::Button>)
                draw_button(c, w);
            else if constexpr (std::is_same_v<W, widget::Label>)
                draw_label(c, w);
            else if constexpr (std::is_same_v<W, widget::Separator>) {
                tile(c.painter, 9, w.x + c.origin.x, w.y + c.origin.y, w.width, 1);
                tile(c.painter, 8, w.x + c.origin.x, w.y + c.origin.y + 1, w.width, 1);
            } else if constexpr (std::is_same_v<W, widget::CheckBox>)
                draw_check_box(c, w);
            else if constexpr (std::is_same_v<W, widget::ListBox>)
                draw_list(c, w, widget);
            else if constexpr (std::is_same_v<W, widget::TextInput>)
                draw_text_input(c, w, widget);
            else if constexpr (std::is_same_v<W, widget::TextArea>)
                draw_text_area(c, w, widget);
            else if constexpr (std::is_same_v<W, widget::IconView>) {
                const render::Rect r = on_screen(w.rect, c.origin);
                // The integer type tells the two pictures apart: a uint64_t is a skin piece, a
                // uint16_t an item type.
                if (const auto* piece = std::get_if<uint64_t>(&w.picture))
                    tile(c.painter, *piece, r.x, r.y, r.w, r.h);
                else
                    draw_item(c.painter, std::get<uint16_t>(w.picture), 0, 0, r.x, r.y, r.w, icon_colour_key, r);
            } else if constexpr (std::is_same_v<W, widget::OutfitView>) {
                const render::Rect r = on_screen(w.rect, c.origin);
                draw_frame_box(c.painter, r);
                const protocol::Outfit look { w.look.outfit_type, w.look.colours[0], w.look.colours[1],
                    w.look.colours[2], w.look.colours[3], w.look.addons };
                draw_creature_icon(c.painter, IconBackground::ColourKey, look, r.x + 9, r.y + 9, 50, icon_colour_key,
                    { r.x + 9, r.y + 9, 50, 50 });
            } else if constexpr (std::is_same_v<W, widget::ColourGrid>)
                draw_colour_grid(c, w);
            else if constexpr (std::is_same_v<W, widget::ItemCountView>) {
                const int32_t x = w.x + c.origin.x;
                const int32_t y = w.y + c.origin.y;
                draw_item_with_count(c.painter, w.object_type, w.count, x, y, w.size, { x, y, w.size, w.size });
            } else if constexpr (std::is_same_v<W, widget::Slider>) {
                const render::Rect r = on_screen(w.rect, c.origin);
                render::push_skin_pieces(c.painter,
                    horizontal_scrollbar_pieces(r.w, w.range, arrow_state(c.scene, c.index)).span(), r.x, r.y);
            } else if constexpr (std::is_same_v<W, widget::IconButton>) {
                const render::Rect r = on_screen(w.rect, c.origin);
                // The selected frame is the skin piece right after the plain one.
                tile(c.painter, skin::icon_frame + (w.selected ? 1 : 0), r.x, r.y, r.w, r.h);
                if (w.icon)
                    tile(c.painter, w.icon->piece, r.x + 2, r.y + 2, w.icon->size, w.icon->size);
            } else if constexpr (std::is_same_v<W, widget::ClippedText>) {
                render::Painter clipped = clipped_to(c.painter, on_screen(w.clip, c.origin));
                render::push_text(clipped, c.font, w.text, w.x + c.origin.x, w.y + c.origin.y, w.colour, w.align);
            } else if constexpr (std::is_same_v<W, widget::FrameBox>)
                draw_frame_box(c.painter, on_screen(w.rect, c.origin));
            else if constexpr (std::is_same_v<W, widget::RichText>) {
                draw_help_runs(c.painter, w.runs, on_screen(w.rect, c.origin));
            } else if constexpr (std::is_same_v<W, widget::ProgressBar>)
                draw_progress_bar(c, w);
        },
        widget);
}

void draw_window_frame(render::Painter& painter, render::Point at, int32_t w, int32_t h)
{
    render::push_skin_pieces(painter, frame_placements(w, h, window_frame, window_centre), at.x, at.y);
}

// Tells whether a line may end after this character. ASCII letters and digits and the seven codes
// listed below hold a word together; everything else, such as a space, comma or hyphen, allows a
// break.
bool is_break_character(char32_t c)
{
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
        return false;
    switch (c) {
    case 196: case 214: case 220: case 223: case 228: case 246: case 252:
        return false;
    default:
        return true;
    }
}

// Centres the dialog, adds the drag and keeps the result inside the area. For an area of 800 and a
// size of 200, no drag gives 300, a drag of 500 is held at 600 and one of -400 at 0. The max is
// applied last, so a dialog larger than the area starts at 0 and its top left corner stays in
// view.
int32_t axis_position(int32_t offset, int32_t area, int32_t size)
{
    return std::max(0, std::min(offset + area / 2 - size / 2, area - size));
}

} // namespace

render::Point dialog_position(const DialogLayout& layout, const DialogInput& input, int32_t area_width,
    int32_t area_height)
{
    return { axis_position(input.drag_x, area_width, layout.width),
        axis_position(input.drag_y, area_height, layout.height) };
}

// The border takes the outermost pixels of r itself, so whatever is drawn inside has to keep at
// least one pixel away from the edges.
void draw_sunken_panel(render::Painter& painter, const render::Rect& r, uint8_t grey)
{
    render::push_fill(painter, r, { grey, grey, grey });
    tile(painter, 9, r.x, r.y, r.w, 1);
    tile(painter, 11, r.x, r.y + 1, 1, r.h - 1);
    tile(painter, 10, r.x + r.w - 1, r.y + 1, 1, r.h - 1);
    tile(painter, 8, r.x + 1, r.y + r.h - 1, r.w - 2, 1);
}

// Gives no rectangle for an unfocused input, an area without a cursor, a cursor on a line scrolled
// out of view, or any other widget. Callers can thus ask for any widget and draw only what comes
// back.
std::optional<render::Rect> text_cursor_rect(const DialogWidget& widget, render::Point dialog, const render::Font& font)
{
    if (const auto* input = std::get_if<widget::TextInput>(&widget)) {
        if (!input->focused)
            return std::nullopt;
        const TextField shown = input->masked ? edit_masked_copy(input->field) : input->field;
        const int32_t x = edit_cursor_x(shown, font, input->rect.w);
        return render::Rect { dialog.x + input->rect.x + x - 1, dialog.y + input->rect.y + 3, 1, 10 };
    }
    const auto* area = std::get_if<widget::TextArea>(&widget);
    if (!area || !area->cursor)
        return std::nullopt;
    const std::vector<WrappedLine> lines = wrap_text_lines(font, area->text, area->rect.w - 18);
    // A cursor beyond the end of the text is put at its end, so that char_range below stays within
    // the text.
    const uint64_t position = std::min<uint64_t>(*area->cursor, render::char_count(area->text));
    const size_t line = wrapped_line_of(lines, position);
    const uint64_t start = lines[line].start;
    const int32_t offset = position <= start ? 0 : ink_width(font, render::char_range(area->text, start, position));
    const int64_t first = area->first_line;
    if (int64_t(line) < first || int64_t(line) >= first + text_area_visible_lines(area->rect))
        return std::nullopt;
    return render::Rect { dialog.x + area->rect.x + 2 + offset,
        dialog.y + area->rect.y + 3 + 14 * int32_t(int64_t(line) - first), 1, 10 };
}

std::vector<WrappedLine> wrap_text_lines(const render::Font& font, std::string_view text, int32_t width)
{
    // Characters and their byte offsets, so that a line's start is found at once.
    std::vector<char32_t> characters;
    std::vector<size_t> offsets;
    for (size_t offset = 0; offset < text.size();) {
        offsets.push_back(offset);
        characters.push_back(render::next_char(text, offset));
    }
    const uint64_t n = characters.size();
    // One offset more than there are characters, because the loop also runs with i equal to n.
    offsets.push_back(text.size());

    std::vector<WrappedLine> lines;
    uint64_t i = 0;
    // Position n gets a pass of its own when the text ends in a newline, which gives the empty
    // last line where a cursor can stand. A next of n + 1 means that no line follows.
    while (i <= n) {
        const uint64_t fit = render::text_fit_count(font, text.substr(offsets[i]), width);
        uint64_t next = n + 1;
        if (i < n) {
            std::optional<uint64_t> last_break;
            for (uint64_t j = 0;; ++j) {
                const char32_t c = characters[i + j];
                // Tested before the width, so a newline just past the last fitting character still
                // ends this line rather than starting another.
                if (c == U'\n') {
                    next = i + j + 1;
                    break;
                }
                // The line is full: it ends after the last break character seen, which stays on
                // this line, or in mid-word when there was none. The character at j is not yet
                // recorded as a break, since it no longer fits.
                if (j == fit) {
                    next = last_break ? i + *last_break + 1 : i + fit;
                    break;
                }
                if (is_break_character(c))
                    last_break = j;
                if (j + 1 == n - i) {
                    next = n + 1;
                    break;
                }
            }
        }
        lines.push_back({ i, std::min(n, next) });
        // When not even one character fits, next stays at i; without this stop the loop would add
        // empty lines for ever.
        if (next == i)
            break;
        i = next;
    }
    return lines;
}

std::vector<uint64_t> wrapped_line_starts(const std::vector<WrappedLine>& lines)
{
    std::vector<uint64_t> starts;
    starts.reserve(lines.size());
    for (const WrappedLine& line : lines)
        starts.push_back(line.start);
    return starts;
}

size_t wrapped_line_of(const std::vector<WrappedLine>& lines, uint64_t position)
{
    for (size_t k = 0; k + 1 < lines.size(); ++k)
        if (position < lines[k + 1].start)
            return k;
    return lines.empty() ? 0 : lines.size() - 1;
}

void draw_dialog_layout(render::Painter& painter, const DialogScene& scene, const DialogLayout& layout,
    render::Point at)
{
    // The painter's assets are dereferenced unchecked, so a direct caller must have set them;
    // draw_dialog tests them first.
    const render::Font& font = dialog_font(*painter.assets);
    const int32_t w = layout.width;
    const int32_t h = layout.height;
    draw_window_frame(painter, at, w, h);
    render::Painter title = clipped_to(painter, { at.x + 5, at.y + 5, w - 10, 10 });
    render::push_text(title, font, layout.title, at.x + 5 + (w - 10) / 2, at.y + 5 + (10 - font.tallest) / 2,
        title_colour, render::TextAlign::Centre);

    WidgetContext context { painter, scene, font, dialog_button_font(*painter.assets), at };
    // Later widgets are painted over earlier ones. All three fields are set on each pass, since
    // the one context is reused and a widget would otherwise inherit the flags of the one before.
    for (uint64_t i = 0; i < layout.widgets.size(); ++i) {
        context.index = i;
        context.disabled = layout.disabled.contains(i);
        context.read_only = layout.read_only.contains(i);
        draw_widget(context, layout.widgets[i]);
    }
}

void draw_dialog(render::Painter& painter, const DialogState& dialogs, const DialogScene& scene, int32_t width,
    int32_t height)
{
    if (!dialogs.open || !painter.assets)
        return;
    // The layout is built anew on each call and must come before the position, which depends on
    // its width and height.
    const DialogLayout layout = build_dialog(*painter.assets, dialogs, scene);
    draw_dialog_layout(painter, scene, layout, dialog_position(layout, dialogs.input, width, height));
}

} // namespace qm::client
