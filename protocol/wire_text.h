#pragma once
// A readable one-line form of any value that has a wire form, for tools and
// test failures: records as `Name { field: value, ... }`, enumerations by
// their variant names, texts quoted with escapes, options as `none` or the
// value, sequences and arrays in brackets, positions as `(x, y, z)`.
//
// It walks the same field lists as the encoder and decoder of
// protocol/wire.h, so a field can never be missing from the readable form.

#include "protocol/wire.h"

#include <string>
#include <string_view>

namespace qm::protocol {

template<typename T>
void describe_value(std::string& out, const T& value);

namespace detail {

void describe_text(std::string& out, std::string_view text);
void describe_unsigned(std::string& out, uint64_t value);
void describe_signed(std::string& out, int64_t value);
void describe_bytes(std::string& out, std::span<const uint8_t> bytes);

struct DescribeFields {
    std::string& out;
    std::string_view record_name;

    template<typename... Fields>
    void operator()(std::string_view names, const Fields&... fields) const
    {
        out += record_name;
        if constexpr (sizeof...(Fields) > 0) {
            out += " { ";
            bool first = true;
            (describe_field(names, first, fields), ...);
            out += " }";
        }
    }

    template<typename Field>
    void describe_field(std::string_view& names, bool& first, const Field& field) const
    {
        const size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (!first)
            out += ", ";
        first = false;
        out += name;
        out += ": ";
        describe_value(out, field);
    }
};

} // namespace detail

// The readable form of the alternative a variant holds.
template<typename Variant>
void describe_alternatives(std::string& out, const Variant& value)
{
    std::visit([&out](const auto& alternative) { describe_value(out, alternative); }, value);
}

template<typename T>
void describe_value(std::string& out, const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t>) {
        detail::describe_signed(out, value);
    } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>
        || std::is_same_v<T, uint64_t>) {
        detail::describe_unsigned(out, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        detail::describe_text(out, value);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        detail::describe_bytes(out, value);
    } else if constexpr (std::is_same_v<T, Position>) {
        out += '(';
        detail::describe_signed(out, value.x);
        out += ", ";
        detail::describe_signed(out, value.y);
        out += ", ";
        detail::describe_signed(out, value.z);
        out += ')';
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value)
            describe_value(out, *value);
        else
            out += "none";
    } else if constexpr (detail::IsVector<T>::value || detail::IsArray<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ", ";
            first = false;
            describe_value(out, element);
        }
        out += ']';
    } else if constexpr (detail::OutOfLineVariant<T>) {
        WireOutOfLine<T>::describe(out, value);
    } else if constexpr (detail::IsVariant<T>::value) {
        describe_alternatives(out, value);
    } else if constexpr (detail::WireEnumeration<T>) {
        const uint32_t index = uint32_t(value) - wire_enum_first<T>();
        if (index < WireEnum<T>::names.size())
            out += WireEnum<T>::names[index];
        else
            detail::describe_unsigned(out, uint32_t(value));
    } else if constexpr (detail::CustomWire<T>) {
        WireCodec<T>::describe(out, value);
    } else {
        static_assert(detail::WireRecord<T>, "type has no wire form: list its fields with QM_WIRE_FIELDS");
        value.visit_fields(detail::DescribeFields { out, T::wire_name });
    }
}

template<typename T>
std::string describe(const T& value)
{
    std::string out;
    describe_value(out, value);
    return out;
}

} // namespace qm::protocol
