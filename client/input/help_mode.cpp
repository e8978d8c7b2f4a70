#include "client/input/help_mode.h"

#include "client/panels/side_windows.h"
#include "client/screen/game_screen.h"
#include "client/ui/help_overlay.h"

namespace qm::client {

namespace {

uint32_t side_window_help_code(SideWindowKind kind)
{
    switch (kind) {
    case SideWindowKind::Container:
        return 20;
    case SideWindowKind::Skills:
        return 17;
    case SideWindowKind::Battle:
        return 18;
    case SideWindowKind::Trade:
        return 21;
    case SideWindowKind::Vip:
        return 19;
    }
    return 20;
}

std::optional<HelpArea> sidebar_band_at(const GameScreen& screen, const render::Rect& sidebar, int32_t x, int32_t y)
{
    const int32_t sx = sidebar.x;
    const int32_t sy = sidebar.y;
    const int32_t sw = sidebar.w;
    if (x < sx + 2 || x >= sx + sw - 2)
        return std::nullopt;
    const int32_t band = sy + (screen.inventory_minimised ? 215 : 321);
    const int32_t inner = sw - 4;
    if (y >= sy + 2 && y < sy + 119)
        return HelpArea { 10, { sx + 2, sy + 2, inner, 117 } };
    if (y >= sy + 119 && y < sy + 151)
        return HelpArea { 11, { sx + 2, sy + 119, inner, 32 } };
    if (y >= sy + 151 && y < band) {
        if (screen.inventory_minimised) {
            const bool on_buttons = x >= sx + 58 && x < sx + 169 && y >= sy + 155 && y < sy + 197;
            return HelpArea { on_buttons ? 15u : 13u, { sx + 2, sy + 151, inner, 64 } };
        }
        const render::Rect rect { sx + 2, sy + 151, inner, 170 };
        if (x >= sx + 10 && x < sx + 118 && y >= sy + 155 && y < sy + 318)
            return HelpArea { 12, rect };
        if (x >= sx + 126 && x < sx + 169 && y >= sy + 170 && y < sy + 304)
            return HelpArea { 14, rect };
        return std::nullopt;
    }
    if (y >= band && y < band + 26)
        return HelpArea { 16, { sx + 2, band, inner, 26 } };
    return std::nullopt;
}

std::optional<HelpArea> side_window_at(const GameScreen& screen, const render::Rect& sidebar, int32_t x, int32_t y)
{
    if (x < sidebar.x + 4 || x >= sidebar.x + sidebar.w - 4)
        return std::nullopt;
    int32_t top = side_window_column_top(sidebar.y, screen.inventory_minimised);
    for (const SideWindow& window : screen.side_windows.windows) {
        if (y >= top + 15 && y < top + window.height - 4)
            return HelpArea { side_window_help_code(window.kind), { sidebar.x, top, sidebar.w, window.height } };
        top += window.height;
    }
    return std::nullopt;
}

} // namespace

void start_help_mode(GameScreen& screen)
{
    screen.help_mode = help_mode::Waiting {};
}

void end_help_mode(GameScreen& screen)
{
    screen.help_mode = help_mode::Off {};
}

std::optional<HelpArea> help_area_at(const GameScreen& screen, const render::Assets&, const ScreenLayout& layout,
    int32_t x, int32_t y)
{
    if (rect_contains(layout.sidebar, x, y)) {
        if (auto band = sidebar_band_at(screen, layout.sidebar, x, y))
            return band;
        return side_window_at(screen, layout.sidebar, x, y);
    }
    if (rect_contains(layout.console, x, y)) {
        const render::Rect& console = layout.console;
        const bool on_tabs = y < console.y + 18 && x >= console.x + 18 && x < console.x + 18 + screen.console.tab_area_width;
        return HelpArea { on_tabs ? 23u : 22u, console };
    }
    // FIXME: creatures and things on the map (codes 1000 and up) once the
    // clicks on the map can say which field and thing lie under a point.
    return std::nullopt;
}

void update_help_area(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y)
{
    if (std::holds_alternative<help_mode::Off>(screen.help_mode))
        return;
    const std::optional<HelpArea> area = help_area_at(screen, assets, layout, x, y);
    if (!area) {
        screen.help_mode = help_mode::Waiting {};
        return;
    }
    if (const auto* shown = std::get_if<HelpBubble>(&screen.help_mode);
        shown && shown->area == area->code && shown->target == area->rect)
        return;
    if (auto bubble = help_texts(assets, area->code, area->rect))
        screen.help_mode = std::move(*bubble);
    else
        screen.help_mode = help_mode::Waiting {};
}

} // namespace qm::client
