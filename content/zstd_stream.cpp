#include "content/zstd_stream.h"

#define ZSTD_STATIC_LINKING_ONLY // For ZSTD_DCtx_loadDictionary_advanced.
#include <zstd.h>

#include <algorithm>
#include <memory>

namespace qm::content {

namespace {

struct DecompressionContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

} // namespace

Result<Decompressed> decompress_stream(
    std::span<const uint8_t> input, std::optional<std::span<const uint8_t>> reference, const StreamLimits& limits)
{
    const std::unique_ptr<ZSTD_DCtx, DecompressionContextDeleter> context(ZSTD_createDCtx());
    if (!context)
        return fail("can't make a zstd decompression context");
    size_t status = ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, limits.window_log_max);
    if (ZSTD_isError(status))
        return fail("{}", ZSTD_getErrorName(status));
    if (reference) {
        // A prefix (ZSTD_DCtx_refPrefix) would serve the first frame only;
        // a raw-content dictionary stays for every frame of the stream.
        status = ZSTD_DCtx_loadDictionary_advanced(
            context.get(), reference->data(), reference->size(), ZSTD_dlm_byRef, ZSTD_dct_rawContent);
        if (ZSTD_isError(status))
            return fail("{}", ZSTD_getErrorName(status));
    }

    // One byte past the cap shows that the cap was passed; saturate so that
    // the largest cap does not wrap around to nothing.
    const uint64_t collect = limits.output_cap == UINT64_MAX ? UINT64_MAX : limits.output_cap + 1;
    Decompressed result;
    size_t used = 0;
    ZSTD_inBuffer in { input.data(), input.size(), 0 };
    size_t hint = 1; // Zero once the last frame has ended.
    for (;;) {
        if (used == result.bytes.size()) {
            const uint64_t grown = std::max<uint64_t>(uint64_t(used) * 2, ZSTD_DStreamOutSize());
            result.bytes.resize(size_t(std::min(grown, collect)));
        }
        ZSTD_outBuffer out { result.bytes.data() + used, result.bytes.size() - used, 0 };
        hint = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(hint))
            return fail("{}", ZSTD_getErrorName(hint));
        used += out.pos;
        if (used > limits.output_cap) {
            result.bytes.resize(used);
            result.over_cap = true;
            return result;
        }
        // With all input taken and room left over, the decompressor has
        // nothing more to give.
        if (in.pos == in.size && out.pos < out.size)
            break;
    }
    if (hint != 0)
        return fail("the compressed data ends inside a frame");
    result.bytes.resize(used);
    return result;
}

} // namespace qm::content
