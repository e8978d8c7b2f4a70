/*
 * Finds, times and draws the tooltip of whatever lies under the pointer. `update_tooltip` waits
 * until the pointer has rested, asks `tooltip_at` once, and stores the text with the position in
 * the screen's pointer state; `draw_tooltip` reads only that stored pair. `tooltip_at` tries the
 * areas in a fixed order, and the helpers above it supply the words for buttons, console tabs and
 * status icons.
 */
#include "client/frame/tooltip.h"

#include "client/console/console.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/input/hit_regions.h"
#include "client/panels/battle.h"
#include "client/panels/minimap.h"
#include "client/panels/recording_controls.h"
#include "client/panels/side_windows.h"
#include "client/panels/sidebar.h"
#include "client/panels/trade.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"
#include "client/ui/tooltip_wait.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qm::client {

namespace {

constexpr int32_t tab_text_width = 88;
constexpr size_t mark_tooltip_length = 100;
constexpr render::Color tooltip_text_colour { 192, 192, 192 };
constexpr uint8_t tooltip_dim = 179;
// The tabs cut their names in the default font; the tooltip box writes in
// the font list's first font.
constexpr uint8_t tab_font_number = 0;
constexpr uint8_t tooltip_font_number = 1;

constexpr std::array<std::pair<uint32_t, std::string_view>, 12> status_icon_texts { {
    { 228, "You are poisoned" },
    { 229, "You are on fire" },
    { 230, "You are struck by magical energy" },
    { 231, "You are drunk" },
    { 232, "You are protected by a magic shield" },
    { 233, "You are paralysed" },
    { 234, "You are hasted" },
    { 235, "You may not logout during a fight" },
    { 236, "You may be attacked by other players" },
    { 237, "You are a member of a party" },
    { 238, "You have attacked an unmarked player" },
    { 239, "You have killed too many unmarked players" },
} };

// The text names what a click would do, not the present state: an open battle window gives "Close
// battle window (Ctrl+B)".
std::string open_or_close(bool open, std::string_view what)
{
    return std::string(open ? "Close " : "Open ") + std::string(what);
}

// A position along one axis: at the wanted place, limited to 1..bound;
// when the text is larger than the window allows, at 1 (or at the wanted
// place when that is 0 or less, and not left of the bound).
int32_t keep_inside(int32_t wanted, int32_t bound)
{
    // `std::clamp` needs its low end no higher than its high end, so bounds below 1 take the other
    // path. A text 300 wide in a window of 200 gives the bound -109: a wanted 30 becomes 1, while
    // a wanted -20 stays.
    if (bound >= 1)
        return std::clamp(wanted, 1, bound);
    return wanted > 0 ? 1 : std::max(wanted, bound);
}

} // namespace

// A piece without an entry gives nothing, and the caller then shows no tooltip.
std::optional<std::string_view> status_icon_text(uint32_t piece)
{
    const auto found = std::ranges::find(status_icon_texts, piece, &std::pair<uint32_t, std::string_view>::first);
    if (found == status_icon_texts.end())
        return std::nullopt;
    return found->second;
}

