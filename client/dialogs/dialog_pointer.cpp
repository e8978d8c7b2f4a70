/*
 * Turns mouse presses, moves, releases and wheel positions into changes of the open dialog's input
 * state and into dialog actions. A press takes the topmost hit region under the pointer as
 * `pointer.grab`; where no region lies, it starts a text selection or picks up the title strip.
 * Moves extend that selection, drag the title or pull a scrollbar thumb, and the release activates
 * the grabbed element if the pointer is still over it. Press, move and release must come in that
 * order, since they share `pointer.grab`, `title_grab` and the fields' `mouse_selecting`. The
 * functions rebuild the layout from the current state, so widget indices kept between events are
 * checked against it before use.
 */
#include "client/dialogs/dialog_pointer.h"

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/dialog_keyboard.h"
#include "client/dialogs/dialog_layout.h"
#include "client/net/outbox.h"
#include "client/ui/double_click.h"
#include "render/assets.h"
#include "render/font.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qm::client {

namespace {

// Moves a rectangle from dialog pixels to screen pixels; its size stays the same.
render::Rect on_screen(const render::Rect& rect, render::Point origin)
{
    return { rect.x + origin.x, rect.y + origin.y, rect.w, rect.h };
}

// The layout with its screen position.
struct PlacedLayout {
    DialogLayout layout;
    // Screen pixel of the dialog's top left corner, added to widget rectangles before they are
    // compared with the pointer.
    render::Point origin;
};

// Builds the layout first, because its position depends on its size as well as on how far the
// title was dragged. The origin is taken before the layout is moved into the result.
PlacedLayout placed_layout(const DialogState& dialogs, const DialogScene& scene, const render::Assets& assets,
    int32_t width, int32_t height)
{
    DialogLayout layout = build_dialog(assets, dialogs, scene);
    const render::Point origin = dialog_position(layout, dialogs.input, width, height);
    return { std::move(layout), origin };
}

// Tells a lone input from several: with two or more, inputs get hit regions and a click moves the
// focus between them.
size_t text_input_count(const DialogLayout& layout)
{
    return size_t(std::count_if(layout.widgets.begin(), layout.widgets.end(),
        [](const DialogWidget& w) { return std::holds_alternative<widget::TextInput>(w); }));
}

// Inert widgets get no regions of their own and are refused again by `activate_dialog_widget`,
// since a widget may become inert between press and release.
bool is_inert(const DialogLayout& layout, uint64_t index)
{
    return layout.disabled.contains(index) || layout.read_only.contains(index);
}

// Adds the clickable parts of one widget in screen pixels. Kinds without a branch here, such as
// labels and text areas, add nothing, so a press on them falls through to `dialog_widget_press`
// and then to the title.
void append_widget_regions(std::vector<HitRegion>& regions, const DialogLayout& layout, uint64_t i,
    render::Point origin)
{
    const DialogWidget& widget = layout.widgets[i];
    // The item is 0 for widgets clicked as a whole, the row number for lists and the palette index
    // for the colour grid. `activate_dialog_widget` reads it back in the same sense.
    const auto element = [&](uint64_t item) { return element::DialogElement { i, item }; };
    std::visit(
        [&](const auto& w) {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, widget::Button> || std::is_same_v<W, widget::CheckBox>
                || std::is_same_v<W, widget::IconButton>)
                regions.push_back({ on_screen(w.rect, origin), element(0) });
            else if constexpr (std::is_same_v<W, widget::ListBox>) {
                const render::Rect r = on_screen(w.rect, origin);
                // Below 16 pixels there is no room for one row: 2 pixels of top margin and 14 of
                // row height.
                if (r.h < 16)
                    return;
                const int32_t shown = list_visible_rows(w.rect);
                for (int32_t k = 0; k < shown; ++k) {
                    // Summed in 64 bits so that a large first row cannot overflow. With
                    // `first_row` 5 and 8 rows, k = 0 to 2 give rows 5 to 7 and the loop stops at
                    // 8, leaving the empty part of the list without regions.
                    const int64_t row = int64_t(w.first_row) + k;
                    if (row < 0 || uint64_t(row) >= w.rows.size())
                        break;
                    // The row starts 1 pixel in and is 14 narrower than the list, so it ends where
                    // the 13-pixel scrollbar begins.
                    regions.push_back({ { r.x + 1, r.y + 2 + 14 * k, r.w - 14, 14 }, element(uint64_t(row)) });
                }
            } else if constexpr (std::is_same_v<W, widget::TextInput>) {
                // A lone input gets no region, so that a press on it reaches `dialog_widget_press`
                // and sets the cursor. With several inputs the region takes the press, and the
                // release gives that input the focus.
                if (text_input_count(layout) >= 2)
                    regions.push_back({ on_screen(w.rect, origin), element(0) });
            } else if constexpr (std::is_same_v<W, widget::ColourGrid>) {
                // Index 20 lies in column 20 % 19 = 1 and row 20 / 19 = 1, so its cell starts 13
                // pixels right of and below the grid's corner. The cells are 12 pixels wide on a
                // 13-pixel pitch, and the pixel between them hits nothing.
                for (uint64_t p = 0; p < 133; ++p)
                    regions.push_back({ { origin.x + w.x + 13 * int32_t(p % 19), origin.y + w.y + 13 * int32_t(p / 19),
                                            12, 12 },
                        element(p) });
            }
        },
        widget);
}

