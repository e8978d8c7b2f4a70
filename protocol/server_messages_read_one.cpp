// Part one of the server message reader: alternatives 0 to 18.
// The reader is split so that no unit compiles for long; see WireOutOfLine.

#include "protocol/server_messages.h"

namespace qm::protocol::detail {

WireStatus decode_server_message_part_one(WireReader& reader, ServerMessage& value, uint32_t index)
{
    return decode_alternative_range<ServerMessage, 0, server_message_part_two>(reader, value, index);
}

WireStep append_server_message_part_one(WireReader reader, std::vector<ServerMessage>& sequence, uint32_t index)
{
    return append_alternative_range<ServerMessage, 0, server_message_part_two>(reader, sequence, index);
}

} // namespace qm::protocol::detail
