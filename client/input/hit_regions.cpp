/*
 * Builds the list of clickable rectangles for the current state of the screen and finds the one
 * under a point. ui_hit_regions chooses one of three sources: the open dialog, the login screen or
 * the game screen. Each helper appends to the same list, and element_at searches it backwards, so
 * the order of the append calls decides which of two overlapping elements gets the press. Nothing
 * is kept between calls, so a list held by a caller goes stale once the layout or the screen
 * changes.
 */
#include "client/input/hit_regions.h"

#include "client/console/console_layout.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/panels/recording_controls.h"
#include "client/panels/side_windows.h"
#include "client/panels/sidebar.h"
#include "client/screen/game_screen.h"
#include "client/session/login_screen.h"
#include "client/ui/scrollbar.h"

namespace qm::client {

namespace {

void append_login_regions(std::vector<HitRegion>& regions, const render::Assets& assets, const ScreenLayout& layout,
    const GameScreen& screen)
{
    const LoginMenuPlaces places = login_menu_places(screen, layout_height(layout));
    for (size_t i = 0; i < places.count; ++i)
        regions.push_back({ places.items[i].rect, element::LoginMenuButton { places.items[i].code } });
    // A link is known by its place in this list, so whoever handles the press must count the links
    // in the same order.
    const auto links = login_notice_links(assets, screen, layout_width(layout));
    for (size_t i = 0; i < links.size(); ++i)
        regions.push_back({ links[i], element::NoticeLink { i } });
}

// The buttons hang from the bottom edge of the Trade window, so its height is added before they
// are placed. With a column top of 200 and a height of 120, y is 320 and the buttons cover rows
// 294 to 313.
void append_trade_buttons(std::vector<HitRegion>& regions, const ScreenLayout& layout, const GameScreen& screen)
{
    int32_t y = side_window_column_top(layout.sidebar.y, screen.panels.inventory_minimised);
    for (const SideWindow& window : screen.panels.side_windows.windows) {
        y += window.height;
        // A Trade window with a saved_height gets no buttons, but its current height has already
        // been added, so later windows stay in place.
        if (window.kind != SideWindowKind::Trade || window.saved_height)
            continue;
        // The accept button shows once the partner's counteroffer came.
        if (screen.panels.trade_state == TradeState::CounterofferReceived)
            regions.push_back({ { layout.sidebar.x + 78, y - 26, 43, 20 }, element::TradeButton { 0 } });
        regions.push_back({ { layout.sidebar.x + 125, y - 26, 43, 20 }, element::TradeButton { 1 } });
        // Only the first Trade window that qualifies gets buttons.
        return;
    }
}

// The order matters: the Trade buttons and the scrollbars come after the side windows they lie on,
// or the windows' own regions would win over them.
void append_game_regions(std::vector<HitRegion>& regions, const render::Assets& assets, const ScreenLayout& layout,
    const GameScreen& screen)
{
    const render::Rect& console = layout.console;
    regions.push_back({ layout.console_bar, element::ConsoleResize {} });
    const ConsoleButtons buttons = console_regions(screen.console, console);
    for (size_t i = 0; i < buttons.count; ++i)
        regions.push_back({ buttons.items[i].rect, buttons.items[i].element });
    for (const ConsoleTabRect& tab : console_tab_rects(screen.console, console))
        regions.push_back({ tab.rect, element::ConsoleTab { tab.tab_id } });
    const ConsoleScrollbarPlace bar = console_scrollbar_place(console);
    // The text is laid out here only for its scroll range, which the scrollbar's regions need to
    // place themselves.
    const ConsoleLayout lines = layout_console(assets, screen.console, console_text_rect(console));
    append_vertical_scrollbar_regions(regions, scroll_target::Console {}, bar.x, bar.y, bar.length, lines.range);

    append_sidebar_regions(regions, screen.panels, layout.sidebar.x, layout.sidebar.y);
    append_recording_bar_regions(regions, screen.recordings, screen.panels, layout.sidebar, layout.map_view);
    const int32_t column_top = side_window_column_top(layout.sidebar.y, screen.panels.inventory_minimised);
    append_side_window_regions(regions, screen.panels, screen.world, layout.sidebar.x, column_top);
    append_trade_buttons(regions, layout, screen);
    // In state 2 there is no hint button, and the spot is left to whatever lies beneath.
    if (hint_button_state(screen) != 2)
        regions.push_back({ { layout.map_view.x + layout.map_view.w - 35, layout.map_view.y + 5, 32, 32 },
            element::HintButton {} });
    append_side_window_scrollbar_regions(regions, panel_scene(screen), layout.sidebar.x, column_top);
}

} // namespace

std::vector<HitRegion> ui_hit_regions(const render::Assets& assets, const ScreenLayout& layout,
    const GameScreen& screen)
{
    std::vector<HitRegion> regions;
    // An open dialog goes first and alone, so nothing behind it can be hit, on the login screen or
    // in the game.
    if (screen.dialogs.open)
        append_dialog_regions(regions, screen.dialogs, dialog_scene(screen), assets, layout_width(layout), layout_height(layout));
    else if (!screen.screen_active)
        append_login_regions(regions, assets, layout, screen);
    else
        append_game_regions(regions, assets, layout, screen);
    return regions;
}

std::optional<UiElement> element_at(const std::vector<HitRegion>& regions, int32_t x, int32_t y)
{
    // From the back: if a window's region is entry 4 and its button is entry 7, a point inside
    // both gives the button.
    for (auto region = regions.rbegin(); region != regions.rend(); ++region)
        if (rect_contains(region->rect, x, y))
            return region->element;
    return std::nullopt;
}

std::optional<UiElement> ui_element_at(const render::Assets& assets, const ScreenLayout& layout,
    const GameScreen& screen, int32_t x, int32_t y)
{
    return element_at(ui_hit_regions(assets, layout, screen), x, y);
}

} // namespace qm::client
