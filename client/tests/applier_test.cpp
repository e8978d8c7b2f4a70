/*
 * Drives batches of server messages through the applier and checks what they leave on the game
 * screen: effects, dialogs, panels, console, walking, automap, battle list and tutorial hints.
 * Most tests start from a small field of grass with the player on it, put there by the world model
 * alone, so that what appears afterwards comes from the batches under test. Each batch carries its
 * own time, which is separate from the screen's clock, and its messages are applied in order, each
 * on the result of the one before. Requests to the server are not sent but collected in the
 * outbox, where the tests count them. Where a faster way of copying fields exists, its result is
 * compared with that of copying every field.
 */
#include "client/applier/applier.h"

#include "client-state/state.h"
#include "client/input/console_menus.h"
#include "client/panels/battle.h"
#include "client/screen/game_screen.h"
#include "client/screen/tutorial_hints.h"
#include "client/ui/pointer_state.h"
#include "client/view/world_effects.h"
#include "protocol/map_area.h"
#include "protocol/testing/message_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>

namespace qm::client {
namespace {

namespace server = protocol::server;
using protocol::ServerMessage;
using protocol::testing::batch_of;

// Tests that start without player_screen() send this id in a Login first, since that message is
// what tells the world which creature is the player.
constexpr uint32_t player_id = 0x10000001;
constexpr Position start { 100, 100, 0 };

// Item appearances made for these tests.
enum Item : uint16_t {
    // The values are indexes into the item table, which test_items() sizes to 110 entries. An item
    // numbered 110 or higher needs a larger table there, or writing its appearance would go past
    // the end.
    Grass = 100,      // Ground, speed 150, colour 12.
    Mud = 101,        // Ground, speed 300.
    Wall = 102,       // Not walkable, colour 40.
    Coin = 103,       // An ordinary item, colour 30.
    Book = 104,       // Writable.
    Letter = 105,     // Writable once.
    Bush = 106,       // Not pathable.
    Border = 107,     // A top item.
};

content::AppearanceTable test_items()
{
    // What is left out matters as much as what is set. Mud, Book and Bush have no minimap colour,
    // so they leave the colour of a field to the things under them, and Coin has no stack order of
    // its own, so it stays an ordinary item above the creatures' and top items' places.
    content::AppearanceTable table;
    table.items.resize(110);
    table.item_count = 109;
    auto& grass = table.items[Grass];
    grass.ground = true;
    grass.ground_speed = 150;
    grass.minimap_color = 12;
    auto& mud = table.items[Mud];
    mud.ground = true;
    mud.ground_speed = 300;
    table.items[Wall].not_walkable = true;
    table.items[Wall].minimap_color = 40;
    // The stack orders of Wall and Border put them among the top items, directly after the ground
    // and before creatures, whatever place they have in a message.
    table.items[Wall].stack_order = content::StackOrder::Bottom;
    table.items[Coin].minimap_color = 30;
    table.items[Book].writable = true;
    table.items[Letter].writable = true;
    table.items[Letter].writable_once = true;
    table.items[Bush].not_pathable = true;
    table.items[Border].stack_order = content::StackOrder::Clip;
    return table;
}

const content::AppearanceTable& items()
{
    // Built on the first call and kept for the whole run, so every screen and comparison uses the
    // same table and references to it stay valid.
    static const content::AppearanceTable table = test_items();
    return table;
}

// The data byte has no effect on how the tests' items look; it serves to tell apart several items
// of one type on a tile.
protocol::Thing item(uint16_t id, uint8_t data = 0)
{
    return protocol::ItemThing { id, data };
}

// The default speed of 220 matters to the step tests: over grass of ground speed 150 it gives a
// step of 700 ms.
protocol::CreatureThing creature(uint32_t id, std::string name, uint16_t speed = 220, uint8_t skull = 0)
{
    protocol::CreatureThing thing;
    thing.id = id;
    thing.replaces = 0; // A newcomer takes a free slot of the known creatures.
    thing.name = std::move(name);
    thing.health = 100;
    thing.outfit.look_type = 128; // Creatures that look like nothing stay off the Battle list.
    thing.speed = speed;
    thing.skull = skull;
    return thing;
}

Position at(int dx, int dy, int dz = 0)
{
    // The sums are of type int, and braces refuse a narrowing conversion, so each coordinate is
    // cast back to its own type.
    return { int16_t(start.x + dx), int16_t(start.y + dy), int8_t(start.z + dz) };
}

// A screen whose world knows the player standing on grass at `start`, with
// grass around, put there by the world model alone.
GameScreen player_screen()
{
    // Calling state::apply_message directly goes round the applier, so the setup leaves no
    // effects, hints, requests or automap fields behind. The field is 7 by 7, from -3 to 3 on both
    // axes; anything further out has no tile yet. The player comes after the grass and so has
    // stack position 1, which the CreatureMove messages in these tests rely on.
    GameScreen screen = new_game_screen(items());
    state::apply_message(screen.world, server::Login { player_id, 50, false });
    for (int dx = -3; dx <= 3; ++dx) {
        for (int dy = -3; dy <= 3; ++dy) {
            std::vector<protocol::Thing> things { item(Grass) };
            if (dx == 0 && dy == 0)
                things.push_back(creature(player_id, "Player"));
            state::apply_message(screen.world, server::TileUpdate { at(dx, dy), things });
        }
    }
    return screen;
}

// The batch is taken by reference: a copy here would make this unit compile
// the copy of every kind of message.
void apply_batch(GameScreen& screen, const std::vector<ServerMessage>& batch, ScreenMs now = 0,
    SnapshotMode mode = SnapshotMode::ChangedTiles)
{
    // The time given here is the batch's alone and does not move the screen's clock. A test that
    // depends on the clock, such as one for a waiting time or a held clock, calls set_clock
    // itself.
    apply_server_messages(screen, batch, now, items(), mode);
}

size_t refresh_requests(const GameScreen& screen)
{
    // Only requests for a tile are counted, because a message can put other commands into the same
    // outbox, such as a walk planned anew.
    return size_t(std::ranges::count_if(screen.outbox.commands, [](const protocol::ClientCommand& command) {
        return std::holds_alternative<protocol::client::RefreshTile>(command);
    }));
}

const Channel* channel_named(const GameScreen& screen, std::string_view name)
{
    // Gives the first channel with the name, or null. The pointer goes into the channel list, so
    // it must not be kept over a batch that may open another channel.
    for (const Channel& channel : screen.console.channels)
        if (channel.name == name)
            return &channel;
    return nullptr;
}

size_t shown_messages(const GameScreen& screen)
{
    // The slots are a fixed set of places that may be empty, so their number says nothing; the
    // filled ones have to be counted.
    return size_t(std::ranges::count_if(screen.effects.messages.slots, [](const auto& slot) { return slot.has_value(); }));
}

// ---------------------------------------------------------------------------
// The batch's steps.

TEST(Applier, AnEmptyBatchAgesMessagesAndPurgesEffects)
{
    // A batch without messages still does the work that depends on time alone. At 10000 the effect
    // from 0 is exactly ten seconds old and goes, while the one from 1 is a millisecond short of
    // that and stays. The message loses the same 10000 ms, which leaves 500 of its 10500.
    GameScreen screen = player_screen();
    screen.effects.timed.push_back({ 0, timed_effect::MagicEffect { start, 1 } });
    screen.effects.timed.push_back({ 1, timed_effect::MagicEffect { start, 2 } });
    screen.effects.timed.push_back({ 5000, timed_effect::MagicEffect { start, 3 } });
    ScreenMessage message;
    message.remaining_ms = 10500;
    screen.effects.messages.slots[0] = message;

    apply_batch(screen, {}, 10000);

    ASSERT_EQ(screen.effects.timed.size(), 2u) << "an effect 10 000 ms old goes, one 9 999 ms old stays";
    EXPECT_EQ(screen.effects.timed[0].arrival, 1);
    EXPECT_EQ(screen.effects.timed[1].arrival, 5000);
    ASSERT_TRUE(screen.effects.messages.slots[0]);
    EXPECT_EQ(screen.effects.messages.slots[0]->remaining_ms, 500);
    EXPECT_EQ(screen.effects.messages_aged_at, 10000);
}

// Effects expire when ten seconds old whatever order they came in: some
// come out of order, put in by hand or after the clock went back (a replay
// started over), and each batch must leave exactly the younger ones, in
// their order.
TEST(Applier, EffectsExpireAtTenSecondsInAnyOrder)
{
    // One screen runs through all the steps, so each row starts from what the row before left and
    // rows cannot be reordered or taken out alone.
    struct Step {
        ScreenMs now;                   // The batch's time.
        std::vector<ScreenMs> arrivals; // Effects the batch brings (at `now`) or, with `by_hand`, put in before it.
        bool by_hand;
        std::vector<ScreenMs> left; // The arrivals left after the batch.
    };
    // At 10499 the effects put in by hand are 9999 and 10099 ms old, so the one from 400 goes
    // although it stands behind the one from 500. At 10200 the effect from 200 goes from behind
    // two younger ones. Looking only at the front of the list would therefore miss expired
    // effects, and an effect from a later time than the batch counts as young.
    const Step steps[] = {
        { 0, { 0, 0 }, false, { 0, 0 } },
        { 3000, { 3000 }, false, { 0, 0, 3000 } },
        { 9999, {}, false, { 0, 0, 3000 } },
        { 10000, { 10000 }, false, { 3000, 10000 } },
        // Put in by hand, older than those before them.
        { 10499, { 500, 400 }, true, { 3000, 10000, 500 } },
        { 10500, {}, false, { 3000, 10000 } },
        // The clock went back: a young effect behind older ones.
        { 200, { 200 }, false, { 3000, 10000, 200 } },
        { 10199, {}, false, { 3000, 10000, 200 } },
        { 10200, {}, false, { 3000, 10000 } },
        { 13000, {}, false, { 10000 } },
        { 19000, { 9500 }, true, { 10000, 9500 } },
        { 19500, {}, false, { 10000 } },
        { 19999, {}, false, { 10000 } },
        { 20000, {}, false, {} },
        { 20000, { 20000 }, false, { 20000 } },
        { 30000, {}, false, {} },
    };
    GameScreen screen = player_screen();
    for (const Step& step : steps) {
        // Effects put in by hand bypass the batch and keep the arrival given in the row, which
        // lets a row create old ones. The others are sent as messages and get the batch's time, so
        // their arrival in the table has to equal now.
        std::vector<ServerMessage> batch;
        for (const ScreenMs arrival : step.arrivals) {
            if (step.by_hand)
                screen.effects.timed.push_back({ arrival, timed_effect::MagicEffect { start, 1 } });
            else
                batch.push_back(server::MagicEffect { start, 1 });
        }
        apply_batch(screen, batch, step.now);
        std::vector<ScreenMs> left;
        for (const TimedEffect& effect : screen.effects.timed)
            left.push_back(effect.arrival);
        EXPECT_EQ(left, step.left) << "after the batch at " << step.now;
    }
}

// The console's time stamps are the local time of the batch; the time is
// converted once a second, and a time taken in an earlier second is taken
// again.
TEST(Applier, BatchesStampTheLocalTime)
{
    GameScreen screen = player_screen();
    // The first value stands for a time not taken yet, the second for one taken a second ago. Both
    // must make the batch read the local time again.
    for (const int64_t taken_at : { int64_t(-1), int64_t(std::time(nullptr)) - 1 }) {
        screen.local_time_second = taken_at;
        // No clock shows 99, so a value that the batch failed to replace cannot pass for the right
        // one.
        screen.console.clock_hour = 99;
        screen.console.clock_minute = 99;
        // The time is read on both sides of the batch because the minute or hour can turn while it
        // runs; either reading is then correct.
        const LocalTime before = local_now();
        apply_batch(screen, {}, 0);
        const LocalTime after = local_now();
        EXPECT_TRUE(screen.console.clock_hour == before.hour || screen.console.clock_hour == after.hour);
        EXPECT_TRUE(screen.console.clock_minute == before.minute || screen.console.clock_minute == after.minute);
        EXPECT_GT(screen.local_time_second, taken_at);
    }
}

// Ageing goes in steps of 100 ms, and the time up to which messages have aged moves only by whole
// steps. The batch at 60 therefore ages nothing and leaves its 60 ms, and the one at 120 counts
// 100 of them. Setting that time to the batch's own time instead would lose each short interval,
// and the message would stay for as long as batches came quickly.
TEST(Applier, MessagesAgeByWholeStepsEvenWhenBatchesComeQuickly)
{
    GameScreen screen = player_screen();
    ScreenMessage message;
    message.remaining_ms = 3000;
    screen.effects.messages.slots[0] = message;
    // Batches 60 ms apart: each alone is less than one step, together they
    // wear the message down.
    for (ScreenMs now = 60; now <= 3000; now += 60)
        apply_batch(screen, {}, now);
    EXPECT_EQ(screen.effects.messages_aged_at, 3000);
    EXPECT_FALSE(screen.effects.messages.slots[0]) << "the message ran out after its 3000 ms";

    apply_batch(screen, {}, 3150);
    EXPECT_EQ(screen.effects.messages_aged_at, 3100) << "only the whole step counts; the 50 ms wait for the next batch";
}

// When a batch comes earlier than the last ageing, the stored time is taken back to it and nothing
// is aged. From there the count goes on as usual: from 1000 to 1300 the message loses 300 of its
// 1000 ms.
TEST(Applier, MessagesAgeAgainAfterTheClockWentBack)
{
    GameScreen screen = player_screen();
    apply_batch(screen, {}, 5000);
    ScreenMessage message;
    message.remaining_ms = 1000;
    screen.effects.messages.slots[0] = message;
    // A replay started over: the next batches come at earlier times.
    apply_batch(screen, {}, 1000);
    EXPECT_EQ(screen.effects.messages_aged_at, 1000);
    EXPECT_EQ(screen.effects.messages.slots[0]->remaining_ms, 1000);
    apply_batch(screen, {}, 1300);
    ASSERT_TRUE(screen.effects.messages.slots[0]);
    EXPECT_EQ(screen.effects.messages.slots[0]->remaining_ms, 700) << "not frozen until the clock is back at 5000";
}

TEST(Applier, EachMessageSeesTheScreenTheOneBeforeLeft)
{
    // The thing added by the first message is there when the second one
    // removes it from a tile of ten: the tile is asked for once.
    GameScreen screen = player_screen();
    // Grass and eight coins make nine things at positions 0 to 8. The added coin makes ten, so
    // position 9 exists only once the first message has been applied. A tile keeps at most ten
    // things, so one that is full may have had more, and taking one away is the moment to ask for
    // it again.
    std::vector<protocol::Thing> nine { item(Grass) };
    for (int i = 0; i < 8; ++i)
        nine.push_back(item(Coin));
    state::apply_message(screen.world, server::TileUpdate { at(1, 0), nine });

    apply_batch(screen, batch_of(server::AddThing { at(1, 0), item(Coin) }, server::RemoveThing { at(1, 0), 9 }));
    EXPECT_EQ(refresh_requests(screen), 1u);
    EXPECT_TRUE(screen.requested_tiles.contains(at(1, 0)));
}

TEST(Applier, AnErrorHoldsTheClockAndQueuesItsBoxBehindAnOpenDialog)
{
    GameScreen screen = player_screen();
    // The clock stands at 7000 but the batch carries 6500, and the clock must be held at the
    // batch's time. Equal values would not show which of the two was used.
    set_clock(screen, std::chrono::milliseconds(7000));
    open_dialog(screen.dialogs, dialog::Options {});
    apply_batch(screen, batch_of(server::ErrorText { "The server shut down." }), 6500);

    EXPECT_TRUE(screen.clock_held);
    EXPECT_EQ(screen.hold_ms, 6500);
    EXPECT_EQ(held_clock_ms(screen), 6500);
    EXPECT_EQ(screen.session_phase, SessionPhase::Idle);
    ASSERT_EQ(screen.outbox.connection_requests.size(), 1u);
    // The error ends the session on the client's side as well: the phase is idle at once, and the
    // disconnect waits in the outbox as a connection request, apart from the commands for the
    // server.
    EXPECT_TRUE(std::holds_alternative<request::Disconnect>(screen.outbox.connection_requests[0]));
    ASSERT_TRUE(screen.dialogs.open);
    // The dialog the player has open stays open. The error box waits its turn behind it, so text
    // being entered is not taken away.
    EXPECT_EQ(dialog_kind(*screen.dialogs.open), DialogKind::Options);
    ASSERT_EQ(screen.dialogs.queue.size(), 1u);
    EXPECT_EQ(screen.dialogs.queue[0], Dialog(dialog::MessageBox { "Sorry", "The server shut down." }));
}

// A wait notice without a time has nothing that would close it later. An error queued behind it
// might not be seen, so the box takes its place instead of waiting.
TEST(Applier, AnErrorReplacesAnUntimedWaitNotice)
{
    GameScreen screen = player_screen();
    open_dialog(screen.dialogs, dialog::WaitNotice { "Connecting", "Please wait", std::nullopt });
    apply_batch(screen, batch_of(server::ErrorText { "No." }), 10);
    ASSERT_TRUE(screen.dialogs.open);
    EXPECT_EQ(*screen.dialogs.open, Dialog(dialog::MessageBox { "Sorry", "No." }));
}

TEST(Applier, TheMiniMapFollowsAgainOnlyOnceThePlayerMoves)
{
    // Each control stops following where the player stands and moves the
    // view away from there; batches that leave the player in place keep the
    // view where the control put it.
    const std::vector<std::pair<std::string_view, std::function<void(AutomapView&)>>> controls {
        { "floor up", [](AutomapView& view) { change_automap_view(view, 2, start); } },
        { "floor down", [](AutomapView& view) { change_automap_view(view, 3, start); } },
        { "compass east", [](AutomapView& view) { compass_click(view, 30, 20, start); } },
        { "compass north", [](AutomapView& view) { compass_click(view, 20, 5, start); } },
    };
    // Every control gets a screen of its own, because following again after the move would spoil
    // the start of the next case.
    for (const auto& [name, control] : controls) {
        GameScreen screen = player_screen();
        control(screen.automap_view);
        const AutomapView moved = screen.automap_view;
        ASSERT_FALSE(moved.follow) << name;
        // Neither a batch without messages nor one whose message leaves the player in place may
        // bring the view back to the player.
        apply_batch(screen, {});
        apply_batch(screen, batch_of(server::Ping {}));
        EXPECT_EQ(screen.automap_view, moved) << name;

        apply_batch(screen, batch_of(server::CreatureMove { start, 1, at(1, 0) }));
        EXPECT_TRUE(screen.automap_view.follow) << name;
    }
}

TEST(Applier, CreatureSquaresAreSweptAfterFourWholeSeconds)
{
    GameScreen screen = player_screen();
    // Age is the difference of whole seconds and not of milliseconds. At 5999 it is 5 - 1 = 4 and
    // the square stays; one millisecond later it is 6 - 1 = 5 and the square goes, although only
    // 4500 ms have passed since 1500.
    screen.effects.creature_squares[5] = { 1500, 3 }; // Whole second 1: kept through second 5.
    set_clock(screen, std::chrono::milliseconds(5999));
    apply_batch(screen, batch_of(server::Ping {}), 5999);
    EXPECT_TRUE(screen.effects.creature_squares.contains(5));
    set_clock(screen, std::chrono::milliseconds(6000));
    apply_batch(screen, batch_of(server::Ping {}), 6000);
    EXPECT_FALSE(screen.effects.creature_squares.contains(5));
}

// ---------------------------------------------------------------------------
// Each kind's reaction, as a table.

struct ReactionCase {
    // The name is traced while the case runs, so a failure inside one of the shared lambdas can be
    // told from the others.
    std::string name;
    std::vector<ServerMessage> batch;
    // Runs on a fresh player screen before the batch and may apply batches of its own, for example
    // to open the container that the case then closes.
    std::function<void(GameScreen&)> prepare;
    // Runs after the batch, which is applied at time 0. An ASSERT in here leaves only this
    // function, so the cases after it still run.
    std::function<void(const GameScreen&)> check;
};

std::vector<ReactionCase> reaction_cases()
{
    std::vector<ReactionCase> cases;
    const auto none = [](GameScreen&) {};

    cases.push_back({ "InfoText opens its box", batch_of(server::InfoText { "Hello." }), none, [](const GameScreen& s) {
                         ASSERT_TRUE(s.dialogs.open);
                         EXPECT_EQ(*s.dialogs.open, Dialog(dialog::MessageBox { "For Your Information", "Hello." }));
                     } });
    // The waiting time ends at the clock's 3000 ms plus 20 seconds, which is 23000. Counted from
    // the batch, which comes at 0, it would be 20000.
    cases.push_back({ "WaitingList waits from the clock, not the batch",
        batch_of(server::WaitingList { "Too many players.", 20 }),
        [](GameScreen& s) { set_clock(s, std::chrono::milliseconds(3000)); },
        [](const GameScreen& s) {
            ASSERT_TRUE(s.dialogs.open);
            EXPECT_EQ(*s.dialogs.open, Dialog(dialog::WaitingList { "Too many players.", 23000, 20 }));
        } });
    // A new description of the map makes everything planned from the old position worthless: the
    // target, path, predicted offset and step counts go, and so do all open tile requests. The
    // running step is kept but marked as ended, so its entry can still be looked up.
    cases.push_back({ "MapDescription resets walking and forgets requests",
        batch_of(server::MapDescription { start, {} }),
        [](GameScreen& s) {
            s.effects.steps[player_id] = StepAnimation { 1, 0, 500, 500, 0, false };
            s.walking.target = at(5, 5);
            s.walking.path = { Direction::East };
            s.walking.offset = { 1, 0 };
            s.walking.steps_taken = 3;
            s.walking.due = true;
            s.walking.stop_sent = true;
            s.requested_tiles.insert(at(2, 2));
        },
        [](const GameScreen& s) {
            EXPECT_TRUE(s.effects.steps.at(player_id).ended);
            EXPECT_FALSE(s.walking.target);
            EXPECT_TRUE(s.walking.path.empty());
            EXPECT_EQ(s.walking.offset.dx, 0);
            EXPECT_EQ(s.walking.steps_taken, 0u);
            EXPECT_FALSE(s.walking.due);
            EXPECT_FALSE(s.walking.stop_sent);
            EXPECT_TRUE(s.requested_tiles.empty());
        } });
    // Two requests are open and only the one for the tile that came is dropped. The square belongs
    // to creature 77, which the new tile brings, so it is found through the things in the message
    // and not through its position.
    cases.push_back({ "TileUpdate forgets its request and its creatures' squares",
        batch_of(server::TileUpdate { at(1, 1), { item(Grass), creature(77, "Rat") } }),
        [](GameScreen& s) {
            s.requested_tiles.insert(at(1, 1));
            s.requested_tiles.insert(at(2, 2));
            s.effects.creature_squares[77] = { 0, 5 };
        },
        [](const GameScreen& s) {
            EXPECT_FALSE(s.requested_tiles.contains(at(1, 1)));
            EXPECT_TRUE(s.requested_tiles.contains(at(2, 2)));
            EXPECT_FALSE(s.effects.creature_squares.contains(77));
        } });
    cases.push_back({ "AddThing of a creature forgets its square", batch_of(server::AddThing { at(1, 1), creature(78, "Bat") }),
        [](GameScreen& s) { s.effects.creature_squares[78] = { 0, 5 }; },
        [](const GameScreen& s) { EXPECT_FALSE(s.effects.creature_squares.contains(78)); } });
    // A container's greatest height follows from its capacity and not from what is in it: 20
    // places in rows of four make 5 rows of 37 pixels, plus 26, which is 211. The bag being empty
    // changes nothing in that.
    cases.push_back({ "ContainerOpen of an empty bag", batch_of(server::ContainerOpen { 3, 1, "bag", 20, false, {} }), none,
        [](const GameScreen& s) {
            ASSERT_EQ(s.panels.side_windows.windows.size(), 1u);
            const SideWindow& window = s.panels.side_windows.windows[0];
            EXPECT_EQ(window.kind, SideWindowKind::Container);
            EXPECT_EQ(window.container_id, 3);
            EXPECT_EQ(window.height, 60);
            EXPECT_EQ(window.min_height, 60);
            EXPECT_EQ(window.max_height, 5 * 37 + 26);
        } });
    // Opening a container id that already has a window reuses the window instead of adding a
    // second one. The smaller capacity of 4 is one row, so the greatest height falls to 37 + 26 =
    // 63, and the old scroll of 40 no longer fits the new contents.
    cases.push_back({ "ContainerOpen again keeps the window and resets its scroll",
        batch_of(server::ContainerOpen { 3, 1, "bag", 4, false, {} }),
        [](GameScreen& s) {
            apply_batch(s, batch_of(server::ContainerOpen { 3, 1, "bag", 20, false, {} }));
            s.panels.side_windows.windows[0].scroll = 40;
        },
        [](const GameScreen& s) {
            ASSERT_EQ(s.panels.side_windows.windows.size(), 1u);
            EXPECT_EQ(s.panels.side_windows.windows[0].scroll, 0);
            EXPECT_EQ(s.panels.side_windows.windows[0].max_height, 37 + 26);
        } });
    // The grab names the window by its kind and container id. While the player drags that thumb
    // the scroll is left alone; resetting it would pull the contents away from the pointer.
    cases.push_back({ "ContainerOpen keeps the scroll while its thumb is held",
        batch_of(server::ContainerOpen { 3, 1, "bag", 20, false, {} }),
        [](GameScreen& s) {
            apply_batch(s, batch_of(server::ContainerOpen { 3, 1, "bag", 20, false, {} }));
            s.panels.side_windows.windows[0].scroll = 40;
            s.pointer->grab = element::ScrollThumb { scroll_target::Window { { SideWindowKind::Container, 3 } } };
        },
        [](const GameScreen& s) { EXPECT_EQ(s.panels.side_windows.windows[0].scroll, 40); } });
    cases.push_back({ "ContainerClose removes its window", batch_of(server::ContainerClose { 3 }),
        [](GameScreen& s) { apply_batch(s, batch_of(server::ContainerOpen { 3, 1, "bag", 20, false, {} })); },
        [](const GameScreen& s) { EXPECT_TRUE(s.panels.side_windows.windows.empty()); } });
    // When the partner's offer comes first it is only stored. There is no own offer to set it
    // against, so no window opens and the state stays at waiting for a counteroffer.
    cases.push_back({ "TradeOffer: the partner's first stores it without a window",
        batch_of(server::TradeOffer { false, "Ann", { item(Coin) } }), none,
        [](const GameScreen& s) {
            ASSERT_TRUE(s.panels.partner_offer);
            EXPECT_EQ(s.panels.partner_offer->partner, "Ann");
            EXPECT_FALSE(s.panels.own_offer);
            EXPECT_EQ(s.panels.trade_state, TradeState::WaitingForCounteroffer);
            EXPECT_TRUE(s.panels.side_windows.windows.empty());
        } });
    // The window opens once both offers are there. The two lists differ in length, 3 against 4,
    // and the window has a single height for both.
    cases.push_back({ "TradeOffer: 3 own against 4 things gives 133 pixels",
        batch_of(server::TradeOffer { true, "Me", { item(Coin), item(Coin), item(Coin) } },
            server::TradeOffer { false, "Ann", { item(Coin), item(Coin), item(Coin), item(Coin) } }),
        none,
        [](const GameScreen& s) {
            ASSERT_EQ(s.panels.side_windows.windows.size(), 1u);
            EXPECT_EQ(s.panels.side_windows.windows[0].kind, SideWindowKind::Trade);
            EXPECT_EQ(s.panels.side_windows.windows[0].max_height, 133);
            EXPECT_EQ(s.panels.trade_state, TradeState::CounterofferReceived);
        } });
    cases.push_back({ "TradeClose drops both offers and the window", batch_of(server::TradeClose {}),
        [](GameScreen& s) {
            apply_batch(s, batch_of(server::TradeOffer { true, "Me", { item(Coin) } }, server::TradeOffer { false, "Ann", {} }));
        },
        [](const GameScreen& s) {
            EXPECT_FALSE(s.panels.own_offer);
            EXPECT_FALSE(s.panels.partner_offer);
            EXPECT_EQ(s.panels.trade_state, TradeState::WaitingForCounteroffer);
            EXPECT_TRUE(s.panels.side_windows.windows.empty());
        } });
    // All three take the batch's time and keep the order of their messages. The fields are not in
    // the same order on both sides: the animated text arrives as place, colour and text but is
    // stored as text, place and colour.
    cases.push_back({ "Timed effects arrive at the batch time",
        batch_of(server::MagicEffect { at(1, 0), 4 }, server::AnimatedText { at(0, 1), 180, "12" },
            server::Missile { start, at(2, 2), 7 }),
        none,
        [](const GameScreen& s) {
            ASSERT_EQ(s.effects.timed.size(), 3u);
            for (const TimedEffect& effect : s.effects.timed)
                EXPECT_EQ(effect.arrival, 0);
            EXPECT_EQ(std::get<timed_effect::MagicEffect>(s.effects.timed[0].effect),
                (timed_effect::MagicEffect { at(1, 0), 4 }));
            EXPECT_EQ(std::get<timed_effect::AnimatedText>(s.effects.timed[1].effect),
                (timed_effect::AnimatedText { "12", at(0, 1), 180 }));
            EXPECT_EQ(std::get<timed_effect::Missile>(s.effects.timed[2].effect),
                (timed_effect::Missile { start, at(2, 2), 7 }));
        } });
    cases.push_back({ "CreatureMark stores colour and time", batch_of(server::CreatureMark { 9, 3 }), none,
        [](const GameScreen& s) {
            EXPECT_EQ(s.effects.creature_marks.at(9).colour, 3);
            EXPECT_EQ(s.effects.creature_marks.at(9).time, 0);
        } });
    // The square gets colour 3, the skull the creature had until now. The message itself says 0,
    // so the old skull has to be read before the world takes the new value.
    cases.push_back({ "CreatureSkull taken away blinks the old mark", batch_of(server::CreatureSkull { 79, 0 }),
        [](GameScreen& s) { state::apply_message(s.world, server::AddThing { at(1, 1), creature(79, "Bad", 220, 3) }); },
        [](const GameScreen& s) {
            ASSERT_TRUE(s.effects.creature_squares.contains(79));
            EXPECT_EQ(s.effects.creature_squares.at(79).colour, 3);
        } });
    // The opposite case: a skull that is given, not taken away, clears a square the creature
    // already shows.
    cases.push_back({ "CreatureSkull given removes a square", batch_of(server::CreatureSkull { 79, 2 }),
        [](GameScreen& s) {
            state::apply_message(s.world, server::AddThing { at(1, 1), creature(79, "Bad") });
            s.effects.creature_squares[79] = { 0, 4 };
        },
        [](const GameScreen& s) { EXPECT_FALSE(s.effects.creature_squares.contains(79)); } });
    // A letter can be written once, so the text it already has makes it read only. The next case
    // sends the same item without text, and there it can be written.
    cases.push_back({ "TextWindow: a written letter is read only",
        batch_of(server::TextWindow { 1, Letter, 100, "Dear friend", "Ann" }), none,
        [](const GameScreen& s) { EXPECT_FALSE(std::get<dialog::TextWindow>(*s.dialogs.open).writable); } });
    cases.push_back({ "TextWindow: an empty letter is written", batch_of(server::TextWindow { 1, Letter, 100, "", "" }), none,
        [](const GameScreen& s) { EXPECT_TRUE(std::get<dialog::TextWindow>(*s.dialogs.open).writable); } });
    // Id 9999 lies far past the 110 entries of the table, so the lookup must check the range. The
    // dialog opens all the same and keeps the unknown type.
    cases.push_back({ "TextWindow: an item without appearance is read only",
        batch_of(server::TextWindow { 1, 9999, 100, "", "" }), none,
        [](const GameScreen& s) {
            const auto& window = std::get<dialog::TextWindow>(*s.dialogs.open);
            EXPECT_FALSE(window.writable);
            EXPECT_EQ(window.item_type, 9999);
        } });
    // Only one dialog is open at a time. The first of the four opens and the other three queue in
    // the order of their messages, so the batch's order is what the player sees.
    cases.push_back({ "EditList, OutfitWindow, CreatureInfo and ChannelList open their dialogs",
        batch_of(server::EditList { 1, 2, "Ann" }, server::OutfitWindow {}, server::CreatureInfo {},
            server::ChannelList { { { 4, "Trade" } } }),
        none,
        [](const GameScreen& s) {
            ASSERT_TRUE(s.dialogs.open);
            EXPECT_EQ(*s.dialogs.open, Dialog(dialog::EditList { "Ann", 2, 1 }));
            ASSERT_EQ(s.dialogs.queue.size(), 3u);
            EXPECT_EQ(dialog_kind(s.dialogs.queue[0]), DialogKind::OutfitChoice);
            EXPECT_EQ(dialog_kind(s.dialogs.queue[1]), DialogKind::Bestiary);
            EXPECT_EQ(s.dialogs.queue[2], Dialog(dialog::ChannelChoice { { { 4, "Trade" } } }));
        } });
    cases.push_back({ "CancelTarget stops attacking and following", batch_of(server::CancelTarget {}),
        [](GameScreen& s) {
            s.combat.attack_id = 5;
            s.combat.follow_id = 6;
        },
        [](const GameScreen& s) {
            EXPECT_EQ(s.combat.attack_id, std::nullopt);
            EXPECT_EQ(s.combat.follow_id, std::nullopt);
        } });
    // Kind 18 is shown in two places, as a line in the first channel and as a message on the
    // screen, and it leaves the status line alone. The next case is the reverse: kind 23 touches
    // nothing but the status line.
    cases.push_back({ "TextMessage 18 goes to the console and the screen", batch_of(server::TextMessage { 18, "Saved." }),
        none,
        [](const GameScreen& s) {
            ASSERT_EQ(s.console.channels[0].lines.size(), 1u);
            EXPECT_EQ(s.console.channels[0].lines[0].message, "Saved.");
            EXPECT_EQ(shown_messages(s), 1u);
            EXPECT_FALSE(s.effects.status_line);
        } });
    cases.push_back({ "TextMessage 23 sets the status line only", batch_of(server::TextMessage { 23, "You are poisoned." }),
        none,
        [](const GameScreen& s) {
            ASSERT_TRUE(s.effects.status_line);
            EXPECT_EQ(s.effects.status_line->text, "You are poisoned.");
            EXPECT_EQ(shown_messages(s), 0u);
            EXPECT_TRUE(s.console.channels[0].lines.empty());
        } });
    // A closed channel keeps its tab, so that what was said can still be read, and gets a line of
    // kind 18 without a speaker. Closing channel 55, which is not open, does nothing. Four
    // channels are left: the one a new screen has and the three opened here.
    cases.push_back({ "Channels open, own channels are marked, a close keeps the tab",
        batch_of(server::ChannelOpen { 4, "Trade" }, server::PrivateChannelOpen { "Ann" }, server::OwnChannelOpen { 9, "Mine" },
            server::ChannelClose { 4 }, server::ChannelClose { 55 }),
        none,
        [](const GameScreen& s) {
            const Channel* trade = channel_named(s, "Trade");
            ASSERT_TRUE(trade);
            EXPECT_FALSE(trade->joined);
            ASSERT_EQ(trade->lines.size(), 1u);
            EXPECT_EQ(trade->lines[0].message,
                "The channel has been closed. You need to re-join the channel if you get invited.");
            EXPECT_EQ(trade->lines[0].kind, 18);
            EXPECT_FALSE(trade->lines[0].speaker);
            ASSERT_TRUE(channel_named(s, "Ann"));
            EXPECT_TRUE(std::holds_alternative<channel_kind::Private>(channel_named(s, "Ann")->kind));
            ASSERT_TRUE(channel_named(s, "Mine"));
            EXPECT_TRUE(channel_named(s, "Mine")->own);
            EXPECT_FALSE(channel_named(s, "Trade")->own);
            EXPECT_EQ(s.console.channels.size(), 4u);
        } });
    // Contact 7 comes online and its login is noted at the batch's time. Contact 8 is noted as
    // well, but the entry that follows replaces what is known of it and removes the note. Contact
    // 9 goes offline, which is not a login.
    cases.push_back({ "VipStatus online notes the login, VipEntry forgets it",
        batch_of(server::VipStatus { 7, true }, server::VipStatus { 8, true }, server::VipStatus { 9, false },
            server::VipEntry { 8, "Bo", true, 0 }),
        none,
        [](const GameScreen& s) {
            EXPECT_EQ(s.panels.vip_logins.size(), 1u);
            EXPECT_EQ(s.panels.vip_logins.at(7), 0);
            EXPECT_TRUE(s.world.vips.contains(8));
        } });
    return cases;
}

TEST(Applier, EachKindReactsAsItsTableEntrySays)
{
    for (const ReactionCase& reaction : reaction_cases()) {
        SCOPED_TRACE(reaction.name);
        // A fresh screen for each case keeps windows, dialogs and channels of one from reaching
        // the next.
        GameScreen screen = player_screen();
        reaction.prepare(screen);
        apply_batch(screen, reaction.batch);
        reaction.check(screen);
    }
}

TEST(Applier, ReportAndViolationMessagesChangeNothingOnTheScreen)
{
    const std::vector<ServerMessage> batch = batch_of(server::ViolationChannelOpen { 3 }, server::ReportRemoved { "Ann" },
        server::ReportCancelled { "Bo" }, server::ReportLocked {});
    // The screen used for comparison gets an empty batch and not none at all, because every batch
    // does some work of its own, such as ageing messages. What differs afterwards can then come
    // only from the four messages.
    GameScreen before = player_screen();
    apply_batch(before, {});
    GameScreen after = player_screen();
    apply_batch(after, batch);
    EXPECT_EQ(after.console.channels, before.console.channels);
    EXPECT_EQ(after.dialogs.open, before.dialogs.open);
    EXPECT_TRUE(after.outbox.commands.empty());
    EXPECT_TRUE(after.outbox.connection_requests.empty());
    EXPECT_EQ(after.effects.messages, before.effects.messages);
    EXPECT_EQ(after.panels.side_windows, before.panels.side_windows);
    EXPECT_TRUE(after.effects.timed.empty());
    EXPECT_FALSE(after.effects.status_line);
    EXPECT_TRUE(after.pending_hints.hints.empty());
}

// ---------------------------------------------------------------------------
// Speech routing.

struct SpeechCase {
    std::string name;
    server::Speech speech;
    bool ignored_speaker = false;
    // Lines are counted over all channels together, so this says how many were written and not to
    // which tab they went.
    size_t console_lines = 0;
    size_t screen_messages = 0;
    // The place the screen message must have. Nothing here means a message without a place, and it
    // has no bearing when no message is expected.
    std::optional<Position> place;
};

TEST(Applier, SpeechGoesToTheConsoleAndTheScreenByKind)
{
    const protocol::TalkTarget here = protocol::TalkTargetPosition { at(1, 0) };
    const protocol::TalkTarget channel = protocol::TalkTargetChannel { 4 };
    // The same kind goes different ways by its target: kind 1 at a place gives a line and a
    // message on the map, in a channel only the line. Kind 16 at a place is shown on the map and
    // not in the console, and in a channel it is not shown at all.
    const std::vector<SpeechCase> cases {
        { "say at a place", { 1, "Ann", 1, here, "hi" }, false, 1, 1, at(1, 0) },
        { "an ignored whisper is shown nowhere", { 1, "Ann", 2, here, "psst" }, true, 0, 0, std::nullopt },
        { "kind 7 is never checked against the list", { 1, "Ann", 7, here, "x" }, true, 0, 0, std::nullopt },
        { "a say in a channel has no screen message", { 1, "Ann", 1, channel, "hi" }, false, 1, 0, std::nullopt },
        { "a private message with a place shows without one", { 1, "Ann", 4, here, "hi" }, false, 1, 1, std::nullopt },
        { "channel talk reaches its open channel", { 1, "Ann", 5, channel, "hi" }, false, 1, 0, std::nullopt },
        { "kind 16 in a channel shows nothing", { 1, "Ann", 16, channel, "hi" }, false, 0, 0, std::nullopt },
        { "kind 16 at a place shows on the map only", { 1, "Ann", 16, here, "hi" }, false, 0, 1, at(1, 0) },
        { "kind 9 goes to Default and the screen", { 1, "Ann", 9, here, "hi" }, false, 1, 1, std::nullopt },
    };
    for (const SpeechCase& speech : cases) {
        SCOPED_TRACE(speech.name);
        GameScreen screen = player_screen();
        // Channel 4 must be open before the speech comes, so that talk for it has a tab to go to.
        // Opening it writes no line, so the count below is that of the speech alone.
        apply_batch(screen, batch_of(server::ChannelOpen { 4, "Trade" }));
        // The list holds the name in lower case while the speaker is written with a capital, so
        // the comparison must not depend on case.
        if (speech.ignored_speaker)
            screen.settings.options.ignore_list.push_back("ann");
        apply_batch(screen, batch_of(speech.speech));
        size_t lines = 0;
        for (const Channel& open : screen.console.channels)
            lines += open.lines.size();
        EXPECT_EQ(lines, speech.console_lines);
        EXPECT_EQ(shown_messages(screen), speech.screen_messages);
        for (const auto& slot : screen.effects.messages.slots)
            if (slot) {
                EXPECT_EQ(slot->place, speech.place);
            }
    }
}

TEST(Applier, ALaterStatusTextRestartsItsTime)
{
    // Kinds 21 and 20 share the one status line. The later text replaces the earlier one and takes
    // its own time, 4000; keeping 1000 would make the second text disappear too soon.
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::TextMessage { 21, "first" }), 1000);
    apply_batch(screen, batch_of(server::TextMessage { 20, "second" }), 4000);
    ASSERT_TRUE(screen.effects.status_line);
    EXPECT_EQ(screen.effects.status_line->text, "second");
    EXPECT_EQ(screen.effects.status_line->time, 4000);
}

