#pragma once
// The connection-quality record: ping intervals, round-trip samples and the
// times of the last arrival, send, walk and Ping, from which the watchdog
// and the connection information are derived.
//
// FIXME: noting commands and batches, the median, the information lines
// and their drawing come with the link-monitor work; until then
// `draw_connection_info` draws nothing.

#include "client/screen/screen_time.h"
#include "render/painter.h"
#include "types/position.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace qm::client {

struct GameScreen;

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

// Draws the connection information and the frame rate in the corner.
void draw_connection_info(render::Painter&, const GameScreen&, int32_t width, int32_t height);

} // namespace qm::client
