// Any bytes as a patch against a fixed older file, and as a whole
// compressed file: unpacking must give bytes or an error, never crash or
// pass its limit.

#include "content/release.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> old_file = [] {
        std::vector<uint8_t> bytes(4096);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + i / 13);
        return bytes;
    }();
    const std::span<const uint8_t> input(data, size);
    const auto patched = qm::content::apply_patch(std::span<const uint8_t>(old_file), input, 1 << 20);
    const auto whole = qm::content::apply_patch(std::nullopt, input, 1 << 20);
    if ((patched && patched->size() > (1 << 20)) || (whole && whole->size() > (1 << 20)))
        __builtin_trap();
    return 0;
}
