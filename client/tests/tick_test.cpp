/*
 * Runs the application's tick without a window or server and checks what one call does with
 * events, recording, playback, dialogs, the connection watchdog and walking. Events are put into
 * the network's channel, and wishes are set as fields on the screen; nothing happens to either
 * until the next tick. Many steps therefore need a tick of their own, such as one to create the
 * recording controls and another to start the recorder. Time is moved by shifting the
 * application's start instant back, not by waiting.
 */
#include "client/shell/tick.h"

#include "client/applier/session_events.h"
#include "client/panels/recording_controls.h"
#include "client/session/login_flow.h"
#include "client/shell/app.h"
#include "client/tests/screen_support.h"
#include "protocol/testing/message_batch.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace qm::client {
namespace {

namespace fs = std::filesystem;
namespace server = protocol::server;
using namespace std::chrono_literals;

std::shared_ptr<const render::Assets> shared_assets()
{
    // The deleter does nothing, because the assets are owned elsewhere and must outlive the
    // pointers handed out here.
    return { &testing::generated_assets(), [](const render::Assets*) { } };
}

// A folder of its own for each test: the process id separates parallel runs and the counter
// separates tests in one run. Tests declare it before the App, so the App is destroyed first and
// the folder is removed after that.
struct Scratch {
    fs::path path = fs::temp_directory_path() / fmt::format("qm-tick-{}-{}", getpid(), counter++);
    Scratch() { fs::create_directories(path); }
    ~Scratch() { fs::remove_all(path); }
    static inline int counter = 0;
};

// An application without a window: a live game screen in the game, a
// network handle with no server, the recordings folder in `folder`.
App make_app(const fs::path& folder)
{
    StartState start;
    start.assets = shared_assets();
    start.network = std::make_unique<Network>(new_network(ConnectionSettings {}));
    // Ten seconds in the past, so the game clock starts near 10000 ms; the tests below compare
    // against that.
    start.started = Clock::now() - 10s;
    // Has to come before start is moved into the App, since it reads the assets from it.
    GameScreen screen = new_game_screen(start.assets->appearances);
    screen.recordings.folder = folder;
    return new_app(std::move(start), std::move(screen), 0);
}

// Only queues the event; a later tick takes it. The ASSERT inside returns from this helper alone,
// so the calling test goes on after a failure.
void send_event(App& app, std::uint64_t connection, SessionEventKind kind, Instant time = Clock::now())
{
    ASSERT_TRUE(app.start.network->event_sender.send(SessionEvent { time, connection, std::move(kind) }));
}

// The same number goes into the light level and the icons, so either one tells which batch the
// world has applied.
std::vector<protocol::ServerMessage> light_batch(uint8_t light)
{
    return protocol::testing::batch_of(server::WorldLight { light, 3 }, server::PlayerIcons { light });
}

TEST(Tick, EventsOfOlderConnectionsAreDropped)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    app.start.network->connection = 4;
    send_event(app, 3, session_event::ServerMessages { light_batch(10) });
    // The event carries connection 3 while 4 is current. Dropping it leaves nothing new to show,
    // so tick returns false.
    EXPECT_FALSE(tick(app));
    EXPECT_FALSE(app.screen.world.world_light);
    send_event(app, 4, session_event::ServerMessages { light_batch(20) });
    // Accepted although its connection isn't 4, because motd_connection is let through beside the
    // current one. The number on the first line is not part of the text shown.
    send_event(app, motd_connection, session_event::ServerText { "3\nHello" });
    EXPECT_TRUE(tick(app));
    ASSERT_TRUE(app.screen.world.world_light);
    EXPECT_EQ(app.screen.world.world_light->light_level, 20);
    EXPECT_EQ(app.screen.login.motd_text, "Hello");
    // Arrival times are the game clock's, capped at the tick's.
    ASSERT_TRUE(app.screen.link_monitor.received_at);
    EXPECT_GE(*app.screen.link_monitor.received_at, 10000);
    EXPECT_LE(*app.screen.link_monitor.received_at, clock_ms(app.screen));
}

