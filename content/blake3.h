#pragma once
// BLAKE3 digests: the unkeyed hash with its default 32-byte output.
//
// The content identity, the manifest's file digests and the release list's
// digests are all BLAKE3. Only the plain hash mode is built: no keyed hash,
// no key derivation and no extended output, since nothing here uses them.
//
// `Blake3Hasher` takes input in pieces of any size; the digest does not
// depend on how the input was cut. Whole runs of chunks, and the parent
// nodes above them, are compressed several at a time in vector lanes, which
// is where the speed comes from. How wide depends on the processor: the
// hasher takes the fastest kernel it runs, found once at run time, and the
// portable kernel is kept for every other processor (and for tests, which
// compare every kernel the machine runs on the same vectors).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <string_view>

namespace qm::content {

using Blake3Digest = std::array<uint8_t, 32>;

// The ways of compressing many inputs at once; all give the same digests.
enum class Blake3Kernel : uint8_t {
    portable, // Plain C++ vectors at the baseline instruction set.
    sse41,    // Four lanes of SSE4.1 (x86 only).
    avx2,     // Eight lanes of AVX2 (x86 only).
    avx512,   // Sixteen lanes of AVX-512 (x86 only).
};

// Every kernel, narrowest first, whether or not it runs here.
inline constexpr Blake3Kernel blake3_kernels[] = {
    Blake3Kernel::portable,
    Blake3Kernel::sse41,
    Blake3Kernel::avx2,
    Blake3Kernel::avx512,
};

// Whether this processor (and system) runs `kernel`.
[[nodiscard]] bool blake3_kernel_runs_here(Blake3Kernel kernel);
// The widest kernel that runs here.
[[nodiscard]] Blake3Kernel fastest_blake3_kernel();
// "portable", "sse4.1", "avx2" or "avx512", for benchmarks and reports.
[[nodiscard]] std::string_view blake3_kernel_name(Blake3Kernel kernel);

class Blake3Hasher {
public:
    // With the fastest kernel that runs here.
    Blake3Hasher();
    // With `kernel`, or the portable one if this processor cannot run it.
    explicit Blake3Hasher(Blake3Kernel kernel);

    void update(std::span<const uint8_t> bytes);

    // The digest of everything given so far; the hasher may go on taking
    // input afterwards.
    Blake3Digest finalize() const;

private:
    // Merges the top of the stack until it holds the complete subtrees of
    // the first `chunk_count` chunks, one for each set bit of the count.
    // Only input after those chunks allows it: until then the top two may
    // be the root's children.
    void merge_stack(uint64_t chunk_count);
    // Adds the chaining value of a complete subtree that starts at chunk
    // `first_chunk`, merging what came before it first.
    void push_chaining_value(const std::array<uint32_t, 8>& chaining_value, uint64_t first_chunk);
    // Hashes `chunk_count` (a power of two) whole chunks from chunk
    // `m_chunk_counter` on with the parents above them, all but the top
    // one, and writes the chaining values of the two halves to `halves`;
    // for one chunk, only that chunk's, which must not be the input's last.
    void hash_subtree(const uint8_t* chunks, size_t chunk_count, std::array<uint32_t, 8>* halves) const;

    std::array<uint32_t, 8> m_chunk_chaining_value; // Of the chunk being filled, after its compressed blocks.
    std::array<uint8_t, 64> m_block {};             // The block being filled, not yet compressed.
    uint64_t m_chunk_counter = 0;                   // Index of the chunk being filled.
    size_t m_block_length = 0;                      // Bytes held in `m_block`.
    size_t m_blocks_compressed = 0;                 // Whole blocks of this chunk already compressed.

    // Chaining values of finished subtrees, largest first: one for each set
    // bit of the chunk count, and one more while the last two are the
    // halves of a run that ended the input. 2^64 bytes of input are 2^54
    // chunks.
    std::array<std::array<uint32_t, 8>, 55> m_stack;
    size_t m_stack_size = 0; // Entries of `m_stack` in use.
    Blake3Kernel m_kernel;
};

[[nodiscard]] Blake3Digest blake3(std::span<const uint8_t> bytes);
[[nodiscard]] Blake3Digest blake3(std::string_view text);

// Exactly 64 hexadecimal digits (either case) as a digest; anything else,
// including white space, gives nothing.
std::optional<Blake3Digest> digest_from_hex(std::string_view digits);

} // namespace qm::content
