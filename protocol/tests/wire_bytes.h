#pragma once
// Byte strings written as hexadecimal text in the wire tests' tables
// ("AC 02" and "ac02" both stand for the two bytes 0xAC 0x02), and the
// comparison of decoded values that the tests share.

#include "protocol/wire.h"
#include "protocol/wire_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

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

// A value and its bytes as hexadecimal text.
template<typename Variant>
struct ByteExample {
    Variant value;
    const char* bytes;
};

// Each value encodes to its bytes, and its bytes decode to it, exactly.
template<typename Variant>
void expect_byte_examples(std::span<const ByteExample<Variant>> cases)
{
    for (const ByteExample<Variant>& c : cases) {
        std::visit(
            [&](const auto& value) {
                using T = std::remove_cvref_t<decltype(value)>;
                EXPECT_EQ(to_hex(qm::protocol::encode(value)), c.bytes) << qm::protocol::describe(value);
                const qm::protocol::Bytes input = hex(c.bytes);
                qm::protocol::WireReader reader(input);
                const auto decoded = qm::protocol::decode<T>(reader);
                ASSERT_TRUE(decoded) << c.bytes << ": " << qm::protocol::wire_error_text(decoded.error());
                EXPECT_TRUE(same_value(*decoded, value)) << c.bytes;
                EXPECT_TRUE(reader.at_end()) << c.bytes;
            },
            c.value);
    }
}

} // namespace wire_test
