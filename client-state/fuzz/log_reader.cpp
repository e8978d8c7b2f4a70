// Any bytes as a whole log file: the reader must answer with records or an
// error, never crash or allocate past its limits.

#include "client-state/log.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto contents = qm::state::read_log_records(std::span(data, size));
    (void)contents;
    return 0;
}
