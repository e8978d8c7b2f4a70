// The practice world's rules, checked the way a client sees them: every
// message the world sends is applied to the client's own world model, and
// after each step the model must hold exactly the server's tiles over the
// whole view, by the map-area geometry.

#include "tools/practice-server/world.h"

#include "client-state/state.h"
#include "content/appearance.h"
#include "content/objects.h"
#include "protocol/map_area.h"

#include "tools/practice-server/tests/catalogue.h"
#include "tools/practice-server/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>

using namespace qm;
using namespace qm::practice;
using namespace std::chrono_literals;
namespace server = qm::protocol::server;

using qm::practice::testing::generated_content;
using qm::practice::testing::read_text;

namespace {

const Catalogue& catalogue()
{
    return qm::practice::testing::practice_catalogue();
}

template<typename T>
std::vector<T> messages_of(const std::vector<protocol::ServerMessage>& messages)
{
    // The matches are copies, kept in the order they were sent, so a test may pass a temporary
    // such as the result of command() and still use what comes back. Asking for a kind that did
    // not come gives an empty list, which is how the tests show that something was not sent.
    std::vector<T> found;
    for (const auto& message : messages)
        if (const auto* wanted = std::get_if<T>(&message))
            found.push_back(*wanted);
    return found;
}

size_t covered_positions(const protocol::MapTiles& tiles)
{
    // A run of empty tiles is a single entry that stands for `count` positions, while a stack
    // entry stands for one. A stack, a run of 5 and another stack come to 1 + 5 + 1 = 7, so the
    // sum can be held against the length of a position list from the map-area geometry.
    size_t count = 0;
    for (const auto& entry : tiles.entries)
        count += std::holds_alternative<protocol::MapTileEmpty>(entry) ? std::get<protocol::MapTileEmpty>(entry).count : 1;
    return count;
}

// What a tile holds, as ids: items as themselves, creatures by id alone.
std::vector<std::pair<int, uint32_t>> contents_of(const std::vector<state::Thing>& stack)
{
    // The server's tiles keep a creature as a placeholder with only its id filled in, while the
    // client's model has its name, health and outfit as well. Comparing whole things would
    // therefore differ for every creature. The -1 marks a creature entry apart from items, whose
    // ids are not negative.
    std::vector<std::pair<int, uint32_t>> contents;
    for (const auto& thing : stack) {
        if (const auto* item = std::get_if<protocol::ItemThing>(&thing))
            contents.emplace_back(item->item_id, item->data);
        else if (const auto* creature = std::get_if<protocol::CreatureThing>(&thing))
            contents.emplace_back(-1, creature->id);
    }
    return contents;
}

// Each test starts with one player, Aldric, in a world made from seed 7, and with a client model
// that has taken in all the messages of his arrival. The server's side is `world` and the client's
// is `client`; they meet only through the messages deliver() carries over.
class PracticeWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty catalogue would make the later checks fail in confusing ways, so this stops
        // first. The client gets the same stack layers as the server before any message is
        // applied, since both sides order the things on a tile by them and stack positions would
        // otherwise disagree.
        ASSERT_FALSE(catalogue().kinds.empty());
        world = generate_world(catalogue(), 7);
        client = state::new_world_state();
        client.stack_layers = catalogue().layers;
        player = enter_player(world, "Aldric");
        deliver();
    }

    // Sends the player's messages to the client's model; returns them.
    std::vector<protocol::ServerMessage> deliver()
    {
        // Taking the outbox empties it, so each message reaches the model once, in the order it
        // was queued. A message left behind by a skipped delivery would turn up in the result of
        // the next command and upset the tests that count messages.
        auto messages = take_outbox(world, player);
        for (const auto& message : messages)
            state::apply_message(client, message);
        return messages;
    }

    std::vector<protocol::ServerMessage> command(const protocol::ClientCommand& command)
    {
        // The result holds what was queued since the last delivery, not just the answer to this
        // command. Tests that count messages after advance_world or after another player's arrival
        // therefore deliver first.
        handle_command(world, player, command);
        return deliver();
    }

    std::vector<protocol::ServerMessage> step(Direction direction) { return command(protocol::client::Step { direction }); }

    // This is the server's own record of where the player is. The client's idea of it is
    // `client.player_position`, which the check below compares with this one.
    Position position() const { return world.creatures.at(player).position; }

    // The client's model holds the server's tiles over the whole view.
    void expect_client_sees_the_world() const
    {
        ASSERT_TRUE(client.player_position);
        EXPECT_EQ(*client.player_position, position());
        for (const Position& where : protocol::description_positions(position())) {
            const auto server_tile = world.tiles.find(where);
            const state::Tile* client_tile = state::tile_at(client, where);
            // A tile that is missing on one side counts as an empty one: neither the server's map
            // nor the client's model has to store a position where nothing lies. What must agree
            // is the contents, in stack order.
            const auto expected = server_tile == world.tiles.end() ? std::vector<std::pair<int, uint32_t>> {} : contents_of(server_tile->second.stack);
            const auto seen = client_tile ? contents_of(client_tile->stack) : std::vector<std::pair<int, uint32_t>> {};
            EXPECT_EQ(seen, expected) << "at " << where.x << "," << where.y << "," << int(where.z);
        }
    }

    // Each entry of a map message stands for the server's tile at the
    // position the geometry gives it.
    void expect_entries_match(const protocol::MapTiles& tiles, const std::vector<Position>& positions) const
    {
        // `next` runs over the positions and `next_thing` over the flat list in which the things
        // of all tiles follow each other. With entries of a stack of 2, a run of 3 and a stack of
        // 1, the first stack takes things 0 and 1 at position 0, the run covers positions 1 to 3,
        // and the last takes thing 2 at position 4, leaving `next` at 5.
        size_t next = 0;
        size_t next_thing = 0;
        for (const auto& entry : tiles.entries) {
            if (const auto* empty = std::get_if<protocol::MapTileEmpty>(&entry)) {
                // The bound on `next` keeps a run that is too long from reading past the
                // positions. Such a run would end at exactly positions.size() and pass the final
                // check, which is why the tests also compare covered_positions with the length of
                // the list where it matters.
                for (size_t i = 0; i < empty->count && next < positions.size(); ++i, ++next)
                    EXPECT_FALSE(world.tiles.contains(positions[next]) && !world.tiles.at(positions[next]).stack.empty());
                continue;
            }
            ASSERT_LT(next, positions.size());
            const size_t count = size_t(std::get<protocol::MapTileStack>(entry).count);
            // This has to hold before the span is cut below, because subspan with a count beyond
            // the end is undefined. The subtraction cannot wrap: `next_thing` has grown only by
            // counts that passed this same check.
            ASSERT_LE(count, tiles.things.size() - next_thing);
            std::vector<state::Thing> things;
            for (const auto& thing : std::span(tiles.things).subspan(next_thing, count))
                things.push_back(state::thing_from_wire(thing));
            next_thing += count;
            EXPECT_EQ(contents_of(things), contents_of(world.tiles.at(positions[next]).stack));
            ++next;
        }
        EXPECT_EQ(next, positions.size());
    }

    void walk(Direction direction, int steps)
    {
        // A failed ASSERT leaves this helper, not the test that called it, so callers that depend
        // on where the player ends up check the position themselves afterwards. A count of zero or
        // less walks nowhere.
        for (int i = 0; i < steps; ++i) {
            const auto messages = step(direction);
            ASSERT_TRUE(messages_of<server::CancelWalk>(messages).empty()) << "step " << i;
        }
    }

    World world;
    state::WorldState client;
    uint32_t player = 0;
};

} // namespace

