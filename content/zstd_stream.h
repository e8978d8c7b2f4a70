#pragma once
// Streaming zstd decompression of a whole buffer, with a cap on the output.
//
// The pack's body and the updater's patches and whole files are zstd streams
// of one or more frames whose unpacked size is not known ahead. The output
// is collected as it comes; decompression stops as soon as it passes the
// cap, so a stream that expands without end costs at most the cap in
// memory.

#include "types/error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm::content {

struct StreamLimits {
    uint64_t output_cap = 0;  // Bytes of output at most; one more ends decompression.
    int window_log_max = 27;  // Largest window accepted, as a power of two.
};

struct Decompressed {
    std::vector<uint8_t> bytes; // The output; at most `output_cap` bytes, incomplete when over the cap.
    bool over_cap = false;      // More than `output_cap` bytes would have come out.
};

// Decompresses `input` until it ends. With a reference, the reference's
// bytes serve every frame as its history (a raw-content dictionary), which
// is how patches made against an older file are read. Errors carry the
// decompressor's own text.
[[nodiscard]] Result<Decompressed> decompress_stream(
    std::span<const uint8_t> input, std::optional<std::span<const uint8_t>> reference, const StreamLimits& limits);

} // namespace qm::content
