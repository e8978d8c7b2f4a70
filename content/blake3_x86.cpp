// The SSE4.1, AVX2 and AVX-512 kernels of the BLAKE3 hasher (see
// blake3_kernels.h), and the check that the system saves their registers.
//
// Each lane of a vector register holds one input's word, so four (SSE4.1),
// eight (AVX2) or sixteen (AVX-512) inputs are compressed at once. An
// input's block is read with wide loads and turned into per-word vectors
// with a transpose, which is what makes these kernels several times faster
// than gathering the words one by one. Below AVX-512 the rotations
// by 16 and 8 bits are byte shuffles, one instruction instead of three;
// AVX-512 rotates every distance in one.
//
// Only this file's functions inside the target regions use the wider
// instructions. Everything they call is either an intrinsic or defined
// inside the same region, and every header is included before the first
// region, so no shared inline function is ever compiled for a processor
// the program may not run on.

#include "content/blake3_kernels.h"

#if defined(QM_BLAKE3_X86)

#include <cpuid.h>
#include <immintrin.h>

// g++ gives each region its instruction set through the pragmas below;
// clang passes over `#pragma GCC target` and needs the set on every
// function instead, inline helpers included, before it lets the
// intrinsics through. For g++ the attribute adds nothing, so it is left
// out there and g++ builds exactly what the pragmas give.
#if defined(__clang__)
#define QM_KERNEL_TARGET(features) __attribute__((target(features)))
// The pragmas and g++'s warning names are g++'s own.
#pragma clang diagnostic ignored "-Wunknown-pragmas"
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#else
#define QM_KERNEL_TARGET(features)
#endif
#define QM_SSE41 QM_KERNEL_TARGET("sse4.1")
#define QM_AVX2 QM_KERNEL_TARGET("avx2")
#define QM_AVX512 QM_KERNEL_TARGET("avx512f")
#define QM_XSAVE QM_KERNEL_TARGET("xsave")

namespace qm::content::blake3_detail {

// [SECTION] SSE4.1: four inputs at once.

#pragma GCC push_options
#pragma GCC target("sse4.1")

namespace {

QM_SSE41 inline __m128i add4(__m128i a, __m128i b)
{
    return _mm_add_epi32(a, b);
}

QM_SSE41 inline __m128i rotate4_16(__m128i x)
{
    return _mm_shuffle_epi8(x, _mm_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
}

QM_SSE41 inline __m128i rotate4_12(__m128i x)
{
    return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20));
}

QM_SSE41 inline __m128i rotate4_8(__m128i x)
{
    return _mm_shuffle_epi8(x, _mm_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1));
}

QM_SSE41 inline __m128i rotate4_7(__m128i x)
{
    return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25));
}

QM_SSE41 inline void mix4(__m128i* v, int a, int b, int c, int d, __m128i x, __m128i y)
{
    v[a] = add4(add4(v[a], v[b]), x);
    v[d] = rotate4_16(_mm_xor_si128(v[d], v[a]));
    v[c] = add4(v[c], v[d]);
    v[b] = rotate4_12(_mm_xor_si128(v[b], v[c]));
    v[a] = add4(add4(v[a], v[b]), y);
    v[d] = rotate4_8(_mm_xor_si128(v[d], v[a]));
    v[c] = add4(v[c], v[d]);
    v[b] = rotate4_7(_mm_xor_si128(v[b], v[c]));
}

QM_SSE41 inline void run_rounds4(__m128i* v, const __m128i* m)
{
    // Unrolled, the message words' places are constants.
#pragma GCC unroll 7
    for (int round = 0; round < 7; ++round) {
        const uint8_t* order = message_schedule.order[round];
        mix4(v, 0, 4, 8, 12, m[order[0]], m[order[1]]);
        mix4(v, 1, 5, 9, 13, m[order[2]], m[order[3]]);
        mix4(v, 2, 6, 10, 14, m[order[4]], m[order[5]]);
        mix4(v, 3, 7, 11, 15, m[order[6]], m[order[7]]);
        mix4(v, 0, 5, 10, 15, m[order[8]], m[order[9]]);
        mix4(v, 1, 6, 11, 12, m[order[10]], m[order[11]]);
        mix4(v, 2, 7, 8, 13, m[order[12]], m[order[13]]);
        mix4(v, 3, 4, 9, 14, m[order[14]], m[order[15]]);
    }
}

