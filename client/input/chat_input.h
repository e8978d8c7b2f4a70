#pragma once
// The console's input line turned into talk: the prefixes a player types
// (#-letters, *name*, @name@, $name$), the refusal of lines that hold the
// player's own account data, the command that says, whispers, yells,
// talks in a channel or sends a private message, the hotkeys that fill the
// line, the ignore and white lists, and how player names compare.
//
// Rules: a line holding the account number or the password never leaves
// the client (only non-empty credentials are searched for: an empty one
// would match every line). Player names compare with A-Z and the Latin-1
// capitals folded (`names_equal_ignore_case`), except that adding to and
// removing from the ignore list fold ASCII letters only.

#include "client/console/console.h"
#include "protocol/client_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;
struct TextField;

// What a typed line asks for; the texts borrow from the typed line.
struct ChatLine {
    LineKind kind = 0;                      // The caller's default unless a prefix sets it.
    std::optional<std::string_view> receiver; // A name between two equal delimiters.
    uint32_t prefix = 0;                    // 0 none; the "#" letter in capitals; the name's delimiter; account_data_prefix.
    std::optional<std::string_view> message; // The rest without its leading blanks; none when nothing is left.

    friend bool operator==(const ChatLine&, const ChatLine&) = default;
};

// The prefix of a line that holds the player's account data.
inline constexpr uint32_t account_data_prefix = 0xFFFFFFFF;

struct ChatCredentials {
    std::string_view account;  // The account number as typed at login.
    std::string_view password; // The password typed at login.
};

ChatLine parse_chat_line(std::string_view text, LineKind default_kind, std::optional<ChatCredentials>);

// Sends the input line as talk for the current channel and its prefixes,
// then clears it; the raw line goes into the history.
void send_input_line(GameScreen&);

enum class SendNow : uint8_t { No = 0, Yes = 1 };

// Forgets the input line's typing statistics and where its text came from.
void reset_typing(GameScreen&);

// The line shows the text with the cursor at its end and nothing selected.
void replace_line_text(TextField&, std::string_view text);

// The line becomes the text with the cursor at its end, marked as filled
// by the hotkey `source` (0-35 plain hotkeys, 36-71 walking-keys mode).
void set_input_line(GameScreen&, uint8_t source, std::string_view text, SendNow);

// A walking-keys-mode hotkey (0-35) into the line, sent when its entry
// says so; nothing for an empty entry or a channel that was closed.
void use_hotkey(GameScreen&, const render::Assets&, int32_t input_width, size_t index);


// Closes the current tab; a server channel below 8, or one still joined,
// is also left towards the server.
void close_current_channel(GameScreen&);

// Whether the server gave the player any rule-violation report right.
bool may_report_violations(const GameScreen&);

// Whether talk of that kind from that name is hidden.
bool is_ignored(const GameScreen&, LineKind, std::string_view name);

// Puts the name on the ignore list or takes it off; true when it is now
// ignored.
bool toggle_ignore(GameScreen&, std::string_view name);

// Drops every entry equal to the name with ASCII letters folded.
void remove_ignored(std::vector<std::string>& ignore_list, std::string_view name);

// The input line's typing statistics as the wire carries them.
protocol::TypingTrace typing_trace(const GameScreen&);

// A private message to the receiver.
protocol::client::Say private_message_command(std::string_view text, const protocol::TypingTrace&,
    std::string_view receiver);

} // namespace qm::client
