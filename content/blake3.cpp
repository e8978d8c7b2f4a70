#include "content/blake3.h"

#include "content/hex.h"

#include <algorithm>
#include <cstring>

// The eight-lane vectors below never cross a translation unit, so the note
// that their calling convention depends on AVX does not matter.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace qm::content {

namespace {

constexpr size_t block_size = 64;
constexpr size_t chunk_size = 1024;
constexpr size_t blocks_per_chunk = chunk_size / block_size;

// Chunks compressed side by side when the input holds whole runs of them.
constexpr size_t lane_count = 8;

constexpr uint32_t chunk_start = 1 << 0;
constexpr uint32_t chunk_end = 1 << 1;
constexpr uint32_t parent = 1 << 2;
constexpr uint32_t root = 1 << 3;

constexpr std::array<uint32_t, 8> initial_value = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};

// The message word order of each of the seven rounds: the identity, then
// the fixed permutation applied once more for every further round.
constexpr std::array<std::array<uint8_t, 16>, 7> message_schedule = [] {
    constexpr std::array<uint8_t, 16> permutation = { 2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8 };
    std::array<std::array<uint8_t, 16>, 7> schedule {};
    for (uint8_t i = 0; i < 16; ++i)
        schedule[0][i] = i;
    for (size_t round = 1; round < 7; ++round)
        for (size_t i = 0; i < 16; ++i)
            schedule[round][i] = schedule[round - 1][permutation[i]];
    return schedule;
}();

using ChainingValue = std::array<uint32_t, 8>;

uint32_t load_le32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// One compression over a single lane (a uint32_t) or over eight lanes at
// once (a GCC/Clang vector of uint32_t); the same code serves both.
template<typename Word>
inline Word rotate_right(Word value, int count)
{
    return (value >> count) | (value << (32 - count));
}

template<typename Word>
inline void mix(Word* state, int a, int b, int c, int d, Word x, Word y)
{
    state[a] = state[a] + state[b] + x;
    state[d] = rotate_right(state[d] ^ state[a], 16);
    state[c] = state[c] + state[d];
    state[b] = rotate_right(state[b] ^ state[c], 12);
    state[a] = state[a] + state[b] + y;
    state[d] = rotate_right(state[d] ^ state[a], 8);
    state[c] = state[c] + state[d];
    state[b] = rotate_right(state[b] ^ state[c], 7);
}

// Runs the seven rounds over a state whose words 0-7 hold the chaining
// value and 8-15 the constants, counter, block length and flags.
template<typename Word>
inline void run_rounds(Word* state, const Word* message)
{
    for (const auto& order : message_schedule) {
        mix(state, 0, 4, 8, 12, message[order[0]], message[order[1]]);
        mix(state, 1, 5, 9, 13, message[order[2]], message[order[3]]);
        mix(state, 2, 6, 10, 14, message[order[4]], message[order[5]]);
        mix(state, 3, 7, 11, 15, message[order[6]], message[order[7]]);
        mix(state, 0, 5, 10, 15, message[order[8]], message[order[9]]);
        mix(state, 1, 6, 11, 12, message[order[10]], message[order[11]]);
        mix(state, 2, 7, 8, 13, message[order[12]], message[order[13]]);
        mix(state, 3, 4, 9, 14, message[order[14]], message[order[15]]);
    }
}

// The state words after the rounds, before the feed-forward.
std::array<uint32_t, 16> compress_block(
    const ChainingValue& chaining_value, const uint8_t* block, uint64_t counter, uint32_t block_length, uint32_t flags)
{
    uint32_t message[16];
    for (size_t i = 0; i < 16; ++i)
        message[i] = load_le32(block + 4 * i);
    std::array<uint32_t, 16> state = {
        chaining_value[0], chaining_value[1], chaining_value[2], chaining_value[3],
        chaining_value[4], chaining_value[5], chaining_value[6], chaining_value[7],
        initial_value[0], initial_value[1], initial_value[2], initial_value[3],
        uint32_t(counter), uint32_t(counter >> 32), block_length, flags,
    };
    run_rounds(state.data(), message);
    return state;
}