// ---------------------------------------------------------------------------
// Tile requests and trimming.

GameScreen screen_with_full_tile()
{
    // The coins have data 1 to 9 and lie at stack positions 1 to 9 above the ground. After a
    // change on the tile the data still tells which coin is at which position.
    GameScreen screen = player_screen();
    std::vector<protocol::Thing> ten { item(Grass) };
    for (uint8_t i = 1; i < 10; ++i)
        ten.push_back(item(Coin, i));
    state::apply_message(screen.world, server::TileUpdate { at(1, 0), ten });
    return screen;
}

TEST(Applier, RemovingFromATileOfTenAsksForItAgain)
{
    GameScreen screen = screen_with_full_tile();
    // Ten things is as many as a tile keeps, so the client cannot know whether the server has more
    // below. Once one is removed, the tile is asked for to fill the gap.
    apply_batch(screen, batch_of(server::RemoveThing { at(1, 0), 3 }));
    EXPECT_EQ(refresh_requests(screen), 1u);
    EXPECT_EQ(std::get<protocol::client::RefreshTile>(screen.outbox.commands[0]).position, at(1, 0));

    // Nine things are left: a second removal before the answer asks nothing.
    apply_batch(screen, batch_of(server::RemoveThing { at(1, 0), 3 }));
    EXPECT_EQ(refresh_requests(screen), 1u);
}

