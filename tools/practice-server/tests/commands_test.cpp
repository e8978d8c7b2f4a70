// Every command a client can give, and what the practice world answers
// with: one row a case, the messages named in the order they come. Each
// case starts in a fresh world whose creatures stand still and whose clock
// moves only when the case lets time pass; every answer is applied to the
// client's own world model, as a client would.

#include "tools/practice-server/world.h"

#include "client-state/state.h"

#include "tools/practice-server/tests/catalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace qm;
using namespace qm::practice;
using namespace std::chrono_literals;
namespace client = qm::protocol::client;
namespace server = qm::protocol::server;

namespace {

using Messages = std::vector<protocol::ServerMessage>;

// A world, one player in it and the player's client model.
struct Scene {
    // Builds a scene in a fixed order: world, stack layers, timers, player, then one take(). The
    // log-in messages are already applied to the client model and dropped when the constructor
    // ends, so the first command a test gives returns its own answers and nothing left over from
    // entering.
    Scene()
        : world(generate_world(qm::practice::testing::practice_catalogue(), 11))
    {
        // Set before the first take(), so that the layers are in place when the log-in messages
        // are applied to the model.
        client.stack_layers = qm::practice::testing::practice_catalogue().layers;
        // Nothing moves by itself: no wandering, no light or pings.
        for (auto& [id, creature] : world.creatures)
            creature.next_move = 24h;
        // The companion has a walking timer of its own beside next_move, so stopping the creatures
        // in the loop above would not hold it at companion_home, where many cases expect to find
        // it.
        world.companion_next_walk = 24h;
        // A day is far beyond what the tests let pass: the longest case runs 2 seconds and then 60
        // more. A light change or a ping falling due inside a wait would otherwise appear among
        // the answers and break the exact comparison of names.
        world.next_light = world.next_ping = world.next_attack = 24h;
        // The player enters after the loop over the creatures, so its own next_move keeps what
        // enter_player gives it and is not pushed a day away with the others.
        player = enter_player(world, "Aldric");
        take();
    }

    // Empties the player's outbox and applies each message to the client model in the order sent.
    // Tests read the model after this, so a message left in the outbox is a change the model does
    // not know yet.
    Messages take()
    {
        Messages messages = take_outbox(world, player);
        for (const auto& message : messages)
            state::apply_message(client, message);
        return messages;
    }

    // Gives one command as the player and returns what it put in the outbox at once. The world's
    // clock does not move here, so an answer the companion gives after a delay shows up in a later
    // pass() instead.
    Messages command(const protocol::ClientCommand& command)
    {
        handle_command(world, player, command);
        return take();
    }

    // Lets the world's clock run on by `span`, a tenth of a second at a time.
    Messages pass(std::chrono::milliseconds span)
    {
        Messages messages;
        // The end is fixed once, before the clock moves, and the loop counts on advance_world to
        // carry world.time forward. A span that is no multiple of 100 ms is rounded up: 700 ms
        // takes 7 rounds, 250 ms would take 3 and end at 300 ms.
        for (const auto end = world.time + span; world.time < end;) {
            // advance_world takes the time to reach, not the time to add, hence the sum with the
            // present time.
            advance_world(world, world.time + 100ms);
            // The outbox is emptied after each tenth of a second, so the collected messages stay
            // in the order of the rounds that made them and the client model keeps pace. The
            // vector that take() returns lives until the loop ends, so its messages can be moved
            // out.
            for (auto& message : take())
                messages.push_back(std::move(message));
        }
        return messages;
    }

    // Walks each leg a step at a time and drops the answers. It has to return void because
    // ASSERT_NE returns from the function it stands in; a blocked step therefore ends this walk
    // but not its caller, which has to ask HasFatalFailure itself.
    void walk(std::initializer_list<std::pair<Direction, int>> legs)
    {
        for (const auto& [direction, steps] : legs)
            for (int step = 0; step < steps; ++step) {
                // Taken from the world and not from the client model, so a refused step is noticed
                // by the position that did not change, whatever was sent about it.
                const Position before = here();
                command(client::Step { direction });
                ASSERT_NE(here(), before) << "a step " << int(direction) << " from " << before.x << "," << before.y << "," << int(before.z);
            }
    }

    // Into the house, just inside its door.
    void enter_house() { walk({ { Direction::North, 3 }, { Direction::East, 7 }, { Direction::North, 2 } }); }

    // Uses the bag in inventory slot 3 and opens it as container 0, the fourth value. bag() and
    // bag_place() both rely on that number, so a case calls this before it uses either of them.
    void open_bag() { command(client::UseItem { protocol::ItemPlaceSlot { 3, 0 }, items::bag, 0, 0, std::nullopt }); }

    // Where the world has the player, which is the position the cases check. It throws once the
    // player has left the world.
    Position here() const { return world.creatures.at(player).position; }
    const Creature& creature(uint32_t id) const { return world.creatures.at(id); }
    uint32_t companion() const { return world.companion_id; }
    // The first monster met in the creature map, or 0 when there is none. It is looked up on each
    // call because the world hands out the ids.
    uint32_t monster() const
    {
        for (const auto& [id, creature] : world.creatures)
            if (creature.kind == CreatureKind::Monster)
                return id;
        return 0;
    }

    // The stack position of the first item of this type on the tile.
    uint8_t stack_of(const Position& position, uint16_t item_id) const
    {
        // Reads the world's tile and not the client's copy, since the world is what will judge the
        // stack position in the command. A position without a tile throws.
        const state::Tile& tile = world.tiles.at(position);
        for (size_t index = 0; index < tile.stack.size(); ++index)
            if (const auto* item = std::get_if<protocol::ItemThing>(&tile.stack[index]); item && item->item_id == item_id)
                return uint8_t(index);
        // A missing item marks the test as failed but lets it run on with position 0. That makes
        // the lookup usable as a check by itself: the bench case calls it for bench_south and
        // ignores the result.
        ADD_FAILURE() << "no item " << item_id << " at " << position.x << "," << position.y;
        return 0;
    }

    // Like stack_of, but for a creature, found through its own position. It is silent when the
    // creature is not in the stack and returns 0, so a wrong result shows only in the answer to
    // the command built from it.
    uint8_t creature_stack(uint32_t id) const
    {
        const state::Tile& tile = world.tiles.at(creature(id).position);
        for (size_t index = 0; index < tile.stack.size(); ++index)
            if (const auto* thing = std::get_if<protocol::CreatureThing>(&tile.stack[index]); thing && thing->id == id)
                return uint8_t(index);
        return 0;
    }

