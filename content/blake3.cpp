#include "content/blake3.h"

#include "content/blake3_kernels.h"
#include "content/hex.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qm::content {

using namespace blake3_detail;

namespace {

// Chunks compressed side by side by the portable kernel.
constexpr size_t lane_count = 8;

// The largest run of chunks hashed as one subtree: a power of two. Within
// it even the parent nodes go through the kernels, but the top layers are
// too short for the wide ones and a run's chaining values are merged one
// by one; 256 chunks make that a small share (64 took a twentieth longer
// at 1 MiB a piece) and keep the scratch space at 12 KiB of stack.
constexpr size_t max_subtree_chunks = 256;

using ChainingValue = std::array<uint32_t, 8>;

uint32_t load_le32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void store_le32(uint8_t* bytes, uint32_t word)
{
    for (size_t byte = 0; byte < 4; ++byte)
        bytes[byte] = uint8_t(word >> (8 * byte));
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
    for (const auto& order : message_schedule.order) {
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

ChainingValue initial_chaining_value()
{
    ChainingValue value;
    std::copy(std::begin(initial_value), std::end(initial_value), value.begin());
    return value;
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
        store_le32(digest.data() + 4 * i, words[i]);
    return digest;
}

Output parent_output(const ChainingValue& left, const ChainingValue& right)
{
    Output output;
    output.chaining_value = initial_chaining_value();
    for (size_t i = 0; i < 8; ++i) {
        store_le32(output.block.data() + 4 * i, left[i]);
        store_le32(output.block.data() + 32 + 4 * i, right[i]);
    }
    output.block_length = block_size;
    output.flags = parent;
    return output;
}

// Eight 32-bit lanes; the compiler splits each operation into the widest
// vectors of the baseline instruction set (two SSE2 ones on x86-64).
using Lanes = uint32_t __attribute__((vector_size(4 * lane_count)));

Lanes splat(uint32_t value)
{
    Lanes lanes;
    for (size_t lane = 0; lane < lane_count; ++lane)
        lanes[lane] = value;
    return lanes;
}

// Compresses `lane_count` inputs of a row at once, gathering their words
// one by one.
void hash_lanes_portable(const ManyInputs& inputs)
{
    const size_t stride = inputs.blocks * block_size;
    const uint64_t step = inputs.counter_step == CounterStep::per_input ? 1 : 0;
    Lanes chaining[8];
    for (size_t i = 0; i < 8; ++i)
        chaining[i] = splat(initial_value[i]);
    Lanes counter_low;
    Lanes counter_high;
    for (size_t lane = 0; lane < lane_count; ++lane) {
        const uint64_t counter = inputs.counter + step * lane;
        counter_low[lane] = uint32_t(counter);
        counter_high[lane] = uint32_t(counter >> 32);
    }
    for (size_t block = 0; block < inputs.blocks; ++block) {
        Lanes message[16];
        for (size_t i = 0; i < 16; ++i)
            for (size_t lane = 0; lane < lane_count; ++lane)
                message[i][lane] = load_le32(inputs.input + lane * stride + block * block_size + 4 * i);
        const uint32_t flags = inputs.flags | (block == 0 ? inputs.flags_start : 0)
            | (block + 1 == inputs.blocks ? inputs.flags_end : 0);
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
    for (size_t lane = 0; lane < lane_count; ++lane)
        for (size_t i = 0; i < 8; ++i)
            store_le32(inputs.output + 32 * lane + 4 * i, chaining[i][lane]);
}

void hash_one_portable(const ManyInputs& inputs)
{
    ChainingValue value = initial_chaining_value();
    for (size_t block = 0; block < inputs.blocks; ++block) {
        const uint32_t flags = inputs.flags | (block == 0 ? inputs.flags_start : 0)
            | (block + 1 == inputs.blocks ? inputs.flags_end : 0);
        value = compress_chaining(value, inputs.input + block * block_size, inputs.counter, block_size, flags);
    }
    for (size_t i = 0; i < 8; ++i)
        store_le32(inputs.output + 4 * i, value[i]);
}

} // namespace

void blake3_detail::hash_many_portable(const ManyInputs& inputs)
{
    size_t done = 0;
    for (; done + lane_count <= inputs.count; done += lane_count)
        hash_lanes_portable(rest_of(inputs, done));
    for (; done < inputs.count; ++done)
        hash_one_portable(rest_of(inputs, done));
}

HashMany blake3_detail::hash_many_function(Blake3Kernel kernel)
{
    switch (kernel) {
#if defined(QM_BLAKE3_X86)
    case Blake3Kernel::sse41:
        return hash_many_sse41;
    case Blake3Kernel::avx2:
        return hash_many_avx2;
    case Blake3Kernel::avx512:
        return hash_many_avx512;
#endif
    default:
        return hash_many_portable;
    }
}

bool blake3_kernel_runs_here(Blake3Kernel kernel)
{
    switch (kernel) {
    case Blake3Kernel::portable:
        return true;
#if defined(QM_BLAKE3_X86)
    // The wider registers also need the system to save them on a task
    // switch. The compiler's check may look at that too, but it does not
    // promise to, so the state is read here as well; it is read once, as
    // CPUID is slow under a hypervisor.
    case Blake3Kernel::sse41:
        return __builtin_cpu_supports("sse4.1");
    case Blake3Kernel::avx2: {
        static const bool saved = system_enables_state(avx_state);
        return __builtin_cpu_supports("avx2") && saved;
    }
    case Blake3Kernel::avx512: {
        // The short ends of its rows go to the AVX2 kernel.
        static const bool saved = system_enables_state(avx512_state);
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && saved;
    }
#else
    case Blake3Kernel::sse41:
    case Blake3Kernel::avx2:
    case Blake3Kernel::avx512:
        return false;
#endif
    }
    return false;
}

Blake3Kernel fastest_blake3_kernel()
{
    // The processor does not change while the program runs.
    static const Blake3Kernel fastest = [] {
        for (const Blake3Kernel kernel : { Blake3Kernel::avx512, Blake3Kernel::avx2, Blake3Kernel::sse41 })
            if (blake3_kernel_runs_here(kernel))
                return kernel;
        return Blake3Kernel::portable;
    }();
    return fastest;
}

std::string_view blake3_kernel_name(Blake3Kernel kernel)
{
    switch (kernel) {
    case Blake3Kernel::portable:
        return "portable";
    case Blake3Kernel::sse41:
        return "sse4.1";
    case Blake3Kernel::avx2:
        return "avx2";
    case Blake3Kernel::avx512:
        return "avx512";
    }
    return "portable";
}

Blake3Hasher::Blake3Hasher()
    : Blake3Hasher(fastest_blake3_kernel())
{
}

Blake3Hasher::Blake3Hasher(Blake3Kernel kernel)
    : m_chunk_chaining_value(initial_chaining_value())
    , m_kernel(blake3_kernel_runs_here(kernel) ? kernel : Blake3Kernel::portable)
{
}

void Blake3Hasher::merge_stack(uint64_t chunk_count)
{
    // The chunks before a complete subtree are complete subtrees themselves,
    // one for each set bit of their count.
    while (m_stack_size > size_t(std::popcount(chunk_count))) {
        m_stack[m_stack_size - 2] = output_chaining_value(parent_output(m_stack[m_stack_size - 2], m_stack[m_stack_size - 1]));
        --m_stack_size;
    }
}

void Blake3Hasher::push_chaining_value(const std::array<uint32_t, 8>& chaining_value, uint64_t first_chunk)
{
    merge_stack(first_chunk);
    m_stack[m_stack_size++] = chaining_value;
}

void Blake3Hasher::hash_subtree(const uint8_t* chunks, size_t chunk_count, std::array<uint32_t, 8>* halves) const
{
    const HashMany hash_many = hash_many_function(m_kernel);
    // The chunks' chaining values, then each layer of parents, which are
    // themselves rows of 64-byte blocks: two chaining values side by side.
    alignas(32) uint8_t layer[max_subtree_chunks * 32];
    alignas(32) uint8_t next_layer[max_subtree_chunks / 2 * 32];
    ManyInputs row;
    row.input = chunks;
    row.count = chunk_count;
    row.blocks = blocks_per_chunk;
    row.counter = m_chunk_counter;
    row.counter_step = CounterStep::per_input;
    row.flags_start = chunk_start;
    row.flags_end = chunk_end;
    row.output = layer;
    hash_many(row);
    for (size_t count = chunk_count; count > 2; count /= 2) {
        ManyInputs parents;
        parents.input = layer;
        parents.count = count / 2;
        parents.blocks = 1;
        parents.flags = parent;
        parents.output = next_layer;
        hash_many(parents);
        std::memcpy(layer, next_layer, parents.count * 32);
    }
    for (size_t half = 0; half < std::min<size_t>(chunk_count, 2); ++half)
        for (size_t i = 0; i < 8; ++i)
            halves[half][i] = load_le32(layer + 32 * half + 4 * i);
}

void Blake3Hasher::update(std::span<const uint8_t> bytes)
{
    const uint8_t* input = bytes.data();
    size_t remaining = bytes.size();
    while (remaining > 0) {
        const bool chunk_untouched = m_blocks_compressed == 0 && m_block_length == 0;
        // A run is a complete subtree: a power of two chunks starting at a
        // multiple of its size, which is what lets its parents be hashed
        // with it. The input's last chunk may be the root if it is the only
        // one, so a run of one chunk needs input after it; a longer run may
        // end the input, as its top parent is left to be made later, when
        // it is known whether it is the root. Leaving the last chunk to the
        // one-block path instead cost a chunk hashed alone and a row of
        // short runs at the end of every piece of input.
        if (chunk_untouched && remaining > chunk_size) {
            const uint64_t whole_chunks = remaining / chunk_size;
            size_t run = max_subtree_chunks;
            while (run > whole_chunks || m_chunk_counter % run != 0)
                run /= 2;
            ChainingValue halves[2];
            hash_subtree(input, run, halves);
            push_chaining_value(halves[0], m_chunk_counter);
            if (run > 1)
                push_chaining_value(halves[1], m_chunk_counter + run / 2);
            m_chunk_counter += run;
            input += run * chunk_size;
            remaining -= run * chunk_size;
            continue;
        }
        if (m_blocks_compressed == blocks_per_chunk - 1 && m_block_length == block_size) {
            // The chunk is full and more input follows: close it.
            const ChainingValue value = compress_chaining(
                m_chunk_chaining_value, m_block.data(), m_chunk_counter, block_size, chunk_end);
            push_chaining_value(value, m_chunk_counter);
            ++m_chunk_counter;
            m_chunk_chaining_value = initial_chaining_value();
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
        // The finished subtrees before a chunk that may be the input's last
        // are merged as far as they can be, so that `finalize` only has to
        // make the parents along the right edge.
        if (chunk_untouched)
            merge_stack(m_chunk_counter);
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
    size_t levels = m_stack_size;
    if (m_chunk_counter > 0 && m_blocks_compressed == 0 && m_block_length == 0) {
        // The input ended with a whole run: its halves are the top two
        // entries, and their parent is the top one still to make.
        output = parent_output(m_stack[levels - 2], m_stack[levels - 1]);
        levels -= 2;
    } else {
        output.chaining_value = m_chunk_chaining_value;
        output.block = {};
        std::memcpy(output.block.data(), m_block.data(), m_block_length);
        output.counter = m_chunk_counter;
        output.block_length = uint32_t(m_block_length);
        output.flags = (m_blocks_compressed == 0 ? chunk_start : 0) | chunk_end;
    }
    for (size_t level = levels; level > 0; --level)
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
