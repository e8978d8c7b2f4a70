/*
 * Finds the area under the pointer and keeps the help bubble in step with it. help_area_at asks
 * the sidebar, then the console, then the map, and gives a code with the rectangle the bubble
 * refers to. update_help_area compares that with the bubble held in screen.pointer->help_mode and
 * replaces it only when the code or the rectangle differs. That one variant is the whole state:
 * Off, Waiting with nothing shown, or a HelpBubble. Nothing here switches the mode on or off; a
 * pointer move only changes between the last two.
 */
#include "client/input/help_mode.h"

#include "client/input/map_clicks.h"
#include "client/panels/side_windows.h"
#include "client/screen/game_screen.h"
#include "client/ui/help_bubble.h"
#include "client/ui/pointer_state.h"
#include "client/view/creature_walk.h"
#include "client/view/game_view.h"
#include "render/assets.h"

namespace qm::client {

namespace {

// No default case, so a compiler can warn when a new window kind has no code; the return after the
// switch serves values outside the enum.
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

// Tests the fixed bands from top to bottom, with offsets from the sidebar's corner and a margin of
// 2 pixels at each side. Upper bounds are exclusive, so row 119 belongs to the second band and not
// to the first.
std::optional<HelpArea> sidebar_band_at(const GameScreen& screen, const render::Rect& sidebar, int32_t x, int32_t y)
{
    const int32_t sx = sidebar.x;
    const int32_t sy = sidebar.y;
    const int32_t sw = sidebar.w;
    if (x < sx + 2 || x >= sx + sw - 2)
        return std::nullopt;
    // Where the inventory ends: 151 + 64 = 215 when minimised, 151 + 170 = 321 when open. These
    // must agree with the rectangle heights used below.
    const int32_t band = sy + (screen.panels.inventory_minimised ? 215 : 321);
    const int32_t inner = sw - 4;
    if (y >= sy + 2 && y < sy + 119)
        return HelpArea { 10, { sx + 2, sy + 2, inner, 117 } };
    if (y >= sy + 119 && y < sy + 151)
        return HelpArea { 11, { sx + 2, sy + 119, inner, 32 } };
    if (y >= sy + 151 && y < band) {
        // Minimised, the whole band answers: 15 over the buttons and 13 everywhere else, with the
        // same rectangle for both.
        if (screen.panels.inventory_minimised) {
            const bool on_buttons = x >= sx + 58 && x < sx + 169 && y >= sy + 155 && y < sy + 197;
            return HelpArea { on_buttons ? 15u : 13u, { sx + 2, sy + 151, inner, 64 } };
        }
        // Open, only the two inner blocks answer, though either one gives the whole band as its
        // rectangle; the gaps between and around them give no help.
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

// Walks the windows in their stacking order, adding up heights to find each one's top.
std::optional<HelpArea> side_window_at(const GameScreen& screen, const render::Rect& sidebar, int32_t x, int32_t y)
{
    if (x < sidebar.x + 4 || x >= sidebar.x + sidebar.w - 4)
        return std::nullopt;
    int32_t top = side_window_column_top(sidebar.y, screen.panels.inventory_minimised);
    for (const SideWindow& window : screen.panels.side_windows.windows) {
        // The top 15 and bottom 4 rows of a window give no help. With top 341 and height 100, rows
        // 356 to 436 answer, but the rectangle returned is the full window.
        if (y >= top + 15 && y < top + window.height - 4)
            return HelpArea { side_window_help_code(window.kind), { sidebar.x, top, sidebar.w, window.height } };
        top += window.height;
    }
    return std::nullopt;
}

// The help code of what a click on the map would look at: a creature, the
// player, an item's own help topic, or a container.
std::optional<uint32_t> map_thing_help_code(const GameScreen& screen, const render::Assets& assets,
    const MenuThing& thing)
{
    // Code 1001 is the player's own creature and 1000 any other; while the player's id is unknown,
    // every creature gives 1000.
    if (thing.kind == MenuThing::Kind::Creature)
        return screen.world.player_id && *screen.world.player_id == thing.creature_id ? 1001u : 1000u;
    if (thing.kind != MenuThing::Kind::Item)
        return std::nullopt;
    const content::Appearance* appearance = content::find_appearance(assets.appearances.items, thing.object_id);
    if (!appearance)
        return std::nullopt;
    // An item's own topic goes before the general container code, so a container with a topic
    // shows the topic.
    if (appearance->lens_help != 0)
        return appearance->lens_help;
    if (appearance->container)
        return 1002u;
    return std::nullopt;
}

std::optional<HelpArea> map_area_at(const GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    int32_t x, int32_t y)
{
    const render::Rect& view = layout.map_view;
    if (!rect_contains(view, x, y))
        return std::nullopt;
    const MapViewLayout drawn = map_view_layout(view_scene(screen), assets);
    const PickedField field = screen_to_field(screen, assets, layout, drawn, x - view.x, y - view.y);
    // A point can fall on a field outside the visible part of the drawn map; such a field gives no
    // help.
    if (!field_visible(drawn, field.x, field.y))
        return std::nullopt;
    const std::optional<Position> position = view_field_world_position(screen, field);
    // A tile is looked up only when there is a position, so past the null check below the position
    // can be read without another test.
    const state::Tile* tile = position ? state::tile_at(screen.world, *position) : nullptr;
    if (!tile)
        return std::nullopt;
    const std::optional<uint32_t> code
        = map_thing_help_code(screen, assets, look_thing(assets.appearances, tile->stack, *position));
    if (!code)
        return std::nullopt;
    // The field's square as the map picture places it, moved with the
    // player's step like the picture itself.
    PixelOffset walk;
    if (screen.world.player_id)
        walk = creature_walk_offset(view_scene(screen), *screen.world.player_id, held_clock_ms(screen));
    // Field 1 starts at map pixel 0, so field 5 starts at 5 * 32 - 32 = 128, less the offset of
    // the player's current step.
    const int32_t map_x = field.x * 32 - 32 - walk.x;
    const int32_t map_y = field.y * 32 - 32 - walk.y;
    // Unstretched, the picture is centred on the view at its own size, so half the difference in
    // size is taken off and a field stays 32 pixels wide and high.
    if (layout.no_stretching)
        return HelpArea { *code,
            { view.x + map_x - (render::map_width - view.w) / 2, view.y + map_y - (render::map_height - view.h) / 2, 32,
                32 } };
    // Stretched, offsets and width scale with the view. The products for the offsets are made in
    // 64 bits so that they cannot overflow before the division.
    return HelpArea { *code,
        { view.x + int32_t(int64_t(map_x) * view.w / render::map_width),
            view.y + int32_t(int64_t(map_y) * view.h / render::map_height), view.w * 32 / render::map_width,
            view.h / 11 } };
}

} // namespace

std::optional<HelpArea> help_area_at(const GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    int32_t x, int32_t y)
{
    if (rect_contains(layout.sidebar, x, y)) {
        // Bands and windows do not share rows, as the windows start below; a point in the sidebar
        // that hits neither gives none and is not looked up on the map.
        if (auto band = sidebar_band_at(screen, layout.sidebar, x, y))
            return band;
        return side_window_at(screen, layout.sidebar, x, y);
    }
    if (rect_contains(layout.console, x, y)) {
        const render::Rect& console = layout.console;
        // The tab strip is the top 18 rows, from 18 pixels in and as wide as the tabs' area; every
        // other point of the console gives 22.
        const bool on_tabs = y < console.y + 18 && x >= console.x + 18 && x < console.x + 18 + screen.console.tab_area_width;
        return HelpArea { on_tabs ? 23u : 22u, console };
    }
    return map_area_at(screen, assets, layout, x, y);
}

bool help_mode_on(const GameScreen& screen)
{
    return !std::holds_alternative<help_mode::Off>(screen.pointer->help_mode);
}

void update_help_area(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x, int32_t y)
{
    if (!help_mode_on(screen))
        return;
    const std::optional<HelpArea> area = help_area_at(screen, assets, layout, x, y);
    if (!area) {
        // Waiting and not Off: moving over an empty part hides the bubble but leaves the mode on.
        screen.pointer->help_mode = help_mode::Waiting {};
        return;
    }
    // The rectangle counts as well as the code, since two creatures share a code but not a place,
    // and a map area shifts while the player walks.
    if (const auto* shown = std::get_if<HelpBubble>(&screen.pointer->help_mode);
        shown && shown->area == area->code && shown->target == area->rect)
        return;
    // An area without a help text is treated like no area at all.
    if (auto bubble = help_texts(assets, area->code, area->rect))
        screen.pointer->help_mode = std::move(*bubble);
    else
        screen.pointer->help_mode = help_mode::Waiting {};
}

} // namespace qm::client
