/*
 * Turns mouse presses, moves, releases and wheel turns into actions on the game screen. The mode
 * in `screen.pointer` ties the handlers together: a left press takes it from Idle to LeftDown, a
 * move can make that Dragging, and the release reads it to choose between a click, a look, a drop
 * or nothing. A left press also stores the element under it as the grab. Moves then resize or
 * scroll with that grab, `repeat_held_scroll` reads it while the button stays down, and the
 * release clicks it if it still lies under the pointer.
 */
#include "client/input/mouse_input.h"

#include "client/console/console_layout.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/input/button_actions.h"
#include "client/input/context_menu.h"
#include "client/input/dialog_input.h"
#include "client/input/drag_drop.h"
#include "client/input/help_mode.h"
#include "client/input/hit_regions.h"
#include "client/input/keyboard_input.h"
#include "client/input/map_clicks.h"
#include "client/panels/battle.h"
#include "client/panels/minimap.h"
#include "client/panels/side_windows.h"
#include "client/screen/game_screen.h"
#include "client/ui/double_click.h"
#include "client/ui/pointer_state.h"
#include "client/ui/tooltip_wait.h"
#include "render/assets.h"

#include <algorithm>
#include <cstdlib>

namespace qm::client {

namespace {

// The input line is drawn in the console's font, the font list's font 3.
constexpr uint8_t input_line_font = 4;

// The tooltip wait and the scroll repeat count in these ticks, tenths of a second, so 50 ticks are
// five seconds.
uint32_t tick_of(const GameScreen& screen)
{
    return clock_tenths(clock_ms(screen));
}

// The top of the side windows as a window coordinate. It depends on whether the inventory is
// minimised, so it is worked out anew for each event instead of being kept.
int32_t column_top(const GameScreen& screen, const ScreenLayout& layout)
{
    return side_window_column_top(layout.sidebar.y, screen.panels.inventory_minimised);
}

// The direction is read from the shape alone: a bar wider than it is tall runs sideways, and a
// square one counts as vertical.
bool horizontal(const ScrollbarGeometry& bar)
{
    return bar.rect.w > bar.rect.h;
}

int32_t bar_length(const ScrollbarGeometry& bar)
{
    return horizontal(bar) ? bar.rect.w : bar.rect.h;
}

// How far along the bar the point lies from its start.
int32_t along_bar(const ScrollbarGeometry& bar, int32_t x, int32_t y)
{
    return horizontal(bar) ? x - bar.rect.x : y - bar.rect.y;
}

// The side window's rectangle in the column, with its top.
std::optional<render::Rect> window_rect(const GameScreen& screen, const ScreenLayout& layout, SideWindowId id)
{
    return side_window_rect(screen.panels.side_windows, id, layout.sidebar.x, column_top(screen, layout));
}

std::optional<UiElement> element_under(const GameScreen& screen, const render::Assets& assets,
    const ScreenLayout& layout, int32_t x, int32_t y)
{
    return ui_element_at(assets, layout, screen, x, y);
}

// A press in the sidebar on a side window's title strip or frame starts
// moving the window; true when it did.
bool start_window_move(GameScreen& screen, const ScreenLayout& layout, int32_t x, int32_t y)
{
    const render::Rect& sidebar = layout.sidebar;
    if (x < sidebar.x || x >= sidebar.x + sidebar.w)
        return false;
    const int32_t column = column_top(screen, layout);
    int32_t top = column;
    // The windows are stacked without gaps in list order, so adding up the heights gives each
    // one's top. With the column at 200 and heights 60 and 90, the second window covers y 260 to
    // 349.
    for (const SideWindow& window : screen.panels.side_windows.windows) {
        if (y >= top && y < top + window.height) {
            const bool minimised = window.height <= minimised_side_window_height;
            // The content starts 15 pixels below the window's top and 4 pixels in from the other
            // three edges; what lies outside it is title or frame. A minimised window has no
            // content to spare, so a press anywhere on it can move it.
            const bool on_content = x >= sidebar.x + 4 && x < sidebar.x + sidebar.w - 4 && y >= top + 15
                && y < top + window.height - 4;
            if (!minimised && on_content)
                return false;
            // The first number is the window's top within the column, the second the pointer's
            // distance below that top. With the column at 200, the window at 260 and a press at
            // 265 they are 60 and 5; keeping the 5 stops the window from jumping to the pointer on
            // the first move.
            screen.pointer->window_drag = WindowDrag { top - column, y - top, uint8_t(window.kind), window.container_id };
            return true;
        }
        top += window.height;
    }
    return false;
}

void press_on_input_line(Console& console, const render::Assets& assets, const render::Rect& input, int32_t x)
{
    const render::Font& font = render::font_by_number(assets, input_line_font);
    edit_press_at(console.input_line, edit_char_at_x(console.input_line, font, input.w, x - input.x));
}

// Stores what the press took hold of, and where on it, for `follow_grab` and the release. It also
// runs with no element, which clears a grab left from before. The meaning of `grab_offset` depends
// on the kind of element, so each case here has to match its counterpart in `follow_grab`.
void grab_element(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    const std::optional<UiElement>& element, int32_t x, int32_t y)
{
    screen.pointer->grab = element;
    screen.pointer->hovered = element;
    // The distance below the console bar's top, which is what a console resize needs. The frame
    // and thumb cases below replace it with their own.
    screen.pointer->grab_offset = y - layout.console_bar.y;
    if (!element)
        return;
    if (const auto* tab = std::get_if<element::ConsoleTab>(&*element)) {
        // The channel changes on the press already, not on the release. The tab rectangles are
        // read after that, so the drag starts from the places the tabs have once the channel is
        // selected.
        select_channel(screen.console, tab->tab_id);
        const std::vector<ConsoleTabRect> tabs = console_tab_rects(screen.console, layout.console);
        for (size_t index = 0; index < tabs.size(); ++index)
            if (tabs[index].tab_id == tab->tab_id)
                begin_tab_drag(screen.console, index, x, tabs[index].rect.x);
    } else if (const auto* frame = std::get_if<element::SideWindowFrame>(&*element)) {
        if (const auto rect = window_rect(screen, layout, frame->window))
            screen.pointer->grab_offset = y - (rect->y + rect->h) + 4;
    } else if (const auto* thumb = std::get_if<element::ScrollThumb>(&*element)) {
        // Stays 0 when the bar or its thumb cannot be found. Otherwise it becomes the distance
        // from the thumb's start to the pointer; `scrollbar_thickness` is taken off because the
        // thumb's offset counts from the end of the first arrow, not from the start of the bar.
        screen.pointer->grab_offset = 0;
        if (const auto bar = scrollbar_geometry(screen, assets, layout, thumb->target))
            if (const auto place = scrollbar_thumb(bar_length(*bar), bar->range))
                screen.pointer->grab_offset = along_bar(*bar, x, y) - place->offset - scrollbar_thickness;
    }
}

// Every button release hides the tooltip; while help mode is on, it only
// ends help mode.
bool release_ends_help_mode(GameScreen& screen)
{
    hide_tooltip(*screen.pointer);
    screen.pointer->tooltip_tick = 0;
    if (!help_mode_on(screen))
        return false;
    end_help_mode(*screen.pointer);
    return true;
}

// The left button goes down: false when another mode holds the pointer
// (in the classic scheme a held right button makes both buttons down).
bool begin_left_down(GameScreen& screen)
{
    if (screen.pointer->mode != PointerMode::Idle) {
        if (screen.pointer->mode == PointerMode::RightDown && screen.settings.options.classic_control)
            screen.pointer->mode = PointerMode::BothDown;
        return false;
    }
    screen.pointer->mode = PointerMode::LeftDown;
    // A source left from an earlier press would let the next long enough move start a drag of that
    // old thing.
    screen.pointer->drag_source = {};
    return true;
}

// Both ticks start at the press: the first one measures the delay before repeating begins, the
// last one marks how far `repeat_held_scroll` has got.
void start_repeat(GameScreen& screen)
{
    screen.pointer->repeat_on = true;
    screen.pointer->repeat_first_tick = screen.pointer->repeat_last_tick = tick_of(screen);
}

// A double click on a VIP entry opens a private channel with the VIP.
void double_click_vip(GameScreen& screen, const ScreenLayout& layout, int32_t x, int32_t y)
{
    // The entry's id is looked up again in the world's list, since the command needs the name; a
    // point on no entry or an id no longer listed sends nothing.
    const VipHit hit = vip_entry_at(panel_scene(screen), layout.sidebar.x, column_top(screen, layout), x, y);
    if (!hit.vip_id)
        return;
    if (const auto vip = screen.world.vips.find(*hit.vip_id); vip != screen.world.vips.end())
        push_command(screen.outbox, protocol::client::OpenPrivateChannel { vip->second.name });
}

// The release of a plain left click on an element the press was on too.
void click_element(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    const UiElement& element, int32_t x, int32_t y)
{
    // Control 3 needs the place of the click along it, so it seeks by x; the other replay controls
    // go through `activate` like ordinary buttons. The compass likewise gets the point relative to
    // its own corner, 126 right of and 7 below the sidebar's.
    if (const auto* replay = std::get_if<element::ReplayButton>(&element); replay && replay->control == 3)
        seek_at(screen, layout, x);
    else if (std::holds_alternative<element::CompassButton>(element))
        compass_click(screen.automap_view, x - layout.sidebar.x - 126, y - layout.sidebar.y - 7,
            screen.world.player_position);
    else if (const auto* arrow = std::get_if<element::ScrollArrow>(&element))
        scroll_by_steps(screen, assets, layout, arrow->target, arrow->direction == 0 ? -1 : 1);
    else
        activate(screen, assets, layout, element);
}

void follow_grab(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y)
{
    if (!screen.pointer->grab)
        return;
    if (std::holds_alternative<element::ConsoleResize>(*screen.pointer->grab)) {
        // Moving up makes the console taller. With the bar at 400, a height of 150 and a press at
        // 403 the offset is 3; at y 383 this gives 400 + 150 + 3 - 383 = 170. Once the layout
        // follows, with the bar at 380 and a height of 170, the same pointer still gives 170, so
        // the size does not drift.
        screen.console.wanted_height
            = std::max(min_console_height, layout.console_bar.y + layout.console.h + screen.pointer->grab_offset - y);
    } else if (const auto* frame = std::get_if<element::SideWindowFrame>(&*screen.pointer->grab)) {
        if (const auto rect = window_rect(screen, layout, frame->window))
            resize_side_window(screen.panels.side_windows, frame->window, y - rect->y - screen.pointer->grab_offset + 4);
    } else if (const auto* thumb = std::get_if<element::ScrollThumb>(&*screen.pointer->grab)) {
        if (const auto bar = scrollbar_geometry(screen, assets, layout, thumb->target))
            set_scroll_position(screen, assets, layout, thumb->target,
                scroll_position_at(bar_length(*bar), bar->range,
                    along_bar(*bar, x, y) - screen.pointer->grab_offset - scrollbar_thickness));
    }
}

// The wheel's target under a point of the sidebar or the console.
std::optional<ScrollTarget> wheel_target(const GameScreen& screen, const ScreenLayout& layout, int32_t x, int32_t y)
{
    const render::Rect& sidebar = layout.sidebar;
    if (x >= sidebar.x + 4 && x < sidebar.x + 171) {
        int32_t top = column_top(screen, layout);
        for (const SideWindow& window : screen.panels.side_windows.windows) {
            const bool trade = window.kind == SideWindowKind::Trade;
            const int32_t first = top + 15 + (trade ? 27 : 0);
            const int32_t last = top + window.height - 4 - (trade ? 30 : 0);
            // A window with a saved height takes no wheel turns, yet its height still counts
            // towards the tops of those below it. A plain window with its top at 200 and a height
            // of 100 takes the wheel from y 215 to 295.
            if (!window.saved_height && y >= first && y < last)
                return scroll_target::Window { side_window_id(window) };
            top += window.height;
        }
    }
    const render::Rect& console = layout.console;
    if (x >= console.x && x < console.x + console.w - 8 && y >= console.y + 24 && y < console.y + 24 + console.h - 49)
        return scroll_target::Console {};
    return std::nullopt;
}

} // namespace

// Works out a scrollbar's rectangle, range and step from the current state for all three kinds of
// target. Nothing is cached, so a caller that changes the scroll position has to ask again to see
// the new range. It gives none when the window or the dialog's list has no bar to show.
std::optional<ScrollbarGeometry> scrollbar_geometry(const GameScreen& screen, const render::Assets& assets,
    const ScreenLayout& layout, const ScrollTarget& target)
{
    if (std::holds_alternative<scroll_target::Console>(target)) {
        const ConsoleScrollbarPlace place = console_scrollbar_place(layout.console);
        const ConsoleLayout lines = layout_console(assets, screen.console, console_text_rect(layout.console));
        return ScrollbarGeometry { { place.x, place.y, scrollbar_thickness, place.length }, lines.range, 1 };
    }
    if (const auto* window = std::get_if<scroll_target::Window>(&target)) {
        const SideWindow* found = find_side_window(screen.panels.side_windows, window->window);
        const std::optional<render::Rect> rect = window_rect(screen, layout, window->window);
        if (!found || !rect)
            return std::nullopt;
        const bool trade = found->kind == SideWindowKind::Trade;
        const render::Rect content { layout.sidebar.x + 4, rect->y + (trade ? 27 : 15), layout.sidebar.w - 8,
            found->height - (trade ? 57 : 19) };
        const SideWindowScroll scroll = side_window_scroll(panel_scene(screen), *found, content);
        return ScrollbarGeometry {
            { layout.sidebar.x + layout.sidebar.w - 16, content.y, scrollbar_thickness, content.h }, scroll.range,
            scroll.step };
    }
    const auto& list = std::get<scroll_target::DialogList>(target);
    const std::optional<DialogScrollbarAt> bar
        = dialog_scrollbar_at(screen.dialogs, dialog_scene(screen), assets, layout_width(layout), layout_height(layout), list.widget);
    if (!bar)
        return std::nullopt;
    return ScrollbarGeometry { bar->rect, bar->range, bar->step };
}

// The one place in these handlers where a position is written directly, so the limits are applied
// here and callers may pass positions beyond either end. A target without a bar is left alone.
void set_scroll_position(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    const ScrollTarget& target, int32_t position)
{
    const std::optional<ScrollbarGeometry> bar = scrollbar_geometry(screen, assets, layout, target);
    if (!bar)
        return;
    // With a range of 0 to 40 a wanted 55 becomes 40. Taking the lower limit last means it wins if
    // the highest position should ever lie below the lowest, a case `std::clamp` does not allow.
    const int32_t value = std::max(bar->range.lowest, std::min(bar->range.highest, position));
    if (const auto* window = std::get_if<scroll_target::Window>(&target)) {
        if (SideWindow* found = find_side_window(screen.panels.side_windows, window->window))
            found->scroll = value;
    } else if (std::holds_alternative<scroll_target::Console>(target)) {
        // At the newest line the console follows new lines again.
        if (value < bar->range.highest)
            screen.console.scroll = value;
        else
            screen.console.scroll.reset();
    } else
        set_dialog_scroll(screen.dialogs, dialog_scene(screen), assets, std::get<scroll_target::DialogList>(target).widget, value);
}

void on_left_press(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y)
{
    hide_tooltip(*screen.pointer);
    screen.pointer->tooltip_tick = 0;
    // The press is dropped here without touching the mode, because the matching release does the
    // work: it ends help mode or chooses the menu entry.
    if (help_mode_on(screen) || screen.popup_menu)
        return;
    if (screen.dialogs.open) {
        if (!begin_left_down(screen))
            return;
        // The dialog takes double clicks on its lists, its widgets and its
        // title; the press on one of its regions becomes the grab.
        dialog_left_press(screen, assets, layout_width(layout), layout_height(layout), x, y);
        start_repeat(screen);
        return;
    }

    // The double-click check stands first in the condition so that it runs on each press that gets
    // here, whatever the mode. A double click does not use up the press, which goes on below as an
    // ordinary one.
    if (take_double_click(screen.pointer->last_press, clock_ms(screen), x, y)
        && screen.pointer->mode == PointerMode::Idle)
        double_click_vip(screen, layout, x, y);

    if (!begin_left_down(screen))
        return;

    const std::optional<UiElement> element = element_under(screen, assets, layout, x, y);
    // The window move is tried only where no element lies, and it has an effect: when it returns
    // true the drag has begun, and the point must not also start a text selection or pick up a
    // thing.
    if (!element && !start_window_move(screen, layout, x, y)) {
        const render::Rect text_rect = console_text_rect(layout.console);
        const render::Rect input = console_input_rect(layout.console);
        if (rect_contains(text_rect, x, y))
            begin_console_selection(screen.console, assets, text_rect, x, y);
        else if (rect_contains(input, x, y))
            press_on_input_line(screen.console, assets, input, x);
        else
            press_on_thing(screen, assets, layout, x, y);
    }
    grab_element(screen, assets, layout, element, x, y);
    start_repeat(screen);
    // A press outside a dialog gives the keyboard back to the console's input line.
    screen.console.input_focus = true;
}

void on_right_press(GameScreen& screen)
{
    hide_tooltip(*screen.pointer);
    screen.pointer->tooltip_tick = 0;
    if (help_mode_on(screen))
        return;
    if (!screen.dialogs.open)
        screen.console.input_focus = true;
    if (screen.popup_menu)
        return;
    // Only the classic scheme joins the two buttons. Otherwise a right press during a left one
    // changes nothing, and the left click goes on as if alone. UseWith, ChooseTradePartner and
    // Dragging are also left as they are, for the release to decide.
    if (screen.pointer->mode == PointerMode::LeftDown && screen.settings.options.classic_control)
        screen.pointer->mode = PointerMode::BothDown;
    else if (screen.pointer->mode == PointerMode::Idle)
        screen.pointer->mode = PointerMode::RightDown;
}

void on_cursor_moved(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y)
{
    // Stored before the early returns below, since `repeat_held_scroll` and `hover_battle_row`
    // read it later without getting a point of their own.
    screen.pointer->position = PointerPosition { x, y };
    note_tooltip_pointer_move(*screen.pointer, x, y, tick_of(screen));
    if (help_mode_on(screen)) {
        update_help_area(screen, assets, layout, x, y);
        return;
    }
    // A drag needs a source recorded since the press and more than `drag_threshold` pixels on
    // either axis; exactly that distance is still a click. From here on the release drops the
    // thing instead of clicking.
    if (screen.pointer->mode == PointerMode::LeftDown && screen.pointer->drag_source.location
        && (std::abs(x - screen.pointer->press_point.x) > drag_threshold || std::abs(y - screen.pointer->press_point.y) > drag_threshold))
        screen.pointer->mode = PointerMode::Dragging;

    if (std::optional<WindowDrag>& moving = screen.pointer->window_drag)
        moving->top_offset = drag_side_window(screen.panels.side_windows,
            { SideWindowKind(moving->kind), moving->container_id }, y - moving->grab_offset - column_top(screen, layout));
    if (screen.console.selecting)
        extend_console_selection(screen.console, assets, console_text_rect(layout.console), x, y);
    if (screen.console.tab_drag.active)
        drag_console_tab(screen.console, x, layout.console.x);
    if (screen.dialogs.open) {
        // The dialog's own selections, title drag, thumb and hover.
        dialog_pointer_moved(screen.dialogs, dialog_pointer(screen), dialog_scene(screen), assets, layout_width(layout),
            layout_height(layout), x, y);
        return;
    }
    if (screen.console.input_line.mouse_selecting) {
        TextField& line = screen.console.input_line;
        const render::Rect input = console_input_rect(layout.console);
        const render::Font& font = render::font_by_number(assets, input_line_font);
        line.cursor = std::min(edit_char_at_x(line, font, input.w, x - input.x), edit_char_count(line));
        // The length is signed, from the anchor to the cursor: an anchor at 7 and a cursor at 3
        // give -4. The subtraction is done in 64 bits and then clamped, so it cannot overflow.
        line.selection_length = int32_t(std::clamp<int64_t>(
            int64_t(line.cursor) - int64_t(line.anchor.value_or(0)), INT32_MIN, INT32_MAX));
    }
    follow_grab(screen, assets, layout, x, y);
    screen.pointer->hovered = element_under(screen, assets, layout, x, y);
}

void on_left_release(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y)
{
    if (release_ends_help_mode(screen))
        return;
    screen.pointer->repeat_on = false;
    // Read before the two resets below, which erase the answer. A release that ends a window move
    // or a dialog's title drag does nothing else, so it cannot click what the window was dropped
    // on.
    const bool ends_move = screen.pointer->window_drag || screen.dialogs.input.title_grab;
    screen.pointer->window_drag.reset();
    screen.dialogs.input.title_grab = false;
    if (!ends_move) {
        screen.console.selecting = false;
        if (screen.console.tab_drag.active)
            end_tab_drag(screen.console);
        screen.console.input_line.mouse_selecting = false;
        release_pressed_widgets(screen.dialogs.input);
        // The menu is handled before the mode is looked at, because the press on it was dropped
        // and left no LeftDown behind.
        if (screen.popup_menu) {
            choose_menu_entry(screen, assets, x, y);
            return;
        }
        switch (screen.pointer->mode) {
        case PointerMode::Idle:
        case PointerMode::RightDown:
        case PointerMode::BothLeftReleased:
            return;
        case PointerMode::LeftDown: {
            // Set before the click acts, so that a mode the click itself starts is not
            // overwritten. The same order is kept for the look below and in the right release.
            screen.pointer->mode = PointerMode::Idle;
            if (screen.dialogs.open) {
                if (const std::optional<element::ScrollArrow> arrow
                    = dialog_left_release(screen, assets, layout_width(layout), layout_height(layout), x, y))
                    scroll_by_steps(screen, assets, layout, arrow->target, arrow->direction == 0 ? -1 : 1);
                return;
            }
            const std::optional<UiElement> under = element_under(screen, assets, layout, x, y);
            // The click counts for the element when press and release lie on the same one.
            // Anything else, including a press on an element released elsewhere, goes to
            // `route_click` with the release point.
            const std::optional<UiElement> pressed = std::exchange(screen.pointer->grab, std::nullopt);
            if (pressed && ui_element_eq(pressed, under))
                click_element(screen, assets, layout, *pressed, x, y);
            else
                route_click(screen, assets, layout, x, y, screen.pointer->modifiers);
            // The click may have changed what the screen shows, so the hovered element is looked
            // up again instead of reusing `under`.
            screen.pointer->hovered = element_under(screen, assets, layout, x, y);
            return;
        }
        case PointerMode::BothDown:
            // The look waits for the second button. Whichever is released first only records that;
            // the release of the other one calls `route_click` with Shift.
            screen.pointer->mode = PointerMode::BothLeftReleased;
            return;
        case PointerMode::BothRightReleased:
            // Both buttons together look at the thing.
            screen.pointer->mode = PointerMode::Idle;
            route_click(screen, assets, layout, x, y, key::Shift);
            return;
        case PointerMode::UseWith:
        case PointerMode::ChooseTradePartner:
        case PointerMode::Dragging:
            // The mode is still set during this call, so the callee can tell the three cases
            // apart. Over an element nothing is completed, and the mode ends all the same.
            if (!element_under(screen, assets, layout, x, y))
                complete_pointer_mode(screen, assets, layout, x, y, screen.pointer->modifiers);
            break;
        }
    }
    screen.pointer->mode = PointerMode::Idle;
    screen.pointer->grab.reset();
}

void on_right_release(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y)
{
    if (release_ends_help_mode(screen))
        return;
    if (screen.popup_menu) {
        screen.popup_menu.reset();
        screen.pointer->mode = PointerMode::Idle;
        return;
    }
    // The mode goes to Idle first and the cases that must go on put another one back. UseWith and
    // ChooseTradePartner do not, which is how a right click cancels them.
    const PointerMode old = std::exchange(screen.pointer->mode, PointerMode::Idle);
    switch (old) {
    case PointerMode::RightDown:
        right_click(screen, assets, layout, x, y, screen.pointer->modifiers);
        return;
    case PointerMode::BothDown:
        screen.pointer->mode = PointerMode::BothRightReleased;
        return;
    case PointerMode::BothLeftReleased:
        route_click(screen, assets, layout, x, y, key::Shift);
        return;
    case PointerMode::UseWith:
    case PointerMode::ChooseTradePartner:
        return;
    case PointerMode::Idle:
    case PointerMode::LeftDown:
    case PointerMode::BothRightReleased:
    case PointerMode::Dragging:
        // A drag goes on under a right click.
        screen.pointer->mode = old;
        return;
    }
}

void on_wheel(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, std::int32_t x,
    std::int32_t y, std::int32_t steps)
{
    // Without a dialog the wheel works only while the game screen is active; a menu or help mode
    // blocks it in both cases.
    if (screen.popup_menu || help_mode_on(screen) || (!screen.dialogs.open && !screen.screen_active))
        return;
    std::optional<ScrollTarget> target;
    if (screen.dialogs.open) {
        if (const std::optional<uint64_t> widget
            = dialog_on_wheel(screen.dialogs, dialog_scene(screen), assets, layout_width(layout), layout_height(layout), x, y))
            target = scroll_target::DialogList { *widget };
    } else
        target = wheel_target(screen, layout, x, y);
    if (target)
        scroll_by_steps(screen, assets, layout, *target, -steps);
}

// Makes up one step for each tick passed since the last call, so the speed does not depend on how
// often it is called. With the last tick at 100 and now at 103 it handles 101, 102 and 103.
void repeat_held_scroll(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout)
{
    if (!screen.pointer->repeat_on)
        return;
    const uint32_t now = tick_of(screen);
    // A turn long overdue catches up with a few steps, not thousands.
    if (now > screen.pointer->repeat_last_tick + 50)
        screen.pointer->repeat_last_tick = now - 50;
    // The second condition ends the loop when `tick` wraps round to 0, which would otherwise never
    // exceed a `now` at the top of the range.
    for (uint32_t tick = screen.pointer->repeat_last_tick + 1; tick <= now && tick > screen.pointer->repeat_last_tick; ++tick) {
        if (tick - screen.pointer->repeat_first_tick < scroll_repeat_delay_ticks || !screen.pointer->position || !screen.pointer->grab)
            continue;
        const PointerPosition point = *screen.pointer->position;
        if (const auto* arrow = std::get_if<element::ScrollArrow>(&*screen.pointer->grab)) {
            // Moving off the arrow pauses the repeat.
            if (ui_element_eq(element_under(screen, assets, layout, point.x, point.y), screen.pointer->grab))
                scroll_by_steps(screen, assets, layout, arrow->target, arrow->direction == 0 ? -1 : 1);
        } else if (const auto* track = std::get_if<element::ScrollTrack>(&*screen.pointer->grab)) {
            // Asked for again on each tick, because the step before may have moved the thumb.
            // Paging stops once the thumb lies under the pointer, as neither branch below then
            // applies.
            const std::optional<ScrollbarGeometry> bar = scrollbar_geometry(screen, assets, layout, track->target);
            const std::optional<ScrollThumbPlace> thumb
                = bar ? scrollbar_thumb(bar_length(*bar), bar->range) : std::nullopt;
            if (!thumb)
                continue;
            const int32_t along = along_bar(*bar, point.x, point.y);
            const int32_t start = scrollbar_thickness + thumb->offset;
            // A page keeps one line of the old view: 10 visible lines move by 9. The lower bound
            // of 1 keeps a bar with one visible line moving.
            const int32_t page = std::max(bar->range.visible - 1, 1);
            if (along < start)
                set_scroll_position(screen, assets, layout, track->target, bar->range.current - page);
            else if (along >= start + thumb->length)
                set_scroll_position(screen, assets, layout, track->target, bar->range.current + page);
        }
    }
    // Taking the larger value keeps ticks already handled from being repeated if the clock reads
    // lower than before.
    screen.pointer->repeat_last_tick = std::max(screen.pointer->repeat_last_tick, now);
}

// Replaces the whole set. The releases pass these bits on to the clicks, so what counts is the
// state last set before the button goes up, not the one at the press.
void set_held_modifiers(GameScreen& screen, uint32_t bits)
{
    screen.pointer->modifiers = bits;
}

void hover_battle_row(GameScreen& screen, const ScreenLayout& layout, int32_t column_top)
{
    // Cleared first, so a pointer with no known position or one off the creature rows leaves no
    // row marked.
    screen.panels.battle_row_hovered.reset();
    const std::optional<PointerPosition>& position = screen.pointer->position;
    if (!position)
        return;
    if (auto creature = battle_creature_at(panel_scene(screen), layout.sidebar.x, layout.sidebar.y + column_top, position->x, position->y))
        screen.panels.battle_row_hovered = *creature;
}

} // namespace qm::client
