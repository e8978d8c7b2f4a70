#pragma once
// What the server-message and client-command subcommands share: the bytes
// from a hexadecimal argument decoded as one whole value, printed in its
// readable form and re-encoded.

#include "content/hex.h"
#include "protocol/wire.h"
#include "tools/qmtool/command.h"

#include <cstdio>
#include <string>

namespace qmtool {

// Exit codes: 0 decoded, 1 refused (the wire error's text on standard error),
// 2 not a hexadecimal argument. Spaces between the digits are allowed.
template<typename Decode, typename Encode, typename Describe>
int run_wire_decoding(std::string_view name, Arguments arguments, Decode decode, Encode encode, Describe describe)
{
    if (arguments.size() != 1)
        return usage_error(name);
    std::string digits;
    for (const char c : arguments[0])
        if (c != ' ')
            digits += c;
    const auto bytes = qm::content::bytes_from_hex(digits);
    if (!bytes) {
        std::fprintf(stderr, "not a hexadecimal byte string\n");
        return usage_error(name);
    }
    qm::protocol::WireReader reader(*bytes);
    const auto value = decode(reader);
    if (!value) {
        std::fprintf(stderr, "%s\n", std::string(qm::protocol::wire_error_text(value.error())).c_str());
        return 1;
    }
    if (!reader.at_end()) {
        std::fprintf(stderr, "%zu %s past the end of the value\n", reader.remaining(),
            reader.remaining() == 1 ? "byte follows" : "bytes follow");
        return 1;
    }
    qm::protocol::WireWriter writer;
    encode(*value, writer);
    std::printf("%s\n%s\n", describe(*value).c_str(), qm::content::hex_text(writer.bytes()).c_str());
    return 0;
}

} // namespace qmtool
