// Feeds arbitrary bytes to the readers of "items.kdl", "appearances.kdl"
// and "client.kdl", and gathers what they accept into an appearance table:
// none of them may crash, hang or read out of bounds on any input.

#include "content/appearance.h"
#include "content/format/pictures.h"
#include "content/objects.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm::content;
    const Source source { "fuzz.kdl", std::string(reinterpret_cast<const char*>(data), size) };
    const auto items = parse_items(source);
    const auto appearances = parse_appearances(source);
    if (items && appearances)
        (void)collect_appearances(*items, *appearances);
    for (const auto* error : { items ? nullptr : &items.error(), appearances ? nullptr : &appearances.error() })
        if (error)
            (void)describe_content_error(*error);
    (void)parse_client_info(source);
    return 0;
}
