// qmtool server-message HEX: decodes the bytes as one server message and
// prints its readable form, then its encoding in hexadecimal.

#include "protocol/server_messages.h"
#include "tools/qmtool/wire_decoding.h"

namespace {

int run_server_message(qmtool::Arguments arguments)
{
    return qmtool::run_wire_decoding("server-message", arguments, qm::protocol::deserialize_server_message,
        qm::protocol::serialize_server_message, qm::protocol::describe_server_message);
}

const bool registered_server_message = qmtool::register_command({ "server-message", "HEX",
    "decode one server message and print it and its encoding", run_server_message });

} // namespace
