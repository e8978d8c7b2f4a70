#pragma once
// Walking: steps by keys, the auto-walk to a chosen field with its path
// finder, the predicted steps, and the command pusher that ends an
// auto-walk when the player turns to another action.
//
// The client predicts its own steps: a step starts its animation at once
// and its offset is kept in `Walking::offset` until the server confirms it
// (`start_player_step` with the same offset). Farther destinations are
// planned by `find_path` in parts of at most ten steps; while a part is
// walked one step starts each time the previous step's time is over and the
// server has confirmed it (`walk_tick`). A new destination while a part is
// still being walked sends a stop first; the server's answer plans anew.
//
// Rules: nothing here touches the network; commands go to the screen's
// queue. Refusals show on the status line ("Sorry, not possible." and the
// path finder's texts); a next field that turns out unknown, not ground or
// too high stops a path silently.

#include "client/clock/screen_time.h"
#include "client/screen/world_commands.h"
#include "content/appearance.h"
#include "protocol/client_commands.h"
#include "types/position.h"

#include <cstdint>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

struct GameScreen;

// Whether even a diagonal neighbour is planned by the search (it may be
// cheaper as two straight steps) instead of stepped to directly.
enum class PlanDiagonal : uint8_t { No = 0, Yes = 1 };
// Whether `is_walkable` also lets a high pile below or under the player
// make an unknown field walkable.
enum class FloorCheck : uint8_t { Without = 0, With = 1 };

inline constexpr std::string_view not_possible_text = "Sorry, not possible.";

// A walking key: one field from where the player will stand once the
// predicted steps are confirmed. An arrow key plans diagonals, a keypad
// diagonal steps straight to its field.
void walk_step(GameScreen&, const content::AppearanceTable& items, int32_t dx, int32_t dy, PlanDiagonal);

// Starts walking to a position; clicks on the map pass avoid-unknown 0 and
// plan-diagonal 1, clicks on the mini-map 1 and 1 (1: never step onto a
// destination the automap does not know; 1: even a diagonal neighbour is
// searched). A destination near the player that cannot be stepped onto is
// refused with "Sorry, not possible.". Nothing without the player's position.
void walk_to(GameScreen&, const content::AppearanceTable& items, Position destination, uint8_t avoid_unknown,
    uint8_t plan_diagonal);

// Once per tick: starts the path's next step when the previous one is over,
// or plans the next part of a longer walk.
void walk_tick(GameScreen&, const content::AppearanceTable& items);

// Plans the walk to `Walking::target` anew from where the player will stand;
// true when a path was started (its first step taken).
bool plan_walk(GameScreen&, const content::AppearanceTable& items);

// Starts the next step of `Walking::path`: predicted, animated and counted.
void take_walk_step(GameScreen&, const content::AppearanceTable& items);

// Queues the planned path: one step, or the list of steps; ends a chase first.
void send_walk_path(GameScreen&);

// Walking ends a chase when the player asked for that ("Auto Chase Off"),
// and any following.
void stop_chase_for_walk(GameScreen&);

// A step of the player begins: predicted here, or reported by the server.
// A step equal to the predicted offset only confirms it.
void start_player_step(GameScreen&, uint32_t player_id, int32_t dx, int32_t dy, int32_t ground_speed, ScreenMs now);

// Turns a creature (0 north, 1 east, 2 south, 3 west) in the world and in
// its tile.
void set_creature_direction(state::WorldState&, uint32_t creature_id, uint8_t direction);

// Whether the player may step onto the field as far as the client knows: an
// unknown field is; a known one when nothing on it blocks (a creature does).
bool is_walkable(const state::WorldState&, const content::AppearanceTable& items, Position, FloorCheck);

// The items on the field's tile that raise what lies on them.
int32_t count_elevated_items(const state::WorldState&, const content::AppearanceTable& items, Position);

} // namespace qm::client
