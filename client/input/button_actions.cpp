/*
 * Carries out what the interface's buttons do. activate looks at the kind of element and changes
 * the screen's state, opens a dialog, or queues work: commands and links go into the outbox and
 * playback requests into the recording controls, for other code to take out. Nothing is sent or
 * opened from here. seek_at stands apart because the playback bar needs the pointer's x rather
 * than an element, but it ends in the same request queue as the replay buttons.
 */
#include "client/input/button_actions.h"

#include "client/console/console.h"
#include "client/input/chat_input.h"
#include "client/input/panel_actions.h"
#include "client/panels/minimap.h"
#include "client/panels/side_windows.h"
#include "client/panels/trade.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/screen/world_commands.h"
#include "client/session/login_flow.h"
#include "client/session/login_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::client {

namespace {

namespace command = protocol::client;

// Height the side-window column gains when the inventory is minimised and loses when it comes
// back: 400 becomes 506, then 400 again.
constexpr int32_t inventory_height_change = 106;

// Builds the command from the combat state as it stands, so callers must store the new mode first
// or the old one goes out.
void send_modes(GameScreen& screen)
{
    push_command(screen.outbox, modes_command(screen.combat));
}

// Does nothing unless there are both a recordings folder and controls. Requests line up in order
// and repeated ones are not merged; the value carries the target of a seek, and the replay buttons
// pass 0.
void request_playback(GameScreen& screen, PlaybackRequestKind kind, uint64_t value)
{
    if (!screen.recordings.folder || !screen.recordings.controls)
        return;
    screen.recordings.controls->playback_requests.push_back({ kind, value });
}

void side_window_button(GameScreen& screen, const element::SideWindowButton& button)
{
    const SideWindowId id = button.window;
    switch (button.button) {
    case 0:
        // Only a container can go up a level; for other windows this button does nothing.
        if (id.kind == SideWindowKind::Container)
            push_command(screen.outbox, command::ContainerUp { id.container_id });
        return;
    case 1:
        toggle_side_window_minimised(screen.panels.side_windows, id);
        return;
    case 2:
        if (id.kind == SideWindowKind::Container) {
            // The window goes at once, without waiting for an answer to the close command.
            push_command(screen.outbox, command::CloseContainer { id.container_id });
            remove_side_window(screen.panels.side_windows, id);
        } else if (id.kind == SideWindowKind::Trade)
            close_trade_window(screen);
        else
            remove_side_window(screen.panels.side_windows, id);
        return;
    default:
        return;
    }
}

void receive_hint(GameScreen& screen)
{
    // The blinking stops even when no hint is waiting.
    screen.pending_hints.blink.reset();
    if (screen.pending_hints.hints.empty())
        return;
    // The number is copied before pop_front destroys the entry. Each press takes the oldest hint
    // only: with 3 and 7 waiting, 3 opens and 7 stays for the next press.
    const uint8_t hint = screen.pending_hints.hints.front();
    screen.pending_hints.hints.pop_front();
    open_dialog(screen.dialogs, dialog::Hint { hint });
}

} // namespace

void queue_link(GameScreen& screen, std::string link)
{
    // The link is only queued here, and with it the outbox's fullscreen value is set to false,
    // whatever it held before.
    screen.outbox.links.push_back(std::move(link));
    screen.outbox.fullscreen = false;
}

void seek_at(GameScreen& screen, const ScreenLayout& layout, int32_t x)
{
    // Without a known length a place on the bar has no time, so the click is ignored.
    if (!screen.recordings.folder || !screen.recordings.controls || !screen.recordings.controls->played_length_ms)
        return;
    // The bar starts 141 pixels inside the map view and ends 141 before its right edge, 282
    // together. At least 1 is kept because the width is divided by below.
    const int32_t width = std::max(layout.map_view.w - 282, 1);
    // Clicks beside the bar count as its nearer end. With the view at x 100 and 682 wide, the bar
    // is 400 wide and x 341 gives point 100; a recording of 60000 ms is then sought at 15000.
    const int32_t point = std::clamp(x - layout.map_view.x - 141, 0, width);
    const double target = std::trunc(double(*screen.recordings.controls->played_length_ms) * point / width);
    // Converting a double outside the range of uint64_t is undefined, so both ends are handled
    // before the cast. The maximum rounds up to 2^64 as a double, which is why the test is >= and
    // not >.
    const uint64_t value = target <= 0 ? 0
        : target >= double(std::numeric_limits<uint64_t>::max()) ? std::numeric_limits<uint64_t>::max()
                                                                  : uint64_t(target);
    request_playback(screen, PlaybackRequestKind::Seek, value);
}

