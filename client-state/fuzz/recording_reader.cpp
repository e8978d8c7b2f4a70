// Any bytes as a whole recording file: every record is decoded as messages
// or a command, and the reader answers with entries or an error.

#include "client-state/recording/file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto contents = qm::state::open_recording(std::span(data, size));
    (void)contents;
    return 0;
}
