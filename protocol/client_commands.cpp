#include "protocol/client_commands.h"

#include "protocol/wire_text.h"

namespace qm::protocol {

// The writer and the readable form are in client_commands_write.cpp, so
// that neither unit compiles for long.
WireStatus WireOutOfLine<ClientCommand>::decode(WireReader& reader, ClientCommand& value, uint32_t index)
{
    return decode_alternative_range<ClientCommand, 0, std::variant_size_v<ClientCommand>>(reader, value, index);
}

WireStep WireOutOfLine<ClientCommand>::append(WireReader reader, std::vector<ClientCommand>& sequence, uint32_t index)
{
    return append_alternative_range<ClientCommand, 0, std::variant_size_v<ClientCommand>>(reader, sequence, index);
}

ClientCommand& WireOutOfLine<ClientCommand>::append_element(std::vector<ClientCommand>& sequence)
{
    // As the first alternative, not value-initialized: see the server
    // messages' `append_element`.
    return sequence.emplace_back(std::in_place_index<0>);
}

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