TEST(PracticeIsland, WalkableWhereThereIsGroundAndNothingInTheWay)
{
    const World world = generate_world(catalogue(), 1);
    // The cases cover the different reasons is_walkable can give. The sea at (100, 84) is a real
    // tile: its distance is 16 / 14, over 1, so its ground is water, which blocks. The air over
    // the square has no tile at all, and Mira's place is good ground that is taken by a creature.
    const struct {
        Position position;
        bool walkable;
        const char* what;
    } cases[] = {
        { arrival_point, true, "the town square" },
        { { 100, 84, 0 }, false, "the sea" },
        { { 104, 90, 0 }, false, "a corner of the house" },
        { { 107, 90, 0 }, false, "the house's north wall" },
        { { 107, 96, 0 }, true, "the open door" },
        { stairs_up, true, "the stairs" },
        { stairs_down, true, "the stairs' top" },
        { { 90, 95, 0 }, false, "an oak" },
        { { 102, 100, 0 }, false, "where Mira stands" },
        { { 98, 102, 0 }, true, "gold lying on the square" },
        { { 107, 93, 2 }, true, "the roof" },
        { { 0, 0, 0 }, false, "outside the world" },
        { { 100, 100, 1 }, false, "the air over the square" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_walkable(world, c.position), c.walkable) << c.what;
}

TEST(PracticeIsland, DaylightFallsToNightAndComesBack)
{
    // The level is 40 + 210 * daylight, so it runs from 250 at noon to 40 at midnight. An eighth
    // of a day in, daylight is about 0.85 and the level 219; at a quarter it is 0.5 and the level
    // 145, which is the fall the fourth check looks for.
    EXPECT_EQ(light_at(0ms).light_level, 250);
    EXPECT_EQ(light_at(day_length / 2).light_level, 40);
    EXPECT_EQ(light_at(day_length).light_level, 250);
    EXPECT_LT(light_at(day_length / 4).light_level, light_at(day_length / 8).light_level);
    EXPECT_NE(light_at(0ms).light_color, light_at(day_length / 2).light_color);
}

TEST_F(PracticeWorld, EnteringShowsTheWholeView)
{
    // A second world from the same seed is entered here because SetUp has already taken the
    // fixture player's arrival messages. Their number and order can then be looked at before any
    // client has used them up.
    World fresh = generate_world(catalogue(), 7);
    const uint32_t id = enter_player(fresh, "Brenna");
    const auto messages = take_outbox(fresh, id);
    ASSERT_FALSE(messages.empty());
    ASSERT_TRUE(std::holds_alternative<server::Login>(messages.front()));
    EXPECT_EQ(std::get<server::Login>(messages.front()).player_id, id);
    const auto descriptions = messages_of<server::MapDescription>(messages);
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0].position, arrival_point);
    // Every position of the view must be accounted for, empty ones included, since the client
    // works out where each tile lies from its place in the sequence alone.
    EXPECT_EQ(covered_positions(descriptions[0].tiles), protocol::description_positions(arrival_point).size());
    EXPECT_EQ(messages_of<server::PlayerStats>(messages).size(), 1u);
    EXPECT_EQ(messages_of<server::WorldLight>(messages).size(), 1u);
    const auto inventory = messages_of<server::InventorySet>(messages);
    EXPECT_TRUE(std::any_of(inventory.begin(), inventory.end(), [](const auto& set) {
        return set.slot == 3 && std::get<protocol::ItemThing>(set.item).item_id == items::bag;
    }));
    expect_client_sees_the_world();
    // The client learns the names of the creatures in view, Mira among them.
    EXPECT_TRUE(std::any_of(client.creatures.begin(), client.creatures.end(), [](const auto& entry) { return entry.second.name == "Mira"; }));
}

