#pragma once
// The log-in's part of the game screen: the password while something can
// still use it, the character list, the message of the day, the account and
// a pending character switch.
//
// It outlives a game world: entering the game moves it whole into the fresh
// screen. Records only; the login flow (login_flow.h) works on them.

#include "client/clock/screen_time.h"
#include "client/net/session_types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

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

} // namespace qm::client
