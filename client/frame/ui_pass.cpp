/*
 * Turns the state of a GameScreen into one frame's draw commands. render_screen makes a fresh list
 * and hands it to render_screen_into, which empties it, wraps it in a painter and calls draw_ui;
 * screen_active then picks the login pass or the game pass. Both passes read the screen as const
 * and lay their parts over one another through the same painter, so the order of calls decides
 * what covers what. Rectangles come from the ScreenLayout, and the console's parts are placed from
 * its one rectangle.
 */
#include "client/frame/ui_pass.h"

#include "client/console/console.h"
#include "client/console/console_layout.h"
#include "client/dialogs/dialog_draw.h"
#include "client/frame/corner_overlay.h"
#include "client/frame/help_overlay.h"
#include "client/frame/tooltip.h"
#include "client/input/help_mode.h"
#include "client/net/link_monitor.h"
#include "client/panels/recording_controls.h"
#include "client/panels/sidebar.h"
#include "client/screen/game_screen.h"
#include "client/session/login_screen.h"
#include "client/ui/pointer_state.h"
#include "client/ui/popup_menu.h"
#include "client/ui/scrollbar.h"
#include "client/ui/skin_names.h"
#include "client/ui/text_field.h"
#include "client/view/game_view.h"
#include "render/assets.h"

#include <algorithm>