// The type of the element picks the branch at compile time. The lambda's spelled-out return type
// is needed because the branches return literals, strings and `nullopt`. An element type without a
// branch lands in the last one and stays silent.
std::optional<std::string> button_tooltip(const GameScreen& screen, const UiElement& element)
{
    using Text = std::optional<std::string>;
    return std::visit(
        [&](const auto& e) -> Text {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, element::SideWindowToggle>) {
                // Asked by kind, so one open window of that kind is enough to turn the text to
                // "Close".
                const bool open = has_side_window_kind(screen.panels.side_windows, e.window.kind);
                switch (e.window.kind) {
                case SideWindowKind::Skills:
                    return open_or_close(open, "skills window (Ctrl+S)");
                case SideWindowKind::Battle:
                    return open_or_close(open, "battle window (Ctrl+B)");
                case SideWindowKind::Vip:
                    return open_or_close(open, "VIP window (Ctrl+P)");
                case SideWindowKind::Container:
                case SideWindowKind::Trade:
                    return std::nullopt;
                }
                return std::nullopt;
            } else if constexpr (std::is_same_v<E, element::LogoutButton>) {
                return "Leave the game (Ctrl+Q or Ctrl+L)";
            } else if constexpr (std::is_same_v<E, element::StopButton>) {
                return "Stop current action (ESC)";
            } else if constexpr (std::is_same_v<E, element::ReplayButton>) {
                constexpr std::array<std::string_view, 5> texts { "Pause or play the recording",
                    "Play at half the speed", "Play at twice the speed", "Go to this point of the recording",
                    "Stop playing, back to the start screen" };
                // The control number indexes the table directly, so the texts must keep the order
                // of the numbers 0 to 4; a higher number has no tooltip.
                if (e.control < texts.size())
                    return std::string(texts[e.control]);
                return std::nullopt;
            } else if constexpr (std::is_same_v<E, element::InventoryToggle>) {
                return screen.panels.inventory_minimised ? "Maximise inventory" : "Minimise inventory";
            } else if constexpr (std::is_same_v<E, element::OptionsButton>) {
                return "Open options";
            } else if constexpr (std::is_same_v<E, element::HelpButton>) {
                return "Open help menu";
            } else if constexpr (std::is_same_v<E, element::FightModeButton>) {
                // Names the mode this button stands for, whichever mode is in force.
                return e.mode == FightMode::Offensive ? "Offensive fighting"
                    : e.mode == FightMode::Balanced   ? "Balanced fighting"
                                                      : "Defensive fighting";
            } else if constexpr (std::is_same_v<E, element::ChaseModeButton>) {
                return e.mode == ChaseMode::Stand ? "Stand while fighting" : "Chase opponent";
            } else if constexpr (std::is_same_v<E, element::SecureModeButton>) {
                // Unlike the two mode buttons above, this one describes the setting in force, so
                // its text changes with the screen's state.
                return screen.combat.secure == SecureMode::Off ? "You can attack any character" : "You cannot attack unmarked characters";
            } else if constexpr (std::is_same_v<E, element::NewChannelButton>) {
                return "Open new channel (Ctrl+O)";
            } else if constexpr (std::is_same_v<E, element::IgnoreButton>) {
                return "Ignore and unignore other players (Ctrl+I)";
            } else if constexpr (std::is_same_v<E, element::VolumeButton>) {
                return "Adjust volume";
            } else if constexpr (std::is_same_v<E, element::CloseChannelButton>) {
                return "Close this Channel (Ctrl+E)";
            } else if constexpr (std::is_same_v<E, element::ServerMessagesButton>) {
                return screen.console.server_messages_button ? "Hide server messages in this channel (Ctrl+M)"
                                                             : "Show server messages in this channel (Ctrl+M)";
            } else if constexpr (std::is_same_v<E, element::TabsLeftButton>) {
                return "Move channels to the left";
            } else if constexpr (std::is_same_v<E, element::TabsRightButton>) {
                return "Move channels to the right";
            } else if constexpr (std::is_same_v<E, element::SideWindowButton>) {
                constexpr std::array<std::string_view, 3> texts { "Show higher container",
                    "Maximise or minimise window", "Close this window" };
                // Buttons 0 to 2 follow the table's order, as with the recording's controls.
                if (e.button < texts.size())
                    return std::string(texts[e.button]);
                return std::nullopt;
            } else if constexpr (std::is_same_v<E, element::TradeButton>) {
                return std::string(trade_button_tooltip(e.button, screen.panels.trade_state));
            } else if constexpr (std::is_same_v<E, element::HintButton>) {
                return "Receive hint";
            } else {
                // The compass, the mini-map's buttons, the frames, bars and
                // scrollbars, the login menu and the notice's links say
                // nothing; the Rec button, tabs and dialog widgets have
                // tooltips of their own (see tooltip_at).
                return std::nullopt;
            }
        },
        element);
}

// Gives the full name only when the tab has to cut it. If 14 of 20 characters fit, the name is
// returned; if all 20 fit, the tooltip would repeat the tab and is left out. A tab id without a
// channel gives nothing.
std::optional<std::string> console_tab_tooltip(const Console& console, const render::Assets& assets, uint32_t tab_id)
{
    const Channel* channel = channel_by_tab(console, tab_id);
    if (!channel)
        return std::nullopt;
    const render::Font& font = render::font_by_number(assets, tab_font_number);
    if (render::text_fit_count(font, channel->name, tab_text_width) >= render::char_count(channel->name))
        return std::nullopt;
    return channel->name;
}

