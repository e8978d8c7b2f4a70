#pragma once
// Walking: steps by keys, the auto-walk to a clicked field with its path
// finder, and the commands that end an auto-walk.
//
// FIXME: steps, paths, confirmations and refusals come with the walking
// work; until then `push_walking_command` only ends the auto-walk before it
// queues the command.

#include "client/screen/screen_time.h"
#include "content/appearance.h"
#include "protocol/client_commands.h"
#include "types/position.h"

#include <cstdint>

namespace qm::client {

struct GameScreen;

// A step of the player begins: predicted here, or reported by the server.
// A step equal to the predicted offset only confirms it.
void start_player_step(GameScreen&, uint32_t player_id, int32_t dx, int32_t dy, int32_t ground_speed, ScreenMs now);

// Turns a creature (0 north, 1 east, 2 south, 3 west) in the world and in
// its tile.
void set_creature_direction(GameScreen&, uint32_t creature_id, uint8_t direction);

// Starts walking to a position; clicks on the map pass avoid-unknown 0 and
// plan-diagonal 1, clicks on the mini-map 1 and 1. Nothing without the
// player's position.
// FIXME: the stand-in only sets the destination and plans when no path is
// being walked; a repeated destination, the walkability of a near field and
// the stop of a path under way come with the walking work.
void walk_to(GameScreen&, const content::AppearanceTable& items, Position destination, uint8_t avoid_unknown,
    uint8_t plan_diagonal);

// Plans the walk to `walk_target` anew; true when a path was started.
// FIXME: the stand-in only forgets the path and starts none.
bool plan_walk(GameScreen&, const content::AppearanceTable& items);

// Queues the planned path: one step, or the list of steps.
void send_walk_path(GameScreen&);

// Queues a command that ends the auto-walk being walked (attack, look, ...).
void push_walking_command(GameScreen&, protocol::ClientCommand);

} // namespace qm::client
