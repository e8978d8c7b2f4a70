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

bool is_valid_utf8(std::span<const uint8_t> bytes)
{
    const uint8_t* next = bytes.data();
    const uint8_t* const end = next + bytes.size();
    while (next != end) {
        // Most wire text is ASCII: skip it eight bytes at a time.
        while (end - next >= 8) {
            uint64_t block;
            std::memcpy(&block, next, sizeof block);
            if (block & 0x8080808080808080ull)
                break;
            next += 8;
        }
        if (next == end)
            break;
        const uint8_t lead = *next;
        if (lead < 0x80) {
            ++next;
            continue;
        }
        size_t length;
        uint8_t low = 0x80; // The range of the second byte, narrowed to refuse
        uint8_t high = 0xBF; // overlong forms, surrogates and values past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (size_t(end - next) < length)
            return false;
        if (next[1] < low || next[1] > high)
            return false;
        for (size_t index = 2; index < length; ++index)
            if ((next[index] & 0xC0) != 0x80)
                return false;
        next += length;
    }
    return true;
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
    auto count = read_count();
    if (!count)
        return std::unexpected(count.error());
    // Checked before anything is allocated, so a huge count costs nothing.
    if (*count > remaining())
        return std::unexpected(WireError::EndOfInput);
    const std::span<const uint8_t> bytes(m_next, size_t(*count));
    if (!is_valid_utf8(bytes))
        return std::unexpected(WireError::BadUtf8);
    m_next += bytes.size();
    text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
}

WireResult<std::string> WireReader::read_string()
{
    std::string text;
    const WireStatus status = read_string(text);
    if (!status)
        return std::unexpected(status.error());
    return text;
}

WireStatus WireReader::read_bytes(Bytes& bytes)
{
    auto count = read_count();
    if (!count)
        return std::unexpected(count.error());
    if (*count > remaining())
        return std::unexpected(WireError::EndOfInput);
    bytes.assign(m_next, m_next + size_t(*count));
    m_next += size_t(*count);
    return {};
}

WireResult<Bytes> WireReader::read_bytes()
{
    Bytes bytes;
    const WireStatus status = read_bytes(bytes);
    if (!status)
        return std::unexpected(status.error());
    return bytes;
}

void encode_position(WireWriter& writer, const Position& position)
{
    writer.write_zigzag_i16(position.x);
    writer.write_zigzag_i16(position.y);
    writer.write_i8(position.z);
}

} // namespace qm::protocol
