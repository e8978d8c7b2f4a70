#pragma once
// What a hostile game server sends, as steps of the loopback test server's
// scripts: floods meant to make the client pile up memory or stall, each
// kept up for a while so that a bound that holds only for a moment shows.
//
// Every attack follows a normal entry into the game world (the caller's
// steps read the character and send the first batch); then:
// - the ping bomb: one compressed frame of about forty bytes that decodes
//   to a mebibyte of Pings, over a million messages, every 50 ms;
// - the unread flood: frames of as many Pings as a frame may hold, back to
//   back, from a server that never reads what the client sends;
// - teleports: map descriptions, each at a place far from the one before,
//   now and then on a level the automap does not keep;
// - an overlong batch: a plain frame of one message more than a frame may
//   decode to, every 50 ms.

#include "protocol/frames.h"
#include "protocol/testing/test_server.h"
#include "types/position.h"

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

namespace qm::protocol::testing {

enum class Attack {
    PingBomb,
    UnreadPingFlood,
    Teleports,
    OverlongBatch,
};

std::string_view attack_name(Attack);

// A frame body of `count` Pings, compressed with the dictionary when one is given.
[[nodiscard]] Bytes pings_frame(std::size_t count, const Dictionary* dictionary);

// The Pings of a mebibyte payload: its count's varint and one byte each fill it.
inline constexpr std::size_t ping_bomb_pings = frame_body_limit - 3;

// The places the teleports go to in turn: each three sectors of the
// automap (768 fields) from the one before, every fifth on level 8.
[[nodiscard]] std::vector<Position> teleport_places(std::size_t count);

// A frame body of one map description of grass around `centre`.
[[nodiscard]] Bytes teleport_frame(const Position& centre);

// The first batch of the world: the log-in, then grass around `centre`.
[[nodiscard]] Bytes entry_frame(std::uint32_t player_id, const Position& centre);

// The steps of an attack kept up for `time`, after which the server holds
// the line; `dictionary` is the client's.
[[nodiscard]] std::vector<Step> attack_steps(Attack, const Dictionary& dictionary, std::chrono::milliseconds time);

} // namespace qm::protocol::testing