// Adds the scrollbar parts of a list, text area or slider, with the widget's index as their target
// so that a later drag or page finds the same widget. Widgets without a scrollbar add nothing.
void append_scrollbar_regions(std::vector<HitRegion>& regions, const DialogWidget& widget, uint64_t i,
    render::Point origin, const render::Font& font)
{
    const auto bar = dialog_scrollbar(widget, font);
    if (!bar)
        return;
    const render::Rect r = on_screen(bar->rect, origin);
    const ScrollTarget target = scroll_target::DialogList { i };
    // A slider's bar lies flat and is measured by its width; the others stand upright and are
    // measured by their height.
    if (std::holds_alternative<widget::Slider>(widget))
        append_horizontal_scrollbar_regions(regions, target, r.x, r.y, r.w, bar->range);
    else
        append_vertical_scrollbar_regions(regions, target, r.x, r.y, r.h, bar->range);
}

// Puts anchor and cursor on the same character, clamped to the end of the text, so the selection
// starts empty. `mouse_selecting` then makes `dialog_on_cursor_moved` extend it until
// `release_pressed_widgets` clears the flag.
void begin_selection(TextField& field, uint64_t at)
{
    const uint64_t count = edit_char_count(field);
    field.anchor = std::min(at, count);
    field.cursor = std::min(at, count);
    field.selection_length = 0;
    field.mouse_selecting = true;
}

// Character index under a point given relative to the area's corner. The text is wrapped at the
// area's width less 18, the width text areas are laid out with, so the line starts match the lines
// on screen.
uint64_t text_area_index(const render::Font& font, const widget::TextArea& area, std::string_view text, int32_t x,
    int32_t y)
{
    const std::vector<uint64_t> starts = wrapped_line_starts(wrap_text_lines(font, text, area.rect.w - 18));
    return text_area_index_at(font, text, starts, area.rect.w, area.rect.h, area.first_line,
        text_area_visible_lines(area.rect), x, y);
}

// New drag offset along one axis, relative to the centred place, that keeps the grabbed point
// under the pointer without letting the dialog leave the area. With area 800, size 200, pointer
// 450 and grab 30, the centred edge is 300, the new edge 420 and the result 120. A dialog larger
// than the area stays at edge 0, and the result is 0.
int32_t drag_axis(int32_t area, int32_t size, int32_t pointer, int32_t grab)
{
    const int32_t centred = area / 2 - size / 2;
    const int32_t shown = std::max(0, std::min(area - size, centred));
    return std::max(0, std::min(area - size, centred + pointer - shown - grab)) - shown;
}

// Runs a button's action on a copy of the dialog and its layout: the
// action may close or replace the open dialog while it reads them.
void run_action(DialogParts& parts, const render::Assets& assets, std::string_view label)
{
    if (!parts.dialogs.open)
        return;
    const Dialog dialog = *parts.dialogs.open;
    const DialogLayout layout = build_dialog(assets, parts.dialogs, dialog_scene(parts));
    dialog_action(parts, assets, layout, dialog, label);
}

// Sends the request for the selected channel and closes the dialog. Without a selection, or with
// one past the end of the channel list, it closes without sending anything.
void open_chosen_channel(DialogParts& parts, const dialog::ChannelChoice& choice)
{
    const auto row = parts.dialogs.input.selection;
    if (row && *row < choice.channels.size()) {
        const uint16_t id = choice.channels[size_t(*row)].id;
        // The id 0xFFFF stands for the player's own channel, which has a command of its own
        // without an id.
        if (id == 0xFFFF)
            push_command(parts.outbox, protocol::client::OpenOwnChannel {});
        else
            push_command(parts.outbox, protocol::client::OpenChannel { id });
    }
    close_dialog(parts);
}

// Confirms the selected row as the "Ok" button would; the channel choice has its own path. A
// dialog must be open, since it is dereferenced without a test.
void choose_selected_row(DialogParts& parts, const render::Assets& assets)
{
    if (const auto* choice = std::get_if<dialog::ChannelChoice>(&*parts.dialogs.open))
        open_chosen_channel(parts, dialog::ChannelChoice(*choice));
    else
        run_action(parts, assets, "Ok");
}

