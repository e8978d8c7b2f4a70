#pragma once
// Writing a string from parts.

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qm {

// Writes the parts one after the other over `text`, in one go: a string
// kept from one use to the next keeps its room, and a single write of a
// known length costs less than an assignment and appends. The parts must
// not lie in `text`.
inline void assign_parts(std::string& text, std::initializer_list<std::string_view> parts)
{
    size_t size = 0;
    for (const std::string_view part : parts)
        size += part.size();
    // The length is given back from what is known here: when the string
    // grows, the standard library of g++ 12 hands the writer its new room
    // instead of the size asked for.
    text.resize_and_overwrite(size, [&](char* out, size_t) {
        for (const std::string_view part : parts) {
            std::memcpy(out, part.data(), part.size());
            out += part.size();
        }
        return size;
    });
}

} // namespace qm