TEST_F(PracticeWorld, AStepInEachDirectionBringsItsSlice)
{
    // The four steps go round a small square and end where they began, so each one starts from a
    // different place than the last. Each must bring exactly one strip of tiles, on the side
    // walked towards.
    const struct {
        Direction direction;
        protocol::Facing side;
        int dx, dy;
    } steps[] = {
        { Direction::North, protocol::Facing::North, 0, -1 },
        { Direction::East, protocol::Facing::East, 1, 0 },
        { Direction::South, protocol::Facing::South, 0, 1 },
        { Direction::West, protocol::Facing::West, -1, 0 },
    };
    for (const auto& s : steps) {
        const Position before = position();
        const auto messages = step(s.direction);
        const Position after = position();
        EXPECT_EQ(after.x, before.x + s.dx);
        EXPECT_EQ(after.y, before.y + s.dy);
        const auto moves = messages_of<server::CreatureMove>(messages);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].from, before);
        EXPECT_EQ(moves[0].to, after);
        const auto slices = messages_of<server::MapSlice>(messages);
        ASSERT_EQ(slices.size(), 1u);
        EXPECT_EQ(slices[0].side, s.side);
        EXPECT_EQ(slices[0].position, after);
        // The slice is checked around the position after the step, not before it: the server moves
        // the centre first and then describes the edge that came into view.
        expect_entries_match(slices[0].tiles, protocol::slice_positions(after, s.side));
        EXPECT_EQ(covered_positions(slices[0].tiles), protocol::slice_positions(after, s.side).size());
        expect_client_sees_the_world();
    }
}