// Flips a check box where its value is kept, which depends on the dialog kind. A dialog must be
// open.
void activate_check_box(DialogParts& parts, uint64_t index)
{
    DialogInput& input = parts.dialogs.input;
    // With a hotkey selected, the tick belongs to that hotkey and is flipped in the edited hotkey
    // list. A selection past the list's end changes nothing, and `toggled` is left alone either
    // way.
    if (std::holds_alternative<dialog::HotkeyOptions>(*parts.dialogs.open) && input.selection) {
        std::vector<Hotkey>& hotkeys = hotkey_texts_for_edit(input, parts.options);
        if (*input.selection < hotkeys.size())
            hotkeys[size_t(*input.selection)].send_at_once = !hotkeys[size_t(*input.selection)].send_at_once;
        return;
    }
    if (auto* outfit = std::get_if<dialog::OutfitChoice>(&*parts.dialogs.open)) {
        // The add-on bit comes from the widget's index: index 8 flips bit 0 and index 9 bit 1.
        // Moving the check boxes in the outfit layout therefore changes which add-on they switch.
        outfit->look.addons ^= uint8_t(1u << (index % 8));
        return;
    }
    // `toggled` holds the indices of flipped boxes: the first click inserts the index, the second
    // finds and erases it.
    if (!input.toggled.erase(index))
        input.toggled.insert(index);
}

// Selects a row of a list and drops the input state that belonged to the previous choice. A row
// beyond the list is ignored, as the list may have shrunk since the press.
void activate_list_row(DialogParts& parts, const widget::ListBox& list, uint64_t index, uint64_t row)
{
    if (row >= list.rows.size())
        return;
    DialogInput& input = parts.dialogs.input;
    if (std::holds_alternative<dialog::ReportForm>(*parts.dialogs.open)) {
        // In the report form, widget 7 is the list that depends on the other one. Choosing in the
        // other list clears the choice in widget 7, its scroll position and the toggle of widget
        // 8. The numbers follow the form's widget order. Typed texts are kept here, unlike in the
        // other dialogs.
        if (index == 7)
            input.second_selection = row;
        else {
            input.selection = row;
            input.second_selection.reset();
            input.toggled.erase(8);
            input.scroll_values.erase(7);
        }
        return;
    }
    input.selection = row;
    // The inputs show the new row's values, not what was typed for the old one.
    input.field_states.clear();
    // Ends a pending key recording, which was meant for the row selected before.
    input.record_key = false;
}

// Searches the regions from last to first, so that where two overlap the one added later wins. A
// widget's scrollbar is added after its rows and therefore lies on top of them.
std::optional<UiElement> element_under(const DialogState& dialogs, const DialogScene& scene,
    const render::Assets& assets, int32_t width, int32_t height, int32_t x, int32_t y)
{
    const auto regions = dialog_hit_regions(dialogs, scene, assets, width, height);
    for (auto region = regions.rbegin(); region != regions.rend(); ++region)
        if (rect_contains(region->rect, x, y))
            return region->element;
    return std::nullopt;
}

// Null when the scrollbar belongs to something other than a dialog widget; callers then leave it
// alone.
const scroll_target::DialogList* dialog_target(const ScrollTarget& target)
{
    return std::get_if<scroll_target::DialogList>(&target);
}

// Told from the shape alone: a bar taller than it is wide is vertical, and a square one counts as
// horizontal.
bool is_vertical(const DialogScrollbarAt& bar)
{
    return bar.rect.h > bar.rect.w;
}

// Where along the bar a point lies, from the bar's start.
int32_t along(const DialogScrollbarAt& bar, int32_t x, int32_t y)
{
    return is_vertical(bar) ? y - bar.rect.y : x - bar.rect.x;
}

int32_t bar_length(const DialogScrollbarAt& bar)
{
    return is_vertical(bar) ? bar.rect.h : bar.rect.w;
}

} // namespace

std::vector<HitRegion> dialog_hit_regions(const DialogState& dialogs, const DialogScene& scene,
    const render::Assets& assets, int32_t width, int32_t height)
{
    std::vector<HitRegion> regions;
    append_dialog_regions(regions, dialogs, scene, assets, width, height);
    return regions;
}

