#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <zstd.h>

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
    return encode_frame(plain, indexed, nullptr);
}

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

} // namespace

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
    auto empty = decode_frame(Bytes { 0, 1, 0, 0 }, nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    Bytes body = plain_body({ text_message("a") }, {});
    body.insert(body.end(), { 9, 9, 9 });
    auto trailing = decode_frame(body, nullptr);
    ASSERT_TRUE(trailing);
    EXPECT_EQ(*trailing, std::vector<ServerMessage> { text_message("a") });
}

TEST(DecodeFrame, MergesIndexedMessages)
{
    const ServerMessage a = text_message("A"), b = text_message("B"), c = text_message("C");
    const ServerMessage x1 = text_message("X1"), x3 = text_message("X3");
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
    payload.insert(payload.end(), second.begin(), second.end());
    auto result = decompress_payload(*dictionary, payload);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, bytes_of("first second"));
}