// Rows r[0..3] of four words become columns: afterwards r[w] holds word w
// of each former row.
QM_SSE41 inline void transpose4(__m128i* r)
{
    const __m128i low01 = _mm_unpacklo_epi32(r[0], r[1]);
    const __m128i low23 = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i high01 = _mm_unpackhi_epi32(r[0], r[1]);
    const __m128i high23 = _mm_unpackhi_epi32(r[2], r[3]);
    r[0] = _mm_unpacklo_epi64(low01, low23);
    r[1] = _mm_unpackhi_epi64(low01, low23);
    r[2] = _mm_unpacklo_epi64(high01, high23);
    r[3] = _mm_unpackhi_epi64(high01, high23);
}

QM_SSE41 void hash4_sse41(const ManyInputs& inputs)
{
    const size_t stride = inputs.blocks * block_size;
    const uint64_t step = inputs.counter_step == CounterStep::per_input ? 1 : 0;
    uint32_t low[4];
    uint32_t high[4];
    for (int lane = 0; lane < 4; ++lane) {
        const uint64_t counter = inputs.counter + step * uint64_t(lane);
        low[lane] = uint32_t(counter);
        high[lane] = uint32_t(counter >> 32);
    }
    const __m128i counter_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i counter_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
    __m128i h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = _mm_set1_epi32(int(initial_value[i]));
    for (size_t block = 0; block < inputs.blocks; ++block) {
        __m128i m[16];
        for (int quarter = 0; quarter < 4; ++quarter) {
            for (int lane = 0; lane < 4; ++lane)
                m[4 * quarter + lane] = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(inputs.input + lane * stride + block * block_size + 16 * quarter));
            transpose4(m + 4 * quarter);
        }
        const uint32_t flags = inputs.flags | (block == 0 ? inputs.flags_start : 0)
            | (block + 1 == inputs.blocks ? inputs.flags_end : 0);
        __m128i v[16] = {
            h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
            _mm_set1_epi32(int(initial_value[0])), _mm_set1_epi32(int(initial_value[1])),
            _mm_set1_epi32(int(initial_value[2])), _mm_set1_epi32(int(initial_value[3])),
            counter_low, counter_high, _mm_set1_epi32(int(block_size)), _mm_set1_epi32(int(flags)),
        };
        run_rounds4(v, m);
        for (int i = 0; i < 8; ++i)
            h[i] = _mm_xor_si128(v[i], v[i + 8]);
    }
    transpose4(h);
    transpose4(h + 4);
    for (int lane = 0; lane < 4; ++lane) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(inputs.output + 32 * lane), h[lane]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(inputs.output + 32 * lane + 16), h[4 + lane]);
    }
}

} // namespace

QM_SSE41 void hash_many_sse41(const ManyInputs& inputs)
{
    size_t done = 0;
    for (; done + 4 <= inputs.count; done += 4)
        hash4_sse41(rest_of(inputs, done));
    if (done < inputs.count)
        hash_many_portable(rest_of(inputs, done));
}

#pragma GCC pop_options

// [SECTION] AVX2: eight inputs at once.

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

QM_AVX2 inline __m256i add8(__m256i a, __m256i b)
{
    return _mm256_add_epi32(a, b);
}

QM_AVX2 inline __m256i rotate8_16(__m256i x)
{
    return _mm256_shuffle_epi8(x,
        _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7,
            6, 1, 0, 3, 2));
}

QM_AVX2 inline __m256i rotate8_12(__m256i x)
{
    return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20));
}

QM_AVX2 inline __m256i rotate8_8(__m256i x)
{
    return _mm256_shuffle_epi8(x,
        _mm256_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1, 12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6,
            5, 0, 3, 2, 1));
}

QM_AVX2 inline __m256i rotate8_7(__m256i x)
{
    return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25));
}

QM_AVX2 inline void mix8(__m256i* v, int a, int b, int c, int d, __m256i x, __m256i y)
{
    v[a] = add8(add8(v[a], v[b]), x);
    v[d] = rotate8_16(_mm256_xor_si256(v[d], v[a]));
    v[c] = add8(v[c], v[d]);
    v[b] = rotate8_12(_mm256_xor_si256(v[b], v[c]));
    v[a] = add8(add8(v[a], v[b]), y);
    v[d] = rotate8_8(_mm256_xor_si256(v[d], v[a]));
    v[c] = add8(v[c], v[d]);
    v[b] = rotate8_7(_mm256_xor_si256(v[b], v[c]));
}

