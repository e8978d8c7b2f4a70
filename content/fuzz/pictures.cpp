// Feeds arbitrary bytes to the PNG decoder and the sprite-sheet cutter: a
// damaged or hostile file must give an error, never a crash or a huge
// allocation.

#include "content/format/pictures.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm::content;
    (void)decode_png("fuzz.png", { data, size });
    (void)cut_sprite_sheet("fuzz.png", { data, size });
    return 0;
}
