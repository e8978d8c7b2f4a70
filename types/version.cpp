/*
 * Hands out the text of `QM_VERSION`, fixed at compile time.
 */
#include "types/version.h"

namespace qm {

std::string_view program_version()
{
    return QM_VERSION;
}

} // namespace qm
