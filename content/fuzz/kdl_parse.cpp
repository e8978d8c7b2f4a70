// Any bytes must parse or fail cleanly; what parses must print in canonical
// form and parse again to the same canonical form.

#include "content/format/kdl.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = qm::content::kdl::parse(text);
    if (!document) {
        if (document.error().diagnostics.empty() || document.error().diagnostics[0].offset > size)
            std::abort();
        return 0;
    }
    const std::string printed = qm::content::kdl::print_canonical(*document);
    const auto again = qm::content::kdl::parse(printed);
    if (!again || qm::content::kdl::print_canonical(*again) != printed)
        std::abort();
    return 0;
}
