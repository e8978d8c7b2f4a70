#include "protocol/wire.h"

#include <cstring>

namespace qm::protocol {

std::string_view wire_error_text(WireError error)
{
    switch (error) {
    case WireError::EndOfInput: return "Hit the end of buffer, expected more data";
    case WireError::BadVarint: return "Found a varint that didn't terminate";
    case WireError::BadBool: return "Found a bool that wasn't 0 or 1";
    case WireError::BadUtf8: return "Tried to parse invalid utf-8";
    case WireError::BadOption: return "Found an Option discriminant that wasn't 0 or 1";
    case WireError::BadValue: return "Found a value that couldn't be decoded";
    }
    return "Found a value that couldn't be decoded";
}

namespace {

uint64_t load_8(const uint8_t* bytes)
{
    uint64_t block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

uint32_t load_4(const uint8_t* bytes)
{
    uint32_t block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

// Whether every byte is below 0x80. The bytes are taken in blocks, the last
// block overlapping the one before it, so that no loop runs over the few
// bytes of a text's end: the texts of a game turn are short and of every
// length, and such a loop's exit is mispredicted about once a text.
bool is_ascii(std::span<const uint8_t> bytes)
{
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size >= 8) {
        uint64_t high = load_8(data + size - 8);
        for (size_t at = 0; at + 8 < size; at += 8)
            high |= load_8(data + at);
        return !(high & 0x8080808080808080ull);
    }
    if (size >= 4)
        return !((load_4(data) | load_4(data + size - 4)) & 0x80808080u);
    if (size == 0)
        return true;
    return !((data[0] | data[size / 2] | data[size - 1]) & 0x80);
}

} // namespace

WireStatus WireReader::read_string(std::string& text)
{
    TRY_ASSIGN(const uint64_t count, read_count());
    // Checked before anything is allocated, so a huge count costs nothing.
    if (count > remaining())
        return std::unexpected(WireError::EndOfInput);
    const std::span<const uint8_t> bytes(m_next, size_t(count));
    // ASCII throughout is valid UTF-8; the full check only for the others.
    if (!is_ascii(bytes) && !is_valid_utf8(bytes))
        return std::unexpected(WireError::BadUtf8);
    m_next += bytes.size();
    text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
}

WireResult<std::string> WireReader::read_string()
{
    std::string text;
    TRY(read_string(text));
    return text;
}

WireStatus WireReader::read_bytes(Bytes& bytes)
{
    TRY_ASSIGN(const uint64_t count, read_count());
    if (count > remaining())
        return std::unexpected(WireError::EndOfInput);
    bytes.assign(m_next, m_next + size_t(count));
    m_next += size_t(count);
    return {};
}

WireResult<Bytes> WireReader::read_bytes()
{
    Bytes bytes;
    TRY(read_bytes(bytes));
    return bytes;
}

void encode_position(WireWriter& writer, const Position& position)
{
    writer.write_zigzag_i16(position.x);
    writer.write_zigzag_i16(position.y);
    writer.write_i8(position.z);
}

} // namespace qm::protocol
