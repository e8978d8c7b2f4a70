#pragma once
// Byte strings written as hexadecimal text in the wire tests' tables:
// "AC 02" and "ac02" both stand for the two bytes 0xAC 0x02.

#include "protocol/wire.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace wire_test {

inline qm::protocol::Bytes hex(std::string_view text)
{
    qm::protocol::Bytes bytes;
    unsigned value = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == ' ')
            continue;
        value = value * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            bytes.push_back(uint8_t(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

// Upper-case digits, a space between bytes.
inline std::string to_hex(const qm::protocol::Bytes& bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, text.empty() ? "%02X" : " %02X", byte);
        text += buffer;
    }
    return text;
}

} // namespace wire_test