TEST_F(PracticeWorld, TheStairsChangeTheFloorBothWays)
{
    // From the square to the door of the house, in, and onto the stairs.
    walk(Direction::North, 3);
    // From the arrival point at (100, 100) the walk goes to (100, 97), along the path to (107,
    // 97), through the door at (107, 96) to (107, 95), and one east to (108, 95). The stairs then
    // lie directly north.
    walk(Direction::East, 7);
    walk(Direction::North, 2);
    walk(Direction::East, 1);
    ASSERT_EQ(position(), (Position { 108, 95, 0 }));

    // Stepping onto the stairs at (108, 94, 0) lands the player at (108, 93, 1), a change of one
    // floor and two rows. That gives one FloorChange, a west and a north slice for the shift
    // between floors, and then a north slice for each of the two rows.
    auto messages = step(Direction::North);
    EXPECT_EQ(position(), step_destination(stairs_up));
    EXPECT_EQ(position().z, 1);
    auto changes = messages_of<server::FloorChange>(messages);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].up);
    EXPECT_EQ(changes[0].position.z, 1);
    EXPECT_EQ(covered_positions(changes[0].tiles), protocol::floor_change_positions(changes[0].position, true).size());
    // Each slice names the centre it was made for, which differs from one slice to the next while
    // the view moves in steps. Checking all of them against the player's final position would
    // compare the wrong strips.
    for (const auto& slice : messages_of<server::MapSlice>(messages))
        expect_entries_match(slice.tiles, protocol::slice_positions(slice.position, slice.side));
    expect_client_sees_the_world();

    // Back down: onto the stairs' top, and out south of the stairs.
    messages = step(Direction::South);
    // Going south from (108, 93, 1) puts the player on the stairs' top at (108, 94, 1), which
    // leads on to (108, 95, 0), just south of where the way up began.
    EXPECT_EQ(position(), step_destination(stairs_down));
    EXPECT_EQ(position().z, 0);
    changes = messages_of<server::FloorChange>(messages);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].up);
    EXPECT_EQ(covered_positions(changes[0].tiles), protocol::floor_change_positions(changes[0].position, false).size());
    expect_client_sees_the_world();
}

TEST_F(PracticeWorld, WaterRefusesTheWalk)
{
    // Eighteen steps west of (100, 100) is (82, 100), where the distance from the island's centre
    // is exactly 18 / 18 = 1 and the ground is still sand. One further west it is 19 / 18, over 1,
    // and so water.
    walk(Direction::West, 18);
    const Position shore = position();
    const auto messages = step(Direction::West);
    EXPECT_EQ(position(), shore);
    const auto cancelled = messages_of<server::CancelWalk>(messages);
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].facing, protocol::Facing::West);
    EXPECT_TRUE(messages_of<server::CreatureMove>(messages).empty());
    expect_client_sees_the_world();
}

