// Any bytes as the uncompressed contents of one sound block of a recording:
// the block is compressed and checksummed here so that the fuzzer reaches
// the record framing and the message and command decoders behind it, which
// random bytes never get to past the sums.

#include "client-state/log.h"
#include "client-state/recording/file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>
#include <zstd.h>

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > qm::state::log_block_limit)
        return 0;
    const auto header = qm::state::encode_log_header({ qm::state::LogKind::Recording, {}, 0, 0 });
    std::vector<uint8_t> file(header.begin(), header.end());

    std::vector<uint8_t> compressed(ZSTD_compressBound(size));
    const size_t compressed_size = ZSTD_compress(compressed.data(), compressed.size(), data, size, 1);
    if (ZSTD_isError(compressed_size))
        return 0;
    compressed.resize(compressed_size);

    const size_t lengths_at = file.size();
    put_u32(file, uint32_t(compressed_size));
    put_u32(file, uint32_t(size));
    put_u32(file, uint32_t(::crc32(0L, file.data() + lengths_at, 8)));
    put_u32(file, uint32_t(::crc32(0L, compressed.data(), uInt(compressed.size()))));
    file.insert(file.end(), compressed.begin(), compressed.end());

    const auto contents = qm::state::open_recording(file);
    (void)contents;
    return 0;
}
