#include "protocol/client_commands.h"

#include "protocol/wire_text.h"

namespace qm::protocol {

void serialize_client_command(const ClientCommand& command, WireWriter& writer)
{
    encode_value(writer, command);
}

WireResult<ClientCommand> decode_client_command(WireReader& reader)
{
    return decode<ClientCommand>(reader);
}

std::string_view client_command_name(const ClientCommand& command)
{
    return std::visit([](const auto& variant) { return std::remove_cvref_t<decltype(variant)>::wire_name; }, command);
}

std::string describe_client_command(const ClientCommand& command)
{
    return describe(command);
}

} // namespace qm::protocol