// Appends to regions the caller may have gathered already and leaves them unchanged when no dialog
// is open. Regions added here come later and so win in a search from the end.
void append_dialog_regions(std::vector<HitRegion>& regions, const DialogState& dialogs, const DialogScene& scene,
    const render::Assets& assets, int32_t width, int32_t height)
{
    if (!dialogs.open)
        return;
    const PlacedLayout placed = placed_layout(dialogs, scene, assets, width, height);
    const render::Font& font = dialog_font(assets);
    for (uint64_t i = 0; i < placed.layout.widgets.size(); ++i) {
        // A disabled or read-only widget loses its own regions but keeps its scrollbar's, so a
        // greyed list can still be scrolled.
        if (!is_inert(placed.layout, i))
            append_widget_regions(regions, placed.layout, i, placed.origin);
        append_scrollbar_regions(regions, placed.layout.widgets[i], i, placed.origin, font);
    }
}

// Starts a mouse selection in the text input or text area under the point and says whether there
// was one. `dialog_left_press` comes here after finding no hit region. The field is edited as a
// copy and then stored under the widget's index, where the next layout picks it up.
bool dialog_widget_press(DialogState& dialogs, const DialogScene& scene, const render::Assets& assets, int32_t width,
    int32_t height, int32_t x, int32_t y)
{
    if (!dialogs.open)
        return false;
    const PlacedLayout placed = placed_layout(dialogs, scene, assets, width, height);
    const render::Font& font = dialog_font(assets);
    const DialogKind kind = dialog_kind(*dialogs.open);
    for (uint64_t i = 0; i < placed.layout.widgets.size(); ++i) {
        const DialogWidget& widget = placed.layout.widgets[i];
        if (const auto* input = std::get_if<widget::TextInput>(&widget)) {
            const render::Rect r = on_screen(input->rect, placed.origin);
            if (!rect_contains(r, x, y))
                continue;
            TextField field = input->field;
            // A masked input is measured on its stars, because those are what is on screen. There
            // is one star per character, so the index found also holds for the real text.
            const TextField measured = input->masked ? edit_masked_copy(field) : field;
            begin_selection(field, edit_char_at_x(measured, font, r.w, x - r.x));
            if (text_input_count(placed.layout) > 1)
                dialogs.input.focus = i;
            dialogs.input.field_states[i] = std::move(field);
            return true;
        }
        if (const auto* area = std::get_if<widget::TextArea>(&widget)) {
            const render::Rect r = on_screen(area->rect, placed.origin);
            // The rightmost 12 pixels are left out because the scrollbar stands there.
            if (!rect_contains({ r.x, r.y, r.w - 12, r.h }, x, y))
                continue;
            // The text window brings its own length limit; the other kinds pass 0 and leave the
            // limit to `text_limit_for_kind`.
            const uint16_t window_limit
                = kind == DialogKind::TextWindow ? std::get<dialog::TextWindow>(*dialogs.open).max_length : 0;
            TextField field = field_state_for(dialogs.input, i, area->text,
                area->editable ? AreaEditing::Editable : AreaEditing::ReadOnly,
                text_limit_for_kind(kind, window_limit));
            begin_selection(field, text_area_index(font, *area, field.text, x - r.x, y - r.y));
            // Keeps the first line the click was measured against as the scroll position, so that
            // the following moves are measured against the same lines.
            dialogs.input.scroll_values[i] = area->first_line;
            dialogs.input.field_states[i] = std::move(field);
            return true;
        }
    }
    return false;
}

// Picks the dialog up by the 32-pixel strip above its content and remembers where in the dialog
// the pointer took hold. `dialog_drag_title` needs that distance to keep the dialog from jumping
// to the pointer.
bool dialog_grab_title(DialogState& dialogs, const DialogScene& scene, const render::Assets& assets, int32_t width,
    int32_t height, int32_t x, int32_t y)
{
    if (!dialogs.open)
        return false;
    const PlacedLayout placed = placed_layout(dialogs, scene, assets, width, height);
    if (!rect_contains({ placed.origin.x, placed.origin.y, placed.layout.width, 32 }, x, y))
        return false;
    dialogs.input.title_grab = true;
    dialogs.input.grab_x = x - placed.origin.x;
    dialogs.input.grab_y = y - placed.origin.y;
    return true;
}

// Replaces the drag offsets from the pointer's place instead of adding up movements, so skipped
// move events do no harm.
void dialog_drag_title(DialogState& dialogs, const DialogScene& scene, const render::Assets& assets, int32_t width,
    int32_t height, int32_t x, int32_t y)
{
    if (!dialogs.open || !dialogs.input.title_grab)
        return;
    const DialogLayout layout = build_dialog(assets, dialogs, scene);
    DialogInput& input = dialogs.input;
    input.drag_x = drag_axis(width, layout.width, x, input.grab_x);
    input.drag_y = drag_axis(height, layout.height, y, input.grab_y);
}

