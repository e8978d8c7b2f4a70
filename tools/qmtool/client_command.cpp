// qmtool client-command HEX: decodes the bytes as one client command and
// prints its readable form, then its encoding in hexadecimal.

#include "protocol/client_commands.h"
#include "tools/qmtool/wire_decoding.h"

namespace {

int run_client_command(qmtool::Arguments arguments)
{
    return qmtool::run_wire_decoding("client-command", arguments, qm::protocol::decode_client_command,
        qm::protocol::serialize_client_command, qm::protocol::describe_client_command);
}

const bool registered_client_command = qmtool::register_command({ "client-command", "HEX",
    "decode one client command and print it and its encoding", run_client_command });

} // namespace
