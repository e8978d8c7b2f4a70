#pragma once
// The connection-quality record: ping intervals, round-trip samples and the
// times of the last arrival, send, walk and Ping, from which the watchdog
// and the connection information are derived.
//
// Commands are noted as they leave and batches as they arrive (before they
// are applied). A timed command (a step, a turn, a look, the channel list,
// a spoken line) starts a probe that the matching answer ends with a
// round-trip sample. The ping period is the median of the ping intervals;
// the jitter measures how far the intervals stray from whole periods.
//
// Rules: times are game-clock milliseconds; both rings keep the 16 newest
// values; a probe older than 10 s is replaced and an answer later than
// 9999 ms gives no sample. Only the game loop's thread uses the monitor.

#include "client/clock/screen_time.h"
#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "types/position.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

inline constexpr size_t link_ring_size = 16;

// What a timed command waits for.
enum class ProbeKind : uint8_t {
    Position = 0,    // A step or path: the player's move from `position`, or a cancelled walk.
    Turn = 1,        // A turn: the player's creature turning.
    Look = 2,        // A look: a text message.
    ChannelList = 3, // The channel list.
    Speech = 4,      // Said aloud: the player's own speech, or a text message.
};

struct LinkProbe {
    ProbeKind kind = ProbeKind::Position; // What answers it.
    Position position;                   // For `Position`: where the player stood.
    uint32_t creature_id = 0;            // For `Turn`: the player's creature.
    std::string name;                    // For `Speech`: the player's name.
    ScreenMs sent_at = 0;                // When the command went.
};

struct LinkMonitor {
    std::deque<int32_t> ping_intervals;  // Ms between Pings, oldest first, at most 16.
    std::deque<int32_t> latencies;       // Round trips in ms, oldest first, at most 16.
    std::optional<LinkProbe> probe;      // The answer a timed command waits for.
    std::optional<ScreenMs> received_at; // The last batch's arrival.
    std::optional<ScreenMs> sent_at;     // The last command sent.
    std::optional<ScreenMs> walked_at;   // The last walking activity.
    std::optional<ScreenMs> pinged_at;   // The last Ping.
};

// The player as a noted command sees it.
struct LinkPlayer {
    uint32_t creature_id = 0;         // The player's creature.
    std::optional<Position> position; // Where the player stands, when known.
    std::string name;                 // The creature's name; empty when unnamed.
};

// A command taken for sending at `time`.
void link_note_command(LinkMonitor&, ScreenMs time, const protocol::ClientCommand&, const std::optional<LinkPlayer>&);

// A batch arrived at `time`; noted before it is applied.
void link_note_received(LinkMonitor&, ScreenMs time, std::span<const protocol::ServerMessage>,
    const std::optional<Position>& player_position);

// The ping period: the median of at least two intervals, when it lies
// from 1 to 19999 ms.
std::optional<int32_t> link_latency_median(const LinkMonitor&);

// The mean distance of the intervals from whole periods; without a period,
// the mean change between successive round trips.
std::optional<int32_t> link_jitter(const LinkMonitor&);

// One line of the connection information: 0 plain, 1 warning, 2 alarm.
struct LinkLine {
    std::string text;
    uint8_t level = 0;

    friend bool operator==(const LinkLine&, const LinkLine&) = default;
};

// Latency, jitter and the age of the last batch at `now`.
std::array<LinkLine, 3> link_stats_lines(const LinkMonitor&, ScreenMs now);

// The time from `now` until the lines next change by themselves: the age's
// next whole second, or the age at which the last line turns to a warning
// or an alarm, whichever comes first. None before anything arrived.
std::optional<ScreenMs> link_lines_change_in(const LinkMonitor&, ScreenMs now);

// When the connection is given up for silence: 3 ping periods (at least
// 15 s) after the last batch, or 45 s after the last batch or the last
// command sent after it without a period. None before anything arrived.
std::optional<ScreenMs> link_give_up_time(const LinkMonitor&);

} // namespace qm::client
