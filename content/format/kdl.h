#pragma once
// KDL 2 documents: the parser and the document model (the printer is in
// kdl_print.h).
//
// The parser reads a whole UTF-8 text in one pass and gives every node with
// its name, its entries (arguments and properties, in the order they were
// written, duplicates kept) and its children. Every node, entry and children
// block records the byte offset at which it begins, so that readers can point
// at the fault in the text. Integers of any width are kept exactly; floats
// keep their decimal form beside the nearest double, so that nothing written
// in a file is lost before a reader judges it.
//
// The parser stops at the first syntax error and reports it as a diagnostic:
// a byte offset and a short lower-case message. It never throws, caps the
// nesting of children blocks and the length of numbers, so hostile input can
// neither exhaust the stack nor stall it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::content::kdl {

// An integer of any width: a sign and a magnitude. Most values fit in 64 bits
// and live in `magnitude`; wider ones keep their decimal digits in `wide`.
struct Integer {
    bool negative = false;        // True below zero; zero is never negative.
    std::uint64_t magnitude = 0;  // The absolute value, when `wide` is empty.
    std::string wide;             // The absolute value in decimal digits when it exceeds 64 bits, else empty.

    friend bool operator==(const Integer&, const Integer&) = default;
};

// A number written with a fraction or an exponent, or one of #inf, #-inf
// and #nan.
struct Float {
    double value = 0;  // The nearest double (infinite when out of range).
    std::string text;  // Its simplest decimal form: "1.5", "1.0E+10", "#inf", "#-inf", "#nan".

    friend bool operator==(const Float& a, const Float& b) { return a.text == b.text; }
};

struct Null {
    friend bool operator==(Null, Null) = default;
};

using Data = std::variant<std::string, Integer, Float, bool, Null>;

struct Value {
    std::optional<std::string> type;  // The type annotation written before it, as in (u8)5.
    Data data;                        // The value itself.

    friend bool operator==(const Value&, const Value&) = default;
};

// An argument (no name) or a property (a name, "=", a value).
struct Entry {
    std::optional<std::string> name;  // The property's key; absent for an argument.
    Value value;                      // The argument or the property's value.
    std::size_t offset = 0;           // Byte offset of the entry's first byte (its key, type or value).
};

struct Node {
    std::optional<std::string> type;             // The type annotation before the name.
    std::string name;                            // The node's name.
    std::vector<Entry> entries;                  // Arguments and properties in text order.
    std::vector<Node> children;                  // The nodes of its children block.
    std::size_t offset = 0;                      // Byte offset of the node's first byte (its type or name).
    std::size_t name_offset = 0;                 // Byte offset of the node's name.
    std::optional<std::size_t> children_offset;  // Byte offset of the "{" of its children block; absent without one.
};

struct Document {
    std::vector<Node> nodes;  // The top-level nodes in text order.
};

// One finding of the parser.
struct Diagnostic {
    std::size_t offset = 0;  // Byte offset into the text where the fault was found.
    std::string message;     // What is wrong, short and lower-case.
    std::string label;       // A shorter name for the fault; may be empty.
};

// Why a text is not a KDL document; the first diagnostic is the one to show.
struct SyntaxError {
    std::vector<Diagnostic> diagnostics;
};

// Children blocks nested deeper than this are refused.
constexpr std::size_t max_nesting = 256;

// Numbers written with more characters than this are refused.
constexpr std::size_t max_number_length = 4096;

// Parses a whole document. A leading byte order mark is skipped.
[[nodiscard]] std::expected<Document, SyntaxError> parse(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view bytes);

} // namespace qm::content::kdl

// The printer works on the model above; readers that include this header get
// it too.
#include "content/format/kdl_print.h"
