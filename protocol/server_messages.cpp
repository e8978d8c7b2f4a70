#include "protocol/server_messages.h"

#include "protocol/wire_text.h"

namespace qm::protocol {

WireResult<ServerMessage> deserialize_server_message(WireReader& reader)
{
    return decode<ServerMessage>(reader);
}

void serialize_server_message(const ServerMessage& message, WireWriter& writer)
{
    encode_value(writer, message);
}

WireResult<std::vector<ServerMessage>> deserialize_server_messages(WireReader& reader)
{
    return decode<std::vector<ServerMessage>>(reader);
}

void serialize_server_messages(std::span<const ServerMessage> messages, WireWriter& writer)
{
    writer.write_count(messages.size());
    for (const ServerMessage& message : messages)
        encode_value(writer, message);
}

std::string_view server_message_name(const ServerMessage& message)
{
    return std::visit([](const auto& variant) { return std::remove_cvref_t<decltype(variant)>::wire_name; }, message);
}

std::string describe_server_message(const ServerMessage& message)
{
    return describe(message);
}

} // namespace qm::protocol