// The tile at (2, 0) holds only its ground, so position 5 names nothing and the client's picture
// of the tile must be wrong. One request is enough until the answer comes: the tile update removes
// the position from the requested ones, and the next mismatch asks again.
TEST(Applier, AMissingThingIsAskedForUnlessAlreadyRequested)
{
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::RemoveThing { at(2, 0), 5 }));
    EXPECT_EQ(refresh_requests(screen), 1u);
    apply_batch(screen, batch_of(server::RemoveThing { at(2, 0), 5 }));
    EXPECT_EQ(refresh_requests(screen), 1u) << "already requested";
    apply_batch(screen, batch_of(server::TileUpdate { at(2, 0), { item(Grass) } }));
    apply_batch(screen, batch_of(server::RemoveThing { at(2, 0), 5 }));
    EXPECT_EQ(refresh_requests(screen), 2u) << "the answer came: asked again";
}

TEST(Applier, AMoveOfAMissingCreatureAlwaysAsks)
{
    GameScreen screen = player_screen();
    // There is no creature on this field. Unlike a removal that finds nothing, a failed move does
    // not look at whether the tile was already requested, so two moves give two requests.
    apply_batch(screen, batch_of(server::CreatureMove { at(2, 0), 1, at(3, 0) }));
    apply_batch(screen, batch_of(server::CreatureMove { at(2, 0), 1, at(3, 0) }));
    EXPECT_EQ(refresh_requests(screen), 2u);
}

