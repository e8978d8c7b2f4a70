/*
 * Appends texts, integers and byte strings in readable form to the caller's string. `out` is never
 * cleared, so the header's templates build a whole record by successive calls on one string.
 */
#include "protocol/wire_text.h"

#include <fmt/format.h>

namespace qm::protocol::detail {

void describe_text(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 readable; the cast stops a
        // signed char from comparing below 0x20.
        default:
            // Control characters would break the one-line form.
            if (uint8_t(c) < 0x20 || c == 0x7F)
                out += fmt::format("\\x{:02x}", uint8_t(c));
            else
                out += c;
        }
    }
    out += '"';
}

void describe_unsigned(std::string& out, uint64_t value)
{
    fmt::format_to(std::back_inserter(out), "{}", value);
}

void describe_signed(std::string& out, int64_t value)
{
    fmt::format_to(std::back_inserter(out), "{}", value);
}

void describe_bytes(std::string& out, std::span<const uint8_t> bytes)
{
    out += "0x";
    for (const uint8_t byte : bytes)
        fmt::format_to(std::back_inserter(out), "{:02x}", byte);
}

} // namespace qm::protocol::detail
