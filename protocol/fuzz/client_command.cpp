// Feeds arbitrary bytes to the client-command decoder as a recording's
// command records would. Whatever decodes must encode again and decode to
// an equal value.

#include "protocol/client_commands.h"

#include <cstdlib>

using namespace qm::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WireReader reader(std::span<const uint8_t>(data, size));
    while (!reader.at_end()) {
        const size_t before = reader.remaining();
        auto command = decode_client_command(reader);
        if (!command)
            break;
        if (reader.remaining() >= before)
            std::abort(); // A decoded command always takes bytes.
        WireWriter writer;
        serialize_client_command(*command, writer);
        WireReader again(writer.bytes());
        auto second = decode_client_command(again);
        if (!second || *second != *command || !again.at_end())
            std::abort();
        WireWriter rewriter;
        serialize_client_command(*second, rewriter);
        if (rewriter.bytes() != writer.bytes())
            std::abort();
    }
    return 0;
}
