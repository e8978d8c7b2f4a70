/*
 * Runs the client's walking code on a small hand-built world, with no server and a clock set by
 * hand. Walker holds that world; the tests ask for steps or walks, then read the commands in the
 * outbox and the state in screen.walking. A step is taken before it is answered: walking.offset
 * holds the unconfirmed step, and Walker::confirm plays the server's answer by feeding that offset
 * to start_player_step. The next step needs both this confirmation and the end of the step's time,
 * so tests confirm, set the clock, then call walk_tick.
 */
#include "client/input/walking.h"

#include "client-state/state.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

namespace command = protocol::client;

constexpr uint32_t player_id = 1;
constexpr uint32_t other_id = 2;

enum Item : uint16_t {
    Grass = 100, // Ground, speed 150.
    Wall = 101,  // Not walkable.
    Crate = 102, // Raises what lies on it.
    Coin = 103,  // An ordinary item.
};

content::AppearanceTable test_items()
{
    content::AppearanceTable table;
    // Ids index this vector directly, so it must reach past the highest one used, 103. item_count
    // holds the last index, 109, not the size. Coin's entry keeps its defaults, which leaves a
    // field with a coin walkable.
    table.items.resize(110);
    table.item_count = 109;
    table.items[Grass].ground = true;
    table.items[Grass].ground_speed = 150;
    table.items[Wall].not_walkable = true;
    table.items[Crate].elevation = 8;
    return table;
}

protocol::CreatureThing creature_thing(uint32_t id)
{
    protocol::CreatureThing thing;
    thing.id = id;
    thing.name = "Someone";
    thing.health = 100;
    return thing;
}

// A player of speed 220 on a meadow of grass, beat 50 ms.
struct Walker {
    // Must stay declared before screen, which is built from it: members are initialised in the
    // order of their declaration.
    content::AppearanceTable items = test_items();
    GameScreen screen = new_game_screen(items);
    Position player { 100, 100, 7 };

    Walker()
    {
        screen.world.player_id = player_id;
        screen.world.player_position = player;
        screen.world.beat = 50;
        screen.world.stats.health = 100;
        // Known fields reach 10 east and west and 8 north and south of the player, 21 by 17. The
        // pile test needs a field beyond them.
        for (int dx = -10; dx <= 10; ++dx)
            for (int dy = -8; dy <= 8; ++dy)
                put(at(dx, dy), { protocol::ItemThing { Grass, 0 } });
        put(player, { protocol::ItemThing { Grass, 0 }, creature_thing(player_id) });
        screen.world.creatures[player_id].speed = 220;
    }

    // Counts from the player's confirmed field, which confirm moves: at(5, 0) is x 105 at first
    // and x 106 after one step east. The casts are needed because the sums are int and braces
    // refuse to narrow.
    Position at(int dx, int dy) const { return { int16_t(player.x + dx), int16_t(player.y + dy), player.z }; }

    // A creature is entered twice: in the tile built from the things, and through see_creature
    // with its position. An empty list makes a field without ground.
    void put(const Position& position, std::vector<protocol::Thing> things)
    {
        state::put_tile(screen.world, position, state::tile_from_things(screen.world, things));
        for (const auto& thing : things)
            if (const auto* c = std::get_if<protocol::CreatureThing>(&thing))
                state::see_creature(screen.world, *c, position);
    }

    void at_time(ScreenMs ms) { set_clock(screen, std::chrono::milliseconds(ms)); }

    // The server confirms the predicted step: the player is on the new field.
    void confirm()
    {
        // Read before start_player_step, which sets a matching offset back to zero.
        const WalkOffset offset = screen.walking.offset;
        player = at(offset.dx, offset.dy);
        screen.world.player_position = player;
        start_player_step(screen, player_id, offset.dx, offset.dy, 150, clock_ms(screen));
    }
};

// Flattens single steps and whole paths into one list in sending order, so a test need not care
// which command carried a step. Other commands, such as StopWalk, are passed over.
std::vector<Direction> sent_directions(const std::vector<protocol::ClientCommand>& commands)
{
    std::vector<Direction> directions;
    for (const auto& sent : commands) {
        if (const auto* step = std::get_if<command::Step>(&sent))
            directions.push_back(step->direction);
        else if (const auto* path = std::get_if<command::WalkPath>(&sent))
            directions.insert(directions.end(), path->steps.begin(), path->steps.end());
    }
    return directions;
}