TEST(Tick, RecordingHoldsWhatTheScreenAppliedAndSent)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    // The first tick in the game creates the controls, and the wish can't be set before they
    // exist.
    tick(app);
    ASSERT_TRUE(app.screen.recordings.controls);
    EXPECT_FALSE(app.recorder);
    app.screen.recordings.controls->wanted = true;
    tick(app);
    ASSERT_TRUE(app.recorder);
    ASSERT_TRUE(app.screen.recordings.controls->recording_name);
    const fs::path file = *app.screen.recordings.controls->recording_name;
    EXPECT_EQ(file.parent_path(), scratch.path);

    // Connection 0 is accepted because make_app leaves the network's connection at its initial
    // value. The ping makes the client queue a Blank command as its answer, which is counted in
    // the recording below.
    send_event(app, 0, session_event::ServerMessages { protocol::testing::batch_of(server::Login { 7, 50, false }, server::Ping {}) });
    send_event(app, 0, session_event::ServerMessages { light_batch(40) });
    tick(app);
    // The ping answer was recorded before it went to the network.
    app.screen.recordings.controls->wanted = false;
    // Ends the recorder, so the file is complete before it is read back.
    tick(app);
    EXPECT_FALSE(app.recorder);
    EXPECT_FALSE(app.screen.recordings.controls->recording_name);

    auto log = state::read_recording_file(file);
    ASSERT_TRUE(log) << log.error().text();
    auto contents = state::open_recording(*log);
    ASSERT_TRUE(contents) << contents.error().text();
    const auto& entries = std::get<std::vector<state::RecordingEntry>>(*contents);
    size_t pings_answered = 0;
    for (const state::RecordingEntry& entry : entries)
        if (const auto* command = std::get_if<state::RecordedCommand>(&entry))
            pings_answered += std::holds_alternative<protocol::client::Blank>(command->command);
    EXPECT_EQ(pings_answered, 1u);

    // Played back to its end, the recording gives the live world.
    auto session = state::read_recording(file);
    ASSERT_TRUE(session) << session.error().text();
    Replay replay = new_replay(shared_assets(), "r", std::move(session->entries), 1.0, nullptr);
    // Far beyond the end, so the whole recording is applied in one step.
    replay_seek(replay, 1e9);
    EXPECT_EQ(state::describe_world(replay.screen.world), state::describe_world(app.screen.world));
    EXPECT_EQ(replay.screen.world.icons, 40);
}

TEST(Tick, LeavingTheGameEndsTheRecording)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    tick(app);
    app.screen.recordings.controls->wanted = true;
    tick(app);
    ASSERT_TRUE(app.recorder);
    app.screen.screen_active = false;
    tick(app);
    EXPECT_FALSE(app.recorder);
    // The wish goes too; otherwise the next game would be recorded without being asked for.
    EXPECT_FALSE(app.screen.recordings.controls->wanted);
}

TEST(Tick, ARecordingFolderThatCannotBeMadeDropsTheWish)
{
    const Scratch scratch;
    // A plain file where a parent folder is needed makes creating the recordings folder fail.
    const fs::path blocked = scratch.path / "file";
    std::ofstream(blocked) << "x";
    App app = make_app(blocked / "recordings");
    tick(app);
    app.screen.recordings.controls->wanted = true;
    ::testing::internal::CaptureStderr();
    tick(app);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(app.recorder);
    // Clearing the wish keeps the following ticks from trying again and printing the message each
    // time.
    EXPECT_FALSE(app.screen.recordings.controls->wanted);
    EXPECT_TRUE(error.starts_with("can't record in " + (blocked / "recordings").string() + ": ")) << error;
    EXPECT_EQ(recording_menu_label(app.screen.recordings), "Start recording this game");
}

TEST(Tick, PlaybackStartsRunsAndEnds)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    tick(app);
    app.screen.recordings.controls->wanted = true;
    tick(app);
    // Gives the recording some content and leaves the live world with icons 50, which must stay
    // unchanged during playback.
    send_event(app, 0, session_event::ServerMessages { light_batch(50) });
    tick(app);
    app.screen.recordings.controls->wanted = false;
    tick(app);
    const auto listed = state::list_recordings(scratch.path);
    ASSERT_EQ(listed.size(), 1u);

    app.screen.settings.options.creature_info = 1;
    app.screen.recordings.chosen = scratch.path / listed[0].name;
    EXPECT_TRUE(tick(app));
    ASSERT_TRUE(app.replay);
    EXPECT_FALSE(app.screen.recordings.chosen);
    // The replay gets its own screen, which takes over the live screen's options.
    EXPECT_EQ(app.replay->screen.settings.options.creature_info, 1);
    ASSERT_TRUE(app.replay->screen.recordings.controls);
    EXPECT_TRUE(app.replay->screen.recordings.controls->playback);
    EXPECT_TRUE(window_title(app).starts_with("Quillmere - " + listed[0].name + " - frame ")) << window_title(app);

    // What the replay's screen queues is never sent; the live screen waits.
    push_command(app.replay->screen.outbox, protocol::client::Logout {});
    app.replay->screen.outbox.connection_requests.emplace_back(request::Disconnect {});
    // Clears both queues of the replay's screen, so a logout made while watching can't end the
    // live session.
    flush_requests(app);
    EXPECT_TRUE(app.replay->screen.outbox.commands.empty());
    EXPECT_TRUE(app.replay->screen.outbox.connection_requests.empty());
    send_event(app, 0, session_event::ServerMessages { light_batch(60) });
    tick(app);
    // Still 50: events for the live game stay in the channel while a replay runs.
    EXPECT_EQ(app.screen.world.icons, 50);

    app.replay->screen.graphics.frame_cap = 20;
    app.replay->screen.recordings.controls->playback_requests.push_back({ PlaybackRequestKind::Stop });
    EXPECT_TRUE(tick(app));
    EXPECT_FALSE(app.replay);
    // A graphics setting changed during playback is carried back to the live screen when the
    // replay ends.
    EXPECT_EQ(app.screen.graphics.frame_cap, 20u);
    EXPECT_EQ(window_title(app), "Quillmere");
    // The event that waited is handled now.
    tick(app);
    EXPECT_EQ(app.screen.world.icons, 60);
}

