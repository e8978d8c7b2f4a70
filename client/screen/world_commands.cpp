/*
 * Queues the player's commands on creatures and things, and keeps the auto-walk consistent with
 * them. `move_thing` and `toggle_attack` build their command and hand it to
 * `push_walking_command`, which asks `ends_auto_walk` whether the walk must be dropped before the
 * command enters the outbox. Attack and follow marks are changed locally at once, without waiting
 * for an answer.
 */
#include "client/screen/world_commands.h"

#include "client/net/outbox.h"
#include "client/screen/walking_state.h"
#include "client/view/effects_state.h"
#include "render/assets.h"

#include <type_traits>
#include <variant>

namespace qm::client {

namespace {

namespace command = protocol::client;
using protocol::creature_object_id;

// Commands that act on a thing lying in the world take the player there,
// so an auto-walk must not carry on; things in the inventory or an open
// container are reached from where the player stands.
bool ends_auto_walk(const protocol::ClientCommand& command)
{
    const auto on_map = [](const protocol::ItemPlace& place) {
        return std::holds_alternative<protocol::ItemPlaceMap>(place);
    };
    return std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // An id of 0 means stop, which takes the player nowhere, so the walk goes on. For
            // UseWith and MoveThing the source place alone counts: dropping an inventory item on
            // the ground does not end the walk. A command type not named here falls through to
            // false.
            if constexpr (std::is_same_v<C, command::Attack> || std::is_same_v<C, command::Follow>)
                return c.creature_id != 0;
            else if constexpr (std::is_same_v<C, command::UseItem> || std::is_same_v<C, command::UseOnCreature> || std::is_same_v<C, command::RequestTrade>)
                return on_map(c.place);
            else if constexpr (std::is_same_v<C, command::UseWith> || std::is_same_v<C, command::MoveThing>)
                return on_map(c.from);
            else
                return false;
        },
        command);
}

} // namespace

// The step count and the stop mark describe the path, so they go with it. The offset stays,
// because steps already sent still await their confirmation.
void end_auto_walk(Walking& walking)
{
    walking.target.reset();
    walking.path.clear();
    walking.steps_taken = 0;
    walking.stop_sent = false;
}

void push_walking_command(Walking& walking, Outbox& outbox, protocol::ClientCommand command)
{
    // The check has to come first, since the push below moves the command away.
    if (ends_auto_walk(command))
        end_auto_walk(walking);
    push_command(outbox, std::move(command));
}

void move_thing(const ThingCommandParts& parts, const render::Assets& assets, const protocol::ItemPlace& from, uint16_t object_id,
    uint8_t stack_position, const protocol::ItemPlace& to, uint8_t count)
{
    // A creature's id stands for no item, so the item table is not consulted for it. An item
    // without an appearance entry is sent too. A refused move returns before the push and so
    // leaves an auto-walk running.
    if (object_id != creature_object_id)
        if (const content::Appearance* appearance = content::find_appearance(assets.appearances.items, object_id);
            appearance && appearance->not_moveable) {
            parts.effects.status_line = StatusLine { not_moveable_text, parts.now };
            return;
        }
    push_walking_command(parts.walking, parts.outbox, protocol::client::MoveThing { from, object_id, stack_position, to, count });
}

void toggle_attack(CombatState& combat, Walking& walking, Outbox& outbox, uint32_t creature_id)
{
    // With 7 under attack, passing 7 clears the mark and sends 0, while passing 9 switches to 9
    // and sends 9. An empty mark equals no id.
    if (combat.attack_id == creature_id)
        combat.attack_id.reset();
    else
        combat.attack_id = creature_id;
    combat.follow_id.reset();
    // The command's 0 stops the attack.
    push_walking_command(walking, outbox, command::Attack { combat.attack_id.value_or(0) });
}

// The enumerators' numeric values are what is sent, so renumbering them would change the command.
protocol::client::SetModes modes_command(const CombatState& combat)
{
    return { uint8_t(combat.fight_mode), uint8_t(combat.chase), uint8_t(combat.secure) };
}

} // namespace qm::client