    // What the client believes is in the bag, built up from container messages alone. It throws
    // when container 0 is not open. Comparing this instead of the world's own list also proves
    // that the right updates were sent.
    const std::vector<protocol::Thing>& bag() const { return client.containers.at(0).items; }

    // The server's side of the scene. Checks on silent commands, such as the modes, read it
    // directly because no message tells of the change.
    World world;
    // The client's side, changed after construction by the messages take() applies. Where it
    // differs from the world, a message was missing or wrong.
    state::WorldState client = state::new_world_state();
    uint32_t player = 0;
};

// Turns messages into their names, in order, so that a mismatch with a row's answers prints as two
// readable lists.
std::vector<std::string> names_of(const Messages& messages)
{
    std::vector<std::string> names;
    for (const auto& message : messages)
        names.emplace_back(protocol::server_message_name(message));
    return names;
}

// Picks out the messages of one type in the order they came. They are copied, so the result stays
// good after a temporary message list is gone, as in all_of<server::VipStatus>(scene.take()).
template<typename T>
std::vector<T> all_of(const Messages& messages)
{
    std::vector<T> found;
    for (const auto& message : messages)
        if (const auto* wanted = std::get_if<T>(&message))
            found.push_back(*wanted);
    return found;
}

// The one text among the messages.
std::string text_of(const Messages& messages)
{
    // When there is not exactly one text the result is a count such as "(0 texts)" or "(2 texts)".
    // A comparison with the expected words then fails and says why, without reading past the end.
    const auto texts = all_of<server::TextMessage>(messages);
    return texts.size() == 1 ? texts[0].text : "(" + std::to_string(texts.size()) + " texts)";
}

// A place inside the bag once it is open as container 0; index counts from the front. In a fresh
// scene 0 is the coins, 1 the vial, 2 the key and 3 the rope. Whatever enters the bag at the front
// shifts these numbers.
protocol::ItemPlace bag_place(uint8_t index)
{
    return protocol::ItemPlaceSlot { 64, index };
}

protocol::ItemPlace on_map(Position position)
{
    return protocol::ItemPlaceMap { position };
}

// A Say with the receiver filled in and the fields it does not set left at their defaults. The
// receiver goes by name, where commands such as Follow and Attack take a creature id.
client::Say private_message(std::string receiver, std::string text)
{
    client::Say say;
    say.kind = protocol::TalkKind::PrivateMessage;
    say.receiver = std::move(receiver);
    say.text = std::move(text);
    return say;
}

// One row of the table. The test runs its parts in this order: before, command, the wait, the
// comparison with answers, check. Members left out at the end of a row keep their defaults, so a
// plain row stops after answers.
struct Case {
    const char* what;
    // What this step causes is taken from the outbox as it goes, by walk(), command() or pass(),
    // and so does not count among the answers.
    std::function<void(Scene&)> before;                  // Brings the world to where the command matters.
    // A function and not a ready command, because creature ids, stack positions and window numbers
    // are known only after before has run in this row's own scene.
    std::function<protocol::ClientCommand(Scene&)> command;
    // The full list, compared exactly: one message too many fails the row just as a missing one
    // does.
    std::vector<std::string> answers;                    // By message name, in order.
    // Needed where the companion or a walk acts on the clock. With 0 no time passes, and only what
    // the command caused at once is compared.
    std::chrono::milliseconds wait { 0 };                // Time let pass after the command; its messages count too.
    // Gets the scene as it stands after the wait, with the compared messages. It may give more
    // commands or let more time pass; what those send is no longer held against answers.
    std::function<void(Scene&, const Messages&)> check;  // What else must hold.
};

const auto nothing = [](Scene&) { };
const auto none = std::vector<std::string> {};

// The table itself. Each row gets its own Scene, so rows do not depend on their order, but
// together they have to use every kind of ClientCommand or the count at the end of the test fails.
std::vector<Case> cases()
{
    return {
        { "the answer to a ping", nothing, [](Scene&) { return client::Blank {}; }, none },
        { "logging out", nothing, [](Scene&) { return client::Logout {}; }, none,
            0ms, [](Scene& s, const Messages&) { EXPECT_TRUE(s.world.viewers.at(s.player).closing); } },
        { "a step", nothing, [](Scene&) { return client::Step { Direction::North }; }, { "CreatureMove", "MapSlice" } },
        { "a step into the sea", [](Scene& s) { s.walk({ { Direction::North, 14 } }); },
            [](Scene&) { return client::Step { Direction::North }; }, { "CancelWalk" } },
        { "a turn", nothing, [](Scene&) { return client::Turn { protocol::Facing::East }; }, { "CreatureTurn" } },
        { "a path", nothing, [](Scene&) { return client::WalkPath { { Direction::North, Direction::North } }; },
            { "CreatureMove", "MapSlice", "CreatureMove", "MapSlice" } },
        { "stopping a walk stops following", [](Scene& s) { s.command(client::Follow { s.companion() }); },
            [](Scene&) { return client::StopWalk {}; }, none, 2000ms,
            [](Scene& s, const Messages&) { EXPECT_EQ(s.here(), arrival_point); } },
        { "stopping everything", [](Scene& s) { s.command(client::Attack { s.monster() }); }, [](Scene&) { return client::Stop {}; }, none,
            0ms, [](Scene& s, const Messages&) { EXPECT_EQ(s.world.viewers.at(s.player).attack_target, 0u); } },
        { "talk, and Mira's answer", nothing,
            [](Scene&) {
                // Only the text is set, so the talk keeps the default kind. Both Speech messages
                // come without a wait: Mira answers within the same command, unlike the companion,
                // whose answers need time to pass.
                client::Say say;
                say.text = "hello";
                return say;
            },
            { "Speech", "Speech" } },
        { "a private message to the companion, answered", nothing, [](Scene&) { return private_message("Tamsin", "how are you?"); }, { "Speech" },
            2000ms, [](Scene&, const Messages& m) {
                // The single Speech is the companion's answer: the player's own private message is
                // not sent back to them. The size is asserted first because the lines below read
                // element 0.
                const auto speech = all_of<server::Speech>(m);
                ASSERT_EQ(speech.size(), 1u);
                EXPECT_EQ(speech[0].speaker, "Tamsin");
                EXPECT_EQ(speech[0].kind, 4);
                // Just the player's name is looked for, so the rest of the answer can be reworded
                // without touching the test.
                EXPECT_NE(speech[0].text.find("Aldric"), std::string::npos) << speech[0].text;
            } },
        { "talk in a channel not joined", nothing,
            [](Scene&) {
                // The channel number counts because the kind is Channel. A fresh player has not
                // joined channel 1, so the line is refused with a text and no Speech comes back.
                client::Say say;
                say.kind = protocol::TalkKind::Channel;
                say.channel = 1;
                say.text = "anyone?";
                return say;
            },
            { "TextMessage" } },
        { "the modes", nothing, [](Scene&) { return client::SetModes { 1, 1, 0 }; }, none,
            0ms, [](Scene& s, const Messages&) {
                // Setting the modes is not answered, so the stored values are read from the
                // viewer: { 1, 1, 0 } has to become fight 1, chase on, secure off.
                const Modes& modes = s.world.viewers.at(s.player).modes;
                EXPECT_EQ(modes.fight, 1);
                EXPECT_TRUE(modes.chase);
                EXPECT_FALSE(modes.secure);
            } },
        { "an attack on the monster", nothing, [](Scene& s) { return client::Attack { s.monster() }; }, none },
        { "chasing the attacked monster walks up to it", [](Scene& s) { s.command(client::SetModes { 2, 1, 1 }); },
            [](Scene& s) { return client::Attack { s.monster() }; }, { "CreatureMove", "MapSlice", "MapSlice", "CreatureMove", "MapSlice", "MapSlice" }, 700ms,
            [](Scene& s, const Messages&) {
                // The 700 ms before this check show two diagonal steps, each a CreatureMove with
                // two MapSlices because a diagonal uncovers both a row and a column. The monster
                // stands still in a Scene, so the place noted here holds for the rest of the
                // chase.
                const Position lair = s.creature(s.monster()).position;
                // Time for the rest of the way. These messages are dropped, as only the end
                // counts: the larger of the two distances is at most 1, which takes in the
                // diagonal neighbours.
                s.pass(8000ms);
                EXPECT_LE(std::max(std::abs(s.here().x - lair.x), std::abs(s.here().y - lair.y)), 1);
            } },
        { "an attack on the townsperson", nothing,
            [](Scene& s) {
                // No helper returns a townsperson, so the map is searched here. The attack is
                // refused with a text, and CancelTarget then makes the client drop the target it
                // had already marked.
                for (const auto& [id, creature] : s.world.creatures)
                    if (creature.kind == CreatureKind::Townsperson)
                        return client::Attack { id };
                // Reached only in a world without a townsperson. It gives the lambda a value on
                // every path, and of the same type as the return above.
                return client::Attack { 0 };
            },
            { "TextMessage", "CancelTarget" } },
        { "an attack on the companion in secure mode", nothing, [](Scene& s) { return client::Attack { s.companion() }; }, { "TextMessage", "CancelTarget" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "Turn secure mode off if you really want to attack unmarked players."); } },
        { "following walks after the creature", nothing, [](Scene& s) { return client::Follow { s.companion() }; }, { "CreatureMove", "MapSlice", "MapSlice", "CreatureMove", "MapSlice" },
            2000ms, [](Scene& s, const Messages&) { EXPECT_EQ(std::max(std::abs(s.here().x - companion_home.x), std::abs(s.here().y - companion_home.y)), 1); } },
        { "opening the bag", nothing, [](Scene&) { return client::UseItem { protocol::ItemPlaceSlot { 3, 0 }, items::bag, 0, 0, std::nullopt }; },
            { "ContainerOpen" } },
        { "a vial of life fluid heals", [](Scene& s) { s.open_bag(); },
            [](Scene&) { return client::UseItem { bag_place(1), items::vial, 1, 0, std::nullopt }; },
            { "MagicEffect", "AnimatedText", "CreatureHealth", "PlayerStats", "ContainerUpdate" },
            0ms, [](Scene& s, const Messages& m) {
                // The vial is emptied but not used up: it keeps its place in the bag with its data
                // at 0. The row after this one uses it again and is told that it is empty.
                EXPECT_EQ(all_of<server::PlayerStats>(m).at(0).health, 150);
                EXPECT_EQ(std::get<protocol::ItemThing>(s.bag().at(1)).data, 0);
            } },
        { "an empty vial", [](Scene& s) { s.open_bag(); s.command(client::UseItem { bag_place(1), items::vial, 1, 0, std::nullopt }); },
            [](Scene&) { return client::UseItem { bag_place(1), items::vial, 1, 0, std::nullopt }; }, { "TextMessage" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "It is empty."); } },
        { "the sign read", [](Scene& s) { s.walk({ { Direction::North, 2 }, { Direction::West, 3 } }); },
            [](Scene& s) { return client::UseItem { on_map(sign_on_square), items::sign, s.stack_of(sign_on_square, items::sign), 0, std::nullopt }; },
            { "TextWindow" }, 0ms, [](Scene&, const Messages& m) { EXPECT_NE(all_of<server::TextWindow>(m).at(0).text.find("Practice Town"), std::string::npos); } },
        { "a sign out of reach", nothing,
            [](Scene& s) { return client::UseItem { on_map(sign_on_square), items::sign, s.stack_of(sign_on_square, items::sign), 0, std::nullopt }; },
            { "TextMessage" }, 0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "You are too far away."); } },
        { "up the ladder", [](Scene& s) { s.enter_house(); s.walk({ { Direction::NorthWest, 2 }, { Direction::North, 1 } }); },
            [](Scene& s) { return client::UseItem { on_map(ladder_foot), items::ladder, s.stack_of(ladder_foot, items::ladder), 0, std::nullopt }; },
            // The townsperson drops out of the view from above.
            { "CreatureMove", "FloorChange", "MapSlice", "MapSlice", "RemoveThing" }, 0ms, [](Scene& s, const Messages&) { EXPECT_EQ(s.here(), ladder_top); } },
        { "the key locks the door", [](Scene& s) { s.walk({ { Direction::North, 3 }, { Direction::East, 7 } }); s.open_bag(); },
            [](Scene& s) {
                // The first three values name the tool by place, item and stack position, the next
                // three the target in the same way. Using the key on the open door shuts and locks
                // it in one go, which is why a single TransformThing is expected.
                return client::UseWith { bag_place(2), items::key, 2, on_map(house_door), items::open_door, s.stack_of(house_door, items::open_door), std::nullopt };
            },
            { "TransformThing" }, 0ms, [](Scene& s, const Messages&) {
                // The tile no longer lets anyone through, but that alone would also hold for a
                // door merely shut, so the door is then used by hand to prove the lock.
                EXPECT_FALSE(is_walkable(s.world, house_door));
                // The door is now a closed_door item. The command has to name that type and look
                // up its stack position again, as the open_door it was before is no longer on the
                // tile.
                const auto locked = s.command(client::UseItem { on_map(house_door), items::closed_door, s.stack_of(house_door, items::closed_door), 0, std::nullopt });
                EXPECT_EQ(text_of(locked), "It is locked.");
            } },
        { "the key opens the locked door",
            [](Scene& s) {
                s.walk({ { Direction::North, 3 }, { Direction::East, 7 } });
                s.open_bag();
                // Locks the door first, while it still counts as open_door. The command under test
                // then meets it as closed_door, and the same key has to turn it back.
                s.command(client::UseWith { bag_place(2), items::key, 2, on_map(house_door), items::open_door, s.stack_of(house_door, items::open_door), std::nullopt });
            },
            [](Scene& s) {
                return client::UseWith { bag_place(2), items::key, 2, on_map(house_door), items::closed_door, s.stack_of(house_door, items::closed_door), std::nullopt };
            },
            { "TransformThing" }, 0ms, [](Scene& s, const Messages&) { EXPECT_TRUE(is_walkable(s.world, house_door)); } },
        { "up the rope", [](Scene& s) { s.enter_house(); s.walk({ { Direction::North, 2 }, { Direction::NorthEast, 1 } }); s.open_bag(); },
            [](Scene& s) { return client::UseWith { bag_place(3), items::rope, 3, on_map(rope_spot_place), items::rope_spot, s.stack_of(rope_spot_place, items::rope_spot), std::nullopt }; },
            { "CreatureMove", "FloorChange", "MapSlice", "MapSlice", "MapSlice" }, 0ms, [](Scene& s, const Messages&) {
                // A floor change is more than a step, hence the FloorChange and three MapSlices
                // among the answers. The exact landing place matters because the hole for the way
                // back is one step north of it.
                EXPECT_EQ(s.here(), rope_top);
                // And down through the hole beside it.
                s.command(client::Step { Direction::North });
                // The fall belongs to the step itself: no time is let pass between the command and
                // this check.
                EXPECT_EQ(s.here(), rope_spot_place);
            } },
        { "life fluid poured on the ground", [](Scene& s) { s.open_bag(); },
            [](Scene&) { return client::UseWith { bag_place(1), items::vial, 1, on_map({ 100, 101, 0 }), items::stone_floor, 0, std::nullopt }; },
            { "AddThing", "ContainerUpdate" } },
        { "a key on a tree", [](Scene& s) { s.open_bag(); },
            [](Scene&) { return client::UseWith { bag_place(2), items::key, 2, on_map({ 101, 101, 0 }), items::stone_floor, 0, std::nullopt }; },
            { "TextMessage" } },
        { "a vial of life fluid on the companion", [](Scene& s) { s.open_bag(); },
            [](Scene& s) { return client::UseOnCreature { bag_place(1), items::vial, 1, s.companion(), std::nullopt }; },
            { "MagicEffect", "AnimatedText", "CreatureHealth", "ContainerUpdate" } },
        { "20 of 25 coins onto the ground, 5 stay", [](Scene& s) { s.open_bag(); },
            [](Scene&) { return client::MoveThing { bag_place(0), items::gold_coin, 0, on_map({ 100, 101, 0 }), 20 }; },
            { "ContainerUpdate", "AddThing" }, 0ms, [](Scene& s, const Messages& m) {
                // For coins, data is the count: 25 less the 20 moved leaves 5. The row after this
                // one drags 12 of the 20 back, so the bag ends with 5 + 12 = 17 and 8 stay on the
                // ground.
                EXPECT_EQ(std::get<protocol::ItemThing>(s.bag().at(0)).data, 5);
                // The count in the message for the ground, so that the 20 and the 5 together make
                // up the 25 coins of the start.
                EXPECT_EQ(std::get<protocol::ItemThing>(all_of<server::AddThing>(m).at(0).thing).data, 20);
            } },
        { "coins back onto their stack", [](Scene& s) { s.open_bag(); s.command(client::MoveThing { bag_place(0), items::gold_coin, 0, on_map({ 100, 101, 0 }), 20 }); },
            [](Scene& s) { return client::MoveThing { on_map({ 100, 101, 0 }), items::gold_coin, s.stack_of({ 100, 101, 0 }, items::gold_coin), bag_place(0), 12 }; },
            { "TransformThing", "ContainerUpdate" }, 0ms, [](Scene& s, const Messages&) { EXPECT_EQ(std::get<protocol::ItemThing>(s.bag().at(0)).data, 17); } },
        { "a bag into the bag, then up out of it",
            [](Scene& s) {
                s.enter_house();
                // One step further in brings the bag on the floor within reach of the move below.
                s.walk({ { Direction::North, 1 } });
                s.open_bag();
                // Although dropped on the place of the coins, the bag goes in ahead of them: from
                // here on bag_place(0) is this bag, and the coins, vial, key and rope move up to 1
                // to 4.
                s.command(client::MoveThing { on_map(bag_on_floor), items::bag, s.stack_of(bag_on_floor, items::bag), bag_place(0), 1 });
                // The fourth value opens the inner bag as container 1, so the outer bag stays open
                // as container 0 and there is something to go up from.
                s.command(client::UseItem { bag_place(0), items::bag, 0, 1, std::nullopt });
            },
            [](Scene&) { return client::ContainerUp { 1 }; }, { "ContainerOpen" }, 0ms, [](Scene& s, const Messages& m) {
                // Going up shows the outer bag in container 1, the number the inner one had. It
                // lies in an inventory slot and not in another container, so it has no parent, and
                // it holds its four things and the new bag: 5.
                const auto opened = all_of<server::ContainerOpen>(m).at(0);
                EXPECT_EQ(opened.container, 1);
                EXPECT_FALSE(opened.has_parent);
                EXPECT_EQ(opened.items.size(), 5u);
                // The client model has to agree: container 1 now lists the outer bag's things and
                // no longer those of the inner one.
                EXPECT_EQ(s.client.containers.at(1).items.size(), 5u);
            } },
        { "a container with no parent has no way up", [](Scene& s) { s.open_bag(); }, [](Scene&) { return client::ContainerUp { 0 }; }, { "TextMessage" } },
        { "the bag into itself", [](Scene& s) { s.open_bag(); },
            [](Scene&) { return client::MoveThing { protocol::ItemPlaceSlot { 3, 0 }, items::bag, 0, bag_place(0), 1 }; }, { "TextMessage" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "This is impossible."); } },
        { "the companion pushed aside", [](Scene& s) { s.walk({ { Direction::West, 2 } }); },
            [](Scene& s) { return client::MoveThing { on_map(companion_home), 99, s.creature_stack(s.companion()), on_map({ 96, 99, 0 }), 1 }; },
            { "CreatureMove" } },
        { "a trade with the companion: both offers", [](Scene& s) { s.walk({ { Direction::West, 1 } }); s.open_bag(); },
            [](Scene& s) { return client::RequestTrade { bag_place(0), items::gold_coin, 0, s.companion() }; }, { "TradeOffer", "TradeOffer" },
            2000ms, [](Scene&, const Messages& m) {
                // first_list tells the two sides apart: true for the player's own offer, false for
                // the other side's. The companion's follows within the 2 seconds this row waits.
                const auto offers = all_of<server::TradeOffer>(m);
                EXPECT_TRUE(offers.at(0).first_list);
                EXPECT_EQ(offers.at(0).name, "Aldric");
                EXPECT_FALSE(offers.at(1).first_list);
                EXPECT_EQ(offers.at(1).name, "Tamsin");
            } },
        { "a trade too far away", [](Scene& s) { s.open_bag(); s.walk({ { Direction::East, 1 } }); },
            [](Scene& s) { return client::RequestTrade { bag_place(0), items::gold_coin, 0, s.companion() }; }, { "TextMessage" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "Tamsin tells you to move closer."); } },
        { "the bag offered: the companion cancels", [](Scene& s) { s.walk({ { Direction::West, 1 } }); },
            [](Scene& s) { return client::RequestTrade { protocol::ItemPlaceSlot { 3, 0 }, items::bag, 0, s.companion() }; },
            { "TradeOffer", "Speech", "TradeClose", "TextMessage" }, 2000ms },
        { "looking at the companion's offer",
            [](Scene& s) {
                // A step closer to the companion, within trading distance. The row about a trade
                // too far away goes the other way and is refused.
                s.walk({ { Direction::West, 1 } });
                s.open_bag();
                s.command(client::RequestTrade { bag_place(0), items::gold_coin, 0, s.companion() });
                // Lets the companion put down its counter-offer, since that is what the look is
                // about.
                s.pass(2000ms);
            },
            [](Scene&) { return client::LookInTrade { true, 0 }; }, { "TextMessage" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "You see a round shield.\nIt can hang on a wall hook."); } },
        { "a trade accepted: the thing in the bag",
            [](Scene& s) {
                s.walk({ { Direction::West, 1 } });
                s.open_bag();
                s.command(client::RequestTrade { bag_place(0), items::gold_coin, 0, s.companion() });
                // Both offers have to lie on the table before the player accepts, so the companion
                // is given its time first.
                s.pass(2000ms);
            },
            [](Scene&) { return client::AcceptTrade {}; }, { "ContainerRemove", "TradeClose", "ContainerAdd" }, 2000ms,
            [](Scene& s, const Messages&) {
                // The received thing goes in at the front, where the coins had been, so the vial,
                // key and rope keep their places.
                EXPECT_EQ(std::get<protocol::ItemThing>(s.bag().at(0)).item_id, items::round_shield);
                // The other half of the exchange: the coins are not lost but join the end of the
                // companion's stock, which is read from the world because the client is not told
                // of it.
                EXPECT_EQ(s.world.companion_stock.back().item_id, items::gold_coin);
            } },
        { "a trade cancelled",
            [](Scene& s) {
                s.walk({ { Direction::West, 1 } });
                s.open_bag();
                // No time is let pass between this offer and the cancel. The 2 seconds the row
                // waits afterwards show that no offer from the companion trails in once the trade
                // is closed.
                s.command(client::RequestTrade { bag_place(0), items::gold_coin, 0, s.companion() });
            },
            [](Scene&) { return client::CloseTrade {}; }, { "TradeClose", "TextMessage" }, 2000ms },
        { "the bench turned", [](Scene& s) { s.enter_house(); s.walk({ { Direction::West, 1 } }); },
            [](Scene& s) { return client::RotateItem { on_map(bench_place), items::bench_east, s.stack_of(bench_place, items::bench_east) }; },
            { "TransformThing" }, 0ms, [](Scene& s, const Messages&) { s.stack_of(bench_place, items::bench_south); } },
        { "the bag does not turn", nothing, [](Scene&) { return client::RotateItem { protocol::ItemPlaceSlot { 3, 0 }, items::bag, 0 }; }, { "TextMessage" } },
        { "a look", nothing, [](Scene&) { return client::Look { protocol::ItemPlaceSlot { 3, 0 }, items::bag, 0 }; }, { "TextMessage" } },
        { "closing the bag", [](Scene& s) { s.open_bag(); }, [](Scene&) { return client::CloseContainer { 0 }; }, { "ContainerClose" } },
        { "a tile described afresh", nothing, [](Scene&) { return client::RefreshTile { arrival_point }; }, { "TileUpdate" } },
        { "a spare byte", nothing, [](Scene&) { return client::SpareByte { 1 }; }, none },
        { "the book written in",
            [](Scene& s) {
                s.enter_house();
                // The step to the north-east ends within reach of the rope spot, from where the
                // rope leads to the floor above. The rope is used from the bag, so the bag is
                // opened before the next command.
                s.walk({ { Direction::North, 2 }, { Direction::NorthEast, 1 } });
                s.open_bag();
                s.command(client::UseWith { bag_place(3), items::rope, 3, on_map(rope_spot_place), items::rope_spot, s.stack_of(rope_spot_place, items::rope_spot), std::nullopt });
                s.walk({ { Direction::West, 1 }, { Direction::SouthWest, 1 } });
                // Opens the text window that the reply has to name. Window numbers count up, so
                // the one just handed out is next_window_id - 1 as long as nothing else opens a
                // window in between.
                s.command(client::UseItem { on_map(book_in_house), items::book, s.stack_of(book_in_house, items::book), 0, std::nullopt });
            },
            [](Scene& s) { return client::TextWindowReply { s.world.next_window_id - 1, "Aldric was here." }; }, none, 0ms,
            [](Scene& s, const Messages&) {
                // Writing is not answered, so the book is opened again to see what was kept. The
                // author has to be the player, taken from who wrote and not from anything in the
                // reply.
                const auto read = s.command(client::UseItem { on_map(book_in_house), items::book, s.stack_of(book_in_house, items::book), 0, std::nullopt });
                const auto window = all_of<server::TextWindow>(read).at(0);
                EXPECT_EQ(window.text, "Aldric was here.");
                EXPECT_EQ(window.author, "Aldric");
                EXPECT_EQ(window.max_length, 512);
            } },
        { "the guest list edited",
            [](Scene& s) {
                s.enter_house();
                s.walk({ { Direction::North, 2 }, { Direction::NorthEast, 1 } });
                // Opening the list gives it a window number, which the reply names as
                // next_window_id - 1. It comes last in this step so that the number is still the
                // newest.
                s.command(client::UseItem { on_map(guest_list_place), items::guest_list, s.stack_of(guest_list_place, items::guest_list), 0, std::nullopt });
            },
            [](Scene& s) { return client::EditListReply { 1, s.world.next_window_id - 1, "Aldric\nTamsin" }; }, none, 0ms,
            [](Scene& s, const Messages&) {
                // The edited list is not confirmed by a message either, so it is opened a second
                // time and its text compared, line break included.
                const auto again = s.command(client::UseItem { on_map(guest_list_place), items::guest_list, s.stack_of(guest_list_place, items::guest_list), 0, std::nullopt });
                EXPECT_EQ(all_of<server::EditList>(again).at(0).text, "Aldric\nTamsin");
            } },
        { "the channel list", nothing, [](Scene&) { return client::RequestChannels {}; }, { "ChannelList" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(all_of<server::ChannelList>(m).at(0).channels.size(), 3u); } },
        { "the tutors' channel", nothing, [](Scene&) { return client::OpenChannel { 7 }; }, { "ChannelOpen" } },
        { "a channel that is not there", nothing, [](Scene&) { return client::OpenChannel { 99 }; }, { "TextMessage" } },
        { "leaving a channel", [](Scene& s) { s.command(client::OpenChannel { 1 }); }, [](Scene&) { return client::LeaveChannel { 1 }; }, none,
            0ms, [](Scene& s, const Messages&) { EXPECT_FALSE(s.world.viewers.at(s.player).channels.contains(1)); } },
        { "a private channel with the companion", nothing, [](Scene&) { return client::OpenPrivateChannel { "tamsin" }; }, { "PrivateChannelOpen" } },
        { "the own channel", nothing, [](Scene&) { return client::OpenOwnChannel {}; }, { "OwnChannelOpen" } },
        { "the companion invited to the own channel, and greets it", [](Scene& s) { s.command(client::OpenOwnChannel {}); },
            [](Scene&) { return client::InviteToChannel { "Tamsin" }; }, { "TextMessage", "Speech" }, 2000ms },
        { "an invitation without an own channel", nothing, [](Scene&) { return client::InviteToChannel { "Tamsin" }; }, { "TextMessage" } },
        { "the companion excluded", [](Scene& s) { s.command(client::OpenOwnChannel {}); s.command(client::InviteToChannel { "Tamsin" }); },
            [](Scene&) { return client::ExcludeFromChannel { "Tamsin" }; }, { "TextMessage" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "Tamsin has been excluded."); } },
        { "a spare text", nothing, [](Scene&) { return client::SpareTextA { "x" }; }, none },
        { "another spare text", nothing, [](Scene&) { return client::SpareTextB { "x" }; }, none },
        { "a spare unit", nothing, [](Scene&) { return client::SpareUnit {}; }, none },
        { "the companion invited to a party, joins", nothing, [](Scene& s) { return client::PartyInvite { s.companion() }; },
            { "TextMessage", "CreatureShield", "CreatureShield", "TextMessage", "CreatureShield", "CreatureSkull", "CreatureSkull" }, 2000ms,
            [](Scene& s, const Messages&) {
                // The marks after joining: shield 4 is the leader and 3 a member, and both carry
                // skull 2. The player sent the invitation and so leads; in the row after this one
                // the companion invites and the numbers change sides.
                EXPECT_EQ(s.client.creatures.at(s.companion()).shield, 3);
                EXPECT_EQ(s.client.creatures.at(s.companion()).skull, 2);
                EXPECT_EQ(s.client.creatures.at(s.player).shield, 4);
                EXPECT_EQ(s.client.creatures.at(s.player).skull, 2);
                // It leaves again after a while.
                s.pass(60'000ms);
                // Outside a party both marks are back at 0. A minute covers the companion's stay,
                // whose exact length is left open here.
                EXPECT_EQ(s.client.creatures.at(s.companion()).shield, 0);
                EXPECT_EQ(s.client.creatures.at(s.companion()).skull, 0);
            } },
        { "joining the companion's party", [](Scene& s) { s.command(private_message("Tamsin", "invite me")); s.pass(2000ms); },
            [](Scene& s) { return client::PartyJoin { s.companion() }; },
            { "TextMessage", "CreatureShield", "CreatureSkull", "CreatureShield", "CreatureSkull" }, 0ms,
            [](Scene& s, const Messages&) {
                // The roles are reversed: the companion was asked to invite and leads with 4, the
                // player joins as a member with 3. No wait is needed after the command, as the
                // invitation had already arrived in the step before.
                EXPECT_EQ(s.client.creatures.at(s.companion()).shield, 4);
                EXPECT_EQ(s.client.creatures.at(s.player).shield, 3);
            } },
        { "an invitation revoked", [](Scene& s) { s.command(client::PartyInvite { s.companion() }); },
            [](Scene& s) { return client::PartyRevoke { s.companion() }; }, { "TextMessage", "CreatureShield", "CreatureShield" } },
        { "the leadership passed", [](Scene& s) { s.command(client::PartyInvite { s.companion() }); s.pass(2000ms); },
            [](Scene& s) { return client::PartyPassLeadership { s.companion() }; }, { "TextMessage", "CreatureShield", "CreatureShield" } },
        { "leaving the party", [](Scene& s) { s.command(client::PartyInvite { s.companion() }); s.pass(2000ms); },
            [](Scene&) { return client::PartyLeave {}; },
            { "TextMessage", "CreatureShield", "CreatureSkull", "CreatureShield", "CreatureSkull" } },
        { "leaving no party", nothing, [](Scene&) { return client::PartyLeave {}; }, { "TextMessage" } },
        { "the outfit list", nothing, [](Scene&) { return client::RequestOutfit {}; }, { "OutfitWindow" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(all_of<server::OutfitWindow>(m).at(0).choices.size(), 3u); } },
        { "an outfit chosen, seen on the player", nothing, [](Scene&) { return client::SetOutfit { { 1, 10, 20, 30, 40, 3 } }; }, { "CreatureOutfit" },
            0ms, [](Scene& s, const Messages&) {
                // From the command { 1, 10, 20, 30, 40, 3 } the third value is the body and the
                // last the addons. They are read from the client's looks, so CreatureOutfit must
                // have carried them back and not just have been sent.
                EXPECT_EQ(s.client.looks.at(s.player).outfit.body, 20);
                EXPECT_EQ(s.client.looks.at(s.player).outfit.addons, 3);
            } },
        { "an outfit not offered", nothing, [](Scene&) { return client::SetOutfit { { 2, 0, 0, 0, 0, 0 } }; }, { "TextMessage" } },
        { "a colour off the palette", nothing, [](Scene&) { return client::SetOutfit { { 1, 133, 0, 0, 0, 0 } }; }, { "TextMessage" } },
        { "the companion added to the VIP list, online", nothing, [](Scene&) { return client::AddVip { "tamsin" }; }, { "VipEntry" },
            0ms, [](Scene&, const Messages& m) {
                // The name was asked for as "tamsin" and comes back as "Tamsin": names are matched
                // whatever their case, and the entry carries the character's own spelling.
                const auto entry = all_of<server::VipEntry>(m).at(0);
                EXPECT_EQ(entry.name, "Tamsin");
                EXPECT_TRUE(entry.online);
            } },
        { "a character who is away, offline", nothing, [](Scene&) { return client::AddVip { "Corvin" }; }, { "VipEntry" },
            0ms, [](Scene&, const Messages& m) { EXPECT_FALSE(all_of<server::VipEntry>(m).at(0).online); } },
        { "a name that is nobody's", nothing, [](Scene&) { return client::AddVip { "Nobody" }; }, { "TextMessage" } },
        { "a VIP removed", [](Scene& s) { s.command(client::AddVip { "Corvin" }); },
            [](Scene& s) { return client::RemoveVip { s.client.vips.begin()->first }; }, none,
            0ms, [](Scene& s, const Messages&) { EXPECT_TRUE(s.world.vip_lists["Aldric"].empty()); } },
        { "a bug report", nothing, [](Scene&) { return client::BugReport { "The slime looks at me." }; }, { "TextMessage" },
            0ms, [](Scene& s, const Messages&) { EXPECT_EQ(s.world.notes.back(), "bug report from Aldric: The slime looks at me."); } },
        { "a rule violation report", nothing, [](Scene&) { return client::ReportViolation { "brenna", 3, 0, "Rude words.", 0, false }; }, { "TextMessage" },
            0ms, [](Scene&, const Messages& m) { EXPECT_NE(text_of(m).find("Your report on Brenna"), std::string::npos); } },
        { "a report on nobody", nothing, [](Scene&) { return client::ReportViolation { "Nobody", 3, 0, "", 0, false }; }, { "TextMessage" },
            0ms, [](Scene&, const Messages& m) { EXPECT_EQ(text_of(m), "A player with this name does not exist."); } },
        { "Ctrl+J", nothing, [](Scene&) { return client::ShortcutJ {}; }, { "TextMessage" } },
        { "four spare texts", nothing, [](Scene&) { return client::SpareTexts {}; }, none },
    };
}

} // namespace

