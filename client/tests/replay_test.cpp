/*
 * Plays made-up recordings through a Replay and checks its position, its screen and its playback
 * bar. Seeking, advancing, keys and bar requests all work on the same state: time in milliseconds,
 * next as the index of the first entry not yet applied, the speed and the pause. Going forward
 * applies further entries to the existing screen, while going back rebuilds the screen from the
 * recording. The playback state in the recording controls has to follow these values, because the
 * bar is drawn from it. Tests pass their own time points to advance_replay, so nothing here
 * sleeps.
 */
#include "client/shell/replay.h"

#include "client/panels/recording_controls.h"
#include "client/screen/redraw_key.h"
#include "client/tests/screen_support.h"
#include "protocol/testing/message_batch.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

namespace server = protocol::server;
using namespace std::chrono_literals;
using protocol::testing::batch_of;

// The empty deleter keeps the shared_ptr from destroying an object it does not own.
std::shared_ptr<const render::Assets> shared_assets()
{
    // The generated assets live for the whole test program.
    return { &testing::generated_assets(), [](const render::Assets*) { } };
}

// Ten batches a second apart: the player, then a change of the icons and
// the light at every entry, so that each position shows in the world model.
std::vector<state::RecordedEntry> ten_entries()
{
    std::vector<state::RecordedEntry> entries;
    entries.push_back({ batch_of(server::Login { 7, 50, false }), 0 });
    for (int32_t i = 1; i < 10; ++i)
        entries.push_back({ batch_of(server::PlayerIcons { uint8_t(i) }, server::WorldLight { uint8_t(10 * i), uint8_t(i) }), 1000 * i });
    return entries;
}

// Passed to new_replay as a callback. It puts the controls in place through which the tests read
// the playback state and queue requests.
void prepare(GameScreen& screen)
{
    screen.recordings.controls = RecordingControls { .mode = RecordingMode::Playing };
}

Replay make_replay(std::vector<state::RecordedEntry> entries = ten_entries())
{
    return new_replay(shared_assets(), "a.qmrec", std::move(entries), 1.0, prepare);
}

// The icons are added by hand because they carry the number of the last entry applied after the
// login.
std::string world_of(const Replay& replay)
{
    return state::describe_world(replay.screen.world) + fmt::format(" icons {}", replay.screen.world.icons);
}

KeyEvent character_key(std::string character)
{
    KeyEvent key;
    key.named = NamedKey::None;
    key.character = std::move(character);
    return key;
}

KeyEvent named_key(NamedKey named)
{
    KeyEvent key;
    key.named = named;
    return key;
}

TEST(Replay, StartsWithTheEntriesAtZeroApplied)
{
    const Replay replay = make_replay();
    // The entry at time 0 is already applied, so next points at the one for 1000 ms.
    EXPECT_EQ(replay.next, 1u);
    EXPECT_EQ(replay.time, 0);
    EXPECT_EQ(replay.screen.world.player_id, 7u);
    ASSERT_TRUE(replay.screen.recordings.controls);
    // The fields are the time, the length taken from the last entry at 9000 ms, the speed and the
    // pause.
    EXPECT_EQ(replay.screen.recordings.controls->playback, (PlaybackState { 0, 9000, 1, false }));
}

TEST(Replay, SeekingForwardAndBackGivesTheScreenOfPlayingStraight)
{
    // The targets cover the start, just before an entry, exactly on one, between two, the last one
    // and past the end. At 999 one entry is applied, at 1000 two.
    for (const double target : { 0.0, 999.0, 1000.0, 4500.0, 9000.0, 20000.0 }) {
        Replay straight = make_replay();
        for (double t = 0; t < target; t += 100)
            replay_seek(straight, t);
        replay_seek(straight, target);

        Replay jumped = make_replay();
        // By 9500 all ten entries are applied, so a smaller target has to undo entries, which is
        // the path compared with straight play.
        replay_seek(jumped, 9500);
        replay_seek(jumped, target);
        EXPECT_EQ(world_of(jumped), world_of(straight)) << target;
        EXPECT_EQ(jumped.next, straight.next) << target;
        EXPECT_EQ(clock_ms(jumped.screen), clock_ms(straight.screen)) << target;
    }
}