QM_AVX2 inline void run_rounds8(__m256i* v, const __m256i* m)
{
    // Unrolled, the message words' places are constants.
#pragma GCC unroll 7
    for (int round = 0; round < 7; ++round) {
        const uint8_t* order = message_schedule.order[round];
        mix8(v, 0, 4, 8, 12, m[order[0]], m[order[1]]);
        mix8(v, 1, 5, 9, 13, m[order[2]], m[order[3]]);
        mix8(v, 2, 6, 10, 14, m[order[4]], m[order[5]]);
        mix8(v, 3, 7, 11, 15, m[order[6]], m[order[7]]);
        mix8(v, 0, 5, 10, 15, m[order[8]], m[order[9]]);
        mix8(v, 1, 6, 11, 12, m[order[10]], m[order[11]]);
        mix8(v, 2, 7, 8, 13, m[order[12]], m[order[13]]);
        mix8(v, 3, 4, 9, 14, m[order[14]], m[order[15]]);
    }
}

// Rows r[0..7] of eight words become columns: afterwards r[w] holds word w
// of each former row.
QM_AVX2 inline void transpose8(__m256i* r)
{
    // Pairs of rows interleaved word by word, within each 128-bit half.
    const __m256i low01 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i high01 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i low23 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i high23 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i low45 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i high45 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i low67 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i high67 = _mm256_unpackhi_epi32(r[6], r[7]);
    // Four rows' word w in the low half and word w + 4 in the high half.
    const __m256i words04_rows0123 = _mm256_unpacklo_epi64(low01, low23);
    const __m256i words15_rows0123 = _mm256_unpackhi_epi64(low01, low23);
    const __m256i words26_rows0123 = _mm256_unpacklo_epi64(high01, high23);
    const __m256i words37_rows0123 = _mm256_unpackhi_epi64(high01, high23);
    const __m256i words04_rows4567 = _mm256_unpacklo_epi64(low45, low67);
    const __m256i words15_rows4567 = _mm256_unpackhi_epi64(low45, low67);
    const __m256i words26_rows4567 = _mm256_unpacklo_epi64(high45, high67);
    const __m256i words37_rows4567 = _mm256_unpackhi_epi64(high45, high67);
    r[0] = _mm256_permute2x128_si256(words04_rows0123, words04_rows4567, 0x20);
    r[4] = _mm256_permute2x128_si256(words04_rows0123, words04_rows4567, 0x31);
    r[1] = _mm256_permute2x128_si256(words15_rows0123, words15_rows4567, 0x20);
    r[5] = _mm256_permute2x128_si256(words15_rows0123, words15_rows4567, 0x31);
    r[2] = _mm256_permute2x128_si256(words26_rows0123, words26_rows4567, 0x20);
    r[6] = _mm256_permute2x128_si256(words26_rows0123, words26_rows4567, 0x31);
    r[3] = _mm256_permute2x128_si256(words37_rows0123, words37_rows4567, 0x20);
    r[7] = _mm256_permute2x128_si256(words37_rows0123, words37_rows4567, 0x31);
}

QM_AVX2 void hash8_avx2(const ManyInputs& inputs)
{
    const size_t stride = inputs.blocks * block_size;
    const uint64_t step = inputs.counter_step == CounterStep::per_input ? 1 : 0;
    uint32_t low[8];
    uint32_t high[8];
    for (int lane = 0; lane < 8; ++lane) {
        const uint64_t counter = inputs.counter + step * uint64_t(lane);
        low[lane] = uint32_t(counter);
        high[lane] = uint32_t(counter >> 32);
    }
    const __m256i counter_low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low));
    const __m256i counter_high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high));
    __m256i h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = _mm256_set1_epi32(int(initial_value[i]));
    for (size_t block = 0; block < inputs.blocks; ++block) {
        __m256i m[16];
        for (int half = 0; half < 2; ++half) {
            for (int lane = 0; lane < 8; ++lane)
                m[8 * half + lane] = _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(inputs.input + lane * stride + block * block_size + 32 * half));
            transpose8(m + 8 * half);
        }
        const uint32_t flags = inputs.flags | (block == 0 ? inputs.flags_start : 0)
            | (block + 1 == inputs.blocks ? inputs.flags_end : 0);
        __m256i v[16] = {
            h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
            _mm256_set1_epi32(int(initial_value[0])), _mm256_set1_epi32(int(initial_value[1])),
            _mm256_set1_epi32(int(initial_value[2])), _mm256_set1_epi32(int(initial_value[3])),
            counter_low, counter_high, _mm256_set1_epi32(int(block_size)), _mm256_set1_epi32(int(flags)),
        };
        run_rounds8(v, m);
        for (int i = 0; i < 8; ++i)
            h[i] = _mm256_xor_si256(v[i], v[i + 8]);
    }
    transpose8(h);
    for (int lane = 0; lane < 8; ++lane)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(inputs.output + 32 * lane), h[lane]);
}

} // namespace