// Runs the whole table, each row in a Scene of its own, and then checks that the table leaves no
// kind of command out.
TEST(PracticeCommands, EachCommandIsAnsweredAsTheTableSays)
{
    std::set<size_t> covered;
    for (const Case& c : cases()) {
        // Adds the row's description to each failure reported inside this round, including those
        // from walk() and the row's own check.
        SCOPED_TRACE(c.what);
        Scene scene;
        c.before(scene);
        // A failed walk leaves the player in the wrong place, and the row's result would mean
        // nothing. The flag belongs to the whole test, so a fatal failure in an earlier row's
        // check ends the run here too, before the next command is given.
        if (::testing::Test::HasFatalFailure())
            return;
        const protocol::ClientCommand command = c.command(scene);
        // index() tells the kind of command apart from its contents, so several rows with the same
        // command, such as the many UseItem ones, count once.
        covered.insert(command.index());
        Messages answers = scene.command(command);
        // What arrives during the wait is added behind the immediate answers, so the row's list is
        // compared as one sequence in time.
        if (c.wait > 0ms)
            for (auto& message : scene.pass(c.wait))
                answers.push_back(std::move(message));
        // Not a fatal check: after a mismatch this row's check and the rows below still run, and
        // one run shows all the rows that differ.
        EXPECT_EQ(names_of(answers), c.answers);
        if (c.check)
            c.check(scene, answers);
    }
    // Every one of the fifty commands has its row.
    EXPECT_EQ(covered.size(), std::variant_size_v<protocol::ClientCommand>);
}