TEST(Walking, StepDurationsAreRoundedUpToTheBeat)
{
    struct Case {
        int32_t ground_speed;
        uint16_t creature_speed;
        uint16_t beat;
        int32_t dx;
        int32_t dy;
        int32_t duration;
        int32_t step_time;
    };
    // The duration is 1000 times the ground speed over the creature's speed, in whole
    // milliseconds, raised to a multiple of the beat. The time before the next step equals it on a
    // straight step; on a diagonal it is tripled before the division and not rounded to the beat,
    // hence 2045 and not 2050. A creature speed of 0 cannot be divided by and gives 1000 for both,
    // on a diagonal too.
    const Case cases[] = {
        // 150 000 / 220 = 681, rounded up to 700; a diagonal takes 450 000 / 220 before the next step.
        { 150, 220, 50, -1, 1, 700, 2045 },
        { 150, 220, 50, 0, -1, 700, 700 },
        { 150, 220, 0, 1, 0, 681, 681 }, // No beat known: one millisecond.
        { 100, 200, 50, 1, 0, 500, 500 }, // Already on the beat.
        { 150, 0, 50, 1, 1, 1000, 1000 }, // The speed not known.
        { 150, 0, 50, 0, 1, 1000, 1000 },
    };
    for (const Case& each : cases) {
        Walker walker;
        walker.screen.world.beat = each.beat;
        walker.screen.world.creatures[player_id].speed = each.creature_speed;
        // A fresh Walker has predicted nothing, so its offset is zero and this step is one the
        // client did not foresee: it is animated from the given time and counted as taken.
        start_player_step(walker.screen, player_id, each.dx, each.dy, each.ground_speed, 1234);
        const StepAnimation& step = walker.screen.effects.steps.at(player_id);
        EXPECT_EQ(step.duration_ms, each.duration) << each.ground_speed << "/" << each.creature_speed;
        EXPECT_EQ(step.diagonal_duration_ms, each.step_time) << each.ground_speed << "/" << each.creature_speed;
        EXPECT_EQ(step.start, 1234);
        EXPECT_TRUE(walker.screen.walking.due);
        EXPECT_EQ(walker.screen.walking.steps_taken, 1u);
    }
}

TEST(Walking, ConfirmationOfThePredictedStepChangesNothingElse)
{
    Walker walker;
    // A prediction under way, set by hand. The reported step equals it, so the report just settles
    // it: animating again would show the step twice, and counting again would skip a step of a
    // path.
    walker.screen.walking.offset = { 0, -1 };
    walker.screen.walking.steps_taken = 3;
    start_player_step(walker.screen, player_id, 0, -1, 150, 500);
    EXPECT_EQ(walker.screen.walking.offset.dy, 0);
    EXPECT_EQ(walker.screen.walking.steps_taken, 3u);
    EXPECT_FALSE(walker.screen.effects.steps.contains(player_id));
}

TEST(Walking, KeysStepOnceUntilConfirmed)
{
    Walker walker;
    walk_step(walker.screen, walker.items, 0, -1, PlanDiagonal::Yes);
    walk_step(walker.screen, walker.items, 0, -1, PlanDiagonal::Yes);
    EXPECT_EQ(sent_directions(walker.screen.outbox.commands), std::vector { Direction::North });
    EXPECT_EQ(walker.screen.walking.offset.dy, -1);
    EXPECT_EQ(walker.screen.walking.facing, protocol::Facing::North);
    EXPECT_EQ(walker.screen.effects.steps.at(player_id).dy, -1) << "the step is animated before the server answers";
    EXPECT_FALSE(walker.screen.walking.target);

    // The next key waits for the step's time; then a keypad diagonal steps
    // straight there.
    walker.confirm();
    walker.screen.outbox.commands.clear();
    // Nothing goes out now, but the press is not lost: walk_tick sends it later without another
    // call.
    walk_step(walker.screen, walker.items, 1, -1, PlanDiagonal::No);
    EXPECT_TRUE(walker.screen.outbox.commands.empty());
    // The first step began at 0 and lasts 700 ms. At exactly 700 it still counts as running; 701
    // is the first millisecond at which the next one goes.
    walker.at_time(700);
    walk_tick(walker.screen, walker.items);
    EXPECT_TRUE(walker.screen.outbox.commands.empty());
    walker.at_time(701);
    walk_tick(walker.screen, walker.items);
    EXPECT_EQ(sent_directions(walker.screen.outbox.commands), std::vector { Direction::NorthEast });
    EXPECT_EQ(walker.screen.walking.facing, protocol::Facing::East);
}