// Double click on the list of a channel, character or recording dialog: selects the row under the
// pointer and confirms it. True means the press is used up, also when the dialog was closed.
bool dialog_list_press(DialogParts& parts, const render::Assets& assets, int32_t width, int32_t height, int32_t x,
    int32_t y)
{
    if (!parts.dialogs.open)
        return false;
    const DialogKind kind = dialog_kind(*parts.dialogs.open);
    if (kind != DialogKind::ChannelChoice && kind != DialogKind::CharacterList && kind != DialogKind::RecordingList)
        return false;
    const PlacedLayout placed = placed_layout(parts.dialogs, dialog_scene(parts), assets, width, height);
    // Takes the first list box, so these three kinds must keep their main list ahead of any other.
    const auto list = std::find_if(placed.layout.widgets.begin(), placed.layout.widgets.end(),
        [](const DialogWidget& w) { return std::holds_alternative<widget::ListBox>(w); });
    if (list == placed.layout.widgets.end())
        return false;
    const uint64_t index = uint64_t(list - placed.layout.widgets.begin());
    const render::Rect r = on_screen(std::get<widget::ListBox>(*list).rect, placed.origin);
    if (!rect_contains({ r.x, r.y, r.w - 12, r.h }, x, y))
        return false;
    // Reuses the row regions of ordinary clicks, so both kinds of click agree on the row. For a
    // list they hold nothing but `DialogElement`, which is why the `std::get` below cannot throw.
    std::vector<HitRegion> regions;
    append_widget_regions(regions, placed.layout, index, placed.origin);
    const auto row = std::find_if(regions.begin(), regions.end(),
        [&](const HitRegion& region) { return rect_contains(region.rect, x, y); });
    // A double click below the last row finds no region and keeps the earlier selection, which is
    // then confirmed.
    if (row != regions.end())
        parts.dialogs.input.selection = std::get<element::DialogElement>(row->element).item;
    if (!parts.dialogs.input.selection) {
        close_dialog(parts);
        return true;
    }
    choose_selected_row(parts, assets);
    return true;
}

// Ends the title drag and the mouse selection in every field. Cursor and selection stay as the
// last move left them.
void release_pressed_widgets(DialogInput& input)
{
    input.title_grab = false;
    for (auto& [index, field] : input.field_states)
        field.mouse_selecting = false;
}

// Extends the selection begun by `begin_selection` to the character under the pointer. The anchor
// stays and the cursor moves; the point may also lie outside the widget, as it is not tested
// against the rectangle.
void dialog_on_cursor_moved(DialogState& dialogs, const DialogScene& scene, const render::Assets& assets, int32_t width,
    int32_t height, int32_t x, int32_t y)
{
    if (!dialogs.open)
        return;
    auto& states = dialogs.input.field_states;
    const auto selecting
        = std::find_if(states.begin(), states.end(), [](const auto& entry) { return entry.second.mouse_selecting; });
    if (selecting == states.end())
        return;
    const uint64_t index = selecting->first;
    const PlacedLayout placed = placed_layout(dialogs, scene, assets, width, height);
    // The stored index may point past the widgets if the layout has changed since the press.
    if (index >= placed.layout.widgets.size())
        return;
    const render::Font& font = dialog_font(assets);
    TextField& field = selecting->second;
    uint64_t under = 0;
    if (const auto* input = std::get_if<widget::TextInput>(&placed.layout.widgets[index])) {
        const render::Rect r = on_screen(input->rect, placed.origin);
        under = edit_char_at_x(input->masked ? edit_masked_copy(field) : field, font, r.w, x - r.x);
    } else if (const auto* area = std::get_if<widget::TextArea>(&placed.layout.widgets[index])) {
        const render::Rect r = on_screen(area->rect, placed.origin);
        under = text_area_index(font, *area, field.text, x - r.x, y - r.y);
    } else
        return;
    // The length is signed: with the anchor at 8 and the cursor at 3 it is -5, a selection towards
    // the start of the text.
    field.cursor = std::min(under, edit_char_count(field));
    field.selection_length
        = int32_t(std::clamp<int64_t>(int64_t(field.cursor) - int64_t(field.anchor.value_or(0)), INT32_MIN, INT32_MAX));
}

// Finds the first list or text area under the pointer and returns its index; scrolling it is left
// to the caller. Sliders are passed over, and greyed widgets count.
std::optional<uint64_t> dialog_on_wheel(const DialogState& dialogs, const DialogScene& scene, const render::Assets& assets,
    int32_t width, int32_t height, int32_t x, int32_t y)
{
    if (!dialogs.open)
        return std::nullopt;
    const PlacedLayout placed = placed_layout(dialogs, scene, assets, width, height);
    for (uint64_t i = 0; i < placed.layout.widgets.size(); ++i) {
        const DialogWidget& widget = placed.layout.widgets[i];
        std::optional<render::Rect> rect;
        if (const auto* list = std::get_if<widget::ListBox>(&widget))
            rect = list->rect;
        else if (const auto* area = std::get_if<widget::TextArea>(&widget))
            rect = area->rect;
        if (rect && rect_contains(on_screen(*rect, placed.origin), x, y))
            return i;
    }
    return std::nullopt;
}

