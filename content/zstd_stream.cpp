#include "content/zstd_stream.h"

#define ZSTD_STATIC_LINKING_ONLY // For ZSTD_DCtx_loadDictionary_advanced.
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace qm::content {

namespace {

// The most set aside at once on the word of a frame header.
constexpr uint64_t first_guess_limit = uint64_t(256) << 20;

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

    // The output grows up to the cap; past it a one-byte scratch buffer
    // shows whether anything more would come out, so the cap itself never
    // needs one added to it (which would wrap at the largest cap).
    Decompressed result;
    const uint64_t declared = ZSTD_getFrameContentSize(input.data(), input.size());
    const bool declared_known = declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR;
    size_t used = 0;
    uint8_t scratch = 0;
    ZSTD_inBuffer in { input.data(), input.size(), 0 };
    size_t hint = 1; // Zero when the last frame read has ended.
    for (;;) {
        if (used == result.bytes.size() && used < limits.output_cap) {
            // A frame's declared size is only a first guess: frames can lie
            // or be followed by more, and a hostile one must not make us
            // set aside much more than its data can fill.
            const uint64_t wanted = used == 0 && declared_known && declared > 0
                ? std::min<uint64_t>(declared, first_guess_limit)
                : std::max<uint64_t>(uint64_t(used) * 2, ZSTD_DStreamOutSize());
            const uint64_t size = std::min(wanted, limits.output_cap);
            if (size > SIZE_MAX / 2)
                return fail("not enough memory for {} bytes", size);
            try {
                result.bytes.resize(size_t(size));
            } catch (const std::bad_alloc&) {
                return fail("not enough memory for {} bytes", size);
            }
        }
        const bool probing = used == result.bytes.size();
        ZSTD_outBuffer out = probing ? ZSTD_outBuffer { &scratch, 1, 0 }
                                     : ZSTD_outBuffer { result.bytes.data() + used, result.bytes.size() - used, 0 };
        const size_t input_before = in.pos;
        const size_t status_now = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(status_now))
            return fail("{}", ZSTD_getErrorName(status_now));
        // A call that moves nothing, as after the last frame, would answer
        // with the size of a next frame's header.
        if (in.pos != input_before || out.pos > 0)
            hint = status_now;
        if (probing && out.pos > 0) {
            result.over_cap = true;
            return result;
        }
        used += probing ? 0 : out.pos;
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