TEST(Walking, BlockedNearFieldsAreRefused)
{
    Walker walker;
    walker.put(walker.at(1, 0), { protocol::ItemThing { Grass, 0 }, creature_thing(other_id) });
    walker.put(walker.at(0, 1), { protocol::ItemThing { Grass, 0 }, protocol::ItemThing { Wall, 0 } });
    walker.put(walker.at(-1, 0), { protocol::ItemThing { Grass, 0 }, protocol::ItemThing { Coin, 0 } });
    // A time other than zero, so that the status line's time shows the clock was read.
    walker.at_time(3000);
    for (const Position target : { walker.at(1, 0), walker.at(0, 1) }) {
        walk_to(walker.screen, walker.items, target, 0, 1);
        EXPECT_TRUE(walker.screen.outbox.commands.empty());
        ASSERT_TRUE(walker.screen.effects.status_line);
        EXPECT_EQ(walker.screen.effects.status_line->text, "Sorry, not possible.");
        EXPECT_EQ(walker.screen.effects.status_line->time, 3000);
        EXPECT_FALSE(walker.screen.walking.target);
    }
    walk_to(walker.screen, walker.items, walker.at(-1, 0), 0, 1);
    EXPECT_EQ(sent_directions(walker.screen.outbox.commands), std::vector { Direction::West });
}

TEST(Walking, PathFinderRefusalsShowOnTheStatusLine)
{
    struct Case {
        Position target;
        std::string_view text;
    };
    Walker walker;
    // The second target has the player's own x and y and differs in the floor number alone, 8
    // against 7.
    const Case cases[] = {
        { walker.at(111, 0), "Destination is out of range." },
        { { walker.player.x, walker.player.y, int8_t(walker.player.z + 1) }, "First go upstairs." },
    };
    for (const Case& each : cases) {
        walk_to(walker.screen, walker.items, each.target, 0, 1);
        ASSERT_TRUE(walker.screen.effects.status_line);
        EXPECT_EQ(walker.screen.effects.status_line->text, each.text);
        EXPECT_FALSE(walker.screen.walking.target);
        EXPECT_TRUE(walker.screen.outbox.commands.empty());
    }
}

TEST(Walking, FarWalkGoesInPartsAndStepsAsEachStepEnds)
{
    Walker walker;
    walker.at_time(1000);
    const Position target = walker.at(30, 0);
    walk_to(walker.screen, walker.items, target, 0, 1);
    // The first part ends at the edge of the fields the server takes as one path.
    const std::vector<Direction> east(8, Direction::East);
    // The path keeps its eight steps while it is walked; steps_taken tells how far along it the
    // player is.
    EXPECT_EQ(walker.screen.walking.path, east);
    ASSERT_EQ(walker.screen.outbox.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<command::WalkPath>(walker.screen.outbox.commands[0]));
    EXPECT_EQ(walker.screen.walking.target, target) << "kept for the next part";
    EXPECT_EQ(walker.screen.walking.offset.dx, 1);
    EXPECT_EQ(walker.screen.walking.steps_taken, 1u);

    // Not before the server confirmed the step and the step's time is over.
    walker.at_time(1500);
    walk_tick(walker.screen, walker.items);
    EXPECT_EQ(walker.screen.walking.steps_taken, 1u);
    walker.confirm();
    // The step was counted when it was predicted, so its confirmation must not count it again.
    EXPECT_EQ(walker.screen.walking.steps_taken, 1u);
    // The step began at 1000 and lasts 700 ms. Its confirmation at 1500 does not start the time
    // afresh, otherwise it would end at 2200 and this tick would do nothing.
    walker.at_time(1701);
    walk_tick(walker.screen, walker.items);
    EXPECT_EQ(walker.screen.walking.steps_taken, 2u);
    EXPECT_EQ(walker.screen.walking.offset.dx, 1);
    EXPECT_EQ(walker.screen.outbox.commands.size(), 1u) << "the path was sent whole";
}

