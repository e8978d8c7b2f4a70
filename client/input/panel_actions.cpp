/*
 * Turns clicks and toggles on the side windows into changes of the screen's panels and commands
 * queued in its outbox. The window list is the shared state: its order and heights give each
 * window's place on screen, so the hit test in the Trade window walks the same list that toggling
 * edits. Opening a window or removing the Trade window is followed by a check that ends a trade
 * left without its window. Clicks on creatures either queue a command or go through the popup menu
 * code, which also resets the pointer mode.
 */
#include "client/input/panel_actions.h"

#include "client/input/context_menu.h"
#include "client/input/walking.h"
#include "client/panels/battle.h"
#include "client/panels/side_windows.h"
#include "client/panels/trade.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"

#include <algorithm>

namespace qm::client {

namespace {

// Both values must match the modifier bits that set_held_modifiers takes.
constexpr uint32_t alt_bit = 0x800;
constexpr uint32_t shift_bit = 0x200;
using protocol::creature_object_id;

// The container id counts only for containers; for other kinds it is ignored, so one toggle closes
// every window of that kind.
bool matches(const SideWindow& window, SideWindowKind kind, uint8_t container_id)
{
    return window.kind == kind && (kind != SideWindowKind::Container || window.container_id == container_id);
}

} // namespace

void toggle_side_window(GameScreen& screen, SideWindowKind kind, uint8_t container_id)
{
    auto& windows = screen.panels.side_windows.windows;
    if (std::ranges::any_of(windows, [&](const SideWindow& window) { return matches(window, kind, container_id); })) {
        std::erase_if(windows, [&](const SideWindow& window) { return matches(window, kind, container_id); });
        return;
    }
    // The Battle window is sized by its rows, so the list must be current first.
    if (kind == SideWindowKind::Battle)
        update_battle_list(screen.panels.battle_list, screen.world);
    const SideWindowHeights heights = side_window_height(kind, panel_scene(screen));
    open_side_window(screen.panels.side_windows, kind, container_id, heights.wanted, heights.minimum);
    cancel_trade_if_closed(screen.panels, screen.outbox);
}

void close_trade_window(GameScreen& screen)
{
    std::erase_if(screen.panels.side_windows.windows,
        [](const SideWindow& window) { return window.kind == SideWindowKind::Trade; });
    // Must follow the erase, because the check looks for a trade whose window is gone.
    cancel_trade_if_closed(screen.panels, screen.outbox);
}

bool trade_window_click(GameScreen& screen, int32_t column_x, int32_t column_top, int32_t x, int32_t y)
{
    // Windows are stacked from column_top down, so the heights of those before the Trade window
    // add up to its top edge. A Trade window with a saved_height is not clickable but still takes
    // up its height.
    int32_t window_y = column_top;
    const SideWindow* trade = nullptr;
    for (const SideWindow& window : screen.panels.side_windows.windows) {
        if (window.kind == SideWindowKind::Trade && !window.saved_height) {
            trade = &window;
            break;
        }
        window_y += window.height;
    }
    if (!trade)
        return false;
    if (x < column_x + 4 || x >= column_x + 160 || y < window_y + 27 || y >= window_y + trade->height - 30)
        return false;
    // Cells are 36 pixels with a 1-pixel gap as their last pixel, two a row.
    const int32_t row = y + trade->scroll - window_y - 30;
    if (row % 36 == 35)
        return true;
    // A missing offer counts as empty. The cap of 256 keeps the highest index at 255, which fits
    // the uint8_t sent.
    const auto count = [](const std::optional<TradeOffer>& offer) {
        return offer ? int32_t(std::min<size_t>(offer->things.size(), 256)) : 0;
    };
    const int32_t own_column = x - column_x - 7;
    if (own_column <= 71 && own_column % 36 != 35) {
        // With no scroll, a point 50 right of column_x and 70 below window_y gives row 40 and
        // own_column 43, so index 1 * 2 + 1 = 3.
        const int32_t index = (row / 36) * 2 + own_column / 36;
        if (index >= 0 && index < count(screen.panels.own_offer)) {
            push_command(screen.outbox, protocol::client::LookInTrade { false, uint8_t(index) });
            return true;
        }
    }
    const int32_t partner_column = x - column_x - 86;
    // Left of the partner's cells (the own column's empty cells) is no cell
    // of the partner's: a negative column would give a negative index.
    if (partner_column < 0 || partner_column > 71 || partner_column % 36 == 35)
        return true;
    const int32_t index = (row / 36) * 2 + partner_column / 36;
    if (index < 0 || index >= count(screen.panels.partner_offer))
        return true;
    push_command(screen.outbox, protocol::client::LookInTrade { true, uint8_t(index) });
    return true;
}

bool battle_window_click(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, int32_t x,
    int32_t y, uint32_t modifiers)
{
    const int32_t column_top = side_window_column_top(layout.sidebar.y, screen.panels.inventory_minimised);
    const auto creature = battle_creature_at(panel_scene(screen), layout.sidebar.x, column_top, x, y);
    if (!creature)
        return false;
    if (modifiers & alt_bit) {
        toggle_attack(screen.combat, screen.walking, screen.outbox, *creature);
    } else if (modifiers & shift_bit) {
        // A creature no longer in the world has no position to look at; nothing is sent, yet the
        // click still counts as handled.
        if (const auto found = find_creature(screen.world, *creature))
            push_walking_command(screen.walking, screen.outbox,
                protocol::client::Look { protocol::ItemPlaceMap { found->position }, creature_object_id, 0 });
    } else {
        // Starts from a copy of the pointer's context so that its other fields carry over, with
        // only the creature replaced.
        MenuContext context = screen.pointer->menu_context;
        context.creature = *creature;
        open_popup_menu(screen, assets, layout, build_creature_menu(screen, *creature), std::move(context));
    }
    return true;
}

void open_popup_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, PopupMenu menu,
    MenuContext context)
{
    const PointerPosition at = screen.pointer->position.value_or(PointerPosition {});
    screen.popup_menu = layout_popup_menu(std::move(menu), assets, at.x, at.y, layout_width(layout),
        layout_height(layout), std::move(context));
    screen.pointer->mode = PointerMode::Idle;
}

} // namespace qm::client
