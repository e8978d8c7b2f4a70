#pragma once
// Text kept one byte per character (ISO 8859-1): automap marks, settings
// and the texts the game screen keeps. Texts on the wire are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Each byte is one character whose code is the byte's value.
struct Latin1String {
    std::string bytes;

    friend bool operator==(const Latin1String&, const Latin1String&) = default;
};

// Always valid UTF-8: bytes from 0x80 become U+0080..U+00FF.
std::string latin1_to_string(const Latin1String&);

// One byte per character; characters from U+0100 on become '?'. Invalid
// UTF-8 bytes count as one character each and become '?'.
Latin1String string_to_latin1(std::string_view utf8);

// Cuts UTF-8 text in place to at most `count` characters, on a character
// boundary.
void truncate_chars(std::string& text, size_t count);

} // namespace qm
