#pragma once
// The outbox: what the game screen hands the shell each turn. Commands for
// the game server, requests for the network thread, web addresses to open,
// text for the clipboard, the full-screen switch and the update request.
//
// The screen only fills it; the shell drains it after every turn and does
// the I/O, so no game-screen operation touches the network, the clipboard
// or the window itself. Records only, besides queueing a command.

#include "client/net/session_types.h"
#include "protocol/client_commands.h"

#include <optional>
#include <string>
#include <vector>

namespace qm::client {

struct Outbox {
    std::vector<protocol::ClientCommand> commands;      // For the game server; drained by the shell each turn.
    std::vector<ConnectionRequest> connection_requests; // For the network thread; drained by the shell.
    std::vector<std::string> links;                     // Web addresses to open, drained by the shell.
    std::optional<std::string> clipboard_text;          // Text to put on the clipboard; taken by the window handler.
    bool fullscreen = false;                            // The full-screen switch, applied by the window handler.
    bool update_requested = false;                      // The update dialog asks for the download.
};

// Appends a command to the outgoing queue. A player's action on a thing in
// the world also ends an auto-walk: such commands go through
// `push_walking_command` (screen/world_commands.h), which does both.
void push_command(Outbox&, protocol::ClientCommand);

} // namespace qm::client
