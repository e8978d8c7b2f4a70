#pragma once
// The toolkit every KDL reader of the content is built on, and the one error
// they all report through.
//
// A reader walks a parsed document node by node. For each node it makes a
// `NodeReader`, takes arguments with `next_argument` and properties with
// `find_property`, reads their values with `expect_string` and
// `expect_integer`, and ends the node with `finish_leaf_node` (or
// `finish_node` when children are allowed, which it then walks the same way).
// Every entry the node holds must be taken, so a misspelt property is a fault
// instead of being silently ignored. The first fault ends the reading.
//
// Faults are `ContentError` values: the file's name, the line and column of
// the fault (from the byte offset the parser recorded) and a short lower-case
// message. No helper throws or crashes on any input.

#include "content/format/kdl.h"
#include "types/error.h"

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::content {

// A text being read.
struct Source {
    std::string name;  // How the file is named in messages: a displayed path or a content label.
    std::string text;  // The whole file, UTF-8.
};

// The error of every KDL reader and of the content store.
struct ContentError {
    std::string name;                                                 // The source's name, or another label of what failed.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> position;  // Line and column of the fault, from 1; absent for faults of the whole file.
    std::string message;                                              // What is wrong.

    friend bool operator==(const ContentError&, const ContentError&) = default;
};

template<typename T>
using ContentResult = std::expected<T, ContentError>;

// "name:line:column: message", or "name: message" without a position.
std::string describe_content_error(const ContentError&);

// Reads a whole file; its name in messages is the path as given. A file that
// cannot be read, or is not UTF-8, fails without a position.
[[nodiscard]] ContentResult<Source> read_source(const std::string& path);

// Parses the source; a syntax error is reported at the parser's diagnostic.
// The document views the source's text, so the source must outlive it.
[[nodiscard]] ContentResult<kdl::Document> parse_source(const Source&);
ContentResult<kdl::Document> parse_source(Source&&) = delete;

// How a syntax error of the source is reported: at the parser's first
// diagnostic with its message, else its label, else "not KDL"; at the start
// of the text when there is no diagnostic.
ContentError syntax_error_in(const Source&, const kdl::SyntaxError&);

// A fault of the whole source.
ContentError error_in(const Source&, std::string message);

// A fault at a byte offset into the source's text. Offsets past the end are
// clamped, offsets inside a character move back to its first byte.
ContentError error_at(const Source&, std::size_t offset, std::string message);

// An entry of a node, with the source it came from.
struct SourceEntry {
    const Source* source = nullptr;  // Where the entry was read, for positions.
    kdl::Entry entry;                // The entry itself.
};

// The state of reading one node.
struct NodeReader {
    NodeReader(const Source& source, kdl::Node node)
        : source(&source)
        , node(node)
        , used(node.entries().size(), false)
    {
    }

    const Source* source;    // The source the node came from.
    kdl::Node node;          // The node being read.
    std::vector<bool> used;  // One flag per entry, set once a helper has handed it out.
    std::size_t next = 0;    // The entry from which `next_argument` goes on.
};

// The next argument not yet handed out; "`name` needs another argument" when
// none is left.
[[nodiscard]] ContentResult<SourceEntry> next_argument(NodeReader&);

// The property named `key`, or nothing when the node has none; a second
// property of that name is "`key` given twice".
[[nodiscard]] ContentResult<std::optional<SourceEntry>> find_property(NodeReader&, std::string_view key);

// Succeeds when every entry was handed out.
[[nodiscard]] ContentResult<void> finish_node(const NodeReader&);

// Succeeds when the node has no children block and every entry was handed out.
[[nodiscard]] ContentResult<void> finish_leaf_node(const NodeReader&);

[[nodiscard]] ContentResult<std::string> expect_string(const SourceEntry&);

// Checks that the entry holds an integer within [minimum, maximum]; the
// typed form below is what readers call.
[[nodiscard]] ContentResult<__int128> expect_integer_between(const SourceEntry&, __int128 minimum, __int128 maximum);

template<typename T>
concept ContentInteger = std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t> || std::same_as<T, std::uint32_t>
    || std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> || std::same_as<T, std::uint64_t>;

// The entry's integer in type T; "a number expected, not …" for any other
// value (floats included), "… is out of range" outside T.
template<ContentInteger T>
[[nodiscard]] ContentResult<T> expect_integer(const SourceEntry& entry)
{
    auto value = expect_integer_between(entry, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!value)
        return std::unexpected(std::move(value).error());
    return static_cast<T>(*value);
}

// "ForceUse" gives "force-use": a hyphen before every ASCII capital but the
// first, and ASCII capitals lowered.
std::string kebab_case(std::string_view name);

// The text as a quoted KDL string that reads back to the same text.
std::string quote_string(std::string_view text);

} // namespace qm::content
