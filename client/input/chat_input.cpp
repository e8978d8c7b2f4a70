/*
 * Turns the console's input line into commands in the screen's outbox. send_input_line empties the
 * line, takes the typing statistics before clearing them, lets parse_chat_line split the text into
 * kind, receiver, prefix and message, and then picks the command by kind and current tab. Hotkeys
 * take the same road: use_hotkey fills the line through set_input_line, which can send it at once.
 * The ignore functions stand apart and work on the lists in the screen's options. Parsed pieces
 * are views into the typed text, so that text has to outlive them.
 */
#include "client/input/chat_input.h"

#include "client/screen/game_screen.h"
#include "render/assets.h"
#include "render/font.h"

#include <algorithm>
#include <fmt/format.h>

namespace qm::client {

namespace {

constexpr uint8_t console_font_number = 4;
constexpr std::string_view account_warning_title = "Account Data Warning";
constexpr std::string_view account_warning_text
    = "Warning!\nNever give your account number or your password to anybody!\nNot even gamemasters or Hollmar "
      "members will need this data.\nPeople asking you for this information are trying to hack you!";
constexpr size_t refill_name_characters = 29;

bool is_blank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

std::string_view skip_blanks(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    return text.substr(i);
}

LineKind letter_kind(char32_t letter, LineKind fallback)
{
    switch (letter) {
    case 'A':
        return 13;
    case 'B':
        return 9;
    case 'C':
        return 10;
    case 'D':
        return 14;
    case 'I':
    case 'X':
        return 0;
    case 'S':
        return line_kind::say;
    case 'W':
        return line_kind::whisper;
    case 'Y':
        return line_kind::yell;
    default:
        return fallback;
    }
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool equal_ascii_folded(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The password is read where the screen keeps it while it can still be used
// (it is wiped once nothing can), never copied for this.
std::optional<ChatCredentials> chat_credentials(const GameScreen& screen)
{
    // Both members are views into the login state, so they must be used before it changes.
    if (screen.login.pending_login)
        return ChatCredentials { screen.login.pending_login->account, screen.login.password };
    return std::nullopt;
}

} // namespace

void reset_typing(GameScreen& screen)
{
    screen.keyboard.typed_keys = 0;
    screen.keyboard.first_key_ms = 0;
    screen.keyboard.last_key_ms = 0;
    screen.keyboard.line_from_hotkey = false;
    screen.keyboard.line_hotkey = 0;
}

// The line shows the text with the cursor at its end and nothing selected.
void replace_line_text(TextField& field, std::string_view text)
{
    field.text = std::string(text);
    field.cursor = render::char_count(field.text);
    field.anchor.reset();
    field.selection_length = 0;
    field.mouse_selecting = false;
    field.first_visible = 0;
}

namespace {

void say(GameScreen& screen, protocol::TalkKind kind, std::string_view receiver, uint16_t channel,
    std::string_view text, const protocol::TypingTrace& trace)
{
    push_command(screen.outbox,
        protocol::client::Say { kind, std::string(receiver), channel, std::string(text), trace });
}

const Channel* owned_private_channel(const Console& console)
{
    for (const Channel& channel : console.channels) {
        const auto* server = std::get_if<channel_kind::Server>(&channel.kind);
        if (server && channel.own && server->id > 7)
            return &channel;
    }
    return nullptr;
}

bool is_private_with(const Channel& channel, std::string_view name)
{
    const auto* partner = std::get_if<channel_kind::Private>(&channel.kind);
    return partner && names_equal_ignore_case(partner->partner, name);
}

// Echoes the message locally, queues it, then prepares the line for the next one. Without an own
// name nothing happens, since the echo needs a speaker. A message to oneself is echoed but not
// queued. Needs at least one tab, as front() is the fallback for the echo.
void send_private_message(GameScreen& screen, std::string_view receiver, std::string_view message,
    const protocol::TypingTrace& trace)
{
    const auto own = own_name(screen);
    if (!own)
        return;
    Console& console = screen.console;
    Channel* echo_into = &console.channels.front();
    // Searching from the back lets the last matching tab win.
    for (auto channel = console.channels.rbegin(); channel != console.channels.rend(); ++channel)
        if (is_private_with(*channel, receiver)) {
            echo_into = &*channel;
            break;
        }
    push_channel_message(*echo_into, line_kind::private_echo, *own, message, 0, console.clock_hour,
        console.clock_minute);
    if (!names_equal_ignore_case(*own, receiver))
        push_command(screen.outbox, private_message_command(message, trace, receiver));
    // The next line goes to the same player unless this is already that
    // player's own tab.
    if (!is_private_with(current_channel(console), receiver)) {
        // After "*Bob* hi" on another tab the line holds "*Bob* " with the cursor behind it. The
        // receiver is a view into text that send_input_line holds itself, so overwriting the line
        // does not disturb it.
        const std::string_view name = render::char_range(receiver, 0, refill_name_characters);
        replace_line_text(screen.console.input_line, fmt::format("*{}* ", name));
    }
}

} // namespace

// Reads at most one prefix, checks what is left for account data, then trims it into the message.
// For "#w hello" the letter becomes W, the kind whisper and the message "hello"; a blank line
// returns the default kind and no message.
ChatLine parse_chat_line(std::string_view text, LineKind default_kind, std::optional<ChatCredentials> credentials)
{
    ChatLine line;
    line.kind = default_kind;
    std::string_view rest = skip_blanks(text);
    if (rest.empty())
        return line;
    const char first = rest.front();
    if (first == '#') {
        size_t offset = 1;
        if (offset < rest.size()) {
            char32_t letter = render::next_char(rest, offset);
            if (letter >= 'a' && letter <= 'z')
                letter -= 32;
            line.prefix = letter;
            line.kind = letter_kind(letter, default_kind);
        }
        // Only the first letter counts: the rest of the word goes.
        while (offset < rest.size() && !is_blank(rest[offset]))
            ++offset;
        rest = rest.substr(offset);
    } else if (first == '*' || first == '@' || first == '$') {
        const size_t close = rest.find(first, 1);
        // Without a closing delimiter, or with nothing between the two, the line has no message
        // and is not sent: a mistyped "*Bob hi" is not said aloud. In "*Bob* hi" close is 4, the
        // receiver is the 3 characters from 1, and " hi" remains.
        if (close == std::string_view::npos || close == 1)
            return ChatLine { default_kind, std::nullopt, 0, std::nullopt };
        line.receiver = rest.substr(1, close - 1);
        line.kind = first == '*' ? line_kind::private_message : first == '@' ? 11 : 15;
        line.prefix = uint32_t(uint8_t(first));
        rest = rest.substr(close + 1);
    }
    if (credentials) {
        // A secret counts wherever it stands in this text, even inside a longer word: account 1234
        // also stops "x12345". The result then carries neither receiver nor message, just the
        // marker prefix, so the caller has nothing to send.
        const auto holds = [&](std::string_view secret) {
            return !secret.empty() && rest.find(secret) != std::string_view::npos;
        };
        if (holds(credentials->account) || holds(credentials->password))
            return ChatLine { 0, std::nullopt, account_data_prefix, std::nullopt };
    }
    rest = skip_blanks(rest);
    if (!rest.empty())
        line.message = rest;
    return line;
}

protocol::TypingTrace typing_trace(const GameScreen& screen)
{
    protocol::TypingTrace trace;
    if (screen.keyboard.line_from_hotkey)
        trace.hotkey = screen.keyboard.line_hotkey;
    trace.keystrokes = screen.keyboard.typed_keys;
    // The clamp turns a backward step of the clock into 0 and keeps the value within 31 bits.
    // First key at 1000 and last at 3500 give 2500; a line just filled by a hotkey has both at 0
    // and gives 0.
    trace.typing_ms = uint32_t(std::clamp<int64_t>(screen.keyboard.last_key_ms - screen.keyboard.first_key_ms, 0, INT32_MAX));
    return trace;
}

protocol::client::Say private_message_command(std::string_view text, const protocol::TypingTrace& trace,
    std::string_view receiver)
{
    return { protocol::TalkKind::PrivateMessage, std::string(receiver), 0, std::string(text), trace };
}

// The steps depend on their order. The text moves to a local first because parsing borrows from it
// and sending may refill the input line; the trace is taken before reset_typing wipes the counters
// it reads. Line and statistics are thus cleared even when the text turns out blank or refused.
void send_input_line(GameScreen& screen)
{
    const std::string typed = std::move(screen.console.input_line.text);
    screen.console.input_line = new_text_field(screen.console.input_line.max_length);
    const protocol::TypingTrace trace = typing_trace(screen);
    reset_typing(screen);

    Console& console = screen.console;
    const SendTarget target = send_target(console);
    LineKind default_kind = 0;
    std::optional<std::string> partner;
    if (const auto* plain = std::get_if<send_to::Default>(&target))
        default_kind = plain->mode;
    else if (std::holds_alternative<send_to::Server>(target))
        default_kind = line_kind::channel;
    else if (const auto* direct = std::get_if<send_to::Private>(&target)) {
        default_kind = line_kind::private_message;
        partner = direct->partner;
    }

    const ChatLine line = parse_chat_line(typed, default_kind, chat_credentials(screen));
    if (line.prefix == account_data_prefix) {
        // The line is gone: not even the history keeps it, where Shift+Up
        // would bring the secret back.
        console.history_cursor = -1;
        open_dialog(screen.dialogs, dialog::MessageBox { std::string(account_warning_title), std::string(account_warning_text) });
        return;
    }
    push_input_history(console, typed);
    // A name typed in the line beats the tab's partner: on Bob's tab "*Ann* hi" goes to Ann, plain
    // "hi" to Bob.
    std::optional<std::string_view> receiver = line.receiver;
    if (!receiver && partner)
        receiver = *partner;

    const Channel& channel = current_channel(console);
    const auto* server = std::get_if<channel_kind::Server>(&channel.kind);
    // Tested before the message, so a bare "#c" or "#d" outside a server channel's tab also gets
    // the notice.
    if (!server && (line.kind == 10 || line.kind == 14)) {
        screen.effects.status_line = StatusLine { "This is not a chat channel.", clock_ms(screen) };
        return;
    }
    if (!line.message)
        return;
    const std::string_view message = *line.message;
    // With an own channel open, the whole message is taken as the player's name. Without one, the
    // line goes on to the switch with kind 0 from letter_kind.
    if ((line.prefix == 'I' || line.prefix == 'X') && owned_private_channel(console)) {
        if (line.prefix == 'I')
            push_command(screen.outbox, protocol::client::InviteToChannel { std::string(message) });
        else
            push_command(screen.outbox, protocol::client::ExcludeFromChannel { std::string(message) });
        return;
    }
    switch (line.kind) {
    case line_kind::say:
    case line_kind::whisper:
    case line_kind::yell:
        // The cast needs the say, whisper and yell line kinds to have the same numbers as the
        // protocol's talk kinds.
        say(screen, protocol::TalkKind(line.kind), {}, 0, message, trace);
        break;
    case line_kind::channel:
        if (server)
            say(screen, protocol::TalkKind::Channel, {}, server->id, message, trace);
        break;
    case line_kind::private_message:
        if (receiver)
            send_private_message(screen, *receiver, message, trace);
        break;
    default:
        // The other kinds the prefixes name are not sent by players.
        break;
    }
}

void set_input_line(GameScreen& screen, uint8_t source, std::string_view text, SendNow send)
{
    replace_line_text(screen.console.input_line, text);
    reset_typing(screen);
    // Must follow reset_typing, which clears these two fields. A send right after it reports the
    // hotkey with no keystrokes.
    screen.keyboard.line_from_hotkey = true;
    screen.keyboard.line_hotkey = source;
    if (send == SendNow::Yes)
        send_input_line(screen);
}

void use_hotkey(GameScreen& screen, const render::Assets& assets, int32_t input_width, size_t index)
{
    if (index >= HOTKEY_COUNT)
        return;
    const Hotkey entry = screen.settings.options.wasd_hotkeys[index];
    if (entry.text.empty() || !current_channel(screen.console).joined)
        return;
    set_input_line(screen, uint8_t(HOTKEY_COUNT + index), entry.text, entry.send_at_once ? SendNow::Yes : SendNow::No);
    // Under a key map, text left for editing turns typing mode on, and text sent at once turns it
    // off.
    if (screen.key_map)
        screen.keyboard.typing_mode = !entry.send_at_once;
    screen.input_seen = true;
    // The cursor stays in view: the first shown character moves right until
    // the text up to the cursor fits.
    TextField& field = screen.console.input_line;
    const render::Font& font = render::font_by_number(assets, console_font_number);
    const int32_t room = input_width - 33;
    while (field.first_visible < field.cursor) {
        const std::string_view shown = render::char_range(field.text, size_t(field.first_visible), size_t(field.cursor));
        if (render::text_width(font, shown) <= room)
            break;
        ++field.first_visible;
    }
}

void close_current_channel(GameScreen& screen)
{
    const std::optional<Channel> removed = remove_current_channel(screen.console);
    if (!removed)
        return;
    // Private tabs close without a command. Server channel 3 sends one in either case, channel 12
    // only while still joined.
    const auto* server = std::get_if<channel_kind::Server>(&removed->kind);
    if (server && (server->id < 8 || removed->joined))
        push_command(screen.outbox, protocol::client::LeaveChannel { server->id });
}

bool may_report_violations(const GameScreen& screen)
{
    return std::ranges::any_of(screen.world.rights, [](uint8_t byte) { return byte != 0; });
}

// The order of the tests decides. Kinds 9 to 12 are shown whoever speaks. While the white list is
// active, its names and, if allowed, the VIPs are exempt even when they are also on the ignore
// list; being absent from it hides nobody by itself. The switches for yells and private messages
// come last and need ignore_active.
bool is_ignored(const GameScreen& screen, LineKind kind, std::string_view name)
{
    if (kind >= 9 && kind <= 12)
        return false;
    const Options& options = screen.settings.options;
    const auto named = [&](std::string_view entry) { return names_equal_ignore_case(entry, name); };
    if (options.white_list_active) {
        if (options.allow_vips
            && std::ranges::any_of(screen.world.vips, [&](const auto& vip) { return named(vip.second.name); }))
            return false;
        if (std::ranges::any_of(options.white_list, named))
            return false;
    }
    if (!options.ignore_active)
        return false;
    if (std::ranges::any_of(options.ignore_list, named))
        return true;
    if (kind == line_kind::yell && options.ignore_yelling)
        return true;
    return kind == line_kind::private_message && options.ignore_private_messages;
}

// Asks is_ignored with kind 0, the same question the console's menu asks for its Ignore or
// Unignore label, so label and effect agree.
bool toggle_ignore(GameScreen& screen, std::string_view name)
{
    std::vector<std::string>& list = screen.settings.options.ignore_list;
    if (is_ignored(screen, 0, name)) {
        remove_ignored(list, name);
        return false;
    }
    // The name can be listed already although is_ignored said no, for example while ignore_active
    // is off; the check avoids a second entry.
    if (std::ranges::none_of(list, [&](const std::string& entry) { return equal_ascii_folded(entry, name); }))
        list.emplace_back(name);
    return true;
}

void remove_ignored(std::vector<std::string>& ignore_list, std::string_view name)
{
    std::erase_if(ignore_list, [&](const std::string& entry) { return equal_ascii_folded(entry, name); });
}

} // namespace qm::client