// Returns the widget's scrollbar in screen pixels, or nothing when no dialog is open, the index is
// past the widgets or the widget has no scrollbar.
std::optional<DialogScrollbarAt> dialog_scrollbar_at(const DialogState& dialogs, const DialogScene& scene,
    const render::Assets& assets, int32_t width, int32_t height, uint64_t index)
{
    if (!dialogs.open)
        return std::nullopt;
    const PlacedLayout placed = placed_layout(dialogs, scene, assets, width, height);
    if (index >= placed.layout.widgets.size())
        return std::nullopt;
    const auto bar = dialog_scrollbar(placed.layout.widgets[size_t(index)], dialog_font(assets));
    if (!bar)
        return std::nullopt;
    return DialogScrollbarAt { on_screen(bar->rect, placed.origin), bar->range, 1 };
}

namespace {

// The scroll range of the open dialog's widget, if it scrolls.
std::optional<ScrollRange> dialog_scroll_range(const DialogState& dialogs, const DialogScene& scene,
    const render::Assets& assets, uint64_t index)
{
    if (!dialogs.open)
        return std::nullopt;
    const DialogLayout layout = build_dialog(assets, dialogs, scene);
    if (index >= layout.widgets.size())
        return std::nullopt;
    const auto bar = dialog_scrollbar(layout.widgets[size_t(index)], dialog_font(assets));
    if (!bar)
        return std::nullopt;
    return bar->range;
}

} // namespace

void set_dialog_scroll(DialogState& dialogs, const DialogScene& scene, const render::Assets& assets, uint64_t index,
    int32_t position)
{
    // `std::clamp` needs its upper bound no lower than its lower one. The `max` ensures this when
    // the range has nothing to scroll, and the position then becomes `lowest`.
    if (const auto range = dialog_scroll_range(dialogs, scene, assets, index))
        dialogs.input.scroll_values[index] = std::clamp(position, range->lowest, std::max(range->lowest, range->highest));
}

// Moves by steps from the position in the current layout, which is already clamped, so wheel turns
// past the end do not pile up.
void scroll_dialog_widget(DialogState& dialogs, const DialogScene& scene, const render::Assets& assets, uint64_t index,
    int32_t steps)
{
    if (const auto range = dialog_scroll_range(dialogs, scene, assets, index)) {
        // Added in 64 bits, since the position plus the steps may not fit in 32.
        const int64_t moved = int64_t(range->current) + steps;
        dialogs.input.scroll_values[index]
            = int32_t(std::clamp<int64_t>(moved, range->lowest, std::max(range->lowest, range->highest)));
    }
}

// Does what a click on the widget means, judged by its kind in a freshly built layout. `item`
// matters to lists and the colour grid. An index past the widgets or an inert widget does nothing.
void activate_dialog_widget(DialogParts& parts, const render::Assets& assets, uint64_t index, uint64_t item)
{
    if (!parts.dialogs.open)
        return;
    const DialogLayout layout = build_dialog(assets, parts.dialogs, dialog_scene(parts));
    if (index >= layout.widgets.size() || is_inert(layout, index))
        return;
    const DialogWidget& widget = layout.widgets[size_t(index)];
    if (const auto* button = std::get_if<widget::Button>(&widget)) {
        // Copied because the action may close or replace the open dialog while still reading this
        // one.
        const Dialog dialog = *parts.dialogs.open;
        dialog_action(parts, assets, layout, dialog, button->label);
    } else if (std::holds_alternative<widget::CheckBox>(widget))
        activate_check_box(parts, index);
    else if (const auto* list = std::get_if<widget::ListBox>(&widget))
        activate_list_row(parts, *list, index, item);
    else if (std::holds_alternative<widget::TextInput>(widget))
        parts.dialogs.input.focus = index;
    else if (std::holds_alternative<widget::ColourGrid>(widget)) {
        if (auto* outfit = std::get_if<dialog::OutfitChoice>(&*parts.dialogs.open); outfit && item < 133)
            outfit->look.colours[std::min<size_t>(outfit->part, 3)] = uint8_t(item);
    } else if (const auto* icon = std::get_if<widget::IconButton>(&widget))
        parts.dialogs.input.choice = icon->value;
}