// Two real players in one party, where the table has just the companion as a partner. The second
// player has no client model: their messages are taken straight from their outbox, while the first
// player's go through the Scene.
TEST(PracticeCommands, APartyShowsItsMarksToBothPlayers)
{
    Scene scene;
    const uint32_t other = enter_player(scene.world, "Brenna");
    take_outbox(scene.world, other);
    // Applies the second player's arrival to the first player's model. Without it
    // creatures.at(other) further down would have no entry to read.
    scene.take();
    scene.command(client::PartyInvite { other });
    // The invited player sees the inviting leader's shield and joins.
    auto invited = take_outbox(scene.world, other);
    ASSERT_EQ(all_of<server::CreatureShield>(invited).size(), 1u);
    // 1 is the shield an inviting leader shows to the one invited, before there is any membership;
    // after joining, the marks are 3 and 4 as in the table.
    EXPECT_EQ(all_of<server::CreatureShield>(invited)[0].shield, 1);
    // Scene::command speaks for the first player alone, so the second one's commands go to the
    // world directly, and their outbox has to be emptied by hand.
    handle_command(scene.world, other, client::PartyJoin { scene.player });
    const auto joined = take_outbox(scene.world, other);
    const auto shields = all_of<server::CreatureShield>(joined);
    const auto skulls = all_of<server::CreatureSkull>(joined);
    // Two of each, because the new member has to learn the marks of both people in the party,
    // their own included.
    EXPECT_EQ(shields.size(), 2u);
    EXPECT_EQ(skulls.size(), 2u);
    // The join was the other player's command, so its messages for the first player are still
    // waiting. They have to be applied before the model is read.
    scene.take();
    EXPECT_EQ(scene.client.creatures.at(other).shield, 3);
    EXPECT_EQ(scene.client.creatures.at(other).skull, 2);
    // The leader leaves: the party of two ends, and the marks go.
    scene.command(client::PartyLeave {});
    EXPECT_EQ(scene.client.creatures.at(other).shield, 0);
    EXPECT_EQ(scene.client.creatures.at(other).skull, 0);
    // The world keeps no party with one person left in it, so none remains under the former leader
    // or the member.
    EXPECT_TRUE(scene.world.parties.empty());
}

