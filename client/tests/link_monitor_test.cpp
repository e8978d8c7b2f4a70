/*
 * Feeds a LinkMonitor with made-up times and checks the connection figures it derives. Two kinds
 * of measurement run side by side: the intervals between the server's pings, and probes that start
 * with a command and end with the matching answer, which gives a round-trip time. The status lines
 * and the corner overlay are then built from these numbers, each line with a level. Since the
 * monitor functions get the time as an argument, the limits can be tested to the millisecond.
 */
#include "client/frame/corner_overlay.h"
#include "client/net/link_monitor.h"

#include "client/screen/game_screen.h"
#include "client/screen/redraw_key.h"
#include "client/tests/screen_support.h"
#include "protocol/testing/message_batch.h"
#include "render/assets.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using namespace protocol;
using protocol::testing::batch_of;
namespace command = protocol::client;

const Position home { 100, 100, 7 };

// The probes recognise the player's own answers by this data: a move by the place it starts from,
// speech by the name "Hero".
LinkPlayer player()
{
    return { 77, home, "Hero" };
}

// Stands for one batch from the server. The player is taken to be at home unless a test passes
// another position or none.
void receive(LinkMonitor& monitor, ScreenMs time, const std::vector<ServerMessage>& messages,
    std::optional<Position> at = home)
{
    link_note_received(monitor, time, messages, at);
}

TEST(LinkMonitor, PingPeriodNeedsTwoIntervals)
{
    LinkMonitor monitor;
    receive(monitor, 1000, batch_of(server::Ping {}));
    receive(monitor, 6000, batch_of(server::Ping {}));
    // Two pings make one interval, which is too few for a period; the third ping adds the second
    // interval.
    EXPECT_EQ(monitor.ping_intervals, (std::deque<int32_t> { 5000 }));
    EXPECT_EQ(link_latency_median(monitor), std::nullopt);
    receive(monitor, 11000, batch_of(server::Ping {}));
    EXPECT_EQ(link_latency_median(monitor), 5000);
}

TEST(LinkMonitor, MedianAndJitterOnIntervals)
{
    LinkMonitor monitor;
    monitor.ping_intervals = { 5000, 5100, 9900, 4950 };
    // Sorted, the values are 4950, 5000, 5100 and 9900; with an even count the upper of the two
    // middle ones is taken.
    EXPECT_EQ(link_latency_median(monitor), 5100);
    // The mean distance to the nearest multiple of the 5100 period: 100, 0, 300 (9900 against
    // 10200) and 150 add up to 550, and a quarter of that is cut to 137. A missed ping thus hardly
    // raises the jitter.
    EXPECT_EQ(link_jitter(monitor), 137);
    // A period outside 1 to 19999 ms counts as none.
    monitor.ping_intervals = { 20000, 30000 };
    EXPECT_EQ(link_latency_median(monitor), std::nullopt);
    monitor.ping_intervals = { 0, 0, 0 };
    EXPECT_EQ(link_latency_median(monitor), std::nullopt);
}

TEST(LinkMonitor, JitterWithoutAPeriodComesFromRoundTrips)
{
    LinkMonitor monitor;
    monitor.latencies = { 100 };
    // A single round trip has nothing to be compared with.
    EXPECT_EQ(link_jitter(monitor), std::nullopt);
    monitor.latencies = { 100, 150, 90 };
    // The mean change from one sample to the next: 50 and 60 give 55.
    EXPECT_EQ(link_jitter(monitor), 55);
}

// Steps sent while the player is already walking are not timed; a probe starts only when the walk
// counts as over.
TEST(LinkMonitor, StepsDuringAWalkStartNoProbe)
{
    LinkMonitor monitor;
    link_note_command(monitor, 0, command::Step {}, player());
    ASSERT_TRUE(monitor.probe);
    EXPECT_EQ(monitor.probe->kind, ProbeKind::Position);
    // The move starts from the player's position, so it answers the step after 80 ms.
    receive(monitor, 80, batch_of(server::CreatureMove { home, 1, Position { 101, 100, 7 } }));
    EXPECT_EQ(monitor.latencies, (std::deque<int32_t> { 80 }));
    link_note_command(monitor, 1000, command::Step {}, player());
    EXPECT_FALSE(monitor.probe);
    link_note_command(monitor, 2500, command::Step {}, player());
    EXPECT_TRUE(monitor.probe);
    // A move from elsewhere does not answer; a cancelled walk does.
    receive(monitor, 2600, batch_of(server::CreatureMove { Position { 5, 5, 7 }, 1, Position { 6, 5, 7 } }), std::nullopt);
    EXPECT_TRUE(monitor.probe);
    receive(monitor, 2700, batch_of(server::CancelWalk {}));
    EXPECT_FALSE(monitor.probe);
    // Timed from the step at 2500 to the cancel at 2700.
    EXPECT_EQ(monitor.latencies.back(), 200);
}

