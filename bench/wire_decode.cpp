// Decoding speed of server messages on a realistic batch: a full map
// description (18 x 14 tiles over 8 floors), creature moves and turns,
// health changes, speech and server texts, as one frame's list would carry
// them. Prints MB/s and messages/s for decoding, and for encoding the same
// batch.

#include "protocol/map_area.h"
#include "protocol/server_messages.h"

#include <chrono>
#include <cstdio>
#include <random>

using namespace qm;
using namespace qm::protocol;

namespace {

// Health stays within 0 to 100 and facing within 0 to 3. The name carries the id in decimal, so id
// 0x10000000 gives "Creature 268435456", 18 characters to encode and decode.
CreatureThing creature(std::mt19937& random, uint32_t id)
{
    CreatureThing thing;
    thing.id = id;
    thing.name = "Creature " + std::to_string(id);
    thing.health = uint8_t(random() % 101);
    thing.facing = Facing(random() % 4);
    thing.outfit = { uint16_t(128 + random() % 40), 78, 69, 58, 76, 0 };
    thing.speed = 220;
    return thing;
}

// The map description must stay the first message, because main measures batch.front() as the
// map's share of the bytes. With the loops below the batch holds 1 + 300 + 100 + 60 + 100 + 25 +
// 10 = 596 messages.
std::vector<ServerMessage> realistic_batch()
{
    // The fixed seed gives the same batch on every run, so that figures from different runs can be
    // compared. Adding or reordering a draw changes everything generated after it.
    std::mt19937 random(7);
    std::vector<ServerMessage> batch;

    const Position centre { 1000, 1000, 7 };
    server::MapDescription description { centre, {} };
    uint32_t next_creature = 0x10000000;
    for (const Position& position : description_positions(centre)) {
        std::vector<Thing> things;
        // The lower floors are mostly solid ground; the upper ones mostly empty.
        const bool has_ground = position.z >= 6 ? true : random() % 4 == 0;
        // Items and creatures come only on top of ground; a square without it stays empty.
        if (has_ground) {
            things.emplace_back(ItemThing { uint16_t(100 + random() % 500), 0 });
            if (random() % 3 == 0)
                things.emplace_back(ItemThing { uint16_t(1000 + random() % 3000), uint8_t(random() % 100) });
            if (random() % 8 == 0)
                things.emplace_back(ItemThing { uint16_t(2000 + random() % 3000), 1 });
            // Creatures stand only on the centre's floor: 18 x 14 = 252 squares at one in 40 gives
            // about six, with consecutive ids.
            if (position.z == centre.z && random() % 40 == 0)
                things.emplace_back(creature(random, next_creature++));
        }
        // Called for empty squares too: a tile is pushed without its position, so its place
        // follows from the order of description_positions alone.
        push_map_tile(description.tiles, std::move(things));
    }
    batch.push_back(std::move(description));

    // These messages are only encoded and decoded, not applied to a world, so their ids and stack
    // positions need not match a creature on the map.
    for (int index = 0; index < 300; ++index) {
        const Position from { int16_t(995 + random() % 10), int16_t(995 + random() % 10), 7 };
        const Position to { int16_t(from.x + 1), from.y, 7 };
        batch.push_back(server::CreatureMove { from, uint8_t(1 + random() % 3), to });
        if (index % 3 == 0)
            batch.push_back(server::CreatureTurn { to, 1, next_creature - 1 - uint32_t(random() % 20), Facing::East });
        if (index % 5 == 0)
            batch.push_back(server::CreatureHealth { 0x10000000 + uint32_t(random() % 50), uint8_t(random() % 101) });
    }
    for (int index = 0; index < 100; ++index) {
        batch.push_back(server::Speech { uint32_t(index), "Creature " + std::to_string(index), 1,
            TalkTargetPosition { { 1000, 1001, 7 } }, "Hello there, would you like to trade a few things today?" });
        if (index % 4 == 0)
            batch.push_back(server::TextMessage { 22, "You see a wooden chest. It weighs 40.00 oz." });
        if (index % 10 == 0)
            batch.push_back(server::MagicEffect { { 1000, 1000, 7 }, 13 });
    }
    return batch;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    // The batch is built and encoded once before either clock starts, so neither timed loop
    // includes generating it.
    const std::vector<ServerMessage> batch = realistic_batch();
    WireWriter writer;
    for (const ServerMessage& message : batch)
        serialize_server_message(message, writer);
    const Bytes bytes = writer.take_bytes();
    std::printf("batch: %zu messages, %zu bytes (the map description alone: %zu bytes)\n", batch.size(),
        bytes.size(), [&] {
            WireWriter one;
            serialize_server_message(batch.front(), one);
            return one.size();
        }());

    // Enough rounds for about a second of work on a fast machine.
    const int rounds = 400;
    size_t decoded = 0;
    const auto decode_start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        // A new reader starts each round at the first byte. The messages lie back to back, so each
        // decode must stop exactly where the next message begins.
        WireReader reader(bytes);
        while (!reader.at_end()) {
            auto message = deserialize_server_message(reader);
            if (!message) {
                std::fprintf(stderr, "decoding failed: %s\n", std::string(wire_error_text(message.error())).c_str());
                return 1;
            }
            ++decoded;
        }
    }
    const double decode_seconds = seconds_since(decode_start);

    size_t encoded_bytes = 0;
    const auto encode_start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        WireWriter out;
        // Room for the whole batch is reserved first, to keep buffer growth out of the encoding
        // figure.
        out.reserve(bytes.size());
        for (const ServerMessage& message : batch)
            serialize_server_message(message, out);
        encoded_bytes += out.size();
    }
    const double encode_seconds = seconds_since(encode_start);

    // A megabyte here is 1,000,000 bytes: a batch of 50,000 bytes over 400 rounds would count as
    // 20 MB.
    const double megabytes = double(bytes.size()) * rounds / 1e6;
    std::printf("decode: %.1f MB/s, %.0f messages/s\n", megabytes / decode_seconds, double(decoded) / decode_seconds);
    std::printf("encode: %.1f MB/s, %.0f messages/s\n", double(encoded_bytes) / 1e6 / encode_seconds,
        double(batch.size()) * rounds / encode_seconds);
    return 0;
}