TEST(Walking, NewDestinationStopsTheOldPathFirst)
{
    Walker walker;
    walker.screen.combat.follow_id = 9;
    walker.screen.combat.attack_id = 8;
    walker.screen.combat.chase = ChaseMode::Chase;
    walk_to(walker.screen, walker.items, walker.at(5, 0), 0, 1);
    ASSERT_EQ(walker.screen.outbox.commands.size(), 3u);
    // Walking ends the chase and the following before the path goes out.
    const auto* modes = std::get_if<command::SetModes>(&walker.screen.outbox.commands[0]);
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->chase, 0);
    const auto* follow = std::get_if<command::Follow>(&walker.screen.outbox.commands[1]);
    ASSERT_TRUE(follow);
    EXPECT_EQ(follow->creature_id, 0u);
    EXPECT_EQ(walker.screen.combat.follow_id, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<command::WalkPath>(walker.screen.outbox.commands[2]));

    walker.screen.outbox.commands.clear();
    // The step east is unconfirmed and its path is with the server, so the new target is
    // remembered and a stop goes out in place of a new path.
    walk_to(walker.screen, walker.items, walker.at(0, 5), 0, 1);
    ASSERT_EQ(walker.screen.outbox.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<command::StopWalk>(walker.screen.outbox.commands[0]));
    EXPECT_TRUE(walker.screen.walking.stop_sent);
    // Compared before confirm, which moves the player one field east and with it the field that
    // at(0, 5) names.
    EXPECT_EQ(walker.screen.walking.target, walker.at(0, 5));
    // Until the server answers, no further step of the old path is taken.
    walker.confirm();
    // By now the step is confirmed and long over, so the unanswered stop is what holds the walk
    // back.
    walker.at_time(5000);
    walk_tick(walker.screen, walker.items);
    EXPECT_EQ(walker.screen.walking.steps_taken, 1u);
}

TEST(Walking, AClickOnTheOwnFieldLeavesAConfirmedWalkAlone)
{
    Walker walker;
    walk_to(walker.screen, walker.items, walker.at(5, 0), 0, 1);
    // The first step is settled and none is in flight, so the offset is zero, just as for a player
    // standing still, though the walk goes on.
    walker.confirm();
    ASSERT_EQ(walker.screen.walking.offset.dx, 0);
    ASSERT_EQ(walker.screen.walking.offset.dy, 0);
    ASSERT_EQ(walker.screen.walking.steps_taken, 1u);
    // Copies, not references: a change made by the click would otherwise be compared with itself.
    const std::optional<Position> target = walker.screen.walking.target;
    const std::vector<Direction> path = walker.screen.walking.path;
    walker.screen.outbox.commands.clear();

    walk_to(walker.screen, walker.items, walker.player, 0, 1);
    EXPECT_TRUE(walker.screen.outbox.commands.empty()) << "no stop is sent";
    EXPECT_FALSE(walker.screen.walking.stop_sent);
    EXPECT_EQ(walker.screen.walking.target, target);
    EXPECT_EQ(walker.screen.walking.path, path);
}

TEST(Walking, PathStopsSilentlyAtUnknownOrTooHighFields)
{
    struct Case {
        std::vector<protocol::Thing> next;
        const char* what;
    };
    const Case cases[] = {
        { {}, "no ground" },
        { { protocol::ItemThing { Coin, 0 } }, "not ground first" },
        { { protocol::ItemThing { Grass, 0 }, protocol::ItemThing { Crate, 0 }, protocol::ItemThing { Crate, 0 } },
            "two crates higher" },
    };
    for (const Case& each : cases) {
        Walker walker;
        walker.put(walker.at(1, 0), each.next);
        // Set directly, with plan_walk called in place of walk_to, which answers a blocked near
        // field with a status line. plan_walk returns true even when no step follows, so its
        // result does not tell whether the player moved.
        walker.screen.walking.target = walker.at(1, 0);
        EXPECT_TRUE(plan_walk(walker.screen, walker.items)) << each.what;
        EXPECT_EQ(walker.screen.walking.offset.dx, 0) << each.what;
        EXPECT_EQ(walker.screen.walking.steps_taken, 0u) << each.what;
        EXPECT_FALSE(walker.screen.effects.status_line) << each.what;
    }
    // One crate higher is climbed.
    Walker walker;
    // The player stands on bare grass, so this field is one raised item higher and the last case
    // above was two, which is too many. Items are counted here, not their elevations added up.
    walker.put(walker.at(1, 0), { protocol::ItemThing { Grass, 0 }, protocol::ItemThing { Crate, 0 } });
    walker.screen.walking.target = walker.at(1, 0);
    EXPECT_TRUE(plan_walk(walker.screen, walker.items));
    EXPECT_EQ(walker.screen.walking.offset.dx, 1);
}