TEST(LinkMonitor, LateAnswersEndTheProbeWithoutASample)
{
    LinkMonitor monitor;
    link_note_command(monitor, 0, command::Look {}, std::nullopt);
    receive(monitor, 120, batch_of(server::TextMessage { 22, "You see a tree." }));
    EXPECT_EQ(monitor.latencies, (std::deque<int32_t> { 120 }));
    link_note_command(monitor, 1000, command::Look {}, std::nullopt);
    // The answer comes 12000 ms after the question. It adds no sample, but the probe is cleared,
    // so a later command can start a new one.
    receive(monitor, 13000, batch_of(server::TextMessage { 22, "You see a tree." }));
    EXPECT_EQ(monitor.latencies.size(), 1u);
    EXPECT_FALSE(monitor.probe);
}

TEST(LinkMonitor, APendingProbeIsKeptUntilItIsOld)
{
    LinkMonitor monitor;
    link_note_command(monitor, 0, command::Look {}, std::nullopt);
    command::Say say;
    say.kind = protocol::TalkKind::Say;
    link_note_command(monitor, 3000, say, player());
    // The Say at 3000 does not push out the probe that is still waiting.
    EXPECT_EQ(monitor.probe->kind, ProbeKind::Look);
    receive(monitor, 3100, batch_of(server::TextMessage { 22, "text" }));
    // 3100 and not 100: the time counts from the Look at 0.
    EXPECT_EQ(monitor.latencies, (std::deque<int32_t> { 3100 }));
    link_note_command(monitor, 4000, command::Look {}, std::nullopt);
    link_note_command(monitor, 14000, say, player());
    // The Look of 4000 is 10000 ms old by now, so the new command replaces it.
    EXPECT_EQ(monitor.probe->kind, ProbeKind::Speech);
    // Only the player's own speech answers.
    receive(monitor, 14050, batch_of(server::Speech { 1, "Anna", 1, protocol::TalkTargetNone {}, "hi" }));
    EXPECT_TRUE(monitor.probe);
    receive(monitor, 14090, batch_of(server::Speech { 2, "Hero", 1, protocol::TalkTargetNone {}, "hi" }));
    // Sent at 14000 and answered at 14090; the speech by another name in between left the probe
    // waiting.
    EXPECT_EQ(monitor.latencies.back(), 90);
    // A private message is not timed.
    say.kind = protocol::TalkKind::PrivateMessage;
    link_note_command(monitor, 20000, say, player());
    EXPECT_FALSE(monitor.probe);
}

TEST(LinkMonitor, TheRingsKeepSixteen)
{
    LinkMonitor monitor;
    // Round i takes exactly i ms, so the samples are 0 to 16 and show which one was dropped. The
    // rounds lie 20000 ms apart so that they cannot overlap.
    for (int i = 0; i < 17; ++i) {
        link_note_command(monitor, i * 20000, command::RequestChannels {}, std::nullopt);
        receive(monitor, i * 20000 + i, batch_of(server::ChannelList {}));
    }
    ASSERT_EQ(monitor.latencies.size(), 16u);
    // The seventeenth sample pushed out the oldest, which was 0.
    EXPECT_EQ(monitor.latencies.front(), 1);
    const auto lines = link_stats_lines(monitor, 17 * 20000);
    // The line shows the newest sample, and the average 136 / 16 = 8.5 is cut to 8.
    EXPECT_EQ(lines[0].text, "Latency 16 ms (avg 8)");
}

