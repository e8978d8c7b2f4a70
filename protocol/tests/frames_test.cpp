/*
 * Checks how a frame body is decoded into one list of server messages. A body carries a
 * compression flag, a payload of plain messages with its length, and then messages that each name
 * their place in the merged list. Most tests build a body with encode_frame or by hand, pass it to
 * decode_frame and compare the messages or the exact error. The others work on dictionaries and
 * compressed payloads directly, including the limits on decompressed size and on messages per
 * frame.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <optional>

using namespace qm;
using namespace qm::protocol;

namespace {

ServerMessage text_message(const std::string& text)
{
    return server::ErrorText { text };
}

// A body written field by field, so that malformed ones can be made too.
Bytes plain_body(const std::vector<ServerMessage>& plain, const std::vector<IndexedMessage>& indexed)
{
    // A null dictionary leaves the payload uncompressed. Indexes are written as given, even
    // impossible ones, so it is decoding that has to refuse them.
    return encode_frame(plain, indexed, nullptr);
}

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

} // namespace

// The identity is the 64-bit FNV-1a hash of the dictionary's bytes. No bytes at all give the
// hash's starting value, and the order of its steps, xor before multiply, decides the other two.
TEST(Dictionary, IdentityIsFnv1a)
{
    EXPECT_EQ(new_dictionary({})->id, 0xcbf29ce484222325ull);
    EXPECT_EQ(new_dictionary(bytes_of("a"))->id, 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(new_dictionary(bytes_of("foobar"))->id, 0x85944171f73967e8ull);
}

TEST(DecodeFrame, RefusesBadBodies)
{
    const auto error_of = [](FrameErrorKind kind) {
        FrameError error;
        error.kind = kind;
        return error;
    };
    FrameError too_long = error_of(FrameErrorKind::TooLong);
    too_long.length = frame_body_limit + 1;
    too_long.limit = frame_body_limit;
    FrameError end = error_of(FrameErrorKind::Decode);
    end.wire = WireError::EndOfInput;
    FrameError bad_bool = error_of(FrameErrorKind::Decode);
    bad_bool.wire = WireError::BadBool;

    // A body is the flag, the payload's length, the payload and the count of indexed messages. {
    // 0, 5, 1, 2 } promises five payload bytes and has two; { 0, 1, 3, 0 } has a one-byte payload
    // that announces three messages and holds none. The oversized body is all zeros, which would
    // otherwise fail as end of input, so TooLong shows that the length is checked first.
    const struct {
        const char* what;
        Bytes body;
        FrameError error;
    } cases[] = {
        { "over 1 MiB", Bytes(frame_body_limit + 1, 0), too_long },
        { "empty", {}, end },
        { "flag 2", { 2, 0, 0 }, bad_bool },
        { "compressed without dictionary, empty payload", { 1, 0, 0 }, error_of(FrameErrorKind::NoDictionary) },
        { "payload longer than the body", { 0, 5, 1, 2 }, end },
        { "payload count past its bytes", { 0, 1, 3, 0 }, end },
    };
    for (const auto& c : cases) {
        auto result = decode_frame(c.body, nullptr);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
    }
}

TEST(DecodeFrame, EmptyAndTrailingBytes)
{
    // Flag 0, a payload of one byte, that byte a count of no messages, and no indexed messages:
    // the shortest valid uncompressed body.
    auto empty = decode_frame(Bytes { 0, 1, 0, 0 }, nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    Bytes body = plain_body({ text_message("a") }, {});
    // Bytes after the last indexed message are ignored, not refused.
    body.insert(body.end(), { 9, 9, 9 });
    auto trailing = decode_frame(body, nullptr);
    ASSERT_TRUE(trailing);
    EXPECT_EQ(*trailing, std::vector<ServerMessage> { text_message("a") });
}

TEST(DecodeFrame, MergesIndexedMessages)
{
    const ServerMessage a = text_message("A"), b = text_message("B"), c = text_message("C");
    const ServerMessage x1 = text_message("X1"), x3 = text_message("X3");
    // An index is a place in the merged list, not in the plain one: with a, b, c and indexes 1 and
    // 3, a takes 0, x1 takes 1, b takes 2, x3 takes 3 and c takes 4. Indexes must rise strictly
    // and stay below the total. "plain runs out" has index 1 below its total of 2, but no plain
    // message is there to fill place 0.
    const struct {
        const char* what;
        std::vector<ServerMessage> plain;
        std::vector<IndexedMessage> indexed;
        std::vector<ServerMessage> merged; // Empty: BadIndex expected.
        std::uint16_t bad_index;
        std::uint64_t total;
    } cases[] = {
        { "1 and 3", { a, b, c }, { { 1, x1 }, { 3, x3 } }, { a, x1, b, x3, c }, 0, 0 },
        { "first", { a, b }, { { 0, x1 } }, { x1, a, b }, 0, 0 },
        { "last", { a, b }, { { 2, x1 } }, { a, b, x1 }, 0, 0 },
        { "only indexed", {}, { { 0, x1 }, { 1, x3 } }, { x1, x3 }, 0, 0 },
        { "past the end", { a, b }, { { 3, x1 } }, {}, 3, 3 },
        { "same index twice", { a, b }, { { 1, x1 }, { 1, x3 } }, {}, 1, 4 },
        { "decreasing", { a, b }, { { 2, x1 }, { 1, x3 } }, {}, 1, 4 },
        { "plain runs out", {}, { { 1, x1 }, { 0, x3 } }, {}, 1, 2 },
    };
    for (const auto& test : cases) {
        auto result = decode_frame(plain_body(test.plain, test.indexed), nullptr);
        // An empty `merged` marks a row that must fail, so a row that decodes to no messages
        // cannot be put in this table.
        if (!test.merged.empty()) {
            ASSERT_TRUE(result) << test.what;
            EXPECT_EQ(*result, test.merged) << test.what;
        } else {
            ASSERT_FALSE(result) << test.what;
            EXPECT_EQ(result.error().kind, FrameErrorKind::BadIndex) << test.what;
            EXPECT_EQ(result.error().index, test.bad_index) << test.what;
            EXPECT_EQ(result.error().total, test.total) << test.what;
        }
    }
}

TEST(DecodeFrame, CompressedPayloadsKeepTheirDecoderPerDictionary)
{
    const auto dictionary = new_dictionary(bytes_of("ErrorText InfoText the quick brown fox jumps over the lazy dog"));
    const auto other = new_dictionary(bytes_of("a different dictionary with other bytes entirely"));
    const std::vector<ServerMessage> batch { text_message("the quick brown fox"), text_message("lazy dog") };
    const std::vector<IndexedMessage> indexed { { 1, text_message("between") } };

    // The counter is a running total that other tests may already have raised, so only the
    // difference counts. Two rounds with one dictionary add one decoder, and the first frame with
    // the other dictionary adds a second.
    const std::uint64_t before = decoder_cache_creations();
    for (int round = 0; round < 2; ++round) {
        auto result = decode_frame(encode_frame(batch, indexed, dictionary.get()), dictionary.get());
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, (std::vector<ServerMessage> { batch[0], indexed[0].message, batch[1] }));
    }
    EXPECT_EQ(decoder_cache_creations(), before + 1);
    auto switched = decode_frame(encode_frame(batch, {}, other.get()), other.get());
    ASSERT_TRUE(switched);
    EXPECT_EQ(*switched, batch);
    EXPECT_EQ(decoder_cache_creations(), before + 2);
}

TEST(DecompressPayload, CapsTheOutputAtOneMebibyte)
{
    const auto dictionary = new_dictionary(bytes_of("some dictionary bytes"));
    // The input is one repeated byte and compresses to very little, so the size of the compressed
    // payload does not matter here: exactly the limit passes and one byte more is refused.
    for (const std::size_t size : { frame_body_limit, frame_body_limit + 1 }) {
        const Bytes plain(size, 7);
        auto result = decompress_payload(*dictionary, compress_payload(*dictionary, plain));
        if (size == frame_body_limit) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->size(), size);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, FrameErrorKind::Decompress);
        }
    }
    auto garbage = decompress_payload(*dictionary, bytes_of("not zstd"));
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().kind, FrameErrorKind::Decompress);
}

TEST(DecompressPayload, ReadsSeveralZstdFramesInOnePayload)
{
    const auto dictionary = new_dictionary(bytes_of("dictionary"));
    Bytes payload = compress_payload(*dictionary, bytes_of("first "));
    const Bytes second = compress_payload(*dictionary, bytes_of("second"));
    // The payload is now two complete zstd frames end to end. A decoder that stopped at the end of
    // the first would return only "first ".
    payload.insert(payload.end(), second.begin(), second.end());
    auto result = decompress_payload(*dictionary, payload);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, bytes_of("first second"));
}

TEST(DecodeFrame, RefusesFramesOfMoreMessagesThanABatchHolds)
{
    const auto dictionary = new_dictionary(bytes_of("Ping Ping Ping"));
    // The error reports the number of messages announced, plain and indexed together, not the
    // number found in the body.
    const auto error_of = [](std::uint64_t announced) {
        FrameError error;
        error.kind = FrameErrorKind::TooMany;
        error.length = announced;
        error.limit = frame_message_limit;
        return error;
    };
    // One Ping's encoding, for payloads written byte by byte.
    WireWriter one;
    serialize_server_message(ServerMessage { server::Ping {} }, one);
    const Bytes ping = one.take_bytes();
    // Builds a body whose announced count and actual number of Pings can differ. The indexed ones
    // take places 0, 1, 2 and so on, ahead of the plain ones, so their indexes are valid and only
    // the total can be at fault.
    const auto pings = [&](std::uint64_t count, std::uint64_t present, const Dictionary* compress_with, std::uint64_t indexed) {
        WireWriter payload;
        payload.write_count(count);
        Bytes bytes = payload.take_bytes();
        for (std::uint64_t index = 0; index < present; ++index)
            bytes.insert(bytes.end(), ping.begin(), ping.end());
        WireWriter body;
        body.write_bool(compress_with != nullptr);
        body.write_bytes(compress_with ? compress_payload(*compress_with, bytes) : bytes);
        body.write_count(indexed);
        for (std::uint64_t index = 0; index < indexed; ++index) {
            body.write_varint_u16(std::uint16_t(index));
            serialize_server_message(ServerMessage { server::Ping {} }, body);
        }
        return body.take_bytes();
    };
    const std::uint64_t limit = frame_message_limit;
    // A Ping is one byte and a count of this size takes three, so 3 + 1048573 comes to exactly
    // 1048576 bytes. That just passes the cap on decompressed size and leaves the message limit to
    // refuse it.
    const std::uint64_t bomb = frame_body_limit - 3; // A mebibyte of payload, its count included.
    // A count of 2^40 with no messages behind it must give TooMany rather than end of input, so
    // the limit has to be applied before any message is read. limit - 4 plain and 5 indexed make
    // limit + 1, though neither number is over by itself. The size check at the end picks its row
    // as cases[6], so a row added before it moves that index.
    const struct {
        const char* what;
        Bytes body;
        std::optional<FrameError> error; // None: decodes to `limit` messages.
    } cases[] = {
        { "plain, at the limit", pings(limit, limit, nullptr, 0), std::nullopt },
        { "plain and indexed, at the limit", pings(limit - 5, limit - 5, nullptr, 5), std::nullopt },
        { "plain, one over", pings(limit + 1, limit + 1, nullptr, 0), error_of(limit + 1) },
        { "plain and indexed, one over", pings(limit - 4, limit - 4, nullptr, 5), error_of(limit + 1) },
        { "a count far past its bytes", pings(std::uint64_t(1) << 40, 0, nullptr, 0), error_of(std::uint64_t(1) << 40) },
        { "indexed alone, one over", pings(0, 0, nullptr, limit + 1), error_of(limit + 1) },
        { "a compressed mebibyte of Pings", pings(bomb, bomb, dictionary.get(), 0), error_of(bomb) },
    };
    for (const auto& c : cases) {
        // The dictionary is passed for the uncompressed bodies too; the flag in the body decides
        // whether it is used.
        auto result = decode_frame(c.body, dictionary.get());
        if (!c.error) {
            ASSERT_TRUE(result) << c.what;
            EXPECT_EQ(result->size(), limit) << c.what;
        } else {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(result.error(), *c.error) << c.what;
        }
    }
    // The bomb is small: it is the decoded count that is refused.
    EXPECT_LT(cases[6].body.size(), 200u);
}
