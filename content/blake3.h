#pragma once
// BLAKE3 digests: the unkeyed hash with its default 32-byte output.
//
// The content identity, the manifest's file digests and the release list's
// digests are all BLAKE3. Only the plain hash mode is built: no keyed hash,
// no key derivation and no extended output, since nothing here uses them.
//
// `Blake3Hasher` takes input in pieces of any size; the digest does not
// depend on how the input was cut. Whole runs of chunks are compressed
// eight at a time in vector lanes, which is where the speed comes from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <string_view>

namespace qm::content {

using Blake3Digest = std::array<uint8_t, 32>;

class Blake3Hasher {
public:
    Blake3Hasher();

    void update(std::span<const uint8_t> bytes);

    // The digest of everything given so far; the hasher may go on taking
    // input afterwards.
    Blake3Digest finalize() const;

private:
    void push_chunk_chaining_value(const std::array<uint32_t, 8>& chaining_value, uint64_t total_chunks);

    std::array<uint32_t, 8> m_chunk_chaining_value; // Of the chunk being filled, after its compressed blocks.
    std::array<uint8_t, 64> m_block {};             // The block being filled, not yet compressed.
    uint64_t m_chunk_counter = 0;                   // Index of the chunk being filled.
    size_t m_block_length = 0;                      // Bytes held in `m_block`.
    size_t m_blocks_compressed = 0;                 // Whole blocks of this chunk already compressed.

    // Chaining values of finished subtrees, largest first. 54 levels cover
    // 2^64 bytes of input.
    std::array<std::array<uint32_t, 8>, 54> m_stack;
    size_t m_stack_size = 0; // Entries of `m_stack` in use.
};

[[nodiscard]] Blake3Digest blake3(std::span<const uint8_t> bytes);
[[nodiscard]] Blake3Digest blake3(std::string_view text);

// Exactly 64 hexadecimal digits (either case) as a digest; anything else,
// including white space, gives nothing.
std::optional<Blake3Digest> digest_from_hex(std::string_view digits);

} // namespace qm::content