// Handles a press in a fixed order: a double click on a list, then the regions, then text
// selection, then the title. The regions come before the title so that a widget reaching into the
// top 32 pixels still gets its click.
void dialog_left_press(DialogParts& parts, const render::Assets& assets, int32_t width, int32_t height, int32_t x,
    int32_t y)
{
    if (!parts.dialogs.open)
        return;
    // `take_double_click` stands first so that it runs on every press while a dialog is open,
    // whatever the later conditions say.
    if (take_double_click(parts.pointer.last_press, parts.now, x, y) && !parts.pointer.grab
        && dialog_list_press(parts, assets, width, height, x, y))
        return;
    if (!parts.dialogs.open)
        return;

    const auto element = element_under(parts.dialogs, dialog_scene(parts), assets, width, height, x, y);
    if (!element) {
        // Nothing is grabbed or under the pointer now, whatever an earlier
        // press left there.
        parts.pointer.grab.reset();
        parts.pointer.hovered.reset();
        if (!dialog_widget_press(parts.dialogs, dialog_scene(parts), assets, width, height, x, y))
            dialog_grab_title(parts.dialogs, dialog_scene(parts), assets, width, height, x, y);
        return;
    }
    parts.pointer.grab = element;
    parts.pointer.hovered = element;
    // For a thumb, remembers how far into it the press landed: 45 pixels behind the first arrow
    // with the thumb at offset 40 gives 5. Subtracting this during the drag keeps the same point
    // of the thumb under the pointer.
    if (const auto* thumb = std::get_if<element::ScrollThumb>(&*element))
        if (const auto* target = dialog_target(thumb->target))
            if (const auto bar = dialog_scrollbar_at(parts.dialogs, dialog_scene(parts), assets, width, height,
                    target->widget))
                if (const auto place = scrollbar_thumb(bar_length(*bar), bar->range))
                    parts.pointer.grab_offset = along(*bar, x, y) - scrollbar_thickness - place->offset;
}

// Follows the pointer: first the text selection, then a title drag or else a dragged thumb.
void dialog_pointer_moved(DialogState& dialogs, const DialogPointer& pointer, const DialogScene& scene,
    const render::Assets& assets, int32_t width, int32_t height, int32_t x, int32_t y)
{
    if (!dialogs.open)
        return;
    dialog_on_cursor_moved(dialogs, scene, assets, width, height, x, y);
    // A title drag stops here, leaving scroll positions and `hovered` as they were.
    if (dialogs.input.title_grab) {
        dialog_drag_title(dialogs, scene, assets, width, height, x, y);
        return;
    }
    if (pointer.grab)
        if (const auto* thumb = std::get_if<element::ScrollThumb>(&*pointer.grab))
            if (const auto* target = dialog_target(thumb->target))
                if (const auto bar = dialog_scrollbar_at(dialogs, scene, assets, width, height, target->widget))
                    set_dialog_scroll(dialogs, scene, assets, target->widget,
                        scroll_position_at(bar_length(*bar), bar->range,
                            along(*bar, x, y) - scrollbar_thickness - pointer.grab_offset));
    pointer.hovered = element_under(dialogs, scene, assets, width, height, x, y);
}

// Ends the press and activates the element if press and release met the same one. A scroll arrow
// is returned for the caller to act on; a released thumb needs nothing more, as the moves have
// already scrolled.
std::optional<element::ScrollArrow> dialog_left_release(DialogParts& parts, const render::Assets& assets,
    int32_t width, int32_t height, int32_t x, int32_t y)
{
    if (!parts.dialogs.open)
        return std::nullopt;
    if (parts.dialogs.input.title_grab) {
        parts.dialogs.input.title_grab = false;
        return std::nullopt;
    }
    release_pressed_widgets(parts.dialogs.input);
    // The grab is emptied before anything is activated, so it is gone on every path below, also
    // when the action replaces the dialog.
    const std::optional<UiElement> pressed = std::exchange(parts.pointer.grab, std::nullopt);
    if (!pressed || element_under(parts.dialogs, dialog_scene(parts), assets, width, height, x, y) != pressed)
        return std::nullopt;
    if (const auto* widget = std::get_if<element::DialogElement>(&*pressed))
        activate_dialog_widget(parts, assets, widget->widget, widget->item);
    else if (const auto* arrow = std::get_if<element::ScrollArrow>(&*pressed))
        return *arrow;
    else if (const auto* track = std::get_if<element::ScrollTrack>(&*pressed)) {
        // A click on the track pages towards the pointer.
        if (const auto* target = dialog_target(track->target))
            if (const auto bar = dialog_scrollbar_at(parts.dialogs, dialog_scene(parts), assets, width, height,
                    target->widget))
                if (const auto place = scrollbar_thumb(bar_length(*bar), bar->range)) {
                    // A page is one step less than what is visible, so 10 visible rows move by 9
                    // and one row stays in sight. It is at least 1, so that a tiny list still
                    // moves.
                    const int32_t page = std::max(1, bar->range.visible - 1);
                    const bool before = along(*bar, x, y) < scrollbar_thickness + place->offset;
                    scroll_dialog_widget(parts.dialogs, dialog_scene(parts), assets, target->widget,
                        before ? -page : page);
                }
    }
    return std::nullopt;
}

