#pragma once
// The game screen's side of what a connection does: the login server's
// replies, the batches of the game world (the first of which enters the
// game), the server's text, failures and the end of a connection, and the
// watchdog that gives a silent connection up.
//
// Session events come in one by one through `handle_session_event`,
// already filtered to the current connection; entering and leaving the
// game rebuild the screen around what outlives a game world.
//
// Everything runs on the main thread.

#include "client/clock/screen_time.h"
#include "client/net/session_types.h"

#include <string_view>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// The watchdog's limit without a ping period, and its least limit with one.
inline constexpr ScreenMs watchdog_silence_ms = 45000;
inline constexpr ScreenMs watchdog_least_limit_ms = 15000;

inline constexpr std::string_view watchdog_line = "nothing from the game server for too long: the connection is given up\n";

// One event of the current connection (or the message of the day), which
// arrived at `arrival_ms` on the game clock.
void handle_session_event(GameScreen&, const SessionEventKind&, ScreenMs arrival_ms, const render::Assets&);

// The watchdog: gives a silent game connection up; true when it did.
bool check_connection_alive(GameScreen&, ScreenMs now_ms);

} // namespace qm::client
