/*
 * Measures how well the connection is doing from the times at which commands leave and batches
 * arrive. link_note_command and link_note_received write the record, at most one probe being open
 * at a time; the other functions only read it. The period from link_latency_median steers the
 * rest: with it, jitter and allowed silence follow the Ping rhythm, without it they fall back on
 * round trips and a fixed limit. The display, the time of its next change and the moment of giving
 * up share one silence rule, so they stay in step.
 */
#include "client/net/link_monitor.h"


#include <algorithm>
#include <limits>
#include <fmt/format.h>
#include <numeric>

namespace qm::client {

namespace {

constexpr ScreenMs probe_timeout_ms = 10000;
constexpr ScreenMs walk_quiet_ms = 1500;
constexpr int32_t max_period_ms = 19999;

// Drops the oldest value before adding, so the ring never exceeds its size and its last element is
// the newest. Differences too large for 32 bits are held at the limit instead of wrapping.
void push_ring(std::deque<int32_t>& ring, int64_t value)
{
    if (ring.size() >= link_ring_size)
        ring.pop_front();
    ring.push_back(int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
}

// The count must not be zero; callers check that they have samples first. Fractions are cut off,
// so 7 over 2 gives 3.
int32_t truncated_mean(int64_t sum, size_t count)
{
    return int32_t(sum / int64_t(count));
}

// Chooses what answer to wait for, or none when the command is not timed. Looks and channel
// requests need no player; a step also needs the player's position, as its answer is recognised by
// the field left. The sending time is filled in by the caller.
std::optional<LinkProbe> probe_for(const protocol::ClientCommand& command, const std::optional<LinkPlayer>& player)
{
    namespace command_kind = protocol::client;
    LinkProbe probe;
    if (std::holds_alternative<command_kind::Look>(command)) {
        probe.kind = ProbeKind::Look;
        return probe;
    }
    if (std::holds_alternative<command_kind::RequestChannels>(command)) {
        probe.kind = ProbeKind::ChannelList;
        return probe;
    }
    if (!player)
        return std::nullopt;
    if (std::holds_alternative<command_kind::Step>(command) || std::holds_alternative<command_kind::WalkPath>(command)) {
        if (!player->position)
            return std::nullopt;
        probe.kind = ProbeKind::Position;
        probe.position = *player->position;
        return probe;
    }
    if (std::holds_alternative<command_kind::Turn>(command)) {
        probe.kind = ProbeKind::Turn;
        probe.creature_id = player->creature_id;
        return probe;
    }
    if (const auto* say = std::get_if<command_kind::Say>(&command)) {
        using protocol::TalkKind;
        // Only these four kinds of speech are timed; any other kind opens no probe.
        if (say->kind != TalkKind::Say && say->kind != TalkKind::Whisper && say->kind != TalkKind::Yell
            && say->kind != TalkKind::Channel)
            return std::nullopt;
        probe.kind = ProbeKind::Speech;
        probe.name = player->name;
        return probe;
    }
    return std::nullopt;
}

bool answers(const LinkProbe& probe, const protocol::ServerMessage& message)
{
    using namespace protocol::server;
    switch (probe.kind) {
    case ProbeKind::Position:
        // A move is matched by the field it starts from, not by a creature id. A cancelled walk
        // also counts, since a refused step produces no move.
        if (const auto* move = std::get_if<CreatureMove>(&message))
            return move->from == probe.position;
        return std::holds_alternative<CancelWalk>(message);
    case ProbeKind::Turn:
        if (const auto* turn = std::get_if<CreatureTurn>(&message))
            return turn->creature_id == probe.creature_id;
        return false;
    case ProbeKind::Look:
        return std::holds_alternative<TextMessage>(message);
    case ProbeKind::ChannelList:
        return std::holds_alternative<ChannelList>(message);
    case ProbeKind::Speech:
        if (const auto* speech = std::get_if<Speech>(&message))
            return speech->speaker == probe.name;
        return std::holds_alternative<TextMessage>(message);
    }
    return false;
}

// The base from which silence is counted, and how long it may last.
struct Silence {
    ScreenMs since = 0;
    ScreenMs limit = 0;
};

std::optional<Silence> silence(const LinkMonitor& monitor)
{
    if (!monitor.received_at)
        return std::nullopt;
    const ScreenMs received = *monitor.received_at;
    // With a period, only arrivals count: a period of 2000 ms would allow 6000 and is raised to
    // 15000, one of 10000 allows 30000.
    if (const auto period = link_latency_median(monitor))
        return Silence { received, std::max<ScreenMs>(3 * ScreenMs(*period), 15000) };
    // Without a period, a command sent after the last arrival restarts the count, so a long idle
    // time before it is not held against the connection.
    const ScreenMs since = monitor.sent_at && *monitor.sent_at > received ? *monitor.sent_at : received;
    return Silence { since, 45000 };
}

} // namespace

void link_note_command(LinkMonitor& monitor, ScreenMs time, const protocol::ClientCommand& command,
    const std::optional<LinkPlayer>& player)
{
    monitor.sent_at = time;
    // Read before walked_at is updated below; the other way round, the first step of a walk would
    // see itself as walking and never be timed. Steps at 0, 1000 and 2000 ms time only the first,
    // and other commands stay untimed too until 3500.
    const bool walking = monitor.walked_at && time - *monitor.walked_at < walk_quiet_ms;
    if (std::holds_alternative<protocol::client::Step>(command) || std::holds_alternative<protocol::client::WalkPath>(command))
        monitor.walked_at = time;
    // Steps in a walk come back late behind each other: only the first of
    // a walk is timed.
    if (walking)
        return;
    // A younger probe is kept, because replacing it would match the earlier command's answer with
    // a later sending time and give too short a round trip.
    if (monitor.probe && time - monitor.probe->sent_at < probe_timeout_ms)
        return;
    if (auto probe = probe_for(command, player)) {
        probe->sent_at = time;
        monitor.probe = std::move(*probe);
    }
}

void link_note_received(LinkMonitor& monitor, ScreenMs time, std::span<const protocol::ServerMessage> messages,
    const std::optional<Position>& player)
{
    // Set even for a batch without messages, since any arrival ends the silence.
    monitor.received_at = time;
    for (const protocol::ServerMessage& message : messages) {
        if (std::holds_alternative<protocol::server::Ping>(message)) {
            // The first Ping only sets the starting point; intervals begin with the second.
            if (monitor.pinged_at)
                push_ring(monitor.ping_intervals, time - *monitor.pinged_at);
            monitor.pinged_at = time;
        }
        // The player's own moves prolong the walk as well, so commands sent while the steps are
        // still coming in are not timed. The position is the one from before the batch, which is
        // why the batch must be noted before it is applied.
        if (const auto* move = std::get_if<protocol::server::CreatureMove>(&message); move && player && move->from == *player)
            monitor.walked_at = time;
        if (monitor.probe && answers(*monitor.probe, message)) {
            const ScreenMs delay = time - monitor.probe->sent_at;
            // A late answer gives no sample but still closes the probe below, so one probe yields
            // at most one sample. A clock that moved back counts as 0 ms.
            if (delay < probe_timeout_ms)
                push_ring(monitor.latencies, std::max<ScreenMs>(delay, 0));
            monitor.probe.reset();
        }
    }
}

std::optional<int32_t> link_latency_median(const LinkMonitor& monitor)
{
    if (monitor.ping_intervals.size() < 2)
        return std::nullopt;
    // Sorts a copy, because the ring must keep its order of arrival for the oldest value to be
    // dropped first.
    std::array<int32_t, link_ring_size> sorted {};
    const size_t count = std::min(monitor.ping_intervals.size(), link_ring_size);
    std::copy_n(monitor.ping_intervals.begin(), count, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + ptrdiff_t(count));
    // With an even count this takes the upper of the two middle values: 990, 1000, 1010 and 2000
    // give 1010.
    const int32_t median = sorted[count / 2];
    if (median < 1 || median > max_period_ms)
        return std::nullopt;
    return median;
}

std::optional<int32_t> link_jitter(const LinkMonitor& monitor)
{
    if (const auto period = link_latency_median(monitor)) {
        const int64_t p = *period;
        int64_t sum = 0;
        for (const int32_t interval : monitor.ping_intervals) {
            // Rounds to the nearest whole number of periods, at least one, so a skipped Ping does
            // not count as a huge stray. With a period of 1000, an interval of 2100 is two periods
            // and 100 off; one of 200 is held to one period and 800 off.
            const int64_t periods = std::max<int64_t>(1, (interval + p / 2) / p);
            sum += std::abs(interval - periods * p);
        }
        return truncated_mean(sum, monitor.ping_intervals.size());
    }
    if (monitor.latencies.size() < 2)
        return std::nullopt;
    int64_t sum = 0;
    // Neighbouring samples are compared, which needs the ring's order: 50, 80 and 60 give (30 +
    // 20) / 2 = 25.
    for (size_t i = 1; i < monitor.latencies.size(); ++i)
        sum += std::abs(int64_t(monitor.latencies[i]) - monitor.latencies[i - 1]);
    return truncated_mean(sum, monitor.latencies.size() - 1);
}

std::array<LinkLine, 3> link_stats_lines(const LinkMonitor& monitor, ScreenMs now)
{
    std::array<LinkLine, 3> lines;
    if (monitor.latencies.empty()) {
        lines[0] = { "Latency -", 0 };
    } else {
        const int64_t sum = std::accumulate(monitor.latencies.begin(), monitor.latencies.end(), int64_t(0));
        const int32_t average = truncated_mean(sum, monitor.latencies.size());
        lines[0] = { fmt::format("Latency {} ms (avg {})", monitor.latencies.back(), average), uint8_t(average > 400 ? 1 : 0) };
    }
    if (const auto jitter = link_jitter(monitor))
        lines[1] = { fmt::format("Jitter {} ms", *jitter), uint8_t(*jitter > 100 ? 1 : 0) };
    else
        lines[1] = { "Jitter -", 0 };
    const auto quiet = silence(monitor);
    if (!quiet) {
        lines[2] = { "Last frame -", 0 };
        return lines;
    }
    // The arrival time exists here, as silence returns nothing without it. A batch stamped later
    // than now shows as 0 s.
    const ScreenMs age = std::max<ScreenMs>(0, now - *monitor.received_at);
    const auto period = link_latency_median(monitor);
    uint8_t level = 0;
    // The alarm starts past two thirds of the allowed silence, the warning one missed period plus
    // 2 s after the last batch. With a period of 2000 that is past 10000 and past 4000 ms; without
    // one, past 30000 and past 15000. The alarm is tested first so that it wins when both hold.
    if (now - quiet->since > 2 * quiet->limit / 3)
        level = 2;
    else if (age > (period ? ScreenMs(*period) + 2000 : quiet->limit / 3))
        level = 1;
    lines[2] = { fmt::format("Last frame {} s ago", age / 1000), level };
    return lines;
}

std::optional<ScreenMs> link_lines_change_in(const LinkMonitor& monitor, ScreenMs now)
{
    const auto quiet = silence(monitor);
    if (!quiet)
        return std::nullopt;
    const ScreenMs age = now - *monitor.received_at;
    // A batch stamped ahead of the clock (a replay moved back) shows an age
    // of 0 until then.
    ScreenMs change = age < 0 ? -age : 1000 - age % 1000;
    // Thresholds already passed are negative and ignored. The added millisecond is needed because
    // the levels change only beyond the threshold. With a period of 2500 and an age of 4200, the
    // next second is 800 ms away but the warning 4500 - 4200 + 1 = 301, so 301 is returned.
    const auto lower = [&](ScreenMs candidate) {
        if (candidate >= 0 && candidate < std::numeric_limits<int32_t>::max())
            change = std::min(change, candidate + 1);
    };
    // The first millisecond past each threshold of link_stats_lines.
    lower(2 * quiet->limit / 3 + quiet->since - now);
    const auto period = link_latency_median(monitor);
    // These limits repeat those in link_stats_lines and must change together with them, or the
    // lines would be redrawn at the wrong moment.
    lower((period ? ScreenMs(*period) + 2000 : quiet->limit / 3) - std::max<ScreenMs>(0, age));
    return change;
}

std::optional<ScreenMs> link_give_up_time(const LinkMonitor& monitor)
{
    const auto quiet = silence(monitor);
    if (!quiet)
        return std::nullopt;
    // A point on the clock, not a duration: a last batch at 100000 with a period of 2000 gives
    // 115000. Without a period, a command sent at 120000 moves it to 165000.
    return quiet->since + quiet->limit;
}

} // namespace qm::client
