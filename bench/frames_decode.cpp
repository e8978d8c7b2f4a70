// Decoding speed of server frames, dictionary-compressed and plain, beside
// raw zstd decompression (ZSTD_decompress_usingDDict) of the same payloads.
// The frames are what a session carries: one large frame with a full map
// description, then many small ones with a few moves, turns, health changes
// and texts each. The dictionary is trained on such payloads.

#include "protocol/frames.h"
#include "protocol/map_area.h"

#include <zdict.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

using namespace qm;
using namespace qm::protocol;

namespace {

// The health comes out as 0 to 100 and the facing as 0 to 3. Naming each creature after its id
// keeps the names different from one another, while the fixed speed and outfit colours repeat.
CreatureThing creature(std::mt19937& random, std::uint32_t id)
{
    CreatureThing thing;
    thing.id = id;
    thing.name = "Creature " + std::to_string(id);
    thing.health = std::uint8_t(random() % 101);
    thing.facing = Facing(random() % 4);
    thing.outfit = { std::uint16_t(128 + random() % 40), 78, 69, 58, 76, 0 };
    thing.speed = 220;
    return thing;
}

std::vector<ServerMessage> map_batch(std::mt19937& random)
{
    // The server frame's map description centres on floor 7, and the floor tests below are
    // relative to that choice.
    const Position centre { 1000, 1000, 7 };
    server::MapDescription description { centre, {} };
    // Ids count up from 0x10000000 in each description. The health messages of small_batch draw
    // from the first 50 ids of the same range.
    std::uint32_t next_creature = 0x10000000;
    for (const Position& position : description_positions(centre)) {
        std::vector<Thing> things;
        // Floors 6 and above always get a ground item; on lower z values about one position in
        // four does and the rest stay empty. The short circuit means no random number is drawn for
        // z of 6 or more, so changing this test shifts everything generated after it.
        if (position.z >= 6 || random() % 4 == 0) {
            things.emplace_back(ItemThing { std::uint16_t(100 + random() % 500), 0 });
            if (random() % 3 == 0)
                things.emplace_back(ItemThing { std::uint16_t(1000 + random() % 3000), std::uint8_t(random() % 100) });
            // Creatures stand only on the centre's floor, on about one tile in 40, after the items
            // in the tile's list.
            if (position.z == centre.z && random() % 40 == 0)
                things.emplace_back(creature(random, next_creature++));
        }
        // Empty positions are pushed as well, so the tiles keep step with the order of
        // description_positions.
        push_map_tile(description.tiles, std::move(things));
    }
    return { std::move(description) };
}

// What a game turn typically brings.
std::vector<ServerMessage> small_batch(std::mt19937& random)
{
    // Draws inside the brace lists below run left to right, as the language guarantees, so a given
    // seed yields the same messages each time.
    std::vector<ServerMessage> batch;
    const int moves = 1 + int(random() % 6);
    for (int index = 0; index < moves; ++index) {
        // Moves start at 995 to 1004 on both axes and go one field east, so x ends at 1005 at
        // most.
        const Position from { std::int16_t(995 + random() % 10), std::int16_t(995 + random() % 10), 7 };
        batch.push_back(server::CreatureMove { from, std::uint8_t(1 + random() % 3), { std::int16_t(from.x + 1), from.y, 7 } });
        if (random() % 3 == 0)
            batch.push_back(server::CreatureHealth { 0x10000000 + std::uint32_t(random() % 50), std::uint8_t(random() % 101) });
    }
    if (random() % 4 == 0)
        batch.push_back(server::Speech { std::uint32_t(random()), "Creature " + std::to_string(random() % 90), 1,
            TalkTargetPosition { { 1000, 1001, 7 } }, "Hello there, would you like to trade a few things today?" });
    if (random() % 6 == 0)
        batch.push_back(server::TextMessage { 22, "You see a wooden chest. It weighs 40.00 oz." });
    return batch;
}

// Gives the serialized messages without any frame around them: the form the dictionary is trained
// on, compress_payload takes and the throughput is measured in.
Bytes payload_of(const std::vector<ServerMessage>& batch)
{
    WireWriter writer;
    serialize_server_messages(batch, writer);
    return writer.take_bytes();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double frames_mb_per_s = 0; // decode_frame, payload bytes per second.
    double raw_mb_per_s = 0;    // ZSTD_decompress_usingDDict alone.
};

} // namespace

