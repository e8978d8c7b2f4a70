#pragma once
// The log-in's part of the game screen: the password while something can
// still use it, the character list, the message of the day, the account and
// a pending character switch, and the connection phase of the session.
//
// It outlives a game world: entering the game moves it whole into the fresh
// screen. Records only; the login flow (login_flow.h) works on them.
//
// `SessionParts` is what the login flow changes of the rest of the screen:
// the phase, the dialogs its notices and lists open in, the outbox its
// requests go to, the recordings the login menu lists, and the console's
// input line, which takes the focus when the last dialog closes. The
// screen fills it (`session_parts`, game_screen.h) for one call; it
// refers to the screen's records and lives no longer than that call.

#include "client/clock/screen_time.h"
#include "client/net/session_types.h"
#include "client/screen/dialog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

struct DialogState;
struct Outbox;
struct ProductPages;
struct Recordings;

// The connection phase of the session.
enum class SessionPhase : uint8_t {
    Idle = 0,
    LoggingIn = 1,
    LoginServerConnected = 2,
    LoginReplyReceived = 3,
    ConnectingToWorld = 4,
    WorldConnected = 5,
    FirstBatchReceived = 6, // In the game from here on.
    InGame = 7,
};

bool is_in_game(SessionPhase);

// What the login flow keeps of a log-in besides the password, which is the
// login state's `password` alone.
struct PendingLogin {
    std::string account; // The account number as typed.
};

struct LoginState {
    std::string password;                      // Typed at login; wiped when nothing can use it.
    std::vector<CharacterEntry> characters;    // The login server's character list.
    uint32_t motd_number = 0;                  // The last message of the day's number.
    std::optional<std::string> motd_text;      // Its text.
    bool switch_pending = false;               // A character switch waits for the logout.
    ScreenMs switch_deadline = 0;              // Until when it waits.
    size_t chosen_character = 0;               // Index into `characters`.
    uint32_t account_number = 0;               // The account number in use.
    uint16_t premium_days = 0;                 // 0 free, 65535 unlimited.
    bool quit_requested = false;               // The login menu's Exit Game.
    std::optional<PendingLogin> pending_login; // The account text of the last log-in.
};

struct SessionParts {
    SessionPhase& session_phase; // The connection phase.
    LoginState& login;           // The password, the characters, the account.
    DialogState& dialogs;        // Where the notices and the character list open.
    DialogFocus focus;           // Who takes the focus when the last dialog closes.
    Outbox& outbox;              // Connection requests and commands.
    const ProductPages& pages;   // The site the login menu opens.
    Recordings& recordings;      // The folder the login menu lists.
    ScreenMs now = 0;            // The game clock.
};

} // namespace qm::client