TEST_F(PracticeWorld, TalkIsEchoedAndMiraAnswersAGreeting)
{
    protocol::client::Say say;
    // The first word decides whether Mira answers, and she stands at (102, 100), two tiles away
    // and within the four at which she hears a greeting. The second text begins with "what" and so
    // brings back only its own echo.
    say.text = "hi there";
    const auto messages = command(say);
    const auto speech = messages_of<server::Speech>(messages);
    ASSERT_EQ(speech.size(), 2u);
    EXPECT_EQ(speech[0].speaker, "Aldric");
    EXPECT_EQ(speech[0].text, "hi there");
    EXPECT_EQ(speech[0].kind, 1);
    EXPECT_EQ(std::get<protocol::TalkTargetPosition>(speech[0].target).position, position());
    EXPECT_EQ(speech[1].speaker, "Mira");
    EXPECT_NE(speech[1].text.find("Aldric"), std::string::npos);

    say.text = "what a fine day";
    EXPECT_EQ(messages_of<server::Speech>(command(say)).size(), 1u);
}

TEST_F(PracticeWorld, TheBagOpensAndThingsMoveInAndOut)
{
    protocol::client::UseItem use;
    // Slot 3 is where the bag is worn. Once it is open as window 0, its contents are named by slot
    // 64 plus the window number, with the second value as the index inside, which is what the
    // moves below use.
    use.place = protocol::ItemPlaceSlot { 3, 0 };
    use.item_id = items::bag;
    use.container = 0;
    auto messages = command(use);
    auto opened = messages_of<server::ContainerOpen>(messages);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].container, 0);
    EXPECT_EQ(opened[0].item_id, items::bag);
    EXPECT_EQ(opened[0].capacity, 8);
    ASSERT_EQ(opened[0].items.size(), 4u);
    EXPECT_EQ(std::get<protocol::ItemThing>(opened[0].items[0]).item_id, items::gold_coin);

    // The coins onto the square beside the player.
    const Position beside { int16_t(position().x), int16_t(position().y + 1), 0 };
    protocol::client::MoveThing out;
    out.from = protocol::ItemPlaceSlot { 64, 0 };
    out.item_id = items::gold_coin;
    out.to = protocol::ItemPlaceMap { beside };
    // The bag starts with 25 coins, so this moves the whole stack and the window loses an entry. A
    // smaller count would leave the rest behind and send an update of the stack instead of a
    // removal.
    out.count = 25;
    messages = command(out);
    EXPECT_EQ(messages_of<server::ContainerRemove>(messages).size(), 1u);
    ASSERT_EQ(messages_of<server::AddThing>(messages).size(), 1u);
    ASSERT_EQ(client.containers.at(0).items.size(), 3u);
    expect_client_sees_the_world();

    // And back into the bag from the ground: the coins lie on top of the ground.
    const state::Tile& tile = world.tiles.at(beside);
    protocol::client::MoveThing in;
    in.from = protocol::ItemPlaceMap { beside };
    in.item_id = items::gold_coin;
    // The coins are the last thing on the tile's stack, so their position is one less than its
    // size. With no other coins left in the bag there is nothing to merge with, and they come back
    // as a new entry at the front.
    in.stack_pos = uint8_t(tile.stack.size() - 1);
    in.to = protocol::ItemPlaceSlot { 64, 0 };
    in.count = 25;
    messages = command(in);
    EXPECT_EQ(messages_of<server::RemoveThing>(messages).size(), 1u);
    EXPECT_EQ(messages_of<server::ContainerAdd>(messages).size(), 1u);
    ASSERT_EQ(client.containers.at(0).items.size(), 4u);
    expect_client_sees_the_world();

    // Nothing can be put where an oak stands.
    protocol::client::MoveThing refused = in;
    // The coins are at index 0 again because things go into a container at the front. The oak at
    // (93, 106) is 7 columns away, still within throwing range, so it is the blocking tree and not
    // the distance that refuses the move. Nothing may leave the bag before that is known.
    refused.from = protocol::ItemPlaceSlot { 64, 0 };
    refused.to = protocol::ItemPlaceMap { Position { 93, 106, 0 } };
    messages = command(refused);
    EXPECT_TRUE(messages_of<server::ContainerRemove>(messages).empty());
    EXPECT_EQ(messages_of<server::TextMessage>(messages).size(), 1u);
}