TEST(Replay, SeekToTheCurrentTimeDoesNotRebuild)
{
    Replay replay = make_replay();
    replay_seek(replay, 3000);
    // No entry sets this status line, so it serves as a marker: it lasts as long as the screen is
    // kept and is gone once the screen is rebuilt.
    replay.screen.effects.status_line = StatusLine { "kept", 0 };
    replay_seek(replay, 3000);
    EXPECT_TRUE(replay.screen.effects.status_line);
    // One millisecond back is enough for a rebuild. The entry at 3000 is then no longer applied,
    // leaving those at 0, 1000 and 2000.
    replay_seek(replay, 2999);
    EXPECT_FALSE(replay.screen.effects.status_line);
    EXPECT_EQ(replay.next, 3u);
}

TEST(Replay, SeekingRunsTheWalkingTick)
{
    // A walk of the player's that waits for the next tick: the tick of a
    // seek plans it and starts its step, as the live tick does.
    Replay replay = make_replay();
    GameScreen& screen = replay.screen;
    const Position player { 100, 100, 7 };
    protocol::CreatureThing walker;
    // The same id as in the Login entry, which makes this creature the player.
    walker.id = 7;
    walker.name = "Walker";
    walker.health = 100;
    // Lays ground at x 99, 100 and 101, so the tile east of the player can be walked on.
    for (int16_t dx = -1; dx <= 1; ++dx)
        testing::put_things(screen.world, { int16_t(player.x + dx), player.y, player.z }, { protocol::ItemThing { 100, 0 } });
    testing::put_things(screen.world, player, { protocol::ItemThing { 100, 0 }, walker });
    screen.world.player_position = player;
    screen.world.creatures[7].speed = 220;
    screen.world.stats.health = 100;
    screen.walking.target = Position { 101, 100, 7 };
    screen.walking.due = true;

    // No entry lies between 0 and 100 ms, so the step comes from the tick alone. The seek must go
    // forward, since a rebuild would discard the world set up above.
    replay_seek(replay, 100);
    EXPECT_EQ(screen.walking.path, std::vector { Direction::East });
    EXPECT_EQ(screen.walking.offset.dx, 1);
    ASSERT_TRUE(screen.effects.steps.contains(7));
    // The step starts at the replay's time, not at the time of the wall clock.
    EXPECT_EQ(screen.effects.steps.at(7).start, 100);
}

TEST(Replay, SpeedStaysBetweenOneSixteenthAndSixtyFour)
{
    Replay replay = make_replay();
    const bool alt_shift = false;
    // Four halvings take 1 to 0.0625, and a fifth changes nothing. Powers of two are exact in a
    // double, so plain equality works here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(handle_replay_key(replay, named_key(NamedKey::ArrowDown), alt_shift), ReplayKeyResult::Handled);
    EXPECT_EQ(replay.speed, 0.0625);
    handle_replay_key(replay, named_key(NamedKey::ArrowDown), alt_shift);
    EXPECT_EQ(replay.speed, 0.0625);
    replay.speed = 32;
    handle_replay_key(replay, named_key(NamedKey::ArrowUp), alt_shift);
    EXPECT_EQ(replay.speed, 64);
    handle_replay_key(replay, named_key(NamedKey::ArrowUp), alt_shift);
    EXPECT_EQ(replay.speed, 64);
    EXPECT_EQ(replay.screen.recordings.controls->playback->speed, 64);
}