ChainingValue compress_chaining(
    const ChainingValue& chaining_value, const uint8_t* block, uint64_t counter, uint32_t block_length, uint32_t flags)
{
    const std::array<uint32_t, 16> state = compress_block(chaining_value, block, counter, block_length, flags);
    ChainingValue result;
    for (size_t i = 0; i < 8; ++i)
        result[i] = state[i] ^ state[i + 8];
    return result;
}

// What is left to compress at the end: one block whose flags still lack
// `root` or whose result is a chaining value.
struct Output {
    ChainingValue chaining_value;
    std::array<uint8_t, 64> block;
    uint64_t counter = 0;
    uint32_t block_length = 0;
    uint32_t flags = 0;
};

ChainingValue output_chaining_value(const Output& output)
{
    return compress_chaining(output.chaining_value, output.block.data(), output.counter, output.block_length, output.flags);
}

Blake3Digest output_root_digest(const Output& output)
{
    // The root's first 32 bytes come from output block 0.
    const ChainingValue words
        = compress_chaining(output.chaining_value, output.block.data(), 0, output.block_length, output.flags | root);
    Blake3Digest digest;
    for (size_t i = 0; i < 8; ++i)
        for (size_t byte = 0; byte < 4; ++byte)
            digest[4 * i + byte] = uint8_t(words[i] >> (8 * byte));
    return digest;
}

Output parent_output(const ChainingValue& left, const ChainingValue& right)
{
    Output output;
    output.chaining_value = initial_value;
    for (size_t i = 0; i < 8; ++i) {
        for (size_t byte = 0; byte < 4; ++byte) {
            output.block[4 * i + byte] = uint8_t(left[i] >> (8 * byte));
            output.block[32 + 4 * i + byte] = uint8_t(right[i] >> (8 * byte));
        }
    }
    output.block_length = block_size;
    output.flags = parent;
    return output;
}

// Eight 32-bit lanes; without AVX the compiler splits each operation into
// two SSE ones.
using Lanes = uint32_t __attribute__((vector_size(4 * lane_count)));

Lanes splat(uint32_t value)
{
    Lanes lanes;
    for (size_t lane = 0; lane < lane_count; ++lane)
        lanes[lane] = value;
    return lanes;
}

// Compresses `lane_count` whole chunks that lie one after another in
// `chunks`, the first with chunk index `first_counter`.
std::array<ChainingValue, lane_count> compress_whole_chunks(const uint8_t* chunks, uint64_t first_counter)
{
    Lanes chaining[8];
    for (size_t i = 0; i < 8; ++i)
        chaining[i] = splat(initial_value[i]);
    Lanes counter_low;
    Lanes counter_high;
    for (size_t lane = 0; lane < lane_count; ++lane) {
        counter_low[lane] = uint32_t(first_counter + lane);
        counter_high[lane] = uint32_t((first_counter + lane) >> 32);
    }
    for (size_t block = 0; block < blocks_per_chunk; ++block) {
        Lanes message[16];
        for (size_t i = 0; i < 16; ++i)
            for (size_t lane = 0; lane < lane_count; ++lane)
                message[i][lane] = load_le32(chunks + lane * chunk_size + block * block_size + 4 * i);
        const uint32_t flags = (block == 0 ? chunk_start : 0) | (block == blocks_per_chunk - 1 ? chunk_end : 0);
        Lanes state[16] = {
            chaining[0], chaining[1], chaining[2], chaining[3],
            chaining[4], chaining[5], chaining[6], chaining[7],
            splat(initial_value[0]), splat(initial_value[1]), splat(initial_value[2]), splat(initial_value[3]),
            counter_low, counter_high, splat(block_size), splat(flags),
        };
        run_rounds(state, message);
        for (size_t i = 0; i < 8; ++i)
            chaining[i] = state[i] ^ state[i + 8];
    }
    std::array<ChainingValue, lane_count> result;
    for (size_t lane = 0; lane < lane_count; ++lane)
        for (size_t i = 0; i < 8; ++i)
            result[lane][i] = chaining[i][lane];
    return result;
}

} // namespace