// Follows a trade between two players from the first offer to the exchange. Unlike the companion,
// the second player does nothing unless the test gives the command.
TEST(PracticeCommands, TwoPlayersTradeWithEachOther)
{
    Scene scene;
    const uint32_t other = enter_player(scene.world, "Brenna");
    scene.take();
    take_outbox(scene.world, other);
    scene.open_bag();
    // Offers the whole stack of coins. The other side is told with a text for now, and no offer
    // window opens for them until they offer something themselves.
    scene.command(client::RequestTrade { bag_place(0), items::gold_coin, 0, other });
    EXPECT_EQ(text_of(take_outbox(scene.world, other)), "Aldric wants to trade with you.");
    // The places in a player's bag refer to that player's own open container, so the second player
    // has to open theirs before offering the rope from it.
    handle_command(scene.world, other, client::UseItem { protocol::ItemPlaceSlot { 3, 0 }, items::bag, 0, 0, std::nullopt });
    take_outbox(scene.world, other);
    handle_command(scene.world, other, client::RequestTrade { bag_place(3), items::rope, 3, scene.player });
    // The answering player gets both sides at once, since they had seen no offer until now, while
    // the first player is still missing just one.
    EXPECT_EQ(names_of(take_outbox(scene.world, other)), (std::vector<std::string> { "TradeOffer", "TradeOffer" }));
    // The first to offer now sees the other's offer beside its own.
    const auto counter = all_of<server::TradeOffer>(scene.take());
    ASSERT_EQ(counter.size(), 1u);
    EXPECT_FALSE(counter[0].first_list);
    EXPECT_EQ(counter[0].name, "Brenna");
    // Both sides accept before anything is checked; the exchange needs the agreement of each of
    // them.
    scene.command(client::AcceptTrade {});
    handle_command(scene.world, other, client::AcceptTrade {});
    // The last acceptance came from the other player, so the changes to the first player's bag
    // wait in the outbox and have to be applied before bag() is read.
    scene.take();
    // Each has the other's thing in the bag.
    EXPECT_EQ(std::get<protocol::ItemThing>(scene.bag().at(0)).item_id, items::rope);
    EXPECT_TRUE(scene.world.trades.empty());
    // The second player has no client model, so their bag is read from the world, where it is kept
    // under the owner's id and the inventory slot, 3.
    const auto& theirs = scene.world.containers.at(InventoryContainer { other, 3 });
    EXPECT_EQ(theirs.front().item.item_id, items::gold_coin);
    // The stack changed hands whole: all 25 coins, with none left behind or split off.
    EXPECT_EQ(theirs.front().item.data, 25);
}