TEST(Walking, HighPileUnderThePlayerMakesAnyFieldWalkable)
{
    Walker walker;
    const Position blocked = walker.at(1, 0);
    walker.put(blocked, { protocol::ItemThing { Grass, 0 }, creature_thing(other_id) });
    EXPECT_FALSE(is_walkable(walker.screen.world, walker.items, blocked, FloorCheck::With));
    // Thirty fields south lies outside the meadow. With no tile to judge by, the field passes
    // under FloorCheck::Without.
    EXPECT_TRUE(is_walkable(walker.screen.world, walker.items, walker.at(3, 30), FloorCheck::Without)) << "unknown";
    const std::vector<protocol::Thing> pile { protocol::ItemThing { Grass, 0 }, protocol::ItemThing { Crate, 0 },
        protocol::ItemThing { Crate, 0 }, protocol::ItemThing { Crate, 0 } };
    walker.put(walker.player, pile);
    EXPECT_EQ(count_elevated_items(walker.screen.world, walker.items, walker.player), 3);
    // Three crates under the player lift the block for FloorCheck::With, although the other
    // creature still stands there. FloorCheck::Without leaves the pile out of account and goes on
    // refusing the field.
    EXPECT_TRUE(is_walkable(walker.screen.world, walker.items, blocked, FloorCheck::With));
    EXPECT_FALSE(is_walkable(walker.screen.world, walker.items, blocked, FloorCheck::Without));
}

TEST(Walking, ActionsOnTheMapEndTheAutoWalk)
{
    const protocol::ItemPlace map = protocol::ItemPlaceMap { { 100, 100, 7 } };
    const protocol::ItemPlace slot = protocol::ItemPlaceSlot {};
    struct Case {
        protocol::ClientCommand command;
        bool ends;
    };
    // The first place in a command decides: on the map it ends the walk, in a slot it does not,
    // even when the second place is on the map. Attack and Follow end it when they name a
    // creature, but not with id 0. Look leaves it alone although its place is on the map.
    const Case cases[] = {
        { command::Attack { 5 }, true },
        { command::Attack { 0 }, false },
        { command::Follow { 5 }, true },
        { command::Follow { 0 }, false },
        { command::UseItem { map, 100, 1, 0, {} }, true },
        { command::UseItem { slot, 100, 1, 0, {} }, false },
        { command::UseWith { map, 100, 1, slot, 100, 1, {} }, true },
        { command::UseWith { slot, 100, 1, map, 100, 1, {} }, false },
        { command::UseOnCreature { map, 100, 1, 5, {} }, true },
        { command::MoveThing { map, 100, 1, slot, 1 }, true },
        { command::MoveThing { slot, 100, 1, map, 1 }, false },
        { command::RequestTrade { map, 100, 1, 5 }, true },
        { command::Look { map, 100, 1 }, false },
        { command::Turn {}, false },
    };
    for (const Case& each : cases) {
        Walker walker;
        // A walk under way with a stop pending, so that target, path and stop_sent can be seen to
        // be cleared together or kept together.
        walker.screen.walking.target = walker.at(5, 5);
        walker.screen.walking.path = { Direction::East, Direction::East };
        walker.screen.walking.steps_taken = 1;
        walker.screen.walking.stop_sent = true;
        push_walking_command(walker.screen.walking, walker.screen.outbox, each.command);
        // The command goes out whether or not the walk ends, and ending the walk adds no StopWalk
        // of its own.
        EXPECT_EQ(walker.screen.outbox.commands.size(), 1u);
        EXPECT_EQ(!walker.screen.walking.target, each.ends) << each.command.index();
        EXPECT_EQ(walker.screen.walking.path.empty(), each.ends) << each.command.index();
        EXPECT_EQ(walker.screen.walking.stop_sent, !each.ends) << each.command.index();
    }
}

} // namespace
} // namespace qm::client