int main()
{
    // Fixed seeds, with the remainder operator instead of library distributions, make the same
    // batches on every run, so figures from two builds can be compared.
    std::mt19937 random(11);
    std::vector<std::vector<ServerMessage>> batches;
    batches.push_back(map_batch(random));
    for (int index = 0; index < 2000; ++index)
        batches.push_back(small_batch(random));

    // Train the dictionary on payloads of their own kind (a separate sample).
    std::mt19937 sample_random(23);
    // The trainer wants all samples back to back in one buffer, with their lengths listed
    // separately in the same order.
    Bytes samples;
    std::vector<std::size_t> sample_sizes;
    for (int index = 0; index < 4000; ++index) {
        // Indices 0, 400 and so on up to 3600 give 10 map descriptions among 3990 small batches.
        const Bytes payload = payload_of(index % 400 == 0 ? map_batch(sample_random) : small_batch(sample_random));
        samples.insert(samples.end(), payload.begin(), payload.end());
        sample_sizes.push_back(payload.size());
    }
    // This is only the capacity; the trainer returns how many bytes it really used.
    std::vector<std::uint8_t> dictionary_bytes(16 * 1024);
    const std::size_t trained = ZDICT_trainFromBuffer(dictionary_bytes.data(), dictionary_bytes.size(), samples.data(),
        sample_sizes.data(), unsigned(sample_sizes.size()));
    // zstd reports errors through the returned size, so this check must come before the resize
    // below uses it as a length.
    if (ZDICT_isError(trained)) {
        std::fprintf(stderr, "training failed: %s\n", ZDICT_getErrorName(trained));
        return 1;
    }
    dictionary_bytes.resize(trained);
    const SharedDictionary dictionary = new_dictionary(dictionary_bytes);

    std::vector<Bytes> plain_bodies, compressed_bodies, compressed_payloads;
    std::size_t payload_bytes = 0, compressed_bytes = 0, message_count = 0;
    for (const auto& batch : batches) {
        const Bytes payload = payload_of(batch);
        payload_bytes += payload.size();
        message_count += batch.size();
        // Without a dictionary the body is plain. The same batches are kept in three forms, so
        // each loop below handles equal content.
        plain_bodies.push_back(encode_frame(batch, {}, nullptr));
        compressed_bodies.push_back(encode_frame(batch, {}, dictionary.get()));
        compressed_payloads.push_back(compress_payload(*dictionary, payload));
        compressed_bytes += compressed_payloads.back().size();
    }
    std::printf("frames: %zu (%zu messages), payload %zu bytes, compressed %zu bytes, dictionary %zu bytes\n",
        batches.size(), message_count, payload_bytes, compressed_bytes, trained);

    const int rounds = 40;
    // Uncompressed payload over all rounds, in units of a million bytes: 500,000 bytes of payload
    // over 40 rounds would be 20 MB. Every rate divides this same amount, whatever the size of the
    // input read.
    const double megabytes = double(payload_bytes) * rounds / 1e6;

    // The totals feed the exit code, which keeps the decoded results in use.
    std::size_t decoded = 0;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const Bytes& body : compressed_bodies) {
            auto messages = decode_frame(body, dictionary.get());
            if (!messages)
                return std::fprintf(stderr, "a compressed frame failed\n"), 1;
            decoded += messages->size();
        }
    const double compressed_seconds = seconds_since(start);

    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const Bytes& body : plain_bodies) {
            // The dictionary is passed here too, so the call is the same as in the compressed loop
            // and only the bodies differ.
            auto messages = decode_frame(body, dictionary.get());
            if (!messages)
                return std::fprintf(stderr, "a plain frame failed\n"), 1;
            decoded += messages->size();
        }
    const double plain_seconds = seconds_since(start);

    // The decompression step of decode_frame alone, through the thread's
    // cached decoder (with a copy of the output).
    std::size_t cached_out = 0;
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const Bytes& payload : compressed_payloads) {
            auto bytes = decompress_payload(*dictionary, payload);
            if (!bytes)
                return std::fprintf(stderr, "cached decompression failed\n"), 1;
            cached_out += bytes->size();
        }
    const double cached_seconds = seconds_since(start);

    // The dictionary is digested once and the context reused, both outside the timed part, so the
    // loop measures decompression alone.
    ZSTD_DDict* prepared = ZSTD_createDDict(dictionary->bytes.data(), dictionary->bytes.size());
    ZSTD_DCtx* context = ZSTD_createDCtx();
    // One buffer serves every payload, so unlike decompress_payload this loop allocates no output;
    // a payload that would not fit makes zstd return an error.
    std::vector<std::uint8_t> output(frame_body_limit);
    std::size_t raw_out = 0;
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const Bytes& payload : compressed_payloads) {
            const std::size_t size = ZSTD_decompress_usingDDict(context, output.data(), output.size(), payload.data(), payload.size(), prepared);
            if (ZSTD_isError(size))
                return std::fprintf(stderr, "raw decompression failed\n"), 1;
            raw_out += size;
        }
    const double raw_seconds = seconds_since(start);
    ZSTD_freeDCtx(context);
    ZSTD_freeDDict(prepared);

    const double compressed_rate = megabytes / compressed_seconds;
    const double plain_rate = megabytes / plain_seconds;
    const double raw_rate = megabytes / raw_seconds;
    std::printf("decode_frame, compressed: %8.1f MB/s of payload (%.0f frames/s)\n", compressed_rate,
        double(batches.size()) * rounds / compressed_seconds);
    std::printf("decode_frame, plain:      %8.1f MB/s of payload (%.0f frames/s)\n", plain_rate,
        double(batches.size()) * rounds / plain_seconds);
    std::printf("decompress_payload (cached decoder): %8.1f MB/s of payload\n", megabytes / cached_seconds);
    std::printf("raw ZSTD_decompress_usingDDict:      %8.1f MB/s of payload\n", raw_rate);
    // What decompressing adds to a frame: the compressed frames' time less the
    // plain frames' time, which is the same message decoding.
    const double decompression_rate = megabytes / std::max(compressed_seconds - plain_seconds, 1e-9);
    // With 20 MB, 0.05 s compressed and 0.02 s plain, the difference of 0.03 s gives about 667
    // MB/s. The floor of 1e-9 s avoids dividing by zero or a negative time when noise makes the
    // two loops equal or reversed; the figure is then huge and meaningless.
    std::printf("decompression inside decode_frame (compressed less plain): %8.1f MB/s of payload\n", decompression_rate);
    std::printf("compressed decode_frame / raw decompression: %.2f\n", compressed_rate / raw_rate);
    std::printf("decompression inside decode_frame / raw decompression: %.2f\n", decompression_rate / raw_rate);
    // Success requires that each kind of loop produced some output.
    return decoded && raw_out && cached_out ? 0 : 1;
}