TEST(Applier, AnEleventhThingIsTrimmedKeepingTheFirstTen)
{
    // The full tile has its ground and coins 1 to 9. The border goes to position 1 and moves every
    // coin up by one, which puts coin 9 at position 10, one past the limit.
    GameScreen screen = screen_with_full_tile();
    // A clip item goes right after the ground; the last coin becomes the eleventh.
    apply_batch(screen, batch_of(server::AddThing { at(1, 0), item(Border) }));
    const state::Tile* tile = state::tile_at(screen.world, at(1, 0));
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->stack.size(), 10u);
    EXPECT_EQ(std::get<state::ItemThing>(tile->stack[1]).item_id, Border);
    // The described coins keep their order; the last of them is dropped.
    for (size_t i = 2; i < 10; ++i)
        EXPECT_EQ(std::get<state::ItemThing>(tile->stack[i]).data, i - 1) << i;
}

TEST(Applier, TrimmingTakesTheEleventhFromWhicheverListHoldsIt)
{
    state::WorldState world = state::new_world_state();
    // The layers tell the world in which part of a stack an item type belongs.
    state::index_stack_layers(world.stack_layers, items());
    state::Tile tile;
    // Ground and eight border items fill positions 0 to 8, the creatures 9 to 11 and the coin 12.
    // The cut at ten things therefore falls between the first and the second creature.
    tile.ground = protocol::ItemThing { Grass, 0 };
    for (int i = 0; i < 8; ++i)
        tile.top_items.push_back({ Border, uint8_t(i), content::StackOrder::Clip, false });
    for (uint32_t id = 1; id <= 3; ++id)
        tile.creatures.push_back(creature(id, "c"));
    tile.ordinary_items.push_back({ Coin, 0 });
    // The flat stack is derived from the separate lists. They were filled by hand here, so it has
    // to be rebuilt before the tile goes into the world, or trimming would see an empty stack.
    state::rebuild_tile_stack(tile);
    state::put_tile(world, start, tile);

    // One call must take off all three surplus things, from the stack and from the list each
    // belongs to. Were they removed from only one of the two, the stack and the lists would
    // disagree from then on.
    trim_tile(world, start);
    const state::Tile* trimmed = state::tile_at(world, start);
    ASSERT_EQ(trimmed->stack.size(), 10u);
    EXPECT_EQ(trimmed->top_items.size(), 8u);
    ASSERT_EQ(trimmed->creatures.size(), 1u) << "stack positions 10 and 11 were creatures 2 and 3";
    EXPECT_EQ(trimmed->creatures[0].id, 1u);
    EXPECT_TRUE(trimmed->ordinary_items.empty());
}