// The first area that claims the point decides, so the order of the tests matters: overlays and
// dialogs come before the game screen, and the side windows' own texts before the general buttons.
std::optional<std::string> tooltip_at(const GameScreen& screen, const render::Assets& assets,
    const ScreenLayout& layout, int32_t x, int32_t y)
{
    if (screen.popup_menu || std::holds_alternative<HelpBubble>(screen.pointer->help_mode))
        return std::nullopt;
    if (screen.dialogs.open) {
        // An open dialog owns the pointer: only its cut list rows explain
        // themselves.
        const std::optional<UiElement> element = ui_element_at(assets, layout, screen, x, y);
        const auto* widget = element ? std::get_if<element::DialogElement>(&*element) : nullptr;
        if (!widget)
            return std::nullopt;
        return dialog_tooltip(screen.dialogs, dialog_scene(screen), assets, widget->widget, widget->item);
    }
    if (!screen.screen_active)
        return std::nullopt;
    const render::Rect& sidebar = layout.sidebar;
    // The right and bottom edges are outside: with the sidebar at x 500 and y 0, the box covers x
    // 502 to 673 and y 2 to 118.
    const bool in_minimap_box
        = x >= sidebar.x + 2 && x < sidebar.x + 174 && y >= sidebar.y + 2 && y < sidebar.y + 119;
    // Every path in here returns, so a point in the box without a marked text is not tried against
    // the areas below.
    if (in_minimap_box) {
        const AutomapMark* mark = minimap_mark_at(screen.automap, screen.automap_view, screen.world.player_position, sidebar.x, sidebar.y, x, y);
        if (!mark || mark->text.empty())
            return std::nullopt;
        // Cut by characters, not bytes, so a multi-byte character is not split.
        return std::string(render::char_range(mark->text, 0, mark_tooltip_length));
    }
    // The column's top depends on whether the inventory is minimised, and the three window lookups
    // below must share the same value.
    const int32_t column_top = side_window_column_top(sidebar.y, screen.panels.inventory_minimised);
    if (auto text = battle_tooltip(panel_scene(screen), assets, sidebar.x, column_top, x, y))
        return text;
    if (auto text = vip_tooltip(panel_scene(screen), assets, sidebar.x, column_top, x, y))
        return text;
    if (auto text = trade_tooltip(screen.panels, assets, sidebar.x, column_top, x, y))
        return text;
    const std::optional<UiElement> element = ui_element_at(assets, layout, screen, x, y);
    if (!element) {
        // The sidebar knows where each status icon is; what it means is ours.
        const auto piece = status_icon_tooltip(panel_scene(screen), sidebar.x, sidebar.y, x, y);
        if (!piece)
            return std::nullopt;
        const auto text = status_icon_text(uint32_t(*piece));
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    // The Rec button and the tabs are taken out first: their texts need the recordings or the
    // font, and `button_tooltip` would return nothing for them.
    if (std::holds_alternative<element::RecButton>(*element))
        return recording_menu_label(screen.recordings);
    if (const auto* tab = std::get_if<element::ConsoleTab>(&*element))
        return console_tab_tooltip(screen.console, assets, tab->tab_id);
    return button_tooltip(screen, *element);
}

// Does nothing unless a rest is pending, no tooltip is up and the waiting time since
// `tooltip_tick` has passed.
void update_tooltip(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, uint32_t tick)
{
    if (!screen.pointer->rest_pending || screen.pointer->tooltip || tick < screen.pointer->tooltip_tick + tooltip_rest_ticks)
        return;
    // Cleared before the lookup, so one rest causes one lookup even when it finds no text;
    // otherwise a pointer resting on an empty spot would be looked up again at each call.
    screen.pointer->rest_pending = false;
    if (!screen.pointer->position)
        return;
    // The position is copied because drawing places the box by it, not by where the pointer has
    // moved since.
    screen.pointer->tooltip_position = *screen.pointer->position;
    screen.pointer->tooltip = tooltip_at(screen, assets, layout, screen.pointer->position->x, screen.pointer->position->y);
}

void draw_tooltip(render::Painter& painter, const GameScreen& screen, int32_t width, int32_t height)
{
    if (!screen.pointer->tooltip)
        return;
    const render::Font& font = render::font_by_number(*painter.assets, tooltip_font_number);
    const std::string& text = *screen.pointer->tooltip;
    const int32_t text_width = text.empty() ? 0 : render::text_width(font, text) - font.spacing;
    const int32_t text_height = render::text_max_height(font, text);
    // The box is 8 wider than its text, and the bound keeps one more pixel free: a text 100 wide
    // in a window of 800 starts at 691 at most and ends at 798.
    const int32_t x = keep_inside(screen.pointer->tooltip_position.x, width - text_width - 9);
    // The box wants to sit just above the pointer: at y 300, a text 12 high gives 280, so the box
    // fills rows 280 to 299. Near the top edge it is pushed down to 1 and may cover the pointer.
    const int32_t y = keep_inside(screen.pointer->tooltip_position.y - text_height - 8, height - text_height - 9);
    // The dimming goes in before the text, which would otherwise be darkened with the background.
    render::push_dim(painter, { x, y, text_width + 8, text_height + 8 }, tooltip_dim);
    render::push_text(painter, font, text, x + 4, y + 4, tooltip_text_colour, render::TextAlign::Left);
}

} // namespace qm::client