// Watches a friend log in and out through the VIP list, then checks that the list outlives the
// session of the player who made it.
TEST(PracticeCommands, FriendsSeeAPlayerComeAndGo)
{
    Scene scene;
    scene.command(client::AddVip { "Brenna" });
    // The list's messages go by a number the world assigned, not by name. With one entry in a
    // fresh list, the first key is that number.
    const uint32_t number = scene.client.vips.begin()->first;
    // The name can be added while its character is away: Brenna has not entered the world yet, so
    // the entry starts offline.
    EXPECT_FALSE(scene.client.vips.at(number).online);
    const uint32_t other = enter_player(scene.world, "Brenna");
    // Entering the world is enough to tell those who have the name on their list. at(0) throws
    // when no status came, so a missing message fails the test and does not pass unnoticed.
    EXPECT_EQ(all_of<server::VipStatus>(scene.take()).at(0).online, true);
    leave_player(scene.world, other);
    EXPECT_EQ(all_of<server::VipStatus>(scene.take()).at(0).online, false);
    // The list is the character's: it comes back at the next log-in.
    leave_player(scene.world, scene.player);
    // The new session's id is kept apart from scene.player, which still names the session that
    // ended. The Scene's helpers must not be used from here on, and the outbox is read directly.
    const uint32_t again = enter_player(scene.world, "Aldric");
    const auto entries = all_of<server::VipEntry>(take_outbox(scene.world, again));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Brenna");
}

// Shows that the answers waiting for the companion are bounded: one player cannot make the queue
// grow with every line sent.
TEST(PracticeCommands, AFloodOfMessagesToTheCompanionIsAnsweredInPart)
{
    Scene scene;
    // The clock stands still through all 500 lines, so the companion gets no chance to work
    // through them between two commands.
    for (int line = 0; line < 500; ++line)
        scene.command(private_message("Tamsin", "hello"));
    const auto answers = all_of<server::Speech>(scene.pass(2000ms));
    EXPECT_FALSE(answers.empty());
    // The bound is an upper limit, and with the check above at least one answer has to come. How
    // many lines are dropped in between is left open.
    EXPECT_LE(answers.size(), 64u);
    // After 2 seconds nothing is left to do, so the lines without an answer were dropped and not
    // merely put off until later.
    EXPECT_TRUE(scene.world.companion_plans.empty());
}
