#pragma once
// The compression kernels behind `Blake3Hasher`: each compresses a row of
// equal-sized inputs that lie one after another in memory, each input with
// its own chaining value starting from the initial value, and writes one
// 32-byte chaining value per input. Whole chunks and layers of parent nodes
// are both such rows, so one kernel serves the whole inner tree.
//
// The portable kernel works on any processor. The SSE4.1, AVX2 and AVX-512
// kernels exist only on x86 and may only be called where the processor and
// the system run them (`blake3_kernel_runs_here`); they are built from
// intrinsics in functions of their own target, so the rest of the program
// stays at the baseline instruction set. Every kernel gives the same bytes.

#include "content/blake3.h"

#include <cstddef>
#include <cstdint>

namespace qm::content::blake3_detail {

inline constexpr size_t block_size = 64;
inline constexpr size_t chunk_size = 1024;
inline constexpr size_t blocks_per_chunk = chunk_size / block_size;

inline constexpr uint32_t chunk_start = 1 << 0;
inline constexpr uint32_t chunk_end = 1 << 1;
inline constexpr uint32_t parent = 1 << 2;
inline constexpr uint32_t root = 1 << 3;

inline constexpr uint32_t initial_value[8] = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};

// The message word order of each of the seven rounds: the identity, then
// the fixed permutation applied once more for every further round. A plain
// array, so that code built for another instruction set reads it without
// calling any shared inline function.
struct MessageSchedule {
    uint8_t order[7][16];
};

constexpr MessageSchedule make_message_schedule()
{
    constexpr uint8_t permutation[16] = { 2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8 };
    MessageSchedule schedule {};
    for (uint8_t i = 0; i < 16; ++i)
        schedule.order[0][i] = i;
    for (size_t round = 1; round < 7; ++round)
        for (size_t i = 0; i < 16; ++i)
            schedule.order[round][i] = schedule.order[round - 1][permutation[i]];
    return schedule;
}

inline constexpr MessageSchedule message_schedule = make_message_schedule();

enum class CounterStep : uint8_t {
    same,      // Every input uses `counter` (parent nodes use 0).
    per_input, // Input i uses `counter + i` (chunks use their index).
};

// One row of inputs for a kernel.
struct ManyInputs {
    const uint8_t* input = nullptr; // `count` inputs of `blocks` blocks each, back to back.
    size_t count = 0;               // Inputs to compress.
    size_t blocks = 0;              // Blocks in each input, at least 1.
    uint64_t counter = 0;           // The first input's counter.
    CounterStep counter_step = CounterStep::same;
    uint32_t flags = 0;             // Flags of every block.
    uint32_t flags_start = 0;       // Further flags of each input's first block.
    uint32_t flags_end = 0;         // Further flags of each input's last block.
    uint8_t* output = nullptr;      // `count` chaining values of 32 bytes, little-endian words.
};

// The inputs from the `first`-th on.
inline ManyInputs rest_of(ManyInputs inputs, size_t first)
{
    inputs.input += first * inputs.blocks * block_size;
    inputs.count -= first;
    if (inputs.counter_step == CounterStep::per_input)
        inputs.counter += first;
    inputs.output += first * 32;
    return inputs;
}

using HashMany = void (*)(const ManyInputs&);

// The row function of `kernel`, which must run here; the portable one for
// a kernel this build does not have.
HashMany hash_many_function(Blake3Kernel kernel);

void hash_many_portable(const ManyInputs&);

#if defined(__x86_64__) || defined(__i386__)
#define QM_BLAKE3_X86 1
void hash_many_sse41(const ManyInputs&);
void hash_many_avx2(const ManyInputs&);
void hash_many_avx512(const ManyInputs&);

// The register state the system saves on a task switch (XCR0): bits 1 and
// 2 for the SSE and AVX registers, 5 to 7 for the AVX-512 mask registers
// and the upper halves and upper sixteen of the ZMM registers.
inline constexpr uint64_t avx_state = 0x06;
inline constexpr uint64_t avx512_state = 0xE6;

// Whether the system has enabled every part of `state`. A processor may
// have the instructions while the system leaves their registers off, and
// then using them faults.
bool system_enables_state(uint64_t state);
#endif

} // namespace qm::content::blake3_detail
