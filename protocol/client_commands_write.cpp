// The client commands' writer and readable form, in a unit of their own
// beside the reader; see WireOutOfLine.

#include "protocol/client_commands.h"
#include "protocol/wire_text.h"

namespace qm::protocol {

void WireOutOfLine<ClientCommand>::encode(WireWriter& writer, const ClientCommand& value)
{
    encode_alternatives(writer, value);
}

void WireOutOfLine<ClientCommand>::describe(std::string& out, const ClientCommand& value)
{
    describe_alternatives(out, value);
}

} // namespace qm::protocol
