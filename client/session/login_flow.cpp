#include "client/session/login_flow.h"

#include "client-state/recording/file.h"
#include "client/screen/game_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string.h>

namespace qm::client {

namespace {

void open_wait_notice(GameScreen& screen, std::string title, std::string text, std::optional<ScreenMs> closes_at)
{
    open_dialog(screen.dialogs, dialog::WaitNotice { std::move(title), std::move(text), closes_at });
}

bool has_dialog(const GameScreen& screen, DialogKind kind)
{
    if (screen.dialogs.open && dialog_kind(*screen.dialogs.open) == kind)
        return true;
    for (const Dialog& queued : screen.dialogs.queue)
        if (dialog_kind(queued) == kind)
            return true;
    return false;
}

} // namespace

void open_character_list(GameScreen& screen)
{
    open_dialog(screen.dialogs, dialog::CharacterList { clock_ms(screen) + character_list_time_ms });
}

uint32_t account_number_of(std::string_view account_text)
{
    uint32_t number = 0;
    for (const char c : account_text) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + uint32_t(c - '0');
    }
    return number;
}

std::optional<MessageOfTheDay> split_message_of_the_day(std::string_view text)
{
    const size_t line_break = text.find('\n');
    if (line_break == std::string_view::npos)
        return std::nullopt;
    return MessageOfTheDay { account_number_of(text.substr(0, line_break)), std::string(text.substr(line_break + 1)) };
}

void start_login(GameScreen& screen, std::string_view account_text, std::string_view password)
{
    wipe_password(screen);
    screen.login.account_number = account_number_of(account_text);
    screen.login.password.assign(password);
    // The log-in dialog starts empty every time, so only the account text is
    // kept of what was typed.
    screen.login.pending_login = PendingLogin { std::string(account_text) };
    screen.session_phase = SessionPhase::LoggingIn;
    screen.outbox.connection_requests.emplace_back(request::LogIn { screen.login.account_number, screen.login.password });
    open_wait_notice(screen, "Connecting", "Your character list is being loaded. Please wait.", std::nullopt);
}

void choose_character(GameScreen& screen, size_t index)
{
    if (index >= screen.login.characters.size())
        return;
    screen.login.chosen_character = index;
    if (!is_in_game(screen.session_phase)) {
        connect_game_world(screen);
        return;
    }
    screen.login.switch_pending = true;
    screen.login.switch_deadline = clock_ms(screen) + character_switch_time_ms;
    push_command(screen.outbox, protocol::client::Logout {});
}

void connect_game_world(GameScreen& screen)
{
    if (screen.login.chosen_character >= screen.login.characters.size())
        return;
    const CharacterEntry& entry = screen.login.characters[screen.login.chosen_character];
    screen.session_phase = SessionPhase::ConnectingToWorld;
    screen.outbox.connection_requests.emplace_back(request::EnterWorld { entry.name, entry.world, entry.address, entry.port,
        uint8_t(entry.flag.value_or(false) ? 1 : 0), screen.login.password, screen.login.account_number });
    open_wait_notice(screen, "Connecting", "Connecting to the game world. Please wait.", std::nullopt);
}

void wait_for_character_list(GameScreen& screen)
{
    open_wait_notice(screen, "Please wait", "Please wait for your character list.", clock_ms(screen) + character_list_wait_ms);
    open_character_list(screen);
}

void abort_connection(GameScreen& screen)
{
    const SessionPhase before = screen.session_phase;
    screen.outbox.connection_requests.emplace_back(request::Disconnect {});
    screen.session_phase = SessionPhase::Idle;
    close_dialog(screen);
    if (before == SessionPhase::ConnectingToWorld || before == SessionPhase::WorldConnected)
        wait_for_character_list(screen);
}

void login_menu_action(GameScreen& screen, LoginMenuCode code)
{
    switch (code) {
    case LoginMenuCode::EnterGame:
        open_dialog(screen.dialogs, dialog::AccountLogin {});
        return;
    case LoginMenuCode::AccessAccount:
        screen.outbox.fullscreen = false;
        screen.outbox.links.push_back(screen.settings.pages.front_page);
        return;
    case LoginMenuCode::Options:
        open_dialog(screen.dialogs, dialog::Options {});
        return;
    case LoginMenuCode::Info:
        open_dialog(screen.dialogs, dialog::About {});
        return;
    case LoginMenuCode::Recordings:
        if (!screen.recordings.folder)
            return;
        {
            std::vector<RecordingEntry> entries;
            for (const state::RecordingListEntry& listed : state::list_recordings(*screen.recordings.folder))
                entries.push_back(RecordingEntry { listed.name, listed.size });
            screen.recordings.entries = std::move(entries);
        }
        open_dialog(screen.dialogs, dialog::RecordingList {});
        return;
    case LoginMenuCode::ExitGame:
        screen.login.quit_requested = true;
        return;
    }
}

std::vector<protocol::ClientCommand> take_commands(GameScreen& screen, ScreenMs now_ms)
{
    std::vector<protocol::ClientCommand> commands = std::move(screen.outbox.commands);
    screen.outbox.commands.clear();
    std::optional<LinkPlayer> player;
    if (const std::optional<uint32_t> id = screen.world.player_id) {
        player = LinkPlayer { *id, screen.world.player_position, {} };
        if (const auto found = screen.world.creatures.find(*id); found != screen.world.creatures.end())
            player->name = found->second.name;
    }
    for (const protocol::ClientCommand& command : commands)
        link_note_command(screen.link_monitor, now_ms, command, player);
    return commands;
}

bool password_in_use(const GameScreen& screen)
{
    return screen.session_phase != SessionPhase::Idle || screen.login.switch_pending
        || has_dialog(screen, DialogKind::CharacterList) || has_dialog(screen, DialogKind::WaitingList);
}

void wipe_secret(std::string& secret)
{
    explicit_bzero(secret.data(), secret.capacity());
    secret.clear();
}

void wipe_password(GameScreen& screen)
{
    wipe_secret(screen.login.password);
}

void forget_unused_password(GameScreen& screen)
{
    if (!screen.login.password.empty() && !password_in_use(screen))
        wipe_password(screen);
}

} // namespace qm::client