// ---------------------------------------------------------------------------
// The world light.

TEST(Applier, TheFirstWorldLightShowsAtOnceAndLaterOnesFade)
{
    // With no light known before, there is nothing to fade from, so level 40 is there at once.
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::WorldLight { 40, 215 }), 500);
    set_clock(screen, std::chrono::milliseconds(500));
    EXPECT_EQ(current_world_light(screen.effects.world_light, held_clock_ms(screen)), (LightValue { 40, 255, 255, 255 }));

    // The level moves by one for each whole second towards 250. This target comes in second 1, so
    // 1999 is still second 1 and gives 40, 2000 gives 41, and 11000 is ten seconds on and gives
    // 50.
    apply_batch(screen, batch_of(server::WorldLight { 250, 215 }), 1200);
    // Whole seconds count from the new target's second (1 s).
    set_clock(screen, std::chrono::milliseconds(1999));
    EXPECT_EQ(current_world_light(screen.effects.world_light, held_clock_ms(screen)).level, 40);
    set_clock(screen, std::chrono::milliseconds(2000));
    EXPECT_EQ(current_world_light(screen.effects.world_light, held_clock_ms(screen)).level, 41);
    set_clock(screen, std::chrono::milliseconds(11000));
    EXPECT_EQ(current_world_light(screen.effects.world_light, held_clock_ms(screen)).level, 50);

    // A new target at 10.5 s stores the nine steps made so far.
    apply_batch(screen, batch_of(server::WorldLight { 0, 0 }), 10500);
    // The batch at 10500 falls in second 10, nine after the last target, and 40 + 9 = 49. That
    // level is stored as the start of the new fade, so the light does not jump when the direction
    // changes.
    EXPECT_EQ(screen.effects.world_light.level, 49);
    EXPECT_EQ(screen.effects.world_light.target_level, 0);
    EXPECT_EQ(screen.effects.world_light.updated_at, 10500);
}

TEST(Applier, WorldLightColoursComeFromTheColourCube)
{
    // A colour is a number in base six with red, green and blue as its digits, each worth 51. So
    // 215 is 5, 5, 5 and gives 255 for each, 36 is 1, 0, 0 and gives red 51, and 8 is 0, 1, 2 and
    // gives green 51 and blue 102.
    const std::vector<std::pair<uint8_t, std::array<int32_t, 3>>> cases {
        { 215, { 255, 255, 255 } }, { 0, { 0, 0, 0 } }, { 36, { 51, 0, 0 } }, { 6 + 2, { 0, 51, 102 } }
    };
    for (const auto& [colour, rgb] : cases) {
        // Each colour needs a new fade, because the first light given to one is taken at once; on
        // a used one the old colour could still show.
        WorldLightFade light;
        change_world_light(light, 100, colour, 0);
        EXPECT_EQ((std::array { light.red, light.green, light.blue }), rgb) << int(colour);
    }
}

TEST(Applier, AnOlderBatchTimeDoesNotMoveTheLightBack)
{
    // The second change comes 2000 ms before the first. Its target is taken, but the elapsed time
    // counts as none and the later time is kept, so the seconds already used cannot be counted a
    // second time.
    WorldLightFade light;
    change_world_light(light, 10, 0, 5000);
    change_world_light(light, 20, 0, 3000);
    EXPECT_EQ(light.updated_at, 5000);
    EXPECT_EQ(light.level, 10) << "time ran backwards: no steps";
    EXPECT_EQ(light.target_level, 20);
}

// ---------------------------------------------------------------------------
// Steps, turns and refusals.

TEST(Applier, AnotherCreaturesStepTakesItsDurationFromGroundAndSpeed)
{
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::AddThing { at(1, 1), creature(0x40000010, "Deer", 220) }));
    apply_batch(screen, batch_of(server::CreatureMove { at(1, 1), 1, at(2, 2) }), 3000);
    // The ordinary duration is rounded up to the beat, 681 to 700. The one for a diagonal step is
    // not: it triples the ground speed before dividing, 450 x 1000 / 220 = 2045, where three times
    // the rounded value would be 2100.
    const StepAnimation& step = screen.effects.steps.at(0x40000010);
    EXPECT_EQ(step.dx, 1);
    EXPECT_EQ(step.dy, 1);
    EXPECT_EQ(step.duration_ms, 700) << "150 x 1000 / 220 = 681, up to a multiple of the 50 ms beat";
    EXPECT_EQ(step.diagonal_duration_ms, 2045);
    EXPECT_EQ(step.start, 3000);
    EXPECT_FALSE(step.ended);
    // The applier keeps its own record of where each creature was last seen, which lets it notice
    // later that one has changed place without a move.
    EXPECT_EQ(screen.effects.creature_positions.at(0x40000010), at(2, 2));
}

TEST(Applier, ALongerMoveTurnsTheCreatureAndDropsItsStep)
{
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::AddThing { at(1, 1), creature(0x40000010, "Deer") }));
    apply_batch(screen, batch_of(server::CreatureMove { at(1, 1), 1, at(2, 2) }));
    // From (2, 2) to (-1, 2) is three fields, too far for a step. The creature is turned the way
    // it went, and the animation left from its move before is removed, since it would be drawn at
    // the wrong place.
    apply_batch(screen, batch_of(server::CreatureMove { at(2, 2), 1, at(-1, 2) }));
    EXPECT_FALSE(screen.effects.steps.contains(0x40000010));
    EXPECT_EQ(screen.world.creatures.at(0x40000010).facing, protocol::Facing::West);
    const state::Tile* tile = state::tile_at(screen.world, at(-1, 2));
    ASSERT_TRUE(tile);
    // The facing is held in three places: the table of creatures, the tile's list of creatures and
    // the tile's flat stack. Turning must reach all of them, or drawing and lookup would disagree.
    EXPECT_EQ(tile->creatures.at(0).facing, protocol::Facing::West);
    EXPECT_EQ(std::get<state::CreatureThing>(tile->stack.at(1)).facing, protocol::Facing::West);
}

