#pragma once
// Walking: steps by keys, the auto-walk to a clicked field with its path
// finder, and the commands that end an auto-walk.
//
// FIXME: steps, paths, confirmations and refusals come with the walking
// work; until then `push_walking_command` only ends the auto-walk before it
// queues the command.

#include "protocol/client_commands.h"

namespace qm::client {

struct GameScreen;

// Queues a command that ends the auto-walk being walked (attack, look, ...).
void push_walking_command(GameScreen&, protocol::ClientCommand);

} // namespace qm::client