// Gives a list row's full text when the list cannot show it whole, that is, when fewer characters
// fit into the list's width less 18 than the text has. Other widgets and rows that fit have no
// tooltip.
std::optional<std::string> dialog_tooltip(const DialogState& dialogs, const DialogScene& scene,
    const render::Assets& assets, uint64_t index, uint64_t item)
{
    if (!dialogs.open)
        return std::nullopt;
    const DialogLayout layout = build_dialog(assets, dialogs, scene);
    if (index >= layout.widgets.size())
        return std::nullopt;
    const auto* list = std::get_if<widget::ListBox>(&layout.widgets[size_t(index)]);
    if (!list || item >= list->rows.size())
        return std::nullopt;
    const std::string& text = list->rows[size_t(item)].text;
    if (render::text_fit_count(dialog_font(assets), text, list->rect.w - 18) < render::char_count(text))
        return text;
    return std::nullopt;
}

// Returns the stored state of a text area if there is one, ignoring `text`, `editing` and `limit`.
// Otherwise it makes a fresh multi-line field from them, with the cursor at the end for editable
// text and at the start for read-only text. Nothing is stored; the caller does that.
TextField field_state_for(const DialogInput& input, uint64_t index, std::string_view text, AreaEditing editing,
    uint64_t limit)
{
    if (const auto found = input.field_states.find(index); found != input.field_states.end())
        return found->second;
    TextField field = new_text_field(limit);
    field.text = std::string(text);
    field.cursor = editing == AreaEditing::Editable ? render::char_count(text) : 0;
    field.multi_line = true;
    return field;
}

// Maps a point relative to the area's corner to a character index from 0 to the text's length.
// `starts` holds the first character of each wrapped line. Points above or left of the text,
// inside it, and below or right of it are treated separately.
uint64_t text_area_index_at(const render::Font& font, std::string_view text, const std::vector<uint64_t>& starts,
    int32_t width, int32_t height, int32_t first_line, int32_t shown_lines, int32_t x, int32_t y)
{
    // The text is inset by 3 pixels; the inner size below is therefore 6 less than the area's.
    x -= 3;
    y -= 3;
    const int64_t n = int64_t(render::char_count(text));
    const int64_t lines = int64_t(starts.size());
    const int64_t first = first_line;
    const auto start_of = [&](int64_t k) { return int64_t(starts[size_t(k)]); };
    // Above or left of the text the answer is the start of the first line shown, whatever the
    // height of the point. If the first line equals the line count it is the end of the text;
    // without lines and scrolled further, it is 0.
    if (x < 0 || y < 0) {
        const int64_t k = first > lines ? lines - 1 : first;
        if (k == lines)
            return uint64_t(n);
        if (k < 0 || k >= lines)
            return 0;
        return uint64_t(start_of(k));
    }
    if (y <= height - 6 && x <= width - 6) {
        const int64_t k = first + y / std::max(1, font.line_height);
        const int64_t m = k < lines ? start_of(k) : n;
        // A point right of a line's text stands before the line's last
        // character (its line feed or break) unless it is the last line, as
        // the cursor keys have it: the cursor stays on the line clicked.
        int64_t length = n - m;
        // For "Hello world" with starts 0 and 6, a click far right on the first line gives length
        // 6 - 1 - 0 = 5, so the cursor stands before the blank. The second line has length 11 - 6
        // = 5 and reaches the end of the text.
        if (k + 1 < lines)
            length = std::max<int64_t>(0, start_of(k + 1) - 1 - m);
        else if (k < lines)
            length = std::max<int64_t>(0, n - m);
        // The fit is measured on the text from the line's start to the very end, so it can run
        // past the line; `length` cuts it back.
        const int64_t fit = int64_t(render::text_fit_count(font, render::char_range(text, size_t(m), size_t(n)), x));
        return uint64_t(std::min(n, m + std::min(length, fit)));
    }
    int64_t k = first + shown_lines;
    if (k == lines)
        return uint64_t(n);
    if (lines == 0)
        return 0;
    k = std::clamp<int64_t>(k, 0, lines - 1);
    return uint64_t(start_of(k));
}

} // namespace qm::client