TEST(Applier, TheServersStepOfThePlayerConfirmsThePrediction)
{
    GameScreen screen = player_screen();
    // The client has already shown a step east before the server answered. The server's move is
    // that same step, so it only takes the offset back to zero; starting an animation now would
    // show the step twice.
    screen.walking.offset = { 1, 0 };
    apply_batch(screen, batch_of(server::CreatureMove { start, 1, at(1, 0) }));
    EXPECT_EQ(screen.walking.offset.dx, 0);
    EXPECT_FALSE(screen.effects.steps.contains(player_id)) << "a confirmation starts no new step";

    // Nothing was predicted this time, so the move is new to the client: it starts an animation at
    // the batch's time and makes the next step of walking due.
    apply_batch(screen, batch_of(server::CreatureMove { at(1, 0), 1, at(1, 1) }), 500);
    ASSERT_TRUE(screen.effects.steps.contains(player_id));
    EXPECT_EQ(screen.effects.steps.at(player_id).dy, 1);
    EXPECT_EQ(screen.effects.steps.at(player_id).start, 500);
    EXPECT_TRUE(screen.walking.due);
}

TEST(Applier, AMoveOntoNoGroundDropsTheStep)
{
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::AddThing { at(1, 1), creature(0x40000010, "Deer") }));
    // A step is put in by hand, so that its absence afterwards shows that the move removed it and
    // not merely that none was started.
    screen.effects.steps[0x40000010] = StepAnimation { 1, 0, 500, 500, 0, false };
    apply_batch(screen, batch_of(server::CreatureMove { at(1, 1), 1, at(10, 1) })); // Diagonal distance > 1.
    EXPECT_FALSE(screen.effects.steps.contains(0x40000010));
    // Put back because the move before dropped it. The next move is only one field long, so its
    // length would allow a step, but without ground there is no speed to take a duration from.
    screen.effects.steps[0x40000010] = StepAnimation { 1, 0, 500, 500, 0, false };
    apply_batch(screen, batch_of(server::CreatureMove { at(10, 1), 1, at(11, 1) })); // No tile there.
    EXPECT_FALSE(screen.effects.steps.contains(0x40000010));
}

TEST(Applier, ACreatureThatMovedWithoutAMoveEndsItsStep)
{
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::AddThing { at(1, 1), creature(0x40000010, "Deer") }));
    apply_batch(screen, batch_of(server::CreatureMove { at(1, 1), 1, at(2, 1) }));
    ASSERT_FALSE(screen.effects.steps.at(0x40000010).ended);
    // The creature turns up on another tile without a move message. Its place then differs from
    // the recorded one, so the step can no longer be right; it is marked as ended and not erased,
    // and the record takes the new place.
    apply_batch(screen, batch_of(server::TileUpdate { at(3, 3), { item(Grass), creature(0x40000010, "Deer") } }));
    EXPECT_TRUE(screen.effects.steps.at(0x40000010).ended);
    EXPECT_EQ(screen.effects.creature_positions.at(0x40000010), at(3, 3));
}

TEST(Applier, TheSeventeenthRefusalAtOneSpotGivesUpTheWalk)
{
    GameScreen screen = player_screen();
    // Far enough that planning anew after each refusal keeps the target.
    screen.walking.target = at(30, 0);
    for (int refusal = 1; refusal <= 16; ++refusal) {
        // Each refusal is followed by a new plan towards the same target, so the player is refused
        // at the same spot again and again. After 16 refusals the count is 15, so the first at a
        // spot does not add to it; the next one passes the limit, drops the target and starts the
        // count afresh.
        apply_batch(screen, batch_of(server::CancelWalk { protocol::Facing::East }));
        ASSERT_TRUE(screen.walking.target) << refusal;
    }
    EXPECT_EQ(screen.walking.refusals, 15u);
    apply_batch(screen, batch_of(server::CancelWalk { protocol::Facing::East }));
    EXPECT_FALSE(screen.walking.target);
    EXPECT_EQ(screen.walking.refusals, 0u);
    EXPECT_EQ(screen.world.creatures.at(player_id).facing, protocol::Facing::East);
}

TEST(Applier, ARefusalPlansAnewAndKeepsTheNewPrediction)
{
    GameScreen screen = player_screen();
    screen.world.stats.health = 100;
    screen.walking.target = at(30, 0);
    // The step east that was predicted is the one now refused. It has to be taken back before
    // planning, or the new path would start one field too far.
    screen.walking.offset = { 1, 0 };
    apply_batch(screen, batch_of(server::CancelWalk { protocol::Facing::East }), 2000);
    // The last command in the outbox is looked at, since the new path is what the refusal ends
    // with.
    ASSERT_FALSE(screen.outbox.commands.empty());
    EXPECT_TRUE(std::holds_alternative<protocol::client::WalkPath>(screen.outbox.commands.back()));
    // The new path starts from where the player stands and its first step
    // is predicted, so the server's move confirms it instead of counting twice.
    EXPECT_EQ(screen.walking.offset.dx, 1);
    EXPECT_EQ(screen.walking.steps_taken, 1u);
    EXPECT_EQ(screen.effects.steps.at(player_id).dx, 1);
}

TEST(Applier, ARefusalPutsThePredictionBack)
{
    GameScreen screen = player_screen();
    screen.walking.offset = { 0, 1 };
    // There is a path but no target, so nothing can be planned anew and the walk simply ends.
    screen.walking.path = { Direction::South, Direction::South };
    apply_batch(screen, batch_of(server::CancelWalk { protocol::Facing::South }));
    EXPECT_EQ(screen.walking.offset.dy, 0);
    EXPECT_TRUE(screen.walking.path.empty());
    // The refused field is where the prediction had put the player, one south of the start. It has
    // to be worked out before the offset is cleared, as afterwards it would be the player's own
    // field.
    EXPECT_EQ(screen.walking.refused_at, at(0, 1));
    EXPECT_EQ(screen.world.creatures.at(player_id).facing, protocol::Facing::South);
}

// ---------------------------------------------------------------------------
// The automap.

TEST(Applier, AutomapColourAndCostFollowTheStack)
{
    // Builds a tile with its things sorted into layers but does not put it on a map. The layers
    // have to be indexed first, or Wall would not be recognised as a top item.
    const auto tile = [](std::vector<protocol::Thing> things) {
        state::WorldState world = state::new_world_state();
        state::index_stack_layers(world.stack_layers, items());
        return state::tile_from_things(world, things);
    };
    // A look is a colour and a walk cost. Cost 255 means that a field cannot be walked on, and a
    // tile without ground is one of those. Ordinary ground is capped at 250, so that slow ground
    // such as Mud with its 300 does not look blocked.
    EXPECT_EQ(automap_look(state::Tile {}, items()), (AutomapLook { 0, 255 }));
    EXPECT_EQ(automap_look(tile({ item(Grass) }), items()), (AutomapLook { 12, 150 }));
    EXPECT_EQ(automap_look(tile({ item(Mud) }), items()), (AutomapLook { 0, 250 })) << "speed capped";
    // The colour is that of the highest thing that has one: the coin's 30 covers the grass's 12. A
    // bush has none, so the grass shows through although the bush blocks the way.
    EXPECT_EQ(automap_look(tile({ item(Grass), item(Coin) }), items()), (AutomapLook { 30, 150 }));
    EXPECT_EQ(automap_look(tile({ item(Grass), item(Wall) }), items()), (AutomapLook { 40, 255 }));
    EXPECT_EQ(automap_look(tile({ item(Grass), item(Bush) }), items()), (AutomapLook { 12, 255 }));
    // A creature blocks its field for planning a path but has no colour of its own.
    EXPECT_EQ(automap_look(tile({ item(Grass), creature(5, "a") }), items()), (AutomapLook { 12, 255 }));
    EXPECT_EQ(automap_look(tile({ item(9000) }), items()), (AutomapLook { 0, 250 })) << "no appearance";
    // Things above the one that settles the walk cost still colour the field.
    EXPECT_EQ(automap_look(tile({ item(Grass), creature(5, "a"), item(Coin) }), items()), (AutomapLook { 30, 255 }));
    EXPECT_EQ(automap_look(tile({ item(Grass), item(Wall), item(Coin) }), items()), (AutomapLook { 30, 255 }));
}

TEST(Applier, TheAutomapTakesTheFieldsThatChangeAroundThePlayer)
{
    GameScreen screen = new_game_screen(items());
    // The player's own tile is the last of the batch. The two before it arrive while the position
    // of the player is still unknown and are stored only when the player appears.
    state::apply_message(screen.world, server::Login { player_id, 50, false });
    // The player's first appearance stores every known field of the window.
    apply_batch(screen, batch_of(server::TileUpdate { at(10, 8), { item(Grass) } },
                      server::TileUpdate { at(11, 0), { item(Grass) } },
                      server::TileUpdate { start, { item(Grass), creature(player_id, "Me") } }));
    EXPECT_EQ(automap_tile_at(screen.automap, start).walk_cost, 255) << "the player stands there";
    // The window reaches 10 fields to the sides and 8 up and down. The field at (10, 8) is its
    // corner and is stored; the one at (11, 0) is a column too far, although the world already
    // knows it.
    EXPECT_EQ(automap_tile_at(screen.automap, at(10, 8)).colour, 12);
    EXPECT_EQ(automap_tile_at(screen.automap, at(11, 0)).colour, 0) << "outside the 21 x 17 fields";

    apply_batch(screen, batch_of(server::AddThing { at(10, 8), item(Wall) }));
    EXPECT_EQ(automap_tile_at(screen.automap, at(10, 8)), (AutomapTile { 40, 255 }));

    // A step east brings the eleventh column into view.
    apply_batch(screen, batch_of(server::CreatureMove { start, 1, at(1, 0) }));
    EXPECT_EQ(automap_tile_at(screen.automap, at(11, 0)).colour, 12);
    // The player has left this field, so its cost falls from 255 to that of bare grass. The fields
    // a move starts from and ends on must be stored again even though both were in view before.
    EXPECT_EQ(automap_tile_at(screen.automap, start).walk_cost, 150);
}