void activate(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, const UiElement& element)
{
    // The branches are chosen at compile time by the element's type. A new element type without a
    // branch lands in the last, empty one and does nothing, with no compile error to point it out.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, element::SideWindowToggle>) {
                toggle_side_window(screen, e.window.kind, e.window.container_id);
            } else if constexpr (std::is_same_v<E, element::LogoutButton>) {
                open_dialog(screen.dialogs, dialog::LeaveGame { "Warning", "Are you sure you want to leave Quillmere?" });
            } else if constexpr (std::is_same_v<E, element::StopButton>) {
                push_command(screen.outbox, command::Stop {});
            } else if constexpr (std::is_same_v<E, element::RecButton>) {
                if (screen.recordings.folder && screen.recordings.controls)
                    screen.recordings.controls->wanted = !screen.recordings.controls->wanted;
            } else if constexpr (std::is_same_v<E, element::ReplayButton>) {
                // The button's number is cast straight to the request kind, so the order of that
                // enum matters. 3 and numbers above 4 are ignored.
                if (e.control <= 2 || e.control == 4)
                    request_playback(screen, PlaybackRequestKind(e.control), 0);
            } else if constexpr (std::is_same_v<E, element::InventoryToggle>) {
                screen.panels.inventory_minimised = !screen.panels.inventory_minimised;
                // The flag has already been flipped, so it tells the new state: minimised now
                // means more room for the column.
                const int32_t change = screen.panels.inventory_minimised ? inventory_height_change : -inventory_height_change;
                fit_side_window_column(screen.panels.side_windows, screen.panels.side_windows.total_height + change);
                // This has to follow the fit, as it checks the panels in the state the fit left
                // them.
                cancel_trade_if_closed(screen.panels, screen.outbox);
            } else if constexpr (std::is_same_v<E, element::OptionsButton>) {
                open_dialog(screen.dialogs, dialog::Options {});
            } else if constexpr (std::is_same_v<E, element::HelpButton>) {
                open_dialog(screen.dialogs, dialog::Help {});
            } else if constexpr (std::is_same_v<E, element::FightModeButton>) {
                screen.combat.fight_mode = e.mode;
                send_modes(screen);
            } else if constexpr (std::is_same_v<E, element::ChaseModeButton>) {
                screen.combat.chase = e.mode;
                send_modes(screen);
            } else if constexpr (std::is_same_v<E, element::SecureModeButton>) {
                screen.combat.secure = screen.combat.secure == SecureMode::Off ? SecureMode::On : SecureMode::Off;
                send_modes(screen);
            } else if constexpr (std::is_same_v<E, element::NewChannelButton>) {
                push_command(screen.outbox, command::RequestChannels {});
            } else if constexpr (std::is_same_v<E, element::IgnoreButton>) {
                open_dialog(screen.dialogs, dialog::IgnoreLists {});
            } else if constexpr (std::is_same_v<E, element::VolumeButton>) {
                cycle_talk_volume(screen.console);
            } else if constexpr (std::is_same_v<E, element::ServerMessagesButton>) {
                toggle_server_messages(screen.console);
            } else if constexpr (std::is_same_v<E, element::CloseChannelButton>) {
                close_current_channel(screen);
            } else if constexpr (std::is_same_v<E, element::TabsLeftButton>) {
                scroll_tabs_left(screen.console);
            } else if constexpr (std::is_same_v<E, element::TabsRightButton>) {
                scroll_tabs_right(screen.console);
            } else if constexpr (std::is_same_v<E, element::AutomapButton>) {
                change_automap_view(screen.automap_view, e.button, screen.world.player_position);
            } else if constexpr (std::is_same_v<E, element::DialogElement>) {
                // The open dialog takes its own clicks (the dialog pointer
                // handling): a widget is never activated from here.
            } else if constexpr (std::is_same_v<E, element::SideWindowButton>) {
                side_window_button(screen, e);
            } else if constexpr (std::is_same_v<E, element::LoginMenuButton>) {
                // The range is tested before the cast, so a code above ExitGame does nothing; a
                // menu code added after it would need this bound raised.
                if (e.code <= uint8_t(LoginMenuCode::ExitGame))
                    login_menu_action(session_parts(screen), LoginMenuCode(e.code));
            } else if constexpr (std::is_same_v<E, element::TradeButton>) {
                if (e.button == 0)
                    accept_trade(screen.outbox, screen.panels);
                else {
                    // The window is removed first because the next call cancels the trade only
                    // once its window is closed. Every button number but 0 comes this way.
                    remove_side_window(screen.panels.side_windows, { SideWindowKind::Trade, 0 });
                    cancel_trade_if_closed(screen.panels, screen.outbox);
                }
            } else if constexpr (std::is_same_v<E, element::HintButton>) {
                receive_hint(screen);
            } else if constexpr (std::is_same_v<E, element::NoticeLink>) {
                // The address is found again in the notice as it is drawn now,
                // so a notice that changed under the pointer opens nothing stale.
                if (auto address = login_notice_link_text(assets, screen, layout_width(layout), e.index))
                    queue_link(screen, std::move(*address));
            } else {
                // Console tabs select at the press; bars, edges and
                // scrollbars grab; the compass acts at the release.
            }
        },
        element);
}

} // namespace qm::client
