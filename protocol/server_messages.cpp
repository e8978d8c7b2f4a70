#include "protocol/server_messages.h"

#include "protocol/wire_text.h"

namespace qm::protocol {

// The readers of the alternatives live in server_messages_read_*.cpp, a
// third of them each; this unit only picks the part.
WireStatus WireOutOfLine<ServerMessage>::decode(WireReader& reader, ServerMessage& value, uint32_t index)
{
    if (index < detail::server_message_part_two)
        return detail::decode_server_message_part_one(reader, value, index);
    if (index < detail::server_message_part_three)
        return detail::decode_server_message_part_two(reader, value, index);
    return detail::decode_server_message_part_three(reader, value, index);
}

WireStep WireOutOfLine<ServerMessage>::append(WireReader reader, std::vector<ServerMessage>& sequence, uint32_t index)
{
    if (index < detail::server_message_part_two)
        return detail::append_server_message_part_one(reader, sequence, index);
    if (index < detail::server_message_part_three)
        return detail::append_server_message_part_two(reader, sequence, index);
    return detail::append_server_message_part_three(reader, sequence, index);
}

namespace {

// Growing the batch moves each of its messages; kept apart from the common
// case, a message appended into the room reserved ahead, so that this one
// saves no registers.
[[gnu::noinline]] ServerMessage& append_growing(std::vector<ServerMessage>& sequence)
{
    return sequence.emplace_back(std::in_place_index<0>);
}

} // namespace

ServerMessage& WireOutOfLine<ServerMessage>::append_element(std::vector<ServerMessage>& sequence)
{
    if (sequence.size() == sequence.capacity())
        return append_growing(sequence);
    // Made by the first alternative's own constructor, a few stores:
    // `emplace_back()` value-initializes the variant, which clears all of
    // its storage (a string instruction of 104 bytes, the most expensive
    // step of appending a small message) before the reader replaces it.
    return sequence.emplace_back(std::in_place_index<0>);
}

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