TEST(Tick, PlaybackFailuresShowInAMessageBox)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    {
        // The block ends the recording's lifetime before the tick below reads the file.
        auto empty = state::create_recording(scratch.path, "Empty", {});
        ASSERT_TRUE(empty);
        app.screen.recordings.chosen = empty->path;
    }
    tick(app);
    EXPECT_FALSE(app.replay);
    ASSERT_TRUE(app.screen.dialogs.open);
    EXPECT_EQ(std::get<dialog::MessageBox>(*app.screen.dialogs.open),
        (dialog::MessageBox { "Recordings", "This recording has no game in it." }));
    // Closes the first message, so the box checked next can only come from the missing file.
    close_dialog(app.screen.dialogs, dialog_focus(app.screen));
    app.screen.recordings.chosen = scratch.path / "missing.qmrec";
    tick(app);
    ASSERT_TRUE(app.screen.dialogs.open);
    const auto& box = std::get<dialog::MessageBox>(*app.screen.dialogs.open);
    EXPECT_EQ(box.title, "Recordings");
    EXPECT_TRUE(box.text.starts_with("Can't read the recording:\n")) << box.text;
}

TEST(Tick, EffectsLogLine)
{
    // A batch without effects gives an empty line, so there is nothing to print.
    EXPECT_EQ(effects_log_line(light_batch(1), 5, 9), "");
    const std::vector<protocol::ServerMessage> batch = protocol::testing::batch_of(
        server::MagicEffect { {}, 12 },
        server::AnimatedText { {}, 3, "-5\x1b[2J" },
        server::Missile { {}, {}, 4 });
    // Effects are listed in batch order. The escape byte in the text becomes '?', so a terminal
    // showing the log doesn't act on it.
    EXPECT_EQ(effects_log_line(batch, 1200, 1250), "effects: arrived 1200 ms, taken 1250 ms: effect 12, text -5?[2J, missile 4\n");
}

TEST(Tick, TheWatchdogRunsInTheTick)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    // The last message counts as received at 0, so the silence equals the game clock: about 10 s
    // here, which is allowed, and about 50 s after the shift below, which ends the session.
    app.screen.link_monitor.received_at = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(tick(app));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    app.start.started -= 40s;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(tick(app));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), watchdog_line);
    EXPECT_EQ(app.screen.session_phase, SessionPhase::Idle);
    EXPECT_FALSE(app.screen.screen_active);
}

TEST(Tick, WalkingRunsOnlyOnTheGameScreen)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    app.screen.world.player_id = 0x10000001;
    app.screen.walking.due = true;
    app.screen.screen_active = false;
    tick(app);
    EXPECT_TRUE(app.screen.walking.due); // The login screen leaves walking alone.
    app.screen.screen_active = true;
    tick(app);
    EXPECT_FALSE(app.screen.walking.due);
}

TEST(Tick, PasswordIsWipedWhenTheCharacterListRunsOut)
{
    const Scratch scratch;
    App app = make_app(scratch.path);
    app.screen.session_phase = SessionPhase::Idle;
    app.screen.login.password = "hunter22";
    // The list runs out at 20000 ms on the game clock. The first tick is at about 10 s, the second
    // at about 30 s.
    open_dialog(app.screen.dialogs, dialog::CharacterList { 20000 });
    tick(app);
    EXPECT_EQ(app.screen.login.password, "hunter22");
    app.start.started -= 20s;
    tick(app);
    EXPECT_FALSE(app.screen.dialogs.open);
    // The password is kept while the list is open and cleared in the same tick that closes it.
    EXPECT_TRUE(app.screen.login.password.empty());
}

} // namespace
} // namespace qm::client
