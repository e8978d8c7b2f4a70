/*
 * Turns a frame body into an ordered batch of server messages, and builds such bodies in the
 * opposite direction. Decoding checks the body size, reads the header and the indexed list, and
 * only then decompresses the payload if it is flagged, decodes its messages and merges the two
 * lists. Decompression goes through a thread-local cache, so threads share no mutable state and
 * need no lock. The cache hands out a view of its own buffer, which must be consumed before the
 * same thread decompresses again. Failures return as a `FrameError` and no partial batch comes
 * out.
 */
#include "protocol/frames.h"

#include "types/panic.h"

#include <algorithm>

#include <zstd.h>

namespace qm::protocol {

namespace {

// Lets `unique_ptr` release the context with zstd's own function, both when a new dictionary
// replaces it and when the thread ends.
struct ContextFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// One per thread: the decompression context with the dictionary loaded, and
// the output buffer it fills.
struct DecoderCache {
    // Describes `decoder` only while that pointer is set; the initial 0 is no marker for an empty
    // cache.
    std::uint64_t id = 0;
    std::unique_ptr<ZSTD_DCtx, ContextFree> decoder;
    std::unique_ptr<std::uint8_t[]> output;
    bool in_use = false;
    std::uint64_t creations = 0;
};

thread_local DecoderCache decoder_cache;

// Takes the cache for one decompression; a nested use is a bug of ours.
class CacheUse {
public:
    // Must be constructed before the cache is touched. The destructor clears the flag on every
    // return path, so an early error leaves the cache usable for the next frame.
    CacheUse()
    {
        QM_CHECK(!decoder_cache.in_use);
        decoder_cache.in_use = true;
    }
    ~CacheUse() { decoder_cache.in_use = false; }
    CacheUse(const CacheUse&) = delete;
    CacheUse& operator=(const CacheUse&) = delete;
};

// This helper and the three after it fill only the fields that belong to their kind. The rest keep
// their defaults, which matters because `FrameError` equality compares every field.
FrameError decode_error(WireError error)
{
    FrameError result;
    result.kind = FrameErrorKind::Decode;
    result.wire = error;
    return result;
}

FrameError decompress_error(std::string reason)
{
    FrameError result;
    result.kind = FrameErrorKind::Decompress;
    result.reason = std::move(reason);
    return result;
}

FrameError too_many(std::uint64_t announced)
{
    FrameError result;
    result.kind = FrameErrorKind::TooMany;
    result.length = announced;
    result.limit = frame_message_limit;
    return result;
}

FrameError bad_index(std::uint16_t index, std::uint64_t total)
{
    FrameError result;
    result.kind = FrameErrorKind::BadIndex;
    result.index = index;
    result.total = total;
    return result;
}

// Decompresses into the thread's buffer; the span is valid until the next use.
FrameResult<std::span<const std::uint8_t>> decompress_into_cache(const Dictionary& dictionary, std::span<const std::uint8_t> payload)
{
    const CacheUse use;
    DecoderCache& cache = decoder_cache;
    // The null test covers the thread's first use; after that the content hash decides. Two
    // `Dictionary` objects with equal bytes therefore share one context, while alternating between
    // two different ones rebuilds it each time.
    if (!cache.decoder || cache.id != dictionary.id) {
        std::unique_ptr<ZSTD_DCtx, ContextFree> decoder(ZSTD_createDCtx());
        if (!decoder)
            return std::unexpected(decompress_error("no memory for a decompression context"));
        // Loaded once and kept in force for every later frame.
        const std::size_t loaded = ZSTD_DCtx_loadDictionary(decoder.get(), dictionary.bytes.data(), dictionary.bytes.size());
        if (ZSTD_isError(loaded))
            return std::unexpected(decompress_error(ZSTD_getErrorName(loaded)));
        // Installed only after the dictionary has loaded, so a failed load leaves the previous
        // context and its id still matching each other.
        cache.decoder = std::move(decoder);
        cache.id = dictionary.id;
        ++cache.creations;
    }
    // Allocated once per thread at the full limit and left uninitialized, since only the first
    // `size` bytes written by zstd are ever exposed.
    if (!cache.output)
        cache.output.reset(new std::uint8_t[frame_body_limit]);
    // The capacity passed here enforces the size cap: a payload that would expand beyond it makes
    // zstd return an error, whatever size its header claims.
    const std::size_t size = ZSTD_decompressDCtx(cache.decoder.get(), cache.output.get(), frame_body_limit, payload.data(), payload.size());
    if (ZSTD_isError(size))
        return std::unexpected(decompress_error(ZSTD_getErrorName(size)));
    return std::span<const std::uint8_t>(cache.output.get(), size);
}

} // namespace

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes)
{
    // Each byte is mixed in before the multiplication; swapping the two steps gives a different
    // hash. Empty input returns this starting value unchanged.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

SharedDictionary new_dictionary(std::vector<std::uint8_t> bytes)
{
    auto dictionary = std::make_shared<Dictionary>();
    // Hashed before the move on the next line, which leaves `bytes` without its contents.
    dictionary->id = fnv1a_64(bytes);
    dictionary->bytes = std::move(bytes);
    return dictionary;
}

std::uint64_t decoder_cache_creations()
{
    return decoder_cache.creations;
}

FrameResult<std::vector<std::uint8_t>> decompress_payload(const Dictionary& dictionary, std::span<const std::uint8_t> payload)
{
    // The view points into the thread's buffer, so the bytes are copied out for a result that
    // outlives the next decompression.
    TRY_ASSIGN(const auto bytes, decompress_into_cache(dictionary, payload));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

FrameResult<std::vector<ServerMessage>> decode_frame(std::span<const std::uint8_t> body, const Dictionary* dictionary)
{
    // A body of exactly 1,048,576 bytes still passes; one more is refused before any of it is
    // read.
    if (body.size() > frame_body_limit) {
        FrameError error;
        error.kind = FrameErrorKind::TooLong;
        error.length = body.size();
        error.limit = frame_body_limit;
        return std::unexpected(error);
    }

    WireReader reader(body);
    auto compressed = reader.read_bool();
    if (!compressed)
        return std::unexpected(decode_error(compressed.error()));
    // The payload is borrowed from the body, never copied.
    auto payload_length = reader.read_count();
    if (!payload_length)
        return std::unexpected(decode_error(payload_length.error()));
    if (*payload_length > reader.remaining())
        return std::unexpected(decode_error(WireError::EndOfInput));
    // The length was compared with the remaining bytes first, so this cast cannot cut off high
    // bits.
    auto payload = reader.read_raw(std::size_t(*payload_length));
    if (!payload)
        return std::unexpected(decode_error(payload.error()));
    auto indexed_count = reader.read_count();
    if (!indexed_count)
        return std::unexpected(decode_error(indexed_count.error()));
    // Counted before anything is decoded, so that refusing costs nothing.
    if (*indexed_count > frame_message_limit)
        return std::unexpected(too_many(*indexed_count));
    std::vector<IndexedMessage> indexed;
    indexed.reserve(sequence_reserve_count(*indexed_count, reader.remaining(), sizeof(IndexedMessage)));
    for (std::uint64_t entry = 0; entry < *indexed_count; ++entry) {
        // The index is only stored here. Its range depends on the number of plain messages, which
        // is unknown until the payload has been decoded.
        auto index = reader.read_varint_u16();
        if (!index)
            return std::unexpected(decode_error(index.error()));
        auto message = deserialize_server_message(reader);
        if (!message)
            return std::unexpected(decode_error(message.error()));
        indexed.push_back({ *index, std::move(*message) });
    }
    // Bytes after the indexed list are ignored.

    std::span<const std::uint8_t> plain_bytes = *payload;
    // An uncompressed payload stays a view into `body` and needs no dictionary. A missing one is
    // reported only after the indexed list has decoded, so an error in that list takes precedence.
    if (*compressed) {
        if (!dictionary) {
            FrameError error;
            error.kind = FrameErrorKind::NoDictionary;
            return std::unexpected(error);
        }
        TRY_ASSIGN(plain_bytes, decompress_into_cache(*dictionary, *payload));
    }
    // The count is peeked at through a copy of this reader, leaving this one at the start for the
    // full decode. The subtraction there cannot wrap, because the indexed count has already passed
    // the same limit; the `max` keeps the reported number large if the sum wraps.
    WireReader payload_reader(plain_bytes);
    // A count that does not read fails again, with its error, just below.
    if (auto plain_count = WireReader(payload_reader).read_count(); plain_count && *plain_count > frame_message_limit - indexed.size())
        return std::unexpected(too_many(std::max(*plain_count, *plain_count + indexed.size())));
    auto decoded = deserialize_server_messages(payload_reader);
    if (!decoded)
        return std::unexpected(decode_error(decoded.error()));
    std::vector<ServerMessage>& plain = *decoded;
    // Bytes after the payload's last message are ignored.

    // Moved, not copied: the batch's texts and tile lists change hands whole.
    if (indexed.empty())
        return std::move(plain);

    const std::uint64_t total = std::uint64_t(plain.size()) + indexed.size();
    std::vector<ServerMessage> output;
    output.reserve(std::size_t(total));
    std::size_t next_plain = 0;
    for (IndexedMessage& entry : indexed) {
        // Indexes must rise strictly and stay below the total. With plain A, B, C and indexed X at
        // 1, Y at 3, the total is 5 and the result is A, X, B, Y, C. A second entry at 1 would
        // fail, as the output already holds two messages by then.
        if (entry.index >= total || entry.index < output.size())
            return std::unexpected(bad_index(entry.index, total));
        while (output.size() < entry.index) {
            // An index below the total can still leave a gap: with one plain message and entries
            // at 2 and 3, the total is 4, but position 1 has nothing to fill it.
            if (next_plain == plain.size())
                return std::unexpected(bad_index(entry.index, total));
            output.push_back(std::move(plain[next_plain++]));
        }
        output.push_back(std::move(entry.message));
    }
    for (; next_plain < plain.size(); ++next_plain)
        output.push_back(std::move(plain[next_plain]));
    return output;
}

Bytes compress_payload(const Dictionary& dictionary, std::span<const std::uint8_t> bytes)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Sized for zstd's worst case, then cut to the actual length below.
    Bytes output(ZSTD_compressBound(bytes.size()));
    const std::size_t size = ZSTD_compress_usingDict(context, output.data(), output.size(), bytes.data(), bytes.size(),
        dictionary.bytes.data(), dictionary.bytes.size(), 3);
    ZSTD_freeCCtx(context);
    // Compressing into a buffer of the bound cannot fail short of memory.
    QM_CHECK(!ZSTD_isError(size));
    // A zstd error code is a huge number when read as a size, so it must never reach `resize`; an
    // error gives an empty result instead.
    output.resize(ZSTD_isError(size) ? 0 : size);
    return output;
}

// Fields go out in the order `decode_frame` reads them: flag, payload, count, entries. Entries are
// written as given, so the caller must supply them in rising index order and within the limits for
// the frame to decode.
Bytes encode_frame(std::span<const ServerMessage> plain, std::span<const IndexedMessage> indexed, const Dictionary* compress_with)
{
    WireWriter payload;
    serialize_server_messages(plain, payload);

    WireWriter body;
    body.write_bool(compress_with != nullptr);
    if (compress_with)
        body.write_bytes(compress_payload(*compress_with, payload.bytes()));
    else
        body.write_bytes(payload.bytes());
    body.write_count(indexed.size());
    for (const IndexedMessage& entry : indexed) {
        body.write_varint_u16(entry.index);
        serialize_server_message(entry.message, body);
    }
    return body.take_bytes();
}

} // namespace qm::protocol
