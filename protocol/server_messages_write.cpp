// The server messages' writer and readable form, in a unit of their own
// beside the three parts of the reader; see WireOutOfLine.

#include "protocol/server_messages.h"
#include "protocol/wire_text.h"

namespace qm::protocol {

void WireOutOfLine<ServerMessage>::encode(WireWriter& writer, const ServerMessage& value)
{
    encode_alternatives(writer, value);
}

void WireOutOfLine<ServerMessage>::describe(std::string& out, const ServerMessage& value)
{
    describe_alternatives(out, value);
}

} // namespace qm::protocol