TEST(LinkMonitor, LastFrameLevels)
{
    LinkMonitor monitor;
    EXPECT_EQ(link_stats_lines(monitor, 0)[2], (LinkLine { "Last frame -", 0 }));
    // Two equal intervals give a period of 10000 ms, from which the limits below follow.
    monitor.ping_intervals = { 10000, 10000 };
    monitor.received_at = 50000;
    EXPECT_EQ(link_stats_lines(monitor, 50000)[2], (LinkLine { "Last frame 0 s ago", 0 }));
    // The limits themselves still belong to the lower level: 12000 ms is level 0 and 12001 is
    // level 1; 20000 is level 1 and 20001 is level 2.
    EXPECT_EQ(link_stats_lines(monitor, 62000)[2].level, 0);
    EXPECT_EQ(link_stats_lines(monitor, 62001)[2], (LinkLine { "Last frame 12 s ago", 1 }));
    EXPECT_EQ(link_stats_lines(monitor, 70000)[2].level, 1);
    EXPECT_EQ(link_stats_lines(monitor, 70001)[2].level, 2);
    // Three periods after the last frame: 50000 + 30000.
    EXPECT_EQ(link_give_up_time(monitor), 80000);

    // Without a period the clock runs from a later send.
    LinkMonitor quiet;
    quiet.received_at = 1000;
    quiet.sent_at = 5000;
    // 45000 ms after the send at 5000, not after the frame received at 1000.
    EXPECT_EQ(link_give_up_time(quiet), 50000);
    EXPECT_EQ(link_stats_lines(quiet, 16000)[2].level, 0);
    EXPECT_EQ(link_stats_lines(quiet, 16001)[2].level, 1);
    EXPECT_EQ(link_stats_lines(quiet, 35001)[2].level, 2);
}

TEST(LinkMonitor, LatencyAndJitterLines)
{
    LinkMonitor monitor;
    EXPECT_EQ(link_stats_lines(monitor, 0)[0], (LinkLine { "Latency -", 0 }));
    EXPECT_EQ(link_stats_lines(monitor, 0)[1], (LinkLine { "Jitter -", 0 }));
    monitor.latencies = { 300, 600 };
    // The newest value comes first, with the average (300 + 600) / 2 in brackets.
    EXPECT_EQ(link_stats_lines(monitor, 0)[0], (LinkLine { "Latency 600 ms (avg 450)", 1 }));
    EXPECT_EQ(link_stats_lines(monitor, 0)[1], (LinkLine { "Jitter 300 ms", 1 }));
    monitor.latencies = { 100, 100 };
    // Two equal samples are a real result of 0, unlike the dash for too few samples.
    EXPECT_EQ(link_stats_lines(monitor, 0)[1], (LinkLine { "Jitter 0 ms", 0 }));
}

TEST(LinkMonitor, CornerOverlay)
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    // With nothing switched on there is no overlay at all, rather than an empty list of lines.
    EXPECT_FALSE(overlay_texts(screen));
    screen.fps = 60;
    EXPECT_FALSE(overlay_texts(screen)); // The frame rate only when it is switched on.
    screen.graphics.framerate = true;
    screen.graphics.connection_info = true;
    const std::vector<OverlayLine> lines = overlay_texts(screen).value();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (OverlayLine { "60 fps", 0 }));
    EXPECT_EQ(lines[1].text, "Latency -");
    EXPECT_EQ(lines[3].text, "Last frame -");
    screen.session_phase = SessionPhase::Idle;
    // Without a session the three link lines drop out and only the frame rate stays.
    EXPECT_EQ(overlay_texts(screen)->size(), 1u);

    // Draws into a command list, so positions and colours can be checked without a window. The
    // lines were taken before the session went idle, so all four are drawn.
    render::DrawList list = render::make_draw_list({ 800, 600 });
    render::Painter painter = render::make_painter(list, &testing::generated_assets());
    draw_link_info<OverlayLine>(painter, lines);
    std::vector<render::Rect> fills;
    std::vector<std::pair<int32_t, render::Color>> texts;
    for (const auto& command : list.commands) {
        if (const auto* fill = std::get_if<render::command::Fill>(&command.kind))
            fills.push_back(fill->rect);
        if (const auto* text = std::get_if<render::command::Text>(&command.kind)) {
            texts.push_back({ text->y, text->color });
            EXPECT_EQ(text->font, 1) << "the lines are written in \"font-1\"";
        }
    }
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills[0].x, 2);
    // Four lines of 11 pixels make 44, plus 5 for the box itself.
    EXPECT_EQ(fills[0].h, 5 + 44);
    EXPECT_EQ(fills[2], (render::Rect { 2, 6 + 44, fills[0].w, 1 }));
    // The box starts at x = 2, so its last column is 2 + width - 1.
    EXPECT_EQ(fills[4].x, 1 + fills[0].w);
    ASSERT_EQ(texts.size(), 4u);
    // The fourth text sits three lines of 11 pixels below the first.
    EXPECT_EQ(texts[3].first, 5 + 33);
    EXPECT_EQ(texts[0].second, render::Color(192, 192, 192));
}

} // namespace
} // namespace qm::client