namespace qm::client {

namespace {

// The console's text, input line and tab labels: the font list's font 3
// and the default font.
constexpr uint8_t console_font_number = 4;
constexpr uint8_t default_font_number = 0;

// The background pattern repeats every 96 pixels.
constexpr int32_t pattern_phase(int32_t offset)
{
    // The remainder of a negative number is negative or zero in C++, so 96 is added and the
    // remainder taken again to keep the result in 0 to 95: -1 gives 95, 200 gives 8.
    return ((offset % 96) + 96) % 96;
}

// Drawn pressed while the left button went down on it and the pointer is
// still over it.
void tile(render::Painter& painter, uint64_t piece, int32_t x, int32_t y, int32_t w, int32_t h)
{
    render::push_skin_piece_tiled(painter, piece, x, y, w, h, 0, 0);
}

// Gives the popup menu the pointer's place, or none while it has no position. Only the position is
// optional: screen.pointer itself has to be set before a game screen is drawn.
std::optional<render::Point> pointer_point(const GameScreen& screen)
{
    if (!screen.pointer->position)
        return std::nullopt;
    return render::Point { screen.pointer->position->x, screen.pointer->position->y };
}

void draw_over_everything(render::Painter& painter, const GameScreen& screen, int32_t width, int32_t height)
{
    if (help_mode_on(screen))
        draw_help_overlay(painter, screen, width, height);
}

void draw_login_pass(render::Painter& painter, const GameScreen& screen, int32_t width, int32_t height)
{
    draw_login_screen(painter, screen, width, height);
    draw_login_notice(painter, screen, width);
    if (screen.dialogs.open)
        draw_dialog(painter, screen.dialogs, dialog_scene(screen), width, height);
    draw_over_everything(painter, screen, width, height);
    draw_tooltip(painter, screen, width, height);
}

void draw_hint_button(render::Painter& painter, const ScreenLayout& layout, const GameScreen& screen)
{
    // State 2 means that no button is drawn; the piece sum below counts on the other states being
    // 0 and 1.
    const uint8_t state = hint_button_state(screen);
    if (state == 2)
        return;
    // Four pieces in a row hold two states, each normal then pressed: state 1 while pressed gives
    // hint_button + 2 + 1, the fourth.
    const uint64_t piece = skin::hint_button + 2 * state + (looks_pressed(screen.pointer->grab, screen.pointer->hovered, element::HintButton {}) ? 1 : 0);
    tile(painter, piece, layout.map_view.x + layout.map_view.w - 35, layout.map_view.y + 5, 32, 32);
}

void draw_console_bar(render::Painter& painter, const render::Rect& bar)
{
    tile(painter, 8, bar.x, bar.y, bar.w, 1);
    tile(painter, 7, bar.x, bar.y + 1, bar.w, bar.h - 2);
    tile(painter, 9, bar.x, bar.y + bar.h - 1, bar.w, 1);
}

void draw_tab_row(render::Painter& painter, const GameScreen& screen, const render::Rect& console, uint32_t clock)
{
    const Console& chat = screen.console;
    const render::Font& font = render::font_by_number(*painter.assets, default_font_number);
    const uint32_t current = current_channel(chat).tab_id;
    for (size_t i = 0; i < chat.visible.size(); ++i) {
        const Channel* channel = channel_by_tab(chat, chat.visible[i]);
        // A tab id without a channel is skipped, but the index still moves on, so the tabs after
        // it keep the places that console_tab_offset gives for their index.
        if (!channel)
            continue;
        const int32_t left = console.x + 18 + console_tab_offset(chat, i);
        const bool is_current = channel->tab_id == current;
        tile(painter, is_current ? skin::console_tab_current : skin::console_tab, left, console.y, console_tab_width, console_tab_height);
        // The current tab's colour wins over unread and blinking. An unread tab has the blink
        // colour up to and including the tick blink_until, where 0 means no blinking: with
        // blink_until 120 it still blinks at clock 120 and turns to the unread colour at 121.
        render::Color colour = tab_plain_colour;
        if (is_current)
            colour = tab_current_colour;
        else if (channel->unread)
            colour = channel->blink_until != 0 && int64_t(channel->blink_until) >= int64_t(clock) ? tab_blink_colour
                                                                                                 : tab_unread_colour;
        // Names of up to 15 bytes stay in the string's own buffer: the
        // common tab allocates nothing.
        const std::string label = render::text_fit(font, channel->name, 88);
        // The label is centred on left + 48 in the font it was cut with. The 88 pixels are also
        // the limit console_tab_tooltip is documented to use, so a change here has to be made
        // there too.
        render::push_text(painter, font, label, left + 48, console.y + 4, colour, render::TextAlign::Centre);
    }
}

void draw_chat_line(render::Painter& painter, const GameScreen& screen, const render::Rect& console, uint32_t clock)
{
    const render::Rect box = console_input_rect(console);
    // Without a key map the line always takes text; with one, only in typing mode. An inactive
    // line loses its box and cursor, but its text and selection are still drawn.
    const bool active = !screen.key_map || screen.keyboard.typing_mode;
    if (active) {
        render::push_fill(painter, box, chat_fill_colour);
        tile(painter, 9, box.x, box.y, box.w, 1);
        tile(painter, 11, box.x, box.y + 1, 1, 15);
        tile(painter, 10, box.x + box.w - 1, box.y + 1, 1, 15);
        tile(painter, 8, box.x + 1, box.y + 15, console.w - 29, 1);
    }
    const render::Font& font = render::font_by_number(*painter.assets, console_font_number);
    // The narrower clip is set on a copy, so the caller's painter keeps its own clip for the
    // cursor below and for the console buttons.
    render::Painter clipped = painter;
    // The clip is in window coordinates while box is relative to the painter's origin, hence the
    // added origin. Intersecting with the old clip means the copy can never draw outside what the
    // caller allowed.
    clipped.clip = render::intersect(painter.clip,
        { box.x + painter.origin.x, box.y + painter.origin.y, box.w, box.h });
    // The selection goes in before the text, or its fill would cover the selected letters.
    draw_text_field_selection(clipped, screen.console.input_line, font, box);
    const bool default_channel = std::holds_alternative<channel_kind::Default>(current_channel(screen.console).kind);
    render::push_text(clipped, font, text_field_visible_text(screen.console.input_line, font, console.w - 27),
        console.x + 26, console.y + console.h - 17, default_channel ? chat_default_colour : chat_channel_colour,
        render::TextAlign::Left);
    // The cursor blinks every 500 ms once the player has pressed something.
    if (active && screen.input_seen && (clock / 5) % 2 == 0) {
        // The cursor and the visible text are both asked for with console.w - 27; different widths
        // could put the cursor beside the wrong letter. Clock 42 gives 42 / 5 = 8, even, so the
        // cursor shows; at 45 it is 9 and hidden.
        const int32_t cursor_x = text_field_cursor_x(screen.console.input_line, font, console.w - 27);
        render::push_fill(painter, { console.x + 22 + cursor_x, console.y + console.h - 17, 1, 10 },
            { 255, 255, 255 });
    }
}

void draw_console_buttons(render::Painter& painter, const GameScreen& screen, const render::Rect& console)
{
    const ConsoleButtons buttons = console_regions(screen.console, console);
    for (size_t i = 0; i < buttons.count; ++i) {
        const ConsoleButton& button = buttons.items[i];
        bool pressed = looks_pressed(screen.pointer->grab, screen.pointer->hovered, button.element);
        // This button shows its state rather than the press.
        if (std::holds_alternative<element::ServerMessagesButton>(button.element))
            pressed = screen.console.server_messages_button;
        tile(painter, pressed ? button.pressed : button.piece, button.rect.x, button.rect.y, button.rect.w,
            button.rect.h);
    }
}

void draw_console_area(render::Painter& painter, const ScreenLayout& layout, const GameScreen& screen, uint32_t clock)
{
    const render::Rect& console = layout.console;
    draw_console_bar(painter, layout.console_bar);
    // The frame's pieces include the fill of the whole inside, so they must come before the text,
    // scrollbar, tabs and chat line.
    render::push_skin_pieces(painter, console_frame_pieces(console), console.x, console.y);
    // The border leaves 4 pixels at each side, 21 above for the tab row and 22 below for the chat
    // line, which makes the 43: a console 170 high gets a border 127 high, from 21 to 148.
    render::push_skin_pieces(painter, frame_placements(console.w - 8, console.h - 43, console_text_frame),
        console.x + 4, console.y + 21);

    const render::Rect text = console_text_rect(console);
    // One layout serves both the lines and the scrollbar's range, so the two agree within a frame.
    const ConsoleLayout lines = layout_console(*painter.assets, screen.console, text);
    draw_console(painter, screen.console, lines, text);

    const ConsoleScrollbarPlace bar = console_scrollbar_place(console);
    const ArrowState arrows = pressed_arrow(screen.pointer->grab, screen.pointer->hovered, scroll_target::Console {});
    render::push_skin_pieces(painter, vertical_scrollbar_pieces(bar.length, lines.range, arrows).span(), bar.x, bar.y);

    draw_tab_row(painter, screen, console, clock);
    draw_chat_line(painter, screen, console, clock);
    draw_console_buttons(painter, screen, console);
}

void draw_game_pass(render::Painter& painter, const ScreenLayout& layout, const GameScreen& screen, uint32_t clock,
    std::optional<uint32_t> view_time)
{
    const int32_t width = layout_width(layout);
    const int32_t height = layout_height(layout);
    render::push_skin_pieces(painter, map_frame_pieces(layout.map_area, layout.map_view), layout.map_area.x,
        layout.map_area.y);
    // Without a view time the rest of the screen is still drawn, with nothing pushed for the game
    // view itself.
    if (view_time)
        draw_game_view(painter, view_scene(screen), *view_time,
            { layout.map_view.w, layout.map_view.h, !layout.no_stretching }, layout.map_view);
    draw_hint_button(painter, layout, screen);
    draw_replay_bar(painter, panel_scene(screen), layout.map_view);
    draw_console_area(painter, layout, screen, clock);
    draw_sidebar(painter, panel_scene(screen), clock, layout.sidebar.x, layout.sidebar.y, layout.sidebar.h);
    if (screen.dialogs.open)
        draw_dialog(painter, screen.dialogs, dialog_scene(screen), width, height);
    if (screen.popup_menu)
        draw_popup_menu(painter, *screen.popup_menu, pointer_point(screen));
    draw_over_everything(painter, screen, width, height);
    // Connection information follows the help overlay so that the overlay cannot hide it, and the
    // tooltip comes last so that nothing covers it.
    draw_connection_info(painter, screen, width, height);
    draw_tooltip(painter, screen, width, height);
}

} // namespace

// Four one-pixel edges hug the view from outside, and four background strips fill the rest of the
// area without overlapping: the full width above, then left, right and below. Each strip's phase
// is its own offset in the area, so the pattern runs on across the seams.
std::array<PiecePlacement, 8> map_frame_pieces(const render::Rect& area, const render::Rect& view)
{
    const int32_t mx = view.x - area.x;
    const int32_t my = view.y - area.y;
    const int32_t mw = view.w;
    const int32_t mh = view.h;
    // First column right of the edge line and, next, first row under it. A view at 10, 10 of 480 x
    // 352 gives 491 and 363, so the right strip starts at phase 491 - 480 = 11 and the lower one
    // at 363 - 288 = 75.
    const int32_t right = mx + mw + 1;
    const int32_t below = my + mh + 1;
    return { {
        { 9, mx - 1, my - 1, mw + 2, 1, 0, 0 },
        { 11, mx - 1, my, 1, mh + 1, 0, 0 },
        { 10, mx + mw, my, 1, mh + 1, 0, 0 },
        { 8, mx, my + mh, mw, 1, 0, 0 },
        { 7, 0, 0, area.w, my - 1, 0, 0 },
        { 7, 0, my - 1, mx - 1, area.h - (my - 1), 0, pattern_phase(my - 1) },
        { 7, right, my - 1, area.w - right, area.h - (my - 1), pattern_phase(right), pattern_phase(my - 1) },
        { 7, mx - 1, below, mw + 2, area.h - below, pattern_phase(mx - 1), pattern_phase(below) },
    } };
}

std::array<PiecePlacement, 9> console_frame_pieces(const render::Rect& console)
{
    // The top takes 18 rows and the bottom edge 2, so the sides and the fill are h - 20 high: 150
    // for a console 170 high. The fill's phase follows the console's y in the window, so its
    // pattern shifts when the console moves: y 500 gives phase 20.
    const int32_t w = console.w;
    const int32_t h = console.h;
    return { {
        { 177, 0, 0, 0, 0, 0, 0 },
        { 178, w - 2, 0, 0, 0, 0, 0 },
        { 183, 2, 0, w - 4, 18, 0, 0 },
        { 181, 0, 18, 2, h - 20, 0, 0 },
        { 182, w - 2, 18, 2, h - 20, 0, 0 },
        { 179, 0, h - 2, 0, 0, 0, 0 },
        { 180, w - 2, h - 2, 0, 0, 0, 0 },
        { 184, 2, h - 2, w - 4, 2, 0, 0 },
        { 185, 2, 18, w - 4, h - 20, 0, pattern_phase(console.y) },
    } };
}

void draw_ui(render::Painter& painter, const ScreenLayout& layout, const GameScreen& screen, uint32_t clock,
    std::optional<uint32_t> view_time)
{
    // The login pass gets neither the clock nor the view time; both matter only once the game
    // screen is active.
    if (!screen.screen_active)
        draw_login_pass(painter, screen, layout_width(layout), layout_height(layout));
    else
        draw_game_pass(painter, layout, screen, clock, view_time);
}

void render_screen_into(render::DrawList& list, const render::Assets& assets, const ScreenLayout& layout,
    const GameScreen& screen, uint32_t clock, std::optional<uint32_t> view_time)
{
    // The reset must come before the first push: it drops the last frame's commands and sets the
    // size for this one.
    render::reset_draw_list(list, { layout_width(layout), layout_height(layout) });
    render::Painter painter = render::make_painter(list, &assets);
    draw_ui(painter, layout, screen, clock, view_time);
}

render::DrawList render_screen(const render::Assets& assets, const ScreenLayout& layout, const GameScreen& screen,
    uint32_t clock, std::optional<uint32_t> view_time)
{
    // For a caller that keeps no list: each call makes a new one, so a frame loop does better to
    // reuse its own through render_screen_into.
    render::DrawList list = render::make_draw_list({ layout_width(layout), layout_height(layout) });
    render_screen_into(list, assets, layout, screen, clock, view_time);
    return list;
}

} // namespace qm::client