TEST(Applier, AStepStoresTheFieldsItBringsIntoViewAndNoOthers)
{
    // Grass all around, with a coin on some fields so that fields differ.
    // A move stores the fields of its window that the window before lacked
    // and the two fields it changed; none past the low edges of the map.
    const Position low_corner { int16_t(lowest_map_x + 10), int16_t(lowest_map_y + 8), 0 };
    const auto beside = [](Position from, int dx, int dy) {
        return Position { int16_t(from.x + dx), int16_t(from.y + dy), from.z };
    };
    const struct {
        const char* name;
        Position from;
        Position to;
    } moves[] = {
        { "east", start, at(1, 0) }, { "west", start, at(-1, 0) }, { "north", start, at(0, -1) },
        { "south", start, at(0, 1) }, { "diagonal", start, at(1, 1) }, { "two east", start, at(2, 0) },
        { "west onto the low edge", low_corner, beside(low_corner, -1, 0) },
        { "north onto the low edge", low_corner, beside(low_corner, 0, -1) },
    };
    for (const auto& move : moves) {
        GameScreen screen = new_game_screen(items());
        state::apply_message(screen.world, server::Login { player_id, 50, false });
        // The area exceeds the window by three fields on every side. That covers the longest move,
        // two fields, and leaves at least one further row or column that must stay untouched.
        for (int dx = -13; dx <= 13; ++dx) {
            for (int dy = -11; dy <= 11; ++dy) {
                std::vector<protocol::Thing> things { item(Grass) };
                if (dx == 0 && dy == 0)
                    things.push_back(creature(player_id, "Me"));
                // About one field in five gets a coin and thus another colour. On plain grass a
                // field copied to the wrong place would look right and go unnoticed.
                if ((dx * 7 + dy * 3) % 5 == 0)
                    things.push_back(item(Coin));
                state::apply_message(screen.world, server::TileUpdate { beside(move.from, dx, dy), things });
            }
        }
        apply_batch(screen, batch_of(server::CreatureMove { move.from, 1, move.to }));

        size_t stored = 0;
        for (int dx = -13; dx <= 13; ++dx) {
            for (int dy = -11; dy <= 11; ++dy) {
                const Position field = beside(move.from, dx, dy);
                if (field.x < lowest_map_x || field.y < lowest_map_y)
                    continue;
                // A field is expected when the new window has it and the old one lacked it. A step
                // east brings in one column of 17 fields and adds the two fields of the move, so
                // 19 are stored. Fields that were in view before stay empty here, because the
                // setup did not go through the applier.
                const bool in_new = std::abs(field.x - move.to.x) <= snapshot_half_width
                    && std::abs(field.y - move.to.y) <= snapshot_half_height;
                const bool in_old = std::abs(dx) <= snapshot_half_width && std::abs(dy) <= snapshot_half_height;
                AutomapTile expected;
                if ((in_new && !in_old) || field == move.from || field == move.to) {
                    const AutomapLook look = automap_look(*state::tile_at(screen.world, field), items());
                    expected = { look.colour, look.walk_cost };
                    ++stored;
                }
                EXPECT_EQ(automap_tile_at(screen.automap, field), expected) << move.name << " " << dx << "," << dy;
            }
        }
        // Nothing else was written anywhere, however the fields are numbered.
        size_t written = 0;
        // The loop above looks only at the fields around the player. This one counts what was
        // written in all sectors, so that a write to a wrong field or sector shows up as well.
        // Every stored field has grass or a coin on it and so a colour other than 0, which means
        // none is missed.
        for (const auto& [key, sector] : screen.automap.sectors)
            for (size_t field = 0; field < sector.colours.size(); ++field)
                written += sector.colours[field] != 0 || sector.walk_costs[field] != AutomapTile {}.walk_cost;
        EXPECT_EQ(written, stored) << move.name;
    }
}

TEST(Applier, CopyingOnlyChangedFieldsGivesTheAutomapOfCopyingAll)
{
    // A batch of every kind that touches tiles, applied both ways.
    std::vector<protocol::MapTile> area;
    const std::vector<Position> positions = protocol::description_positions(start);
    // The remainders 3, 17 and 41 spread mud, coins and creatures unevenly over the area, so
    // neighbouring fields differ in colour and cost. The player's field is left out for the
    // creatures, so that nobody else stands there.
    for (size_t i = 0; i < positions.size(); ++i) {
        std::vector<protocol::Thing> things { item(i % 3 == 0 ? Mud : Grass) };
        if (positions[i] == start)
            things.push_back(creature(player_id, "Me"));
        if (i % 17 == 0)
            things.push_back(item(Coin));
        if (i % 41 == 0 && positions[i] != start)
            things.push_back(creature(0x40000000 + uint32_t(i), "Rat"));
        protocol::push_map_tile(area, std::move(things));
    }
    // The messages depend on each other: the turn names the player at (1, 0), where the move
    // before has put it, and the last move starts there and changes the floor, which brings an
    // entirely new window into view.
    const std::vector<ServerMessage> batch = batch_of(server::Login { player_id, 50, false },
        server::MapDescription { start, area }, server::AddThing { at(2, 2), item(Wall) },
        server::CreatureMove { start, 1, at(1, 0) },
        server::CreatureTurn { at(1, 0), 1, player_id, protocol::Facing::South },
        server::TransformThing { at(3, 3), 0, item(Mud) }, server::RemoveThing { at(-2, 1), 1 },
        server::TileUpdate { at(-4, -4), {} }, server::CreatureOutfit { player_id, {} },
        server::CreatureMove { at(1, 0), 1, at(1, 1, 1) });

    GameScreen changed = new_game_screen(items());
    GameScreen every = new_game_screen(items());
    apply_batch(changed, batch, 0, SnapshotMode::ChangedTiles);
    apply_batch(every, batch, 0, SnapshotMode::EveryTile);
    // With equal numbers of sectors, and each key of one found in the other, both automaps have
    // the same sectors, so going through one of them is enough.
    ASSERT_EQ(changed.automap.sectors.size(), every.automap.sectors.size());
    for (const auto& [key, sector] : every.automap.sectors) {
        const MapSector& other = changed.automap.sectors.at(key);
        EXPECT_TRUE(sector.colours == other.colours && sector.walk_costs == other.walk_costs);
    }
    EXPECT_EQ(changed.effects.creature_positions, every.effects.creature_positions);
}

// ---------------------------------------------------------------------------
// Tutorial hints.

// The stack position of a creature on its tile, for a move that names it.
uint8_t stack_position_of(const state::WorldState& world, Position position, uint32_t id)
{
    // The tile must be known and the creature must be on it; otherwise the result is the size of
    // the stack, a position that names nothing. It has to be asked for right before the move,
    // since other creatures coming and going change it.
    const state::Tile* tile = state::tile_at(world, position);
    const auto& stack = tile->stack;
    const auto found = std::ranges::find_if(stack, [&](const state::Thing& thing) {
        const auto* creature = std::get_if<state::CreatureThing>(&thing);
        return creature && creature->id == id;
    });
    return uint8_t(found - stack.begin());
}