Blake3Hasher::Blake3Hasher()
    : m_chunk_chaining_value(initial_value)
{
}

void Blake3Hasher::push_chunk_chaining_value(const std::array<uint32_t, 8>& chaining_value, uint64_t total_chunks)
{
    // Each trailing zero bit of the chunk count closes one complete subtree.
    ChainingValue merged = chaining_value;
    while ((total_chunks & 1) == 0) {
        merged = output_chaining_value(parent_output(m_stack[--m_stack_size], merged));
        total_chunks >>= 1;
    }
    m_stack[m_stack_size++] = merged;
}

void Blake3Hasher::update(std::span<const uint8_t> bytes)
{
    const uint8_t* input = bytes.data();
    size_t remaining = bytes.size();
    while (remaining > 0) {
        const bool chunk_untouched = m_blocks_compressed == 0 && m_block_length == 0;
        // A chunk may only be closed once it is known not to be the last
        // one, so whole runs need at least one byte after them.
        if (chunk_untouched && remaining > lane_count * chunk_size) {
            const auto values = compress_whole_chunks(input, m_chunk_counter);
            for (const ChainingValue& value : values) {
                push_chunk_chaining_value(value, m_chunk_counter + 1);
                ++m_chunk_counter;
            }
            input += lane_count * chunk_size;
            remaining -= lane_count * chunk_size;
            continue;
        }
        if (m_blocks_compressed == blocks_per_chunk - 1 && m_block_length == block_size) {
            // The chunk is full and more input follows: close it.
            const ChainingValue value = compress_chaining(
                m_chunk_chaining_value, m_block.data(), m_chunk_counter, block_size, chunk_end);
            push_chunk_chaining_value(value, m_chunk_counter + 1);
            ++m_chunk_counter;
            m_chunk_chaining_value = initial_value;
            m_blocks_compressed = 0;
            m_block_length = 0;
            continue;
        }
        if (m_block_length == block_size) {
            // A full block with more input after it is not the chunk's last.
            const uint32_t flags = m_blocks_compressed == 0 ? chunk_start : 0;
            m_chunk_chaining_value
                = compress_chaining(m_chunk_chaining_value, m_block.data(), m_chunk_counter, block_size, flags);
            ++m_blocks_compressed;
            m_block_length = 0;
        }
        const size_t taken = std::min(remaining, block_size - m_block_length);
        std::memcpy(m_block.data() + m_block_length, input, taken);
        m_block_length += taken;
        input += taken;
        remaining -= taken;
    }
}

Blake3Digest Blake3Hasher::finalize() const
{
    Output output;
    output.chaining_value = m_chunk_chaining_value;
    output.block = {};
    std::memcpy(output.block.data(), m_block.data(), m_block_length);
    output.counter = m_chunk_counter;
    output.block_length = uint32_t(m_block_length);
    output.flags = (m_blocks_compressed == 0 ? chunk_start : 0) | chunk_end;
    for (size_t level = m_stack_size; level > 0; --level)
        output = parent_output(m_stack[level - 1], output_chaining_value(output));
    return output_root_digest(output);
}

Blake3Digest blake3(std::span<const uint8_t> bytes)
{
    Blake3Hasher hasher;
    hasher.update(bytes);
    return hasher.finalize();
}

Blake3Digest blake3(std::string_view text)
{
    return blake3(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<Blake3Digest> digest_from_hex(std::string_view digits)
{
    if (digits.size() != 64)
        return std::nullopt;
    const auto bytes = bytes_from_hex(digits);
    if (!bytes)
        return std::nullopt;
    Blake3Digest digest {};
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    return digest;
}

} // namespace qm::content
