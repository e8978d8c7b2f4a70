/*
 * Carries a login from the typed account to the game world by changing the session phase, queuing
 * requests in the outbox and opening dialogs. `start_login` stores the account number and password
 * that `connect_game_world` later sends again with the chosen character. Choosing a character
 * while in game queues a logout and marks a pending switch instead of connecting at once. The
 * phase, that mark and the dialogs together decide through `password_in_use` how long the password
 * is kept, so changes to any of them also affect its lifetime.
 */
#include "client/session/login_flow.h"

#include "client-state/recording/file.h"
#include "client-state/state.h"
#include "client/net/link_monitor.h"
#include "client/net/outbox.h"
#include "client/screen/dialog_state.h"
#include "client/screen/recording_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string.h>

namespace qm::client {

namespace {

void open_wait_notice(DialogState& dialogs, std::string title, std::string text, std::optional<ScreenMs> closes_at)
{
    open_dialog(dialogs, dialog::WaitNotice { std::move(title), std::move(text), closes_at });
}

// Queued dialogs count as well as the open one. A character list waiting behind a notice must keep
// the password alive, or choosing from it would send an empty one.
bool has_dialog(const DialogState& dialogs, DialogKind kind)
{
    if (dialogs.open && dialog_kind(*dialogs.open) == kind)
        return true;
    for (const Dialog& queued : dialogs.queue)
        if (dialog_kind(queued) == kind)
            return true;
    return false;
}

} // namespace

void open_character_list(DialogState& dialogs, ScreenMs now_ms)
{
    // The dialog receives a point in time, not a duration: opened at 1000, it gets 31000.
    open_dialog(dialogs, dialog::CharacterList { now_ms + character_list_time_ms });
}

uint32_t account_number_of(std::string_view account_text)
{
    uint32_t number = 0;
    for (const char c : account_text) {
        // Reading stops at the first other character, so "12a3" gives 12 and " 12" gives 0.
        // Unsigned arithmetic wraps, so "4294967297" gives 1.
        if (c < '0' || c > '9')
            break;
        number = number * 10 + uint32_t(c - '0');
    }
    return number;
}

std::optional<MessageOfTheDay> split_message_of_the_day(std::string_view text)
{
    // The first line break alone splits the text: "42\nHello\nWorld" gives 42 and "Hello\nWorld",
    // with later breaks kept. A text that starts with the break gets number 0.
    const size_t line_break = text.find('\n');
    if (line_break == std::string_view::npos)
        return std::nullopt;
    return MessageOfTheDay { account_number_of(text.substr(0, line_break)), std::string(text.substr(line_break + 1)) };
}

void start_login(const SessionParts& parts, std::string_view account_text, std::string_view password)
{
    // The old password is wiped before the new one is assigned, because assigning could free the
    // old buffer or leave its tail behind a shorter value. The `password` argument must therefore
    // not point into the stored password.
    wipe_password(parts.login);
    parts.login.account_number = account_number_of(account_text);
    parts.login.password.assign(password);
    // The log-in dialog starts empty every time, so only the account text is
    // kept of what was typed.
    parts.login.pending_login = PendingLogin { std::string(account_text) };
    parts.session_phase = SessionPhase::LoggingIn;
    parts.outbox.connection_requests.emplace_back(request::LogIn { parts.login.account_number, parts.login.password });
    open_wait_notice(parts.dialogs, "Connecting", "Your character list is being loaded. Please wait.", std::nullopt);
}

void choose_character(const SessionParts& parts, size_t index)
{
    if (index >= parts.login.characters.size())
        return;
    // Stored before the branch because `connect_game_world` takes its character from here and has
    // no index parameter.
    parts.login.chosen_character = index;
    if (!is_in_game(parts.session_phase)) {
        connect_game_world(parts);
        return;
    }
    // The pending mark also keeps the password in use if the phase becomes idle before the new
    // connection starts.
    parts.login.switch_pending = true;
    parts.login.switch_deadline = parts.now + character_switch_time_ms;
    push_command(parts.outbox, protocol::client::Logout {});
}

void connect_game_world(const SessionParts& parts)
{
    // Checked again here because the function can be called on its own, with a stored choice that
    // no longer fits the list. In that case neither the phase nor the queue changes.
    if (parts.login.chosen_character >= parts.login.characters.size())
        return;
    const CharacterEntry& entry = parts.login.characters[parts.login.chosen_character];
    parts.session_phase = SessionPhase::ConnectingToWorld;
    parts.outbox.connection_requests.emplace_back(request::EnterWorld { entry.name, entry.world, entry.address, entry.port,
        uint8_t(entry.flag.value_or(false) ? 1 : 0), parts.login.password, parts.login.account_number });
    open_wait_notice(parts.dialogs, "Connecting", "Connecting to the game world. Please wait.", std::nullopt);
}

void wait_for_character_list(DialogState& dialogs, ScreenMs now_ms)
{
    // The notice goes first so that the list waits behind it. Both times count from the same
    // moment: at 10000 the notice gets 12000 and the list 40000.
    open_wait_notice(dialogs, "Please wait", "Please wait for your character list.", now_ms + character_list_wait_ms);
    open_character_list(dialogs, now_ms);
}

void abort_connection(const SessionParts& parts)
{
    // The phase is read before it is set to idle, since it decides what follows. Cancelling a
    // game-world connection brings the character list back, and that list keeps the password in
    // use. Cancelling a log-in at the login server opens no list, so the password is wiped at the
    // next `forget_unused_password` unless another use remains.
    const SessionPhase before = parts.session_phase;
    parts.outbox.connection_requests.emplace_back(request::Disconnect {});
    parts.session_phase = SessionPhase::Idle;
    close_dialog(parts.dialogs, parts.focus);
    if (before == SessionPhase::ConnectingToWorld || before == SessionPhase::WorldConnected)
        wait_for_character_list(parts.dialogs, parts.now);
}

void login_menu_action(const SessionParts& parts, LoginMenuCode code)
{
    switch (code) {
    case LoginMenuCode::EnterGame:
        open_dialog(parts.dialogs, dialog::AccountLogin {});
        return;
    case LoginMenuCode::AccessAccount:
        parts.outbox.fullscreen = false;
        parts.outbox.links.push_back(parts.pages.front_page);
        return;
    case LoginMenuCode::Options:
        open_dialog(parts.dialogs, dialog::Options {});
        return;
    case LoginMenuCode::Info:
        open_dialog(parts.dialogs, dialog::About {});
        return;
    case LoginMenuCode::Recordings:
        // Without a recordings folder the button does nothing. Otherwise the folder is listed anew
        // on each press, and the entries are in place before the dialog opens.
        if (!parts.recordings.folder)
            return;
        {
            std::vector<RecordingEntry> entries;
            for (const state::RecordingListEntry& listed : state::list_recordings(*parts.recordings.folder))
                entries.push_back(RecordingEntry { listed.name, listed.size });
            parts.recordings.entries = std::move(entries);
        }
        open_dialog(parts.dialogs, dialog::RecordingList {});
        return;
    case LoginMenuCode::ExitGame:
        parts.login.quit_requested = true;
        return;
    }
}

std::vector<protocol::ClientCommand> take_commands(Outbox& outbox, LinkMonitor& link_monitor, const state::WorldState& world,
    ScreenMs now_ms)
{
    std::vector<protocol::ClientCommand> commands = std::move(outbox.commands);
    // A moved-from vector has no guaranteed contents, so clearing it makes certain that no command
    // is sent twice.
    outbox.commands.clear();
    std::optional<LinkPlayer> player;
    if (const std::optional<uint32_t> id = world.player_id) {
        player = LinkPlayer { *id, world.player_position, {} };
        // The player's id can be known before the creature is, in which case the name stays empty.
        // Without an id the monitor gets no player at all.
        if (const auto found = world.creatures.find(*id); found != world.creatures.end())
            player->name = found->second.name;
    }
    for (const protocol::ClientCommand& command : commands)
        link_note_command(link_monitor, now_ms, command, player);
    return commands;
}

bool password_in_use(SessionPhase phase, const LoginState& login, const DialogState& dialogs)
{
    return phase != SessionPhase::Idle || login.switch_pending || has_dialog(dialogs, DialogKind::CharacterList)
        || has_dialog(dialogs, DialogKind::WaitingList);
}

void wipe_secret(std::string& secret)
{
    // The capacity is used rather than the size, so remains of an earlier, longer value are
    // overwritten too. Unlike a plain `memset`, `explicit_bzero` is not dropped as a dead store.
    // It must run before `clear`, which leaves the bytes in place.
    explicit_bzero(secret.data(), secret.capacity());
    secret.clear();
}

void wipe_password(LoginState& login)
{
    wipe_secret(login.password);
}

void forget_unused_password(const SessionParts& parts)
{
    // Idle alone is not enough to wipe: a switch, a character list or a waiting list still needs
    // the password. Code that goes idle and then opens a list must do both before this runs, as
    // `abort_connection` does.
    if (!parts.login.password.empty() && !password_in_use(parts.session_phase, parts.login, parts.dialogs))
        wipe_password(parts.login);
}

} // namespace qm::client