TEST_F(PracticeWorld, LookNamesTheThing)
{
    const state::Tile& here = world.tiles.at(position());
    protocol::client::Look look;
    look.place = protocol::ItemPlaceMap { position() };
    // The server finds the thing by place and stack position alone; looking does not compare the
    // id given here. The player came onto the tile last and is taken from the end of its stack.
    look.item_id = 99;
    look.stack_pos = uint8_t(here.stack.size() - 1);
    auto texts = messages_of<server::TextMessage>(command(look));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "You see yourself.");

    look.place = protocol::ItemPlaceSlot { 3, 0 };
    look.item_id = items::bag;
    look.stack_pos = 0;
    texts = messages_of<server::TextMessage>(command(look));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "You see a bag.");
}

TEST_F(PracticeWorld, AnAttackedMonsterDiesIntoABody)
{
    auto monster = std::find_if(world.creatures.begin(), world.creatures.end(), [](const auto& entry) { return entry.second.kind == CreatureKind::Monster; });
    ASSERT_NE(monster, world.creatures.end());
    // The id is copied because the iterator is no longer valid once the monster has died and left
    // the map. The attack is ordered before its position is read and before the walk, since
    // wandering skips a creature that is somebody's target.
    const uint32_t monster_id = monster->first;
    // Walk to the monster: it stands still while it is the player's target.
    protocol::client::Attack attack { monster_id };
    command(attack);
    const Position lair = monster->second.position;
    // With the slime at (93, 103) and the player at (100, 100) this is two steps south and seven
    // west, ending at (93, 102), directly north of it. Blows land only from a neighbouring tile on
    // the same floor.
    walk(Direction::South, lair.y - 1 - position().y);
    walk(Direction::West, position().x - lair.x);
    ASSERT_EQ(position(), (Position { lair.x, int16_t(lair.y - 1), 0 }));

    std::vector<uint8_t> health;
    bool died = false;
    // Each pass moves time on by a full attack interval, so one blow falls per pass. The slime has
    // 60 hit points and a blow takes 12 to 36 depending on the fight mode, so it dies after two to
    // five of them, well inside the limit.
    for (int second = 1; second <= 20 && !died; ++second) {
        advance_world(world, std::chrono::milliseconds(second * 1000));
        const auto messages = deliver();
        for (const auto& change : messages_of<server::CreatureHealth>(messages))
            if (change.creature_id == monster_id)
                health.push_back(change.health);
        died = !world.creatures.contains(monster_id);
        if (died) {
            EXPECT_EQ(messages_of<server::CancelTarget>(messages).size(), 1u);
            const auto added = messages_of<server::AddThing>(messages);
            EXPECT_TRUE(std::any_of(added.begin(), added.end(), [&](const auto& add) {
                return add.position == lair && std::get<protocol::ItemThing>(add.thing).item_id == items::dead_body;
            }));
        }
    }
    ASSERT_TRUE(died);
    ASSERT_GE(health.size(), 2u);
    // Sorted when read backwards means that the health never rises from one blow to the next.
    EXPECT_TRUE(std::is_sorted(health.rbegin(), health.rend()));
    EXPECT_EQ(health.back(), 0);
    expect_client_sees_the_world();

    // An animal may not be attacked.
    auto animal = std::find_if(world.creatures.begin(), world.creatures.end(), [](const auto& entry) { return entry.second.kind == CreatureKind::Animal; });
    ASSERT_NE(animal, world.creatures.end());
    const auto messages = command(protocol::client::Attack { animal->first });
    EXPECT_EQ(messages_of<server::CancelTarget>(messages).size(), 1u);
}

