#include "protocol/server_messages.h"

#include "protocol/wire_text.h"

#include <algorithm>
#include <iterator>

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

namespace {

template<typename Tiles>
void take_tiles(MapTiles& list, Tiles&& tiles)
{
    size_t things = 0;
    for (const MapTile& tile : tiles) {
        if (const auto* stack = std::get_if<MapTileThings>(&tile))
            things += stack->things.size();
    }
    list.entries.reserve(tiles.size());
    list.things.reserve(things);
    for (auto&& tile : tiles) {
        if (const auto* run = std::get_if<MapTileEmpty>(&tile)) {
            list.entries.emplace_back(*run);
            continue;
        }
        auto&& stack = std::get<MapTileThings>(tile).things;
        list.entries.emplace_back(MapTileStack { stack.size() });
        if constexpr (std::is_const_v<std::remove_reference_t<decltype(stack)>>)
            list.things.insert(list.things.end(), stack.begin(), stack.end());
        else
            list.things.insert(list.things.end(), std::make_move_iterator(stack.begin()), std::make_move_iterator(stack.end()));
    }
}

// The entries of a tile list read into `tiles`, which is empty.
WireStatus decode_tile_entries(WireReader& reader, MapTiles& tiles, uint64_t count)
{
    for (uint64_t index = 0; index < count; ++index) {
        // Every entry takes at least its tag's byte, so a huge count ends
        // with the input before the list can grow without bound.
        if (reader.at_end())
            return std::unexpected(WireError::EndOfInput);
        TRY_ASSIGN(const uint32_t kind, reader.read_variant());
        if (kind == 0) {
            MapTileEmpty run;
            TRY(decode_value(reader, run));
            tiles.entries.emplace_back(run);
        } else if (kind == 1) {
            // A position's things, read onto the end of the one list: each
            // takes at least one byte too.
            TRY_ASSIGN(const uint64_t things, reader.read_count());
            TRY(detail::decode_elements(reader, tiles.things, things));
            tiles.entries.emplace_back(MapTileStack { things });
        } else {
            return std::unexpected(WireError::BadValue);
        }
    }
    return {};
}

} // namespace

MapTiles::MapTiles(std::vector<MapTile>&& tiles)
{
    take_tiles(*this, std::move(tiles));
}

MapTiles::MapTiles(const std::vector<MapTile>& tiles)
{
    take_tiles(*this, tiles);
}

MapTiles::MapTiles(std::initializer_list<MapTile> tiles)
{
    take_tiles(*this, tiles);
}

WireStatus WireCodec<MapTiles>::decode(WireReader& reader, MapTiles& tiles)
{
    TRY_ASSIGN(const uint64_t count, reader.read_count());
    tiles.entries.clear();
    tiles.things.clear();
    tiles.entries.reserve(sequence_reserve_count(count, reader.remaining(), sizeof(MapTileEntry)));
    // About a thing a position is the common density; a fuller area grows
    // the list a few times.
    tiles.things.reserve(sequence_reserve_count(count, reader.remaining(), sizeof(Thing)));
    // Through a copy of the reader, which stays in registers.
    WireReader cursor = reader;
    const WireStatus status = decode_tile_entries(cursor, tiles, count);
    reader = cursor;
    return status;
}

void WireCodec<MapTiles>::encode(WireWriter& writer, const MapTiles& tiles)
{
    writer.write_count(tiles.entries.size());
    size_t next = 0;
    for (const MapTileEntry& entry : tiles.entries) {
        if (const auto* run = std::get_if<MapTileEmpty>(&entry)) {
            writer.write_variant(0);
            encode_value(writer, *run);
            continue;
        }
        const uint64_t count = std::get<MapTileStack>(entry).count;
        // The writer must never produce what a reader refuses.
        QM_CHECK(count <= tiles.things.size() - next);
        writer.write_variant(1);
        writer.write_count(count);
        for (const Thing& thing : std::span(tiles.things).subspan(next, size_t(count)))
            encode_value(writer, thing);
        next += size_t(count);
    }
}

void WireCodec<MapTiles>::describe(std::string& out, const MapTiles& tiles)
{
    out += '[';
    size_t next = 0;
    for (const MapTileEntry& entry : tiles.entries) {
        if (&entry != tiles.entries.data())
            out += ", ";
        if (const auto* run = std::get_if<MapTileEmpty>(&entry)) {
            describe_value(out, *run);
            continue;
        }
        const size_t count = std::min<size_t>(std::get<MapTileStack>(entry).count, tiles.things.size() - next);
        out += "MapTileThings { things: [";
        for (size_t index = 0; index < count; ++index) {
            if (index != 0)
                out += ", ";
            describe_value(out, tiles.things[next + index]);
        }
        out += "] }";
        next += count;
    }
    out += ']';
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