QM_AVX2 void hash_many_avx2(const ManyInputs& inputs)
{
    size_t done = 0;
    for (; done + 8 <= inputs.count; done += 8)
        hash8_avx2(rest_of(inputs, done));
    // A short tail, such as the top layers of parents, still goes four wide.
    if (done < inputs.count)
        hash_many_sse41(rest_of(inputs, done));
}

#pragma GCC pop_options

// [SECTION] AVX-512: sixteen inputs at once.

#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12's AVX-512 intrinsics take the lanes they leave alone from a
// variable initialised with itself, and it then reports that variable as
// uninitialized wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

QM_AVX512 inline __m512i add16(__m512i a, __m512i b)
{
    return _mm512_add_epi32(a, b);
}

QM_AVX512 inline void mix16(__m512i* v, int a, int b, int c, int d, __m512i x, __m512i y)
{
    v[a] = add16(add16(v[a], v[b]), x);
    v[d] = _mm512_ror_epi32(_mm512_xor_si512(v[d], v[a]), 16);
    v[c] = add16(v[c], v[d]);
    v[b] = _mm512_ror_epi32(_mm512_xor_si512(v[b], v[c]), 12);
    v[a] = add16(add16(v[a], v[b]), y);
    v[d] = _mm512_ror_epi32(_mm512_xor_si512(v[d], v[a]), 8);
    v[c] = add16(v[c], v[d]);
    v[b] = _mm512_ror_epi32(_mm512_xor_si512(v[b], v[c]), 7);
}

QM_AVX512 inline void run_rounds16(__m512i* v, const __m512i* m)
{
    // Unrolled, the message words' places are constants.
#pragma GCC unroll 7
    for (int round = 0; round < 7; ++round) {
        const uint8_t* order = message_schedule.order[round];
        mix16(v, 0, 4, 8, 12, m[order[0]], m[order[1]]);
        mix16(v, 1, 5, 9, 13, m[order[2]], m[order[3]]);
        mix16(v, 2, 6, 10, 14, m[order[4]], m[order[5]]);
        mix16(v, 3, 7, 11, 15, m[order[6]], m[order[7]]);
        mix16(v, 0, 5, 10, 15, m[order[8]], m[order[9]]);
        mix16(v, 1, 6, 11, 12, m[order[10]], m[order[11]]);
        mix16(v, 2, 7, 8, 13, m[order[12]], m[order[13]]);
        mix16(v, 3, 4, 9, 14, m[order[14]], m[order[15]]);
    }
}

// Rows r[0..3] of sixteen words become, in each 128-bit quarter q, four
// columns: afterwards quarter q of r[k] holds word 4q + k of each former
// row, rows in order.
QM_AVX512 inline void transpose16_quarters(__m512i* r)
{
    const __m512i low01 = _mm512_unpacklo_epi32(r[0], r[1]);
    const __m512i high01 = _mm512_unpackhi_epi32(r[0], r[1]);
    const __m512i low23 = _mm512_unpacklo_epi32(r[2], r[3]);
    const __m512i high23 = _mm512_unpackhi_epi32(r[2], r[3]);
    r[0] = _mm512_unpacklo_epi64(low01, low23);
    r[1] = _mm512_unpackhi_epi64(low01, low23);
    r[2] = _mm512_unpacklo_epi64(high01, high23);
    r[3] = _mm512_unpackhi_epi64(high01, high23);
}

