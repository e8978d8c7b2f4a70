/*
 * Vets a link by its text alone: length, then scheme and the character after it, then every byte.
 */
#include "client/net/web_address.h"

namespace qm::client {

bool is_openable_web_address(std::string_view address)
{
    if (address.size() > web_address_limit)
        return false;
    std::string_view rest;
    if (address.starts_with("http://"))
        rest = address.substr(7);
    else if (address.starts_with("https://"))
        rest = address.substr(8);
    else
        return false;
    // A host must follow the scheme.
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return false;
    for (const char c : address) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and fail as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ' ' || c == '"' || c == '\'' || c == '`')
            return false;
    }
    return true;
}

} // namespace qm::client
