#pragma once
// Byte strings written as hexadecimal text in the wire tests' tables
// ("AC 02" and "ac02" both stand for the two bytes 0xAC 0x02), and the
// comparison of decoded values that the tests share.

#include "protocol/wire.h"
#include "protocol/wire_text.h"

#include <gtest/gtest.h>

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

// Wire values compared with == and shown in their readable form on failure:
// gtest's own printer would compile a printer for every alternative of the
// large variants, tens of seconds of compile time in every test file.
template<typename T>
::testing::AssertionResult same_value(const T& actual, const T& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << qm::protocol::describe(actual) << "\n  is not\n" << qm::protocol::describe(expected);
}

template<typename T>
::testing::AssertionResult same_value(const qm::protocol::WireResult<T>& actual, const T& expected)
{
    if (!actual)
        return ::testing::AssertionFailure() << qm::protocol::wire_error_text(actual.error()) << "\n  is not\n" << qm::protocol::describe(expected);
    return same_value(*actual, expected);
}

} // namespace wire_test