TEST(Replay, AdvancingFollowsTheSpeedAndThePause)
{
    Replay replay = make_replay();
    const auto start = replay.last_tick;
    replay.speed = 2;
    // 1500 ms at double speed is 3000 ms of replay, which applies the entries at 0, 1000, 2000 and
    // 3000.
    EXPECT_TRUE(advance_replay(replay, start + 1500ms));
    EXPECT_EQ(replay.time, 3000);
    EXPECT_EQ(replay.next, 4u);
    // The same time point again means no time has passed, and the result says that nothing moved.
    EXPECT_FALSE(advance_replay(replay, start + 1500ms));
    replay.paused = true;
    EXPECT_FALSE(advance_replay(replay, start + 5000ms));
    EXPECT_EQ(replay.time, 3000);
    // Time running backwards is no time at all.
    replay.paused = false;
    EXPECT_FALSE(advance_replay(replay, start));
    EXPECT_EQ(replay.time, 3000);
}

TEST(Replay, KeysAsATable)
{
    Replay replay = make_replay();
    replay_seek(replay, 3000);
    EXPECT_EQ(handle_replay_key(replay, named_key(NamedKey::ArrowLeft), false), ReplayKeyResult::Handled);
    EXPECT_EQ(replay.time, 0);
    EXPECT_EQ(replay.next, 1u);
    // With the last argument true the arrow jumps a whole minute. The time is not held at the
    // recording's end of 9000 ms, though next stops at 10.
    EXPECT_EQ(handle_replay_key(replay, named_key(NamedKey::ArrowRight), true), ReplayKeyResult::Handled);
    EXPECT_EQ(replay.time, 60000);
    EXPECT_EQ(replay.next, 10u);
    EXPECT_EQ(replay_status_line(replay), "a.qmrec - frame 10/10 - 1:00 - x1");
    // A step to the next entry with none left leaves the time alone.
    EXPECT_EQ(handle_replay_key(replay, character_key("."), false), ReplayKeyResult::Handled);
    EXPECT_EQ(replay.time, 60000);
    EXPECT_EQ(handle_replay_key(replay, character_key(" "), false), ReplayKeyResult::Handled);
    EXPECT_TRUE(replay.paused);
    EXPECT_EQ(handle_replay_key(replay, character_key("V"), false), ReplayKeyResult::Handled);
    EXPECT_TRUE(replay.view_only);
    // Home goes back to before the first entry, so next is 0, whereas the seek to time 0 above
    // left it at 1. The following step applies that first entry.
    EXPECT_EQ(handle_replay_key(replay, named_key(NamedKey::Home), false), ReplayKeyResult::Handled);
    EXPECT_EQ(replay.next, 0u);
    EXPECT_EQ(handle_replay_key(replay, character_key("."), false), ReplayKeyResult::Handled);
    EXPECT_EQ(replay.next, 1u);
    EXPECT_EQ(handle_replay_key(replay, character_key("x"), false), ReplayKeyResult::NotHandled);
    // The whole text must match, so a doubled q does not leave the replay.
    EXPECT_EQ(handle_replay_key(replay, character_key("qq"), false), ReplayKeyResult::NotHandled);
    EXPECT_EQ(handle_replay_key(replay, named_key(NamedKey::F1), false), ReplayKeyResult::NotHandled);
    EXPECT_EQ(handle_replay_key(replay, character_key("q"), false), ReplayKeyResult::Leave);
}

TEST(Replay, ThePlaybackBarRedrawsOnlyWhenTheViewerChangesIt)
{
    Replay replay = make_replay();
    replay_seek(replay, 3000);
    const auto playing = redraw_key(replay.screen, *replay.assets);
    // The key can be empty, and comparing empty keys below would prove nothing.
    ASSERT_TRUE(playing);
    EXPECT_EQ(handle_replay_key(replay, character_key(" "), false), ReplayKeyResult::Handled);
    const auto paused = redraw_key(replay.screen, *replay.assets);
    EXPECT_NE(paused, playing);
    // Paused, time passes but the picture stands still.
    EXPECT_FALSE(advance_replay(replay, replay.last_tick + 5s));
    EXPECT_FALSE(handle_replay_controls(replay));
    EXPECT_EQ(redraw_key(replay.screen, *replay.assets), paused);
    EXPECT_EQ(handle_replay_key(replay, named_key(NamedKey::ArrowUp), false), ReplayKeyResult::Handled);
    const auto faster = redraw_key(replay.screen, *replay.assets);
    EXPECT_NE(faster, paused);
    // Halving undoes the doubling by the arrow key, so the key must equal the earlier paused one:
    // it depends on the state shown, not on how often it changed. The call returns false although
    // the speed did change.
    replay.screen.recordings.controls->playback_requests.push_back({ PlaybackRequestKind::HalfSpeed });
    EXPECT_FALSE(handle_replay_controls(replay));
    EXPECT_EQ(redraw_key(replay.screen, *replay.assets), paused) << "back at the same speed, paused, at the same time";
}

