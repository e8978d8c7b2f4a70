// Part three of the server message reader: alternatives 38 to the last.
// The reader is split so that no unit compiles for long; see WireOutOfLine.

#include "protocol/server_messages.h"

namespace qm::protocol::detail {

WireStatus decode_server_message_part_three(WireReader& reader, ServerMessage& value, uint32_t index)
{
    return decode_alternative_range<ServerMessage, server_message_part_three, server_message_count - server_message_part_three>(reader, value, index);
}

WireStep append_server_message_part_three(WireReader reader, std::vector<ServerMessage>& sequence, uint32_t index)
{
    return append_alternative_range<ServerMessage, server_message_part_three, server_message_count - server_message_part_three>(reader, sequence, index);
}

} // namespace qm::protocol::detail
