/*
 * Joins an error's contexts and message into one string.
 */
#include "types/error.h"

namespace qm {

std::string Error::text() const
{
    std::string result;
    // Backwards, since `with_context` appends the outermost last.
    for (auto it = context.rbegin(); it != context.rend(); ++it) {
        result += *it;
        result += ": ";
    }
    result += message;
    return result;
}

} // namespace qm
