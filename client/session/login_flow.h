#pragma once
// The game screen's side of logging in, as the player asks for it: the
// log-in at the login server, the character list, the connection to a
// game world, the wait notice's cancel and the login menu's actions, and
// the kept password. What the connection answers is handled in
// applier/session_events.h.
//
// Nothing here touches a socket: requests are queued on the screen's
// `connection_requests` and commands on its `commands`, which the tick
// hands to the network side. The functions take the parts of the screen
// they change, most of them as the `SessionParts` the screen fills
// (`session_parts`, game_screen.h).
//
// The password: it is kept on the screen only while something can still use
// it (a game-world connection or the game itself, a character switch, a
// character list open or queued, a waiting list that retries), never
// shown, logged or written, and wiped in place (not merely freed) when
// nothing can use it any more, when a new log-in replaces it, and at quit.
//
// Everything runs on the main thread.

#include "client/clock/screen_time.h"
#include "client/net/session_types.h"
#include "client/screen/login_state.h"
#include "protocol/client_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

struct DialogState;
struct LinkMonitor;
struct Outbox;

// How long the character list stays open by itself.
inline constexpr ScreenMs character_list_time_ms = 30000;
// How long a character switch waits for the server to end the old session.
inline constexpr ScreenMs character_switch_time_ms = 5000;
// How long the "Please wait" notice before the character list stays.
inline constexpr ScreenMs character_list_wait_ms = 2000;
// The login menu's buttons, by their code.
enum class LoginMenuCode : uint8_t {
    EnterGame = 0,
    AccessAccount = 1,
    Options = 2,
    Info = 3,
    Recordings = 4,
    ExitGame = 5,
};

// The leading decimal digits of the typed account text, modulo 2^32; 0
// without digits.
uint32_t account_number_of(std::string_view account_text);

// A message of the day: "{number}\n{text}". None without a line break; the
// number is the leading digits before it (modulo 2^32).
struct MessageOfTheDay {
    uint32_t number = 0;
    std::string text;
};
std::optional<MessageOfTheDay> split_message_of_the_day(std::string_view);


// The log-in dialog's action: the typed account text and password.
void start_login(const SessionParts&, std::string_view account_text, std::string_view password);

// The character list's action; an index past the list does nothing.
void choose_character(const SessionParts&, size_t index);

// Connects to the chosen character's game world.
void connect_game_world(const SessionParts&);

// The character list, open for its time.
void open_character_list(DialogState&, ScreenMs now_ms);

// The "Please wait" notice, then the character list behind it.
void wait_for_character_list(DialogState&, ScreenMs now_ms);

// The wait notice's Cancel: ends the connection being made.
void abort_connection(const SessionParts&);


// A button of the login screen's menu.
void login_menu_action(const SessionParts&, LoginMenuCode);

// Takes the whole command queue for sending, noting each command in the
// link monitor with the player the world knows.
std::vector<protocol::ClientCommand> take_commands(Outbox&, LinkMonitor&, const state::WorldState&, ScreenMs now_ms);

// Whether anything can still use the kept password.
bool password_in_use(SessionPhase, const LoginState&, const DialogState&);

// Wipes the kept password in place and forgets it.
void wipe_password(LoginState&);

// Wipes the password once nothing can use it any more; run every tick.
void forget_unused_password(const SessionParts&);

// Overwrites the bytes of a secret before it is dropped, so that no copy
// of it lingers in freed memory.
void wipe_secret(std::string&);

} // namespace qm::client