TEST_F(PracticeWorld, AnimalsWanderAndTheClientKeepsUp)
{
    std::map<uint32_t, Position> start;
    for (const auto& [id, creature] : world.creatures)
        if (creature.kind == CreatureKind::Animal)
            start[id] = creature.position;
    ASSERT_EQ(start.size(), 2u);
    bool moved = false;
    // Thirty seconds pass in steps of 100 ms, while an animal tries to move every 1.5 to 3.5
    // seconds, so each gets several chances. The player's steps alternate west and east, which
    // brings him back to the same two columns.
    for (int tick = 1; tick <= 300; ++tick) {
        advance_world(world, std::chrono::milliseconds(tick * 100));
        deliver();
        // The player walks about too, so creatures come into view and leave it.
        if (tick % 20 == 0)
            step(tick % 40 == 0 ? Direction::East : Direction::West);
        expect_client_sees_the_world();
        // One mistake would make every later comparison differ as well, so the test ends at the
        // first tick that fails.
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
    for (const auto& [id, from] : start) {
        const Creature& animal = world.creatures.at(id);
        moved = moved || !(animal.position == from);
        // Five tiles from home, counted with diagonals as one, is the range wander allows an
        // animal.
        EXPECT_LE(std::max(std::abs(animal.position.x - animal.home.x), std::abs(animal.position.y - animal.home.y)), 5);
    }
    EXPECT_TRUE(moved);
}

TEST_F(PracticeWorld, TwoPlayersSeeEachOther)
{
    // Aldric stands on the arrival point, so the newcomer is put on a free tile near it, in his
    // view. He gets other messages about the arrival too, but only one that adds a thing to a
    // tile.
    const uint32_t other = enter_player(world, "Brenna");
    const auto seen = messages_of<server::AddThing>(deliver());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<protocol::CreatureThing>(seen[0].thing).id, other);
    expect_client_sees_the_world();
    leave_player(world, other);
    EXPECT_EQ(messages_of<server::RemoveThing>(deliver()).size(), 1u);
    expect_client_sees_the_world();
}

TEST_F(PracticeWorld, TurningFacesTheWayAskedFor)
{
    const auto turns = messages_of<server::CreatureTurn>(command(protocol::client::Turn { protocol::Facing::East }));
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].creature_id, player);
    EXPECT_EQ(turns[0].position, position());
    EXPECT_EQ(turns[0].facing, protocol::Facing::East);
    EXPECT_EQ(client.creatures.at(player).facing, protocol::Facing::East);
    // The stack position in the message must pick out the player in the client's own copy of the
    // tile, which shows that both sides count the stack alike.
    const state::Thing standing = state::thing_at(*state::tile_at(client, position()), turns[0].stack_pos);
    ASSERT_TRUE(std::holds_alternative<protocol::CreatureThing>(standing));
    EXPECT_EQ(std::get<protocol::CreatureThing>(standing).id, player);
}

TEST_F(PracticeWorld, PingsComeEveryFewSecondsAndTheirAnswersAreTaken)
{
    size_t pings = 0;
    for (int tick = 0; tick <= 120; ++tick) {
        advance_world(world, std::chrono::milliseconds(tick * 100));
        pings += messages_of<server::Ping>(deliver()).size();
    }
    EXPECT_EQ(pings, 3u); // At 0, 5 and 10 seconds.
    // The loop's last delivery left the outbox empty, so an empty result here shows that the
    // answer to a ping brings no message of its own.
    EXPECT_TRUE(command(protocol::client::Blank {}).empty());
}