TEST(Replay, StatusLine)
{
    std::vector<state::RecordedEntry> entries(250);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].time = int32_t(i * 1000);
    Replay replay = make_replay(std::move(entries));
    // The values are set directly and do not fit the entries' times, which shows that the line
    // takes each one as it stands: 65400 ms becomes 1:05.
    replay.next = 10;
    replay.time = 65400;
    replay.speed = 2;
    replay.paused = true;
    EXPECT_EQ(replay_status_line(replay), "a.qmrec - frame 10/250 - 1:05 - x2 paused");
}

TEST(Replay, BarRequestsAreCarriedOutEvenWhilePaused)
{
    Replay replay = make_replay();
    replay.paused = true;
    auto& requests = replay.screen.recordings.controls->playback_requests;
    // The whole queue is worked through in one call. The Stop does not keep the PauseOrPlay behind
    // it from being carried out, so the pause ends.
    requests.push_back({ PlaybackRequestKind::DoubleSpeed });
    requests.push_back({ PlaybackRequestKind::Seek, 5000 });
    requests.push_back({ PlaybackRequestKind::Stop });
    requests.push_back({ PlaybackRequestKind::PauseOrPlay });
    EXPECT_TRUE(handle_replay_controls(replay));
    EXPECT_EQ(replay.speed, 2);
    EXPECT_EQ(replay.time, 5000);
    EXPECT_FALSE(replay.paused);
    EXPECT_TRUE(replay.screen.recordings.controls->playback_requests.empty());
    EXPECT_EQ(replay.screen.recordings.controls->playback, (PlaybackState { 5000, 9000, 2, false }));
    EXPECT_FALSE(handle_replay_controls(replay));
}

TEST(Replay, WindowsTheViewerOpenedComeBackAfterARebuild)
{
    Replay replay = make_replay();
    replay.screen.panels.side_windows.windows.push_back({ .height = 100, .kind = SideWindowKind::Skills });
    // Must run after the windows change and before a seek back, since the rebuild restores what
    // was remembered last.
    remember_open_windows(replay);
    replay_seek(replay, 5000);
    replay_seek(replay, 1000);
    ASSERT_EQ(replay.screen.panels.side_windows.windows.size(), 1u);
    EXPECT_EQ(replay.screen.panels.side_windows.windows[0].kind, SideWindowKind::Skills);
    replay.screen.panels.side_windows.windows.clear();
    // Closing is remembered too, or the rebuild would bring the window back.
    remember_open_windows(replay);
    replay_seek(replay, 0);
    EXPECT_TRUE(replay.screen.panels.side_windows.windows.empty());
}

TEST(Replay, WaitTimeIsTheNextEntryAtTheSpeed)
{
    Replay replay = make_replay();
    replay_seek(replay, 500.5);
    // The entry at 1000 is 499.5 ms away and the wait is rounded up, so it does not end before the
    // entry is due.
    EXPECT_EQ(replay_wait_time(replay, 100000), 500ms);
    // The second argument limits the wait when the next entry is further away.
    EXPECT_EQ(replay_wait_time(replay, 200), 200ms);
    replay.speed = 2;
    EXPECT_EQ(replay_wait_time(replay, 100000), 250ms);
    replay_seek(replay, 20000);
    // No entry is left, so the limit of 1000 decides, and at double speed that is 500 ms.
    EXPECT_EQ(replay_wait_time(replay, 1000), 500ms);
}

} // namespace
} // namespace qm::client
