// Any bytes as a pack file, unscrambled or not: decoding must give the files
// or a content error, never crash or unpack past the table's cap.

#include "content/store.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Half of the inputs get the magic and scrambling, so that the fuzzer
    // reaches the decompressor and the table without having to find them.
    std::vector<uint8_t> pack(data, data + size);
    if (size > 0 && data[0] % 2 == 0) {
        pack.assign(qm::content::pack_magic.begin(), qm::content::pack_magic.end());
        pack.insert(pack.end(), data + 1, data + size);
        qm::content::scramble_pack_body(std::span(pack).subspan(qm::content::pack_magic.size()));
    }
    const auto files = qm::content::decode_pack("fuzz.dat", pack);
    (void)files;
    return 0;
}
