#include "protocol/wire.h"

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

WireResult<std::span<const uint8_t>> WireReader::read_raw(size_t count)
{
    if (count > remaining())
        return std::unexpected(WireError::EndOfInput);
    const std::span<const uint8_t> bytes(m_next, count);
    m_next += count;
    return bytes;
}

WireStatus WireReader::read_string(std::string& text)
{
    TRY_ASSIGN(const uint64_t count, read_count());
    // Checked before anything is allocated, so a huge count costs nothing.
    if (count > remaining())
        return std::unexpected(WireError::EndOfInput);
    const std::span<const uint8_t> bytes(m_next, size_t(count));
    if (!is_valid_utf8(bytes))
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
