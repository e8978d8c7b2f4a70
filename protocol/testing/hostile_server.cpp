/*
 * Builds the frame bodies of each flood and wraps them in timed steps for the test server.
 * `attack_steps` picks the frames, the pause between them and what follows; pings are assembled as
 * raw bytes, while map batches go through `encode_frame`. Bodies carry no length prefix.
 */
#include "protocol/testing/hostile_server.h"

#include "protocol/map_area.h"

namespace qm::protocol::testing {

namespace {

using namespace std::chrono_literals;

// The body of a frame whose payload is these bytes.
Bytes frame_of_payload(const Bytes& payload, const Dictionary* dictionary)
{
    WireWriter body;
    // The flag must agree with the choice below: true goes with a compressed payload, false with a
    // plain one.
    body.write_bool(dictionary != nullptr);
    body.write_bytes(dictionary ? compress_payload(*dictionary, payload) : payload);
    body.write_count(0);
    return body.take_bytes();
}

} // namespace

std::string_view attack_name(Attack attack)
{
    switch (attack) {
    case Attack::PingBomb:
        return "PingBomb";
    case Attack::UnreadPingFlood:
        return "UnreadPingFlood";
    case Attack::Teleports:
        return "Teleports";
    case Attack::OverlongBatch:
        return "OverlongBatch";
    }
    return "?";
}

Bytes pings_frame(std::size_t count, const Dictionary* dictionary)
{
    // Written byte by byte: a list of a million messages would cost a
    // hundred megabytes to encode from.
    WireWriter one;
    serialize_server_message(ServerMessage { server::Ping {} }, one);
    const Bytes ping = one.take_bytes();
    WireWriter payload;
    // The count goes ahead of the messages and has to equal the number of copies appended below.
    payload.write_count(count);
    Bytes bytes = payload.take_bytes();
    bytes.reserve(bytes.size() + count * ping.size());
    for (std::size_t index = 0; index < count; ++index)
        bytes.insert(bytes.end(), ping.begin(), ping.end());
    return frame_of_payload(bytes, dictionary);
}

std::vector<Position> teleport_places(std::size_t count)
{
    std::vector<Position> places;
    places.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // 80 columns of places, 768 fields apart, rows likewise: the whole
        // automap of one floor, then round again.
        const int column = int(index % 80);
        const int row = int(index / 80 % 80);
        // The remainder keeps coordinates from -30,000 to 29,999, within `int16_t`. Index 79 gives
        // 79 * 768 = 60,672, which wraps to 672 and so x = -29,328. Index 4 is the first on level
        // 8, and the sequence repeats after 6,400 places.
        places.push_back({ int16_t(-30'000 + column * 768 % 60'000), int16_t(-30'000 + row * 768 % 60'000),
            int8_t(index % 5 == 4 ? 8 : 7) });
    }
    return places;
}

namespace {

std::vector<MapTile> grass_around(const Position& centre)
{
    std::vector<MapTile> tiles;
    for (const Position& position : description_positions(centre)) {
        // Other floors still get an empty tile, so the list keeps step with the order of
        // `description_positions`.
        if (position.z != centre.z)
            push_map_tile(tiles, {});
        else
            push_map_tile(tiles, { ItemThing { 100, 0 } });
    }
    return tiles;
}

} // namespace

Bytes teleport_frame(const Position& centre)
{
    std::vector<ServerMessage> batch(1);
    batch[0].emplace<server::MapDescription>(server::MapDescription { centre, grass_around(centre) });
    return encode_frame(batch, {}, nullptr);
}

Bytes entry_frame(std::uint32_t player_id, const Position& centre)
{
    std::vector<ServerMessage> batch(2);
    // The log-in comes first in the batch, ahead of the map.
    batch[0].emplace<server::Login>(server::Login { player_id, 50, false });
    batch[1].emplace<server::MapDescription>(server::MapDescription { centre, grass_around(centre) });
    return encode_frame(batch, {}, nullptr);
}

std::vector<Step> attack_steps(Attack attack, const Dictionary& dictionary, std::chrono::milliseconds time)
{
    switch (attack) {
    case Attack::PingBomb:
        return { step::SendFor { { pings_frame(ping_bomb_pings, &dictionary) }, 50ms, time }, step::Hold {} };
    case Attack::UnreadPingFlood:
        return { step::SendFor { { pings_frame(frame_message_limit, &dictionary) }, 0ms, time }, step::Hold {} };
    case Attack::Teleports: {
        std::vector<Bytes> frames;
        for (const Position& place : teleport_places(1000))
            frames.push_back(teleport_frame(place));
        // The pause spreads 1,000 frames over `time`: 30,000 ms gives 30 ms each, and anything
        // under 1,000 ms divides down to 0.
        return { step::SendFor { std::move(frames), std::chrono::milliseconds(time / 1000), time }, step::ReadUntilClosed {} };
    }
    case Attack::OverlongBatch:
        // Without a dictionary the payload stays plain, and the single extra Ping puts the count
        // just past the limit.
        return { step::SendFor { { pings_frame(frame_message_limit + 1, nullptr) }, 50ms, time }, step::Hold {} };
    }
    return {};
}

} // namespace qm::protocol::testing
