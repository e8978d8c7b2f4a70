#pragma once
// Server frames and the wire dictionary.
//
// A server frame's body is a `compressed` flag, a payload (a sequence of
// server messages, zstd-compressed with the shared dictionary when flagged)
// and a list of messages with an explicit place in the final list.
// `decode_frame` turns one body into the ordered batch of messages.
//
// The dictionary is the content file "wire.dict", read once and shared
// read-only by every connection. Each thread keeps one zstd decompression
// context with the dictionary loaded in it (and one output buffer), reused
// for every compressed frame and made again only when a dictionary with
// another identity comes. Bodies and decompressed payloads are capped at
// 1 MiB so that no peer makes the client allocate without bound.

#include "protocol/server_messages.h"
#include "protocol/wire.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm::protocol {

// The largest frame body and the largest decompressed payload.
inline constexpr std::size_t frame_body_limit = std::size_t(1) << 20;

// The most messages one frame may decode to, plain and indexed together.
// The byte caps alone do not bound it: a compressed megabyte of one-byte
// messages is a million of them, each about a hundred bytes in memory. A
// real batch holds hundreds at most.
inline constexpr std::size_t frame_message_limit = 16'384;

struct Dictionary {
    std::vector<std::uint8_t> bytes; // The whole of "wire.dict"; never changed after creation.
    std::uint64_t id = 0;            // FNV-1a 64 of `bytes`; tells dictionaries apart.
};

using SharedDictionary = std::shared_ptr<const Dictionary>;

// FNV-1a 64 (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
std::uint64_t fnv1a_64(std::span<const std::uint8_t>);

// Any length, empty included.
SharedDictionary new_dictionary(std::vector<std::uint8_t> bytes);

enum class FrameErrorKind : std::uint8_t {
    TooLong,      // The body is longer than 1 MiB.
    Decode,       // The header, the payload's list or a message does not decode.
    Decompress,   // zstd refused the payload, or it would pass 1 MiB.
    NoDictionary, // The payload is compressed and no dictionary was given.
    BadIndex,     // An indexed message cannot be placed.
    TooMany,      // The frame announces more than `frame_message_limit` messages.
};

// No text is ever shown for these: a frame that fails ends the session.
struct FrameError {
    FrameErrorKind kind = FrameErrorKind::Decode; // Which failure.
    std::uint64_t length = 0;                     // TooLong: the body's length, bytes; TooMany: the messages announced.
    std::uint64_t limit = 0;                      // TooLong: the limit, bytes; TooMany: the limit, messages.
    WireError wire = WireError::EndOfInput;       // Decode: the reader's error.
    std::string reason;                           // Decompress: zstd's description.
    std::uint16_t index = 0;                      // BadIndex: the entry's index.
    std::uint64_t total = 0;                      // BadIndex: plain plus indexed messages.

    friend bool operator==(const FrameError&, const FrameError&) = default;
};

template<typename T>
using FrameResult = std::expected<T, FrameError>;

// A message with its place in the frame's final list.
struct IndexedMessage {
    std::uint16_t index = 0; // Position in the decoded batch.
    ServerMessage message;   // The message that goes there.

    friend bool operator==(const IndexedMessage&, const IndexedMessage&) = default;
};

// The batch of one frame body, plain messages merged with indexed ones.
// `dictionary` may be null when the content has none.
[[nodiscard]] FrameResult<std::vector<ServerMessage>> decode_frame(std::span<const std::uint8_t> body, const Dictionary* dictionary);

// Decompresses a payload with the thread's cached decoder (Decompress only).
[[nodiscard]] FrameResult<std::vector<std::uint8_t>> decompress_payload(const Dictionary&, std::span<const std::uint8_t> payload);

// What a peer sends: the payload is zstd level 3 with the dictionary when
// `compress_with` is given, plain otherwise.
[[nodiscard]] Bytes encode_frame(std::span<const ServerMessage> plain, std::span<const IndexedMessage> indexed,
    const Dictionary* compress_with);

// One-shot zstd at level 3 with the dictionary.
[[nodiscard]] Bytes compress_payload(const Dictionary&, std::span<const std::uint8_t> bytes);

// How many decompression contexts this thread has made; a context is made
// again only when the dictionary changes.
std::uint64_t decoder_cache_creations();

} // namespace qm::protocol
