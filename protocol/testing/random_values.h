/*
 * Builds a value by choosing a branch of `fill` from its type at compile time, then recursing
 * through containers, variants and struct fields down to numbers, flags and text. The random
 * choices come from one engine seeded in the constructor, so the same seed and the same sequence
 * of calls repeat the same values with a given standard library.
 */
#pragma once
// Random values of any wire type, for the round-trip tests and the fuzzing
// seeds: the generator walks the same field lists as the codec, so every
// message and command kind can be made with fields of every shape.

#include "protocol/wire.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm::protocol::testing {

class Generator {
public:
    explicit Generator(uint32_t seed)
        : m_random(seed)
    {
    }

    template<typename T>
    void fill(T& value)
    {
        // Tested before the integers, because `bool` is an integral type too and would take that
        // branch.
        if constexpr (std::is_same_v<T, bool>) {
            value = pick(2) == 1;
        } else if constexpr (std::is_integral_v<T>) {
            value = T(number<T>());
        } else if constexpr (std::is_same_v<T, std::string>) {
            value = text();
        } else if constexpr (std::is_same_v<T, Position>) {
            fill(value.x);
            fill(value.y);
            fill(value.z);
        } else if constexpr (detail::IsOptional<T>::value) {
            if (pick(2))
                fill(value.emplace());
            else
                value.reset();
        } else if constexpr (detail::IsVector<T>::value) {
            // Zero to three elements, so the empty vector turns up as well and nested vectors stay
            // small.
            value.resize(pick(4));
            for (auto& element : value)
                fill(element);
        } else if constexpr (detail::IsArray<T>::value) {
            for (auto& element : value)
                fill(element);
        } else if constexpr (detail::IsVariant<T>::value) {
            fill_alternative(value, pick(std::variant_size_v<T>), std::make_index_sequence<std::variant_size_v<T>>());
        } else if constexpr (std::is_enum_v<T>) {
            // Relies on enumerators without gaps: three names starting at 1 give 1, 2 or 3.
            value = T(pick(WireEnum<T>::names.size()) + wire_enum_first<T>());
        } else if constexpr (detail::CustomWire<T>) {
            // Filled in the shape of its wire form.
            typename WireCodec<T>::Model model;
            fill(model);
            value = T(std::move(model));
        } else {
            value.visit_fields([this](std::string_view, auto&... fields) { (fill(fields), ...); });
        }
    }

    // The index is known only at run time but `emplace` needs a constant, so the fold tries each
    // index and acts on the one that matches.
    template<typename Variant, size_t... Index>
    void fill_alternative(Variant& value, size_t chosen, std::index_sequence<Index...>)
    {
        ((Index == chosen ? fill(value.template emplace<Index>()) : void()), ...);
    }

private:
    // Uniform over 0 to `count - 1`; `count` must be at least 1, since 0 would wrap round to the
    // largest `size_t`.
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(m_random); }

    // Edge values half of the time: they are where varint faults hide.
    template<typename T>
    T number()
    {
        using Limits = std::numeric_limits<T>;
        // Unsigned types have 0 as their minimum, so they give it in two cases of six. The draw
        // runs in `int64_t`, so for `uint64_t` the upper half is reached only through `max()`.
        switch (pick(6)) {
        case 0: return Limits::min();
        case 1: return Limits::max();
        case 2: return T(0);
        default: return T(std::uniform_int_distribution<int64_t>(int64_t(Limits::min()),
            std::is_same_v<T, uint64_t> ? std::numeric_limits<int64_t>::max() : int64_t(Limits::max()))(m_random));
        }
    }

    std::string text()
    {
        // Non-empty pieces are whole UTF-8 characters of one to four bytes, so joining them in any
        // order stays valid UTF-8.
        static constexpr std::string_view pieces[] = { "a", "Z", " ", "\n", "\"", "\xC3\xA9", "\xE2\x82\xAC",
            "\xF0\x9F\x99\x82", "\x7F", "" };
        std::string result;
        for (size_t count = pick(6); count > 0; --count)
            result += pieces[pick(std::size(pieces))];
        return result;
    }

    std::mt19937 m_random;
};

} // namespace qm::protocol::testing