// Loads the block at `block` of each of sixteen inputs `stride` bytes apart
// as sixteen per-word vectors: afterwards m[w] holds word w of each input.
// Each vector is first put together from the same quarter of four inputs,
// inserted straight from memory, so that only the in-quarter half of the
// transpose is left; that is faster than whole-block loads followed by a
// full transpose, whose second half moves quarters across the register.
QM_AVX512 inline void load_transposed16(const uint8_t* block, size_t stride, __m512i* m)
{
    const auto quarter = [&](int input, int q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + size_t(input) * stride + 16 * q));
    };
    for (int q = 0; q < 4; ++q) {
        // Quarter j of m[4q + i] is quarter q, words 4q to 4q + 3, of input 4j + i.
        for (int i = 0; i < 4; ++i) {
            __m512i row = _mm512_castsi128_si512(quarter(i, q));
            row = _mm512_inserti32x4(row, quarter(4 + i, q), 1);
            row = _mm512_inserti32x4(row, quarter(8 + i, q), 2);
            row = _mm512_inserti32x4(row, quarter(12 + i, q), 3);
            m[4 * q + i] = row;
        }
        transpose16_quarters(m + 4 * q);
    }
}

// Writes the sixteen chaining values whose word w is lane i of h[w], 32
// bytes for each lane i in turn.
QM_AVX512 inline void store_transposed16(__m512i* h, uint8_t* output)
{
    // Quarter q of h[k] now holds words 0-3 of lane 4q + k and quarter q
    // of h[4 + k] its words 4-7; pairs of quarters make whole values.
    transpose16_quarters(h);
    transpose16_quarters(h + 4);
    const __m512i quarters01 = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i quarters23 = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    for (int k = 0; k < 4; ++k) {
        const __m512i lanes_k_4k = _mm512_permutex2var_epi64(h[k], quarters01, h[4 + k]);
        const __m512i lanes_8k_12k = _mm512_permutex2var_epi64(h[k], quarters23, h[4 + k]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + 32 * k), _mm512_castsi512_si256(lanes_k_4k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + 32 * (4 + k)), _mm512_extracti64x4_epi64(lanes_k_4k, 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + 32 * (8 + k)), _mm512_castsi512_si256(lanes_8k_12k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + 32 * (12 + k)), _mm512_extracti64x4_epi64(lanes_8k_12k, 1));
    }
}

QM_AVX512 void hash16_avx512(const ManyInputs& inputs)
{
    const size_t stride = inputs.blocks * block_size;
    const uint64_t step = inputs.counter_step == CounterStep::per_input ? 1 : 0;
    uint32_t low[16];
    uint32_t high[16];
    for (int lane = 0; lane < 16; ++lane) {
        const uint64_t counter = inputs.counter + step * uint64_t(lane);
        low[lane] = uint32_t(counter);
        high[lane] = uint32_t(counter >> 32);
    }
    const __m512i counter_low = _mm512_loadu_si512(low);
    const __m512i counter_high = _mm512_loadu_si512(high);
    __m512i h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = _mm512_set1_epi32(int(initial_value[i]));
    for (size_t block = 0; block < inputs.blocks; ++block) {
        __m512i m[16];
        load_transposed16(inputs.input + block * block_size, stride, m);
        const uint32_t flags = inputs.flags | (block == 0 ? inputs.flags_start : 0)
            | (block + 1 == inputs.blocks ? inputs.flags_end : 0);
        __m512i v[16] = {
            h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
            _mm512_set1_epi32(int(initial_value[0])), _mm512_set1_epi32(int(initial_value[1])),
            _mm512_set1_epi32(int(initial_value[2])), _mm512_set1_epi32(int(initial_value[3])),
            counter_low, counter_high, _mm512_set1_epi32(int(block_size)), _mm512_set1_epi32(int(flags))
        };
        run_rounds16(v, m);
        for (int i = 0; i < 8; ++i)
            h[i] = _mm512_xor_si512(v[i], v[i + 8]);
    }
    store_transposed16(h, inputs.output);
}

} // namespace

QM_AVX512 void hash_many_avx512(const ManyInputs& inputs)
{
    size_t done = 0;
    for (; done + 16 <= inputs.count; done += 16)
        hash16_avx512(rest_of(inputs, done));
    // The tail, such as the top layers of parents, goes eight wide and less.
    if (done < inputs.count)
        hash_many_avx2(rest_of(inputs, done));
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

// [SECTION] The system's saving of the registers.

namespace {

// XGETBV is an XSAVE instruction; it is only reached once CPUID says the
// system has turned XSAVE on.
#pragma GCC push_options
#pragma GCC target("xsave")

QM_XSAVE uint64_t enabled_state()
{
    return _xgetbv(0);
}

#pragma GCC pop_options

} // namespace

bool system_enables_state(uint64_t state)
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0)
        return false;
    return (enabled_state() & state) == state;
}

} // namespace qm::content::blake3_detail

#endif
