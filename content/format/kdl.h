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

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qm::content::kdl {

// An integer of any width: a sign and a magnitude. Most values fit in 64 bits
// and live in `magnitude`; wider ones keep their decimal digits in `wide`.
struct Integer {
    bool negative = false;        // True below zero; zero is never negative.
    std::uint64_t magnitude = 0;  // The absolute value, when `wide` is empty.
    std::string_view wide;        // The absolute value in decimal digits when it exceeds 64 bits, else empty.

    friend bool operator==(const Integer&, const Integer&) = default;
};

// A number written with a fraction or an exponent, or one of #inf, #-inf
// and #nan.
struct Float {
    double value = 0;       // The nearest double (infinite when out of range).
    std::string_view text;  // Its simplest decimal form: "1.5", "1.0E+10", "#inf", "#-inf", "#nan".

    friend bool operator==(const Float& a, const Float& b) { return a.text == b.text; }
};

struct Null {
    friend bool operator==(Null, Null) = default;
};

// A value as a reader sees it. Strings view the document's text, or its own
// copies where escapes or a multi-line form made the value differ from what
// was written: either way they live as long as the document.
using Data = std::variant<std::string_view, Integer, Float, bool, Null>;

struct Value {
    std::optional<std::string_view> type;  // The type annotation written before it, as in (u8)5.
    Data data;                             // The value itself.

    friend bool operator==(const Value&, const Value&) = default;
};

namespace detail {
struct Storage;
}

// An argument (no name) or a property (a name, "=", a value): a small handle
// into its document, to be passed by value.
class Entry {
public:
    Entry() = default;

    std::optional<std::string_view> name() const;  // The property's key; absent for an argument.
    bool is_property() const;
    Data data() const;                             // The argument or the property's value.
    std::optional<std::string_view> type() const;  // The value's type annotation.
    Value value() const;                           // Both of the above.
    std::size_t offset() const;                    // Byte offset of the entry's first byte (its key, type or value).

private:
    template<typename>
    friend class Range;
    Entry(const detail::Storage* storage, std::uint32_t index)
        : m_storage(storage)
        , m_index(index)
    {
    }
    const detail::Storage* m_storage = nullptr;
    std::uint32_t m_index = 0;
};

class Node;

// The nodes of a document or a children block, or the entries of a node, in
// text order.
template<typename Handle>
class Range {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Handle;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Handle;

        iterator() = default;
        Handle operator*() const { return Handle(m_storage, m_at); }
        iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_at == b.m_at; }

    private:
        friend class Range;
        iterator(const detail::Storage* storage, std::uint32_t at)
            : m_storage(storage)
            , m_at(at)
        {
        }
        const detail::Storage* m_storage = nullptr;
        std::uint32_t m_at = 0;  // The index of the element in its document.
    };

    Range() = default;

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    iterator begin() const { return iterator(m_storage, m_first); }
    iterator end() const { return iterator(m_storage, m_first + m_count); }
    // The element at `at`, which must be below size().
    Handle operator[](std::size_t at) const { return Handle(m_storage, m_first + static_cast<std::uint32_t>(at)); }
    // The element at `at`; past the end, std::out_of_range as the standard
    // containers throw.
    Handle at(std::size_t at) const
    {
        if (at >= m_count)
            throw std::out_of_range("kdl range");
        return operator[](at);
    }
    Handle front() const { return operator[](0); }
    Handle back() const { return operator[](m_count - 1); }

private:
    friend class Node;
    friend class Document;
    Range(const detail::Storage* storage, std::uint32_t first, std::uint32_t count)
        : m_storage(storage)
        , m_first(first)
        , m_count(count)
    {
    }
    const detail::Storage* m_storage = nullptr;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
};

using EntryRange = Range<Entry>;
using NodeRange = Range<Node>;

// A node: a small handle into its document, to be passed by value.
class Node {
public:
    Node() = default;

    std::optional<std::string_view> type() const;      // The type annotation before the name.
    std::string_view name() const;                     // The node's name.
    EntryRange entries() const;                        // Arguments and properties in text order.
    NodeRange children() const;                        // The nodes of its children block.
    std::size_t offset() const;                        // Byte offset of the node's first byte (its type or name).
    std::size_t name_offset() const;                   // Byte offset of the node's name.
    std::optional<std::size_t> children_offset() const; // Byte offset of the "{" of its children block; absent without one.

private:
    template<typename>
    friend class Range;
    Node(const detail::Storage* storage, std::uint32_t index)
        : m_storage(storage)
        , m_index(index)
    {
    }
    const detail::Storage* m_storage = nullptr;
    std::uint32_t m_index = 0;
};

// A parsed document. Nodes, entries and values sit in a few contiguous
// tables, and strings view the text they were parsed from wherever they were
// written without escapes, so a document costs a few allocations whatever
// its size. The text must therefore outlive the document, unchanged. The
// handles it gives out stay valid while it lives, also when it is moved.
class Document {
public:
    Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    NodeRange nodes() const;  // The top-level nodes in text order.

    // For the parser: a document over the tables it filled.
    explicit Document(std::unique_ptr<detail::Storage>);

private:
    std::unique_ptr<detail::Storage> m_storage;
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

// Texts longer than this are refused; offsets into them fit in 31 bits.
constexpr std::size_t max_document_size = std::size_t(1) << 30;

// Parses a whole document. A leading byte order mark is skipped. The
// document views the text: keep the text alive and unchanged while it is used.
[[nodiscard]] std::expected<Document, SyntaxError> parse(std::string_view text);

// A document of a temporary string would view freed memory.
template<typename Text>
    requires std::same_as<std::remove_cvref_t<Text>, std::string> && (!std::is_lvalue_reference_v<Text>)
std::expected<Document, SyntaxError> parse(Text&&) = delete;

} // namespace qm::content::kdl

// The printer works on the model above; readers that include this header get
// it too.
#include "content/format/kdl_print.h"
