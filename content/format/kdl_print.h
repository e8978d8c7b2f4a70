#pragma once
// Writing KDL: the canonical form of the KDL test suite (which qmtool prints
// and the fuzzer checks for a fixed point), values as messages show them, and
// quoted strings that always read back to the text they were made from.

#include "content/format/kdl.h"

#include <string>
#include <string_view>

namespace qm::content::kdl {

// The document in the test suite's canonical form: no comments, four-space
// indents, arguments in order, properties deduplicated (the last one wins)
// and sorted by key, empty children blocks left out, numbers in decimal,
// strings bare where they can be. An empty document prints as one newline.
std::string print_canonical(const Document&);

// The absolute value in decimal digits.
std::string format_magnitude(const Integer&);

// A value as the canonical printer writes it (without its type annotation):
// 42, -7, 1.5, 1.0E+10, #inf, #true, #null, name, "two words".
std::string format_value(const Data&);

// A string bare when it is a valid identifier, else quoted with escapes.
std::string format_string(std::string_view);

// How a quoted string writes backspace, form feed and carriage return: as
// \b, \f and \r, or as \u{8}, \u{c} and \u{d}.
enum class ControlEscapes { Letters, Codes };

// The text in double quotes. Quotes, backslashes, tabs and newlines take
// their escapes; other control characters, the C1 range, the newlines and
// direction marks that KDL forbids literally, and U+FEFF take \u{…}.
std::string quote(std::string_view text, ControlEscapes);

// Whether `text` can be written as a bare identifier.
bool is_identifier(std::string_view text);

} // namespace qm::content::kdl
