/*
 * Drives the game screen's session phase from connection events and does the work each change of
 * phase brings. `handle_session_event` picks a handler by event kind, and the handlers read
 * `session_phase` to decide what the event means, so the same disconnection can open a message
 * box, leave the game or pass quietly. Entering the game replaces the whole screen object, and
 * leaving it first puts the map and window state away. `check_connection_alive` runs beside the
 * events and ends a silent game through the same path as a real disconnection.
 */
#include "client/applier/session_events.h"

#include "client/applier/applier.h"
#include "client/input/console_menus.h"
#include "client/input/panel_actions.h"
#include "client/screen/game_screen.h"
#include "client/session/connection_errors.h"
#include "client/session/login_flow.h"
#include "client/ui/pointer_session.h"
#include "render/assets.h"

#include <algorithm>
#include <cstdio>

namespace qm::client {

namespace {

void open_message_box(GameScreen& screen, std::string title, std::string text)
{
    open_dialog(screen.dialogs, dialog::MessageBox { std::move(title), std::move(text) });
}

// Replies are applied in order, and an error ends the loop: what came before it in the list stays
// applied, what follows is dropped.
void handle_login_reply(GameScreen& screen, const std::vector<LoginReply>& replies)
{
    if (screen.session_phase == SessionPhase::LoginServerConnected)
        screen.session_phase = SessionPhase::LoginReplyReceived;
    for (const LoginReply& reply : replies) {
        if (const auto* error = std::get_if<login_reply::Error>(&reply)) {
            open_message_box(screen, "Sorry", error->text);
            screen.outbox.connection_requests.emplace_back(request::Disconnect {});
            // With the phase already Idle, a Disconnected event that follows takes the default
            // branch of `handle_disconnected` and opens no second box over this one.
            screen.session_phase = SessionPhase::Idle;
            return;
        }
        if (const auto* information = std::get_if<login_reply::Information>(&reply)) {
            open_message_box(screen, "For Your Information", information->text);
        } else if (const auto* motd = std::get_if<login_reply::MessageOfTheDay>(&reply)) {
            std::optional<MessageOfTheDay> split = split_message_of_the_day(motd->text);
            if (!split)
                continue;
            // Worked out before the stored number and text are overwritten below. With number 12
            // stored, a reply numbered 12 opens no box and one numbered 13 does; without a stored
            // text the box opens whatever the number.
            const bool seen = screen.login.motd_text && screen.login.motd_number == split->number;
            screen.login.motd_number = split->number;
            // Copied, not moved, because the message box still needs the text.
            screen.login.motd_text = split->text;
            if (!seen)
                open_message_box(screen, "Message of the Day", std::move(split->text));
        } else if (const auto* list = std::get_if<login_reply::CharacterList>(&reply)) {
            screen.login.characters = list->characters;
            screen.login.premium_days = list->premium_days;
            open_character_list(screen.dialogs, clock_ms(screen));
        }
    }
}

// Stores the message without showing it. A later login reply with the same number then counts as
// seen in `handle_login_reply` and opens no box.
void store_server_text(GameScreen& screen, std::string_view text)
{
    std::optional<MessageOfTheDay> split = split_message_of_the_day(text);
    if (!split)
        return;
    screen.login.motd_number = split->number;
    screen.login.motd_text = std::move(split->text);
}

void handle_connection_failed(GameScreen& screen, int32_t error)
{
    const SessionPhase phase = screen.session_phase;
    if (phase == SessionPhase::Idle || phase == SessionPhase::InGame)
        return;
    // Relies on the order of the enumerators: ConnectingToWorld and the phases after it must be
    // the ones that talk to the game server. A phase added in the wrong place would pick the wrong
    // error text and the wrong dialog.
    const bool game = phase >= SessionPhase::ConnectingToWorld;
    screen.session_phase = SessionPhase::Idle;
    open_message_box(screen, "Connection failed",
        connection_error_text(uint32_t(error), game ? ConnectionTarget::GameServer : ConnectionTarget::LoginServer));
    if (game)
        open_character_list(screen.dialogs, clock_ms(screen));
}

// What the settings keep of the game screen when the game is left.
void keep_screen_in_settings(GameScreen& screen)
{
    Settings& settings = screen.settings;
    const std::vector<uint32_t> channels = open_channel_numbers(screen.console);
    settings.open_channels.assign(channels.begin(), channels.end());
    settings.automap_zoom = screen.automap_view.zoom;
    settings.open_dialogs.clear();
    // `entered_game_screen` reads this list back: 1 or 2 gives the inventory's state, and 6, 7 and
    // 9 open Skills, Battle and Vip. The window entries are the kind's number plus 5, so
    // renumbering `SideWindowKind` changes what settings already saved mean.
    settings.open_dialogs.push_back(screen.panels.inventory_minimised ? 2 : 1);
    settings.open_dialogs.push_back(5);
    for (const SideWindow& window : screen.panels.side_windows.windows)
        if (window.kind != SideWindowKind::Container)
            settings.open_dialogs.push_back(int32_t(window.kind) + 5);
}

void leave_game(GameScreen& screen)
{
    save_map_sectors(screen.automap);
    keep_screen_in_settings(screen);
    screen.screen_active = false;
    screen.popup_menu.reset();
    end_drags(*screen.pointer);
    close_dialog(screen.dialogs, dialog_focus(screen));
}

void handle_disconnected(GameScreen& screen)
{
    // Taken and cleared before the switch, so a pending change of character is used up by this
    // disconnection whatever the phase, though only InGame acts on it.
    const bool switching = screen.login.switch_pending;
    screen.login.switch_pending = false;
    switch (screen.session_phase) {
    case SessionPhase::LoginServerConnected:
        open_message_box(screen, "Connection failed", connection_error_text(disconnected_error, ConnectionTarget::LoginServer));
        screen.session_phase = SessionPhase::Idle;
        return;
    case SessionPhase::WorldConnected:
        open_message_box(screen, "Connection failed", connection_error_text(disconnected_error, ConnectionTarget::GameServer));
        open_character_list(screen.dialogs, clock_ms(screen));
        screen.session_phase = SessionPhase::Idle;
        return;
    case SessionPhase::InGame:
        // Comes before the character list is opened, since `leave_game` closes a dialog.
        leave_game(screen);
        // Set before `connect_game_world` is called, so that this line cannot overwrite a phase
        // set there.
        screen.session_phase = SessionPhase::Idle;
        if (switching) {
            if (clock_ms(screen) < screen.login.switch_deadline)
                connect_game_world(session_parts(screen));
        } else {
            open_character_list(screen.dialogs, clock_ms(screen));
        }
        return;
    default:
        // Among others this takes LoginReplyReceived: a login server that closes after answering
        // is no failure, and the dialogs stay as they are.
        screen.session_phase = SessionPhase::Idle;
        return;
    }
}

// The rebuilt screen on entering the game: a fresh one with what outlives
// a game world carried over from the old.
GameScreen entered_game_screen(GameScreen& old, const render::Assets& assets)
{
    // What is not carried over below starts as `new_game_screen` makes it, so a new field that
    // must outlive a game world needs its own line here. The old screen is left partly moved from
    // and is fit only to be replaced.
    GameScreen fresh = new_game_screen(assets.appearances);
    // The login block, whole. The moved-from password may keep its bytes
    // in the string's own small buffer, so it is wiped all the same.
    fresh.login = std::move(old.login);
    wipe_secret(old.login.password);
    fresh.outbox.connection_requests = std::move(old.outbox.connection_requests);
    fresh.outbox.links = std::move(old.outbox.links);
    // Options, settings and what the machine offers.
    fresh.settings = std::move(old.settings);
    fresh.settings_path = std::move(old.settings_path);
    fresh.graphics = old.graphics;
    fresh.dialogs.offered_renderers = std::move(old.dialogs.offered_renderers);
    fresh.outbox.fullscreen = old.outbox.fullscreen;
    // The console's switches and height; a new console whose channels do
    // not take the focus in the first seconds of this game.
    fresh.console = new_console_keeping_options(old.console, int32_t(clock_tenths(clock_ms(old))));
    fresh.console.wanted_height = old.console.wanted_height;
    fresh.panels.vip_details = std::move(old.panels.vip_details);
    fresh.recordings = std::move(old.recordings);
    // The loaded sectors, the folder and the change stamp move together, so sectors already in
    // memory need not be read from their files again.
    fresh.automap = std::move(old.automap);
    fresh.combat.chase = old.combat.chase;
    fresh.combat.secure = old.combat.secure;
    fresh.combat.fight_mode = old.combat.fight_mode;
    fresh.clock = old.clock;
    fresh.link_monitor = std::move(old.link_monitor);
    keep_pointer(*fresh.pointer, *old.pointer);
    fresh.key_map = std::move(old.key_map);

    // Taken from the settings.
    const Settings& settings = fresh.settings;
    const int32_t zoom = settings.automap_zoom;
    // Zooms other than 1, 2, 4 and 8 fall back to 2, so a stored 3 or 0 becomes 2.
    fresh.automap_view.zoom = zoom == 1 || zoom == 2 || zoom == 4 || zoom == 8 ? zoom : 2;
    // The commands go into the fresh outbox, as the old one is about to be dropped. Only the low
    // 16 bits of a stored number are sent: 65537 would open channel 1.
    for (const int32_t channel : settings.open_channels)
        push_command(fresh.outbox, protocol::client::OpenChannel { uint16_t(uint32_t(channel) & 0xFFFF) });
    // The first 1 or 2 decides and later ones are ignored; with neither, the new screen's own
    // state stands.
    for (const int32_t entry : settings.open_dialogs)
        if (entry == 1 || entry == 2) {
            fresh.panels.inventory_minimised = entry == 2;
            break;
        }
    // A minimised inventory adds 106 to the side column. The old state's share is taken out and
    // the new one's put in: 500 with the old one minimised becomes 394 if the new one is not, and
    // stays 500 if it is.
    int32_t column = old.panels.side_windows.total_height;
    if (old.panels.inventory_minimised)
        column -= 106;
    if (fresh.panels.inventory_minimised)
        column += 106;
    fresh.panels.side_windows.total_height = column;
    // Walks a copy, because `settings` refers into `fresh`, which `toggle_side_window` may change;
    // a change to the list during the loop would invalidate its iterators.
    for (const int32_t entry : std::vector<int32_t>(settings.open_dialogs)) {
        if (entry == 6)
            toggle_side_window(fresh, SideWindowKind::Skills, 0);
        else if (entry == 7)
            toggle_side_window(fresh, SideWindowKind::Battle, 0);
        else if (entry == 9)
            toggle_side_window(fresh, SideWindowKind::Vip, 0);
    }
    fresh.session_phase = SessionPhase::InGame;
    fresh.screen_active = true;
    return fresh;
}

std::optional<Position> known_player_position(const GameScreen& screen)
{
    return screen.world.player_position;
}

void handle_message_batch(GameScreen& screen, const std::vector<protocol::ServerMessage>& messages, ScreenMs arrival_ms,
    const render::Assets& assets)
{
    // Any first batch moves the phase on, even one that does not enter the game. Entry then waits
    // for a batch whose first message is Login, and a Login while already InGame rebuilds nothing.
    if (screen.session_phase == SessionPhase::WorldConnected)
        screen.session_phase = SessionPhase::FirstBatchReceived;
    if (!messages.empty() && std::holds_alternative<protocol::server::Login>(messages.front())
        && screen.session_phase == SessionPhase::FirstBatchReceived) {
        GameScreen fresh = entered_game_screen(screen, assets);
        screen = std::move(fresh);
    }
    // Must follow the replacement of the screen, so that the note lands in the monitor that stays,
    // and precede the applying of the messages, so that the position passed is the one held before
    // this batch.
    link_note_received(screen.link_monitor, arrival_ms, messages, known_player_position(screen));
    apply_server_messages(screen, messages, arrival_ms, assets.appearances);
    // One answer says the client is alive however many Pings came: an
    // answer for each would let a batch of Pings queue more than any link
    // can carry.
    if (std::ranges::any_of(messages, [](const protocol::ServerMessage& message) { return std::holds_alternative<protocol::server::Ping>(message); }))
        push_command(screen.outbox, protocol::client::Blank {});
}

} // namespace

void handle_session_event(GameScreen& screen, const SessionEventKind& event, ScreenMs arrival_ms, const render::Assets& assets)
{
    if (const auto* reply = std::get_if<session_event::LoginServerReply>(&event))
        handle_login_reply(screen, reply->replies);
    else if (const auto* batch = std::get_if<session_event::ServerMessages>(&event))
        handle_message_batch(screen, batch->messages, arrival_ms, assets);
    else if (const auto* text = std::get_if<session_event::ServerText>(&event))
        store_server_text(screen, text->text);
    else if (const auto* failed = std::get_if<session_event::Failed>(&event))
        handle_connection_failed(screen, failed->error);
    else if (std::holds_alternative<session_event::Disconnected>(event))
        handle_disconnected(screen);
    else if (screen.session_phase == SessionPhase::ConnectingToWorld) {
        // A new connection starts with an empty monitor; otherwise the watchdog would judge it by
        // the times and latencies of the one before.
        screen.link_monitor = LinkMonitor {};
        screen.session_phase = SessionPhase::WorldConnected;
    } else if (screen.session_phase == SessionPhase::LoggingIn) {
        screen.session_phase = SessionPhase::LoginServerConnected;
    }
}

// With a latency median the limit is three times it, but at least 15000 ms: a median of 200 gives
// 15000, one of 6000 gives 18000. Without one it is 45000 ms, counted from the later of the last
// receipt and the last sending: received at 10000 and sent at 30000, the connection is given up
// after 75000. A silence of exactly the limit still passes.
bool check_connection_alive(GameScreen& screen, ScreenMs now_ms)
{
    const LinkMonitor& monitor = screen.link_monitor;
    if (!is_in_game(screen.session_phase) || !monitor.received_at)
        return false;
    ScreenMs limit = watchdog_silence_ms;
    ScreenMs since = *monitor.received_at;
    if (const std::optional<int32_t> median = link_latency_median(monitor))
        limit = std::max<ScreenMs>(watchdog_least_limit_ms, 3 * ScreenMs(*median));
    else if (monitor.sent_at)
        since = std::max(since, *monitor.sent_at);
    if (now_ms - since <= limit)
        return false;
    // `fputs` needs a terminating zero, which a string view does not promise; `watchdog_line` has
    // one because it views a whole literal.
    std::fputs(watchdog_line.data(), stderr);
    // Queued before `handle_disconnected` runs, so it stands ahead of any request made there for a
    // pending change of character.
    screen.outbox.connection_requests.emplace_back(request::Disconnect {});
    handle_disconnected(screen);
    return true;
}

} // namespace qm::client
