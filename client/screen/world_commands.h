#pragma once
// The player's commands on things in the world: queued like any other, but
// a command that acts on a thing lying in the world first ends an
// auto-walk, and a thing that cannot be moved is not asked to move.
//
// Rules: these only change the screen's walking state, combat state,
// status line and outbox, which they take as parts; the server decides
// whether a command succeeds.

#include "client/clock/screen_time.h"
#include "client/ui/combat_state.h"
#include "protocol/client_commands.h"

#include <cstdint>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct Outbox;
struct Walking;
struct WorldEffects;

// What moving a thing changes of the screen: the auto-walk the move ends,
// the outbox it goes to, and the status line a refused move writes at the
// clock. The screen fills it (`thing_command_parts`, game_screen.h) for one
// call.
struct ThingCommandParts {
    Walking& walking;
    Outbox& outbox;
    WorldEffects& effects;
    ScreenMs now = 0;
};

// Forgets the auto-walk's destination and path.
void end_auto_walk(Walking&);

// Queues a command of the player's, and first ends an auto-walk when the
// command acts on a thing in the world (attack, follow, use, move, trade
// from the map): it takes the player there, so the walk must not carry on.
// Commands that never touch the world need only `push_command`.
void push_walking_command(Walking&, Outbox&, protocol::ClientCommand);

// Sends the move, or refuses an item that cannot be moved with "You cannot
// move this object.". The count dialog's confirmation moves through here.
void move_thing(const ThingCommandParts&, const render::Assets&, const protocol::ItemPlace& from, uint16_t object_id,
    uint8_t stack_position, const protocol::ItemPlace& to, uint8_t count);

// Attacks the creature, or stops attacking it when it is the one attacked,
// and stops following.
void toggle_attack(CombatState&, Walking&, Outbox&, uint32_t creature_id);

// The modes as the SetModes command carries them.
protocol::client::SetModes modes_command(const CombatState&);

inline constexpr const char* not_moveable_text = "You cannot move this object.";

} // namespace qm::client
