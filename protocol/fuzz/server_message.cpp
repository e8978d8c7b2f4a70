// Feeds arbitrary bytes to the server-message decoder as a frame's list of
// messages would: one message after another until the input ends or one is
// refused. Whatever decodes must encode again and decode to an equal value.

#include "protocol/server_messages.h"

#include <cstdlib>

using namespace qm::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WireReader reader(std::span<const uint8_t>(data, size));
    while (!reader.at_end()) {
        const size_t before = reader.remaining();
        auto message = deserialize_server_message(reader);
        if (!message)
            break;
        if (reader.remaining() >= before)
            std::abort(); // A decoded message always takes bytes.
        WireWriter writer;
        serialize_server_message(*message, writer);
        WireReader again(writer.bytes());
        auto second = deserialize_server_message(again);
        if (!second || *second != *message || !again.at_end())
            std::abort();
        WireWriter rewriter;
        serialize_server_message(*second, rewriter);
        if (rewriter.bytes() != writer.bytes())
            std::abort();
    }
    // The same bytes as a recorded batch: a count, then the messages.
    WireReader batch(std::span<const uint8_t>(data, size));
    (void)deserialize_server_messages(batch);
    return 0;
}