TEST_F(PracticeWorld, PingsComeAsOftenAsTheServerIsTold)
{
    // The interval is read each time a ping is sent, to set when the next is due. Changing it
    // before the first call of advance_world therefore governs all the pings counted here.
    world.ping_interval = 300ms;
    size_t pings = 0;
    for (int tick = 0; tick <= 12; ++tick) {
        advance_world(world, std::chrono::milliseconds(tick * 100));
        pings += messages_of<server::Ping>(deliver()).size();
    }
    EXPECT_EQ(pings, 5u); // At 0, 300, 600, 900 and 1200 ms.
}

TEST_F(PracticeWorld, PrivateMessagesReachAPlayerOnline)
{
    const uint32_t other = enter_player(world, "Brenna");
    // Brenna's own arrival messages are dropped, and those Aldric got about her are delivered, so
    // that what follows holds just the private talk.
    take_outbox(world, other);
    deliver();
    protocol::client::Say say;
    say.kind = protocol::TalkKind::PrivateMessage;
    say.receiver = "Brenna";
    say.text = "over here";
    EXPECT_TRUE(command(say).empty());
    const auto heard = messages_of<server::Speech>(take_outbox(world, other));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].speaker, "Aldric");
    EXPECT_EQ(heard[0].kind, 4);
    EXPECT_EQ(heard[0].text, "over here");

    // Mira is a townsperson and not a player, so a private message to her is refused like one to
    // somebody who is away.
    say.receiver = "Mira";
    const auto refused = messages_of<server::TextMessage>(command(say));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, "A player with this name is not online.");
}

TEST_F(PracticeWorld, PrivateChannelsOpenWithThisWorldsCharacters)
{
    // Names are matched whole and in any case, and the channel opens under the character's own
    // spelling. Nobody called Brenna is online here, which shows that being in the world is not
    // required. Mira is not among the characters, and "Brenn" is only part of a name.
    const struct {
        const char* asked;
        const char* opened; // None: refused.
    } cases[] = {
        { "Brenna", "Brenna" },
        { "brENNA", "Brenna" },
        { "Aldric", "Aldric" },
        { "Mira", nullptr },
        { "Brenn", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        const auto messages = command(protocol::client::OpenPrivateChannel { c.asked });
        const auto opened = messages_of<server::PrivateChannelOpen>(messages);
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u) << c.asked;
            EXPECT_EQ(opened[0].name, c.opened);
        } else {
            EXPECT_TRUE(opened.empty()) << c.asked;
            const auto refused = messages_of<server::TextMessage>(messages);
            ASSERT_EQ(refused.size(), 1u) << c.asked;
            EXPECT_EQ(refused[0].text, "A player with this name does not exist.");
        }
    }
}

TEST_F(PracticeWorld, TheDoorOpensAndCloses)
{
    walk(Direction::North, 3);
    walk(Direction::East, 7);
    const Position door { 107, 96, 0 };
    ASSERT_TRUE(is_walkable(world, door));
    protocol::client::UseItem use;
    use.place = protocol::ItemPlaceMap { door };
    use.item_id = items::open_door;
    // The stone floor is at stack position 0 and the door lies on it at 1. The player stands at
    // (107, 97), next to the door, as using a thing on the map requires.
    use.stack_pos = 1;
    auto changes = messages_of<server::TransformThing>(command(use));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(std::get<protocol::ItemThing>(changes[0].thing).item_id, items::closed_door);
    EXPECT_FALSE(is_walkable(world, door));
    EXPECT_EQ(messages_of<server::CancelWalk>(step(Direction::North)).size(), 1u);
    use.item_id = items::closed_door;
    changes = messages_of<server::TransformThing>(command(use));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(is_walkable(world, door));
    expect_client_sees_the_world();
}