TEST(Applier, AFieldTheAutomapShowsAsItLooksIsStoredAsWhenCopied)
{
    // A field the automap already shows as it looks is not copied: its new
    // look alone decides. Each case changes a field near the player or
    // leaves it, after the automap's byte of it was changed or its sector
    // dropped, and gives the automap and its change stamp of copying every
    // field.
    const Position field = at(2, 1);
    const struct {
        const char* name;
        bool overwritten; // The automap shows other bytes for the field.
        bool dropped;     // The field's sector is not loaded.
        ServerMessage message;
    } cases[] = {
        { "same look", false, false, server::AddThing { field, item(Book) } },
        { "same look, other bytes", true, false, server::AddThing { field, item(Book) } },
        { "new look", false, false, server::AddThing { field, item(Coin) } },
        { "new look, other bytes", true, false, server::AddThing { field, item(Coin) } },
        { "unchanged, other bytes", true, false, server::RemoveThing { field, 5 } },
        { "same look, sector dropped", false, true, server::AddThing { field, item(Book) } },
        { "unchanged, sector dropped", false, true, server::RemoveThing { field, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<GameScreen, 2> screens { new_game_screen(items()), new_game_screen(items()) };
        std::array<bool, 2> renewed {};
        for (size_t way = 0; way < screens.size(); ++way) {
            GameScreen& screen = screens[way];
            // The first screen copies changed fields only and the second copies every field; the
            // second is the measure for the first.
            const SnapshotMode mode = way == 0 ? SnapshotMode::ChangedTiles : SnapshotMode::EveryTile;
            state::apply_message(screen.world, server::Login { player_id, 50, false });
            std::vector<ServerMessage> area;
            for (int dx = -3; dx <= 3; ++dx)
                for (int dy = -3; dy <= 3; ++dy)
                    if (dx != 0 || dy != 0)
                        area.push_back(server::TileUpdate { at(dx, dy), { item(Grass) } });
            area.push_back(server::TileUpdate { start, { item(Grass), creature(player_id, "Me") } });
            apply_batch(screen, area, 0, mode);
            // The automap is altered after the area was applied and without the world knowing. A
            // comparison of the old and new look of the tile would not notice; only the byte in
            // the automap can show that the field has to be stored.
            if (c.overwritten)
                set_automap_tile(screen.automap, field, 99, 99);
            if (c.dropped)
                screen.automap.sectors.erase(sector_key_of(field));
            // Taken after the changes made by hand, so that only what the message does counts as a
            // renewal.
            const uint64_t stamp = screen.automap.change_stamp;
            apply_server_messages(screen, std::span(&c.message, 1), 0, items(), mode);
            renewed[way] = screen.automap.change_stamp != stamp;
        }
        // The stamp is compared as well as the fields, because it tells others that the automap
        // has changed: missing a renewal would leave an old picture, and one too many would cause
        // needless work.
        EXPECT_EQ(renewed[0], renewed[1]);
        ASSERT_EQ(screens[0].automap.sectors.size(), screens[1].automap.sectors.size());
        for (const auto& [key, sector] : screens[1].automap.sectors) {
            ASSERT_TRUE(screens[0].automap.sectors.contains(key));
            const MapSector& other = screens[0].automap.sectors.at(key);
            EXPECT_TRUE(sector.colours == other.colours && sector.walk_costs == other.walk_costs);
        }
    }
}

TEST(Applier, ThePlayersStepsKeepTheBattleListAsTheRangeRuleSays)
{
    // The player and twenty creatures wander a field of grass, creatures
    // falling and rising again. A move of the player, even onto its own
    // field, brings the Battle list up to date: slots that stay in range
    // keep their order and those that came into range follow in slot order;
    // any other message leaves the list as it was.
    GameScreen screen = player_screen();
    // Fills the 25 by 25 field around the 7 by 7 one that player_screen() made. The inner part is
    // skipped, as describing the start again with grass alone would remove the player.
    for (int dx = -12; dx <= 12; ++dx)
        for (int dy = -12; dy <= 12; ++dy)
            if (std::abs(dx) > 3 || std::abs(dy) > 3)
                state::apply_message(screen.world, server::TileUpdate { at(dx, dy), { item(Grass) } });
    // The seed is fixed, so a failing turn comes up again on the next run.
    std::mt19937 random(44);
    const auto wander = [&](Position from) {
        // Each axis moves by -1, 0 or 1, and the result is kept within the field of grass. A step
        // can therefore be none at all, from the draw or at the border.
        const int dx = int(random() % 3) - 1;
        const int dy = int(random() % 3) - 1;
        return Position { int16_t(std::clamp(from.x + dx, start.x - 12, start.x + 12)),
            int16_t(std::clamp(from.y + dy, start.y - 12, start.y + 12)), start.z };
    };
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t id = i % 2 == 0 ? 0x100 + i : 0x40000100 + i;
        ids.push_back(id);
        const Position place = at(int(random() % 25) - 12, int(random() % 25) - 12);
        apply_batch(screen, batch_of(server::AddThing { place, creature(id, "Wanderer") }));
    }
    // About one turn in three moves the player, some 200 of the 600, and a part of those stay on
    // the same field. The check for more than 100 at the end makes sure that enough real steps
    // were taken.
    size_t player_steps = 0;
    for (int turn = 0; turn < 600; ++turn) {
        // Taken before the message, because the expected list is worked out from the old one and
        // the new positions.
        const std::vector<uint32_t> before = screen.panels.battle_list;
        const bool player_moves = random() % 3 == 0;
        if (player_moves) {
            const Position from = *screen.world.player_position;
            const Position to = wander(from);
            player_steps += to != from ? 1 : 0;
            apply_batch(screen, batch_of(server::CreatureMove { from, stack_position_of(screen.world, from, player_id), to }));
        } else if (random() % 4 == 0) {
            const uint32_t id = ids[random() % ids.size()];
            // Switches the creature between dead and full health, so that creatures also stop and
            // start qualifying for the list while the player stands still. The list must not
            // follow until the player moves.
            apply_batch(screen, batch_of(server::CreatureHealth { id, uint8_t(screen.world.creatures[id].health == 0 ? 100 : 0) }));
        } else {
            const uint32_t id = ids[random() % ids.size()];
            const Position from = *screen.world.creatures[id].position;
            apply_batch(screen, batch_of(server::CreatureMove { from, stack_position_of(screen.world, from, id), wander(from) }));
        }
        std::vector<uint32_t> expected = before;
        if (player_moves) {
            // The list holds slots of the known creatures and not their ids. Going through the
            // slots in order gives a sorted list, which the binary search below needs, and it is
            // also the order in which newcomers are added. An id of 0 is a free slot.
            std::vector<uint32_t> in_range;
            for (size_t slot = 0; slot < screen.world.known_creatures.size(); ++slot)
                if (const uint32_t id = screen.world.known_creatures[slot]; id != 0 && in_battle_range(screen.world, id))
                    in_range.push_back(uint32_t(slot));
            std::erase_if(expected, [&](uint32_t slot) { return !std::ranges::binary_search(in_range, slot); });
            for (const uint32_t slot : in_range)
                if (std::ranges::find(before, slot) == before.end())
                    expected.push_back(slot);
        }
        // Stops at the first difference, since every later turn builds on this list and would fail
        // as well.
        ASSERT_EQ(screen.panels.battle_list, expected) << "turn " << turn;
    }
    // The walk took the list through enough changes to mean something.
    EXPECT_GT(player_steps, 100u);
}

TEST(Applier, TheFirstLoginGivesItsHintOnce)
{
    // The first login puts hint 1 both in the known hints, which are part of the options, and in
    // the pending ones. The second finds it known and adds nothing, so both lists keep a single
    // entry.
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::Login { player_id, 50, false }));
    apply_batch(screen, batch_of(server::Login { player_id, 50, false }));
    EXPECT_EQ(screen.settings.options.known_hints, std::vector<uint8_t> { 1 });
    EXPECT_EQ(screen.pending_hints.hints, std::deque<uint8_t> { 1 });
}

TEST(Applier, LevelsAndExperienceGiveTheirHints)
{
    // Sets only the two values the hints depend on; all others keep their defaults in every
    // message, so they cannot cause a hint.
    const auto stats = [](uint32_t experience, uint16_t level) {
        server::PlayerStats message;
        message.experience = experience;
        message.level = level;
        return message;
    };
    struct Case {
        // The hints are given by comparing one set of stats with the one before. The first set of
        // a game has nothing to be compared with, so even level 21 gives none. A jump from 7 to 21
        // gives the hints of all the levels passed on the way, here 10 and 14, while going from
        // experience 10 to 120 is not the first experience and adds no hint 7.
        std::string name;
        std::vector<ServerMessage> batch;
        std::deque<uint8_t> hints;
    };
    // An array: a vector's initializer list would copy every case's batch.
    const Case cases[] {
        { "the first stats of the game give none", batch_of(stats(5000, 21)), {} },
        { "first experience", batch_of(stats(0, 1), stats(5, 1)), { 7 } },
        { "level 1 to 2", batch_of(stats(10, 1), stats(120, 2)), { 8 } },
        { "level 7 to 21 at once", batch_of(stats(10, 7), stats(99999, 21)), { 10, 14 } },
        { "level 20 again gives nothing", batch_of(stats(10, 20), stats(11, 20)), {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GameScreen screen = player_screen();
        apply_batch(screen, test.batch);
        EXPECT_EQ(screen.pending_hints.hints, test.hints);
    }
}

TEST(Applier, ASkillAdvanceCountsOnlyFromANonZeroLevel)
{
    // The first message leaves all levels at 0, which is what is held before the real skills are
    // known. Going from 0 to 12 is therefore only the skills arriving, and going from 12 to 13 is
    // an advance and gives hint 9.
    server::PlayerSkills zero;
    server::PlayerSkills raised;
    raised.skills[3].level = 12;
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(zero, raised));
    EXPECT_TRUE(screen.pending_hints.hints.empty());
    raised.skills[3].level = 13;
    apply_batch(screen, batch_of(raised));
    EXPECT_EQ(screen.pending_hints.hints, std::deque<uint8_t> { 9 });
}

TEST(Applier, ANamedCharacterCloseByGivesItsHint)
{
    struct Case {
        std::string name;
        Position place;
        std::deque<uint8_t> hints;
    };
    // Close means at most two fields away on both axes, so (2, 2) counts and (3, 0) does not. The
    // name has to match exactly, capitals included, and two different names can give the same
    // hint.
    const std::vector<Case> cases {
        { "Pellam", at(2, 2), { 5 } },
        { "Pellam", at(3, 0), {} },
        { "pellam", at(1, 0), {} },
        { "Bramwold", at(-2, 1), { 2 } },
        { "Bo Tarrick", at(0, -1), { 5 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GameScreen screen = player_screen();
        apply_batch(screen, batch_of(server::AddThing { test.place, creature(0x40000005, test.name) }));
        EXPECT_EQ(screen.pending_hints.hints, test.hints);
    }
}

TEST(Applier, ThePlayerArrivingNextToACharacterGivesItsHint)
{
    // The character stands three fields away, one too many, and its arrival gives nothing. The
    // player's step east makes it two. Nearness must therefore be checked when the player moves
    // and not only when a character appears.
    GameScreen screen = player_screen();
    apply_batch(screen, batch_of(server::AddThing { at(3, 0), creature(0x40000005, "Aldemar") }));
    EXPECT_TRUE(screen.pending_hints.hints.empty());
    apply_batch(screen, batch_of(server::CreatureMove { start, 1, at(1, 0) }));
    EXPECT_EQ(screen.pending_hints.hints, std::deque<uint8_t> { 4 });
}

TEST(Applier, AMarkedPlayerGivesThePlayerKillingHint)
{
    GameScreen screen = player_screen();
    // This field is further away than the two fields that count for named characters, so the hint
    // for a marked player does not depend on being close.
    apply_batch(screen, batch_of(server::AddThing { at(4, 4), creature(55, "Rogue", 220, 0) }));
    EXPECT_TRUE(screen.pending_hints.hints.empty());
    apply_batch(screen, batch_of(server::CreatureSkull { 55, 3 }));
    EXPECT_EQ(screen.pending_hints.hints, std::deque<uint8_t> { 13 });

    // Here the creature appears with its mark already on, so no skull message follows. A second
    // screen is needed because the first has already given the hint.
    GameScreen other = player_screen();
    apply_batch(other, batch_of(server::AddThing { at(4, 4), creature(56, "Rogue", 220, 4) }));
    EXPECT_EQ(other.pending_hints.hints, std::deque<uint8_t> { 13 });
}

TEST(Applier, AreasGiveTheirHintsOnMapMessages)
{
    GameScreen screen = new_game_screen(items());
    // The crossroad's box in the older coordinates: x 32094-32100, y 32213, floor 7.
    const Position crossroad { int16_t(32097 - 32640), int16_t(32213 - 32256), 0 };
    apply_batch(screen, batch_of(server::MapDescription { crossroad, {} }));
    EXPECT_EQ(screen.pending_hints.hints, std::deque<uint8_t> { 3 });
    apply_batch(screen, batch_of(server::MapDescription { crossroad, {} }));
    EXPECT_EQ(screen.pending_hints.hints, std::deque<uint8_t> { 3 }) << "given once";

    // A field of two depot boxes on two floors counts on its own floor only.
    const Position depot { int16_t(32336 - 32640), int16_t(32848 - 32256), 1 };
    // Called directly and not through a batch. The second call checks that the hint is given once,
    // and the older hint 3 stays in front because hints are kept in the order they were given.
    give_area_hints(screen, depot);
    give_area_hints(screen, depot);
    EXPECT_EQ(screen.pending_hints.hints, (std::deque<uint8_t> { 3, 12 }));
}

TEST(Applier, HintTitlesCoverTheFourteenHints)
{
    // Hints are numbered from 1, so both ends are checked together with their neighbours 0 and 15,
    // which must be accepted as well.
    EXPECT_EQ(hint_title(1), "First Login");
    EXPECT_EQ(hint_title(14), "Level 20 and Security Information");
    EXPECT_EQ(hint_title(0), "");
    EXPECT_EQ(hint_title(15), "");
}

} // namespace
} // namespace qm::client
