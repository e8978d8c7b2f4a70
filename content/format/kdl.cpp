#include "content/format/kdl.h"

#include "content/format/kdl_characters.h"
#include "content/hex.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace qm::content::kdl {

namespace {

// [SECTION] Wide integers

// Magnitude digits in base 2^32, least significant first; used only once a
// number has outgrown 64 bits.
void multiply_add(std::vector<std::uint32_t>& limbs, std::uint32_t factor, std::uint32_t addend)
{
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs) {
        const std::uint64_t product = std::uint64_t(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    if (carry)
        limbs.push_back(static_cast<std::uint32_t>(carry));
}

std::string limbs_to_decimal(std::vector<std::uint32_t> limbs)
{
    std::string digits;
    while (!limbs.empty()) {
        std::uint64_t remainder = 0;
        for (std::size_t i = limbs.size(); i-- > 0;) {
            const std::uint64_t current = (remainder << 32) | limbs[i];
            limbs[i] = static_cast<std::uint32_t>(current / 1000000000);
            remainder = current % 1000000000;
        }
        while (!limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
        for (int i = 0; i < 9; ++i) {
            digits.push_back(static_cast<char>('0' + remainder % 10));
            remainder /= 10;
            if (limbs.empty() && remainder == 0)
                break;
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::reverse(digits.begin(), digits.end());
    return digits.empty() ? "0" : digits;
}

// Builds an integer from digits of one radix, skipping underscores. One that
// outgrows 64 bits keeps its decimal digits, appended to `wide_digits`; the
// result says whether it did.
bool make_integer(bool& negative_out, std::uint64_t& magnitude, std::string& wide_digits, std::string_view digits, int radix, bool negative)
{
    // Up to 19 decimal digits always fit.
    if (radix == 10 && digits.size() <= 19) {
        std::uint64_t value = 0;
        for (const char c : digits)
            if (c != '_')
                value = value * 10 + std::uint64_t(c - '0');
        negative_out = negative && value != 0;
        magnitude = value;
        return false;
    }
    // The value overflows once it passes limit * radix + rest; one division
    // per number rather than one per digit.
    const std::uint64_t limit = UINT64_MAX / std::uint64_t(radix);
    const std::uint64_t rest = UINT64_MAX % std::uint64_t(radix);
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < digits.size(); ++i) {
        if (digits[i] == '_')
            continue;
        const auto digit = static_cast<std::uint64_t>(hex_digit_value(digits[i]));
        if (value > limit || (value == limit && digit > rest))
            break;
        value = value * std::uint64_t(radix) + digit;
    }
    if (i == digits.size()) {
        negative_out = negative && value != 0;
        magnitude = value;
        return false;
    }
    std::vector<std::uint32_t> limbs { static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32) };
    for (; i < digits.size(); ++i)
        if (digits[i] != '_')
            multiply_add(limbs, std::uint32_t(radix), std::uint32_t(hex_digit_value(digits[i])));
    wide_digits += limbs_to_decimal(std::move(limbs));
    negative_out = negative;
    magnitude = 0;
    return true;
}

} // namespace

// [SECTION] Document tables

namespace detail {

// A string of the document: bytes of the text, or of the arena when the top
// bit of `start` is set. Texts are capped at 1 GiB and the arena holds less
// than 1.4 bytes per byte of text (escapes shorten, wide integers in decimal
// and floats with their exponent sign lengthen a little), so both fit.
struct TextSpan {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

constexpr std::uint32_t in_arena = 0x8000'0000u;
constexpr std::uint32_t no_offset = 0xFFFF'FFFFu;

std::uint64_t pack(TextSpan span)
{
    return (std::uint64_t(span.start) << 32) | span.size;
}

TextSpan unpack(std::uint64_t packed)
{
    return { static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed) };
}

struct NodeRecord {
    TextSpan name;
    std::uint32_t offset = 0;
    std::uint32_t children_offset = no_offset;  // no_offset without a children block.
    std::uint32_t first_entry = 0;
    std::uint32_t entry_count = 0;
    std::uint32_t first_child = 0;
    std::uint32_t child_count = 0;
};

enum class ValueKind : std::uint8_t { String, Integer, WideInteger, Float, True, False, Null };

// A property's key nearly always starts where its entry does, or a quote or
// a few hashes later, and is short: the record keeps only how far after the
// entry's offset it starts and its size. Other keys (escaped, multi-line,
// very long) sit in a table of their own.
constexpr std::uint32_t no_name = 0;           // An argument.
constexpr std::uint32_t name_elsewhere = 7;    // The key is in `long_names`.
constexpr std::uint32_t max_inline_name_size = (std::uint32_t(1) << 25) - 1;

struct EntryRecord {
    std::uint32_t offset = 0;
    ValueKind kind : 3 = ValueKind::Null;
    bool negative : 1 = false;         // Of an integer.
    // no_name, name_elsewhere, or 1 + how many bytes after `offset` the key
    // starts.
    std::uint32_t name_form : 3 = no_name;
    std::uint32_t name_size : 25 = 0;  // The key's size when it is inline.
    // A string's or a wide integer's digits' packed span, an integer's
    // magnitude, or a float's index into the floats.
    std::uint64_t payload = 0;
};
static_assert(sizeof(EntryRecord) == 16);

struct FloatRecord {
    double value = 0;
    TextSpan text;
};

// The type annotation of a node or an entry. Few values carry one, so they
// sit in tables of their own, in the order of their owners' indices.
struct Annotation {
    std::uint32_t owner = 0;
    std::uint32_t name_offset = 0;  // A node's name, which follows its type.
    TextSpan type;
};

// A property's key that its entry does not hold, in the order of the
// entries' indices.
struct LongName {
    std::uint32_t owner = 0;
    TextSpan name;
};

// Memory a process has not used yet costs far more the first time it is
// written than the writing itself: the system hands it out a page at a time,
// zeroed, on the first touch. Large tables therefore ask for huge pages
// (2 MiB), where the system offers them, so that a document of a few
// megabytes takes a few faults instead of thousands; the advice changes
// nothing in what the memory holds. The blocks come from the allocator all
// the same (not aligned to huge pages, whose alignment would cost the
// allocator its reuse of freed blocks), so a parse after another finds its
// memory in the heap.
constexpr std::size_t huge_page_size = std::size_t(2) << 20;
constexpr std::size_t huge_table_size = 2 * huge_page_size;  // Smaller tables keep the allocator's usual pages.

// Advises huge pages over the whole huge pages that lie inside the block.
void advise_huge_pages(void* block, std::size_t bytes)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + huge_page_size - 1) & ~(huge_page_size - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge_page_size - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// A growing table of plain records. It grows through realloc, which moves a
// large block by remapping its pages rather than copying them, and gives
// back its unused end once the parse is over.
template<typename T>
    requires std::is_trivially_copyable_v<T>
class RecordList {
public:
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList() { std::free(m_items); }

    std::uint32_t size() const { return m_size; }
    T& operator[](std::uint32_t at) { return m_items[at]; }
    const T& operator[](std::uint32_t at) const { return m_items[at]; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_size; }

    void push_back(const T& item)
    {
        if (m_size == m_capacity) [[unlikely]]
            grow();
        m_items[m_size++] = item;
    }

    // Appends `count` records at once.
    void append(const T* items, std::uint32_t count)
    {
        if (count > m_capacity - m_size)
            resize_block(std::max(std::size_t(m_size) + count, std::size_t(m_capacity) * 2));
        if (count > 0)
            std::memcpy(m_items + m_size, items, std::size_t(count) * sizeof(T));
        m_size += count;
    }

    // Drops the records from `size` on.
    void truncate(std::uint32_t size) { m_size = size; }

    // Makes room for `count` records at once.
    void reserve(std::size_t count)
    {
        if (count > m_capacity)
            resize_block(count);
    }

    void shrink()
    {
        if (m_size == m_capacity)
            return;
        if (m_size == 0) {
            std::free(m_items);
            m_items = nullptr;
            m_capacity = 0;
            return;
        }
        if (void* const smaller = std::realloc(m_items, std::size_t(m_size) * sizeof(T))) {
            m_items = static_cast<T*>(smaller);
            m_capacity = m_size;
        }
    }

private:
    void grow()
    {
        resize_block(m_capacity == 0 ? std::max<std::size_t>(1, 512 / sizeof(T)) : std::size_t(m_capacity) * 2);
    }

    void resize_block(std::size_t capacity)
    {
        void* const larger = std::realloc(m_items, capacity * sizeof(T));
        if (!larger)
            throw std::bad_alloc();
        m_items = static_cast<T*>(larger);
        m_capacity = capacity;
        if (capacity * sizeof(T) >= huge_table_size)
            advise_huge_pages(larger, capacity * sizeof(T));
    }

    T* m_items = nullptr;
    std::uint32_t m_size = 0;
    std::size_t m_capacity = 0;
};

struct Storage {
    std::string_view text;  // The parsed text, which the document views.
    std::string arena;      // Strings that differ from what was written, wide integers' digits, floats' texts.
    RecordList<NodeRecord> nodes;
    RecordList<EntryRecord> entries;
    RecordList<FloatRecord> floats;
    RecordList<Annotation> node_types;
    RecordList<Annotation> entry_types;
    RecordList<LongName> long_names;
    std::uint32_t first_top_node = 0;  // The top level is the last block of `nodes`.
    std::uint32_t top_node_count = 0;

    std::string_view string(TextSpan span) const
    {
        if (span.start & in_arena)
            return std::string_view(arena).substr(span.start & ~in_arena, span.size);
        return text.substr(span.start, span.size);
    }
};

namespace {

// The record of `owner` in a table kept in the order of its owners.
template<typename Record>
const Record* find_owned(const RecordList<Record>& list, std::uint32_t owner)
{
    const Record* const found
        = std::lower_bound(list.begin(), list.end(), owner, [](const Record& a, std::uint32_t o) { return a.owner < o; });
    return found != list.end() && found->owner == owner ? found : nullptr;
}

} // namespace

} // namespace detail

// [SECTION] Handles

std::optional<std::string_view> Entry::name() const
{
    const detail::EntryRecord& record = m_storage->entries[m_index];
    switch (record.name_form) {
    case detail::no_name: return std::nullopt;
    case detail::name_elsewhere: return m_storage->string(detail::find_owned(m_storage->long_names, m_index)->name);
    default: return m_storage->text.substr(record.offset + record.name_form - 1, record.name_size);
    }
}

bool Entry::is_property() const
{
    return m_storage->entries[m_index].name_form != detail::no_name;
}

Data Entry::data() const
{
    const detail::EntryRecord& record = m_storage->entries[m_index];
    switch (record.kind) {
    case detail::ValueKind::String: return m_storage->string(detail::unpack(record.payload));
    case detail::ValueKind::Integer: return Integer { record.negative, record.payload, {} };
    case detail::ValueKind::WideInteger: return Integer { record.negative, 0, m_storage->string(detail::unpack(record.payload)) };
    case detail::ValueKind::Float: {
        const detail::FloatRecord& number = m_storage->floats[static_cast<std::uint32_t>(record.payload)];
        return Float { number.value, m_storage->string(number.text) };
    }
    case detail::ValueKind::True: return true;
    case detail::ValueKind::False: return false;
    case detail::ValueKind::Null: break;
    }
    return Null {};
}

std::optional<std::string_view> Entry::type() const
{
    if (const detail::Annotation* annotation = detail::find_owned(m_storage->entry_types, m_index))
        return m_storage->string(annotation->type);
    return std::nullopt;
}

Value Entry::value() const
{
    return Value { type(), data() };
}

std::size_t Entry::offset() const
{
    return m_storage->entries[m_index].offset;
}

std::optional<std::string_view> Node::type() const
{
    if (const detail::Annotation* annotation = detail::find_owned(m_storage->node_types, m_index))
        return m_storage->string(annotation->type);
    return std::nullopt;
}

std::string_view Node::name() const
{
    return m_storage->string(m_storage->nodes[m_index].name);
}

EntryRange Node::entries() const
{
    const detail::NodeRecord& record = m_storage->nodes[m_index];
    return EntryRange(m_storage, record.first_entry, record.entry_count);
}

NodeRange Node::children() const
{
    const detail::NodeRecord& record = m_storage->nodes[m_index];
    return NodeRange(m_storage, record.first_child, record.child_count);
}

std::size_t Node::offset() const
{
    return m_storage->nodes[m_index].offset;
}

std::size_t Node::name_offset() const
{
    if (const detail::Annotation* annotation = detail::find_owned(m_storage->node_types, m_index))
        return annotation->name_offset;
    return offset();
}

std::optional<std::size_t> Node::children_offset() const
{
    const std::uint32_t offset = m_storage->nodes[m_index].children_offset;
    if (offset == detail::no_offset)
        return std::nullopt;
    return offset;
}

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document::Document(std::unique_ptr<detail::Storage> storage)
    : m_storage(std::move(storage))
{
}

NodeRange Document::nodes() const
{
    if (!m_storage)
        return {};
    return NodeRange(m_storage.get(), m_storage->first_top_node, m_storage->top_node_count);
}

// [SECTION] Parser

namespace {

using detail::Annotation;
using detail::EntryRecord;
using detail::FloatRecord;
using detail::NodeRecord;
using detail::TextSpan;
using detail::ValueKind;


class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    std::expected<Document, SyntaxError> run();

private:
    // Where the parse stopped first; once set, every step unwinds.
    bool fail(std::size_t offset, std::string_view message, std::string_view label = {})
    {
        if (!m_failed) {
            m_failed = true;
            m_error.diagnostics.push_back({ offset, std::string(message), std::string(label) });
        }
        return false;
    }

    bool at_end() const { return m_at >= m_text.size(); }
    char peek(std::size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }
    bool starts_with(std::string_view s) const { return m_text.substr(m_at, s.size()) == s; }

    // The code point at the cursor, checked against the literal ban.
    bool current(Decoded& out)
    {
        out = decode(m_text, m_at);
        if (out.character == invalid_character)
            return fail(m_at, "invalid UTF-8");
        if (is_disallowed(out.character))
            return fail(m_at, "a character that is not allowed here");
        return true;
    }

    // Length of the newline at the cursor, 0 when there is none.
    std::size_t newline_length() const
    {
        const char c = peek();
        if (!byte_in(c, newline_byte))
            return 0;
        if (c == '\n' || c == '\v' || c == '\f')
            return 1;
        if (c == '\r')
            return peek(1) == '\n' ? 2 : 1;
        const auto b = static_cast<unsigned char>(c);
        if (b == 0xC2 && static_cast<unsigned char>(peek(1)) == 0x85)
            return 2;
        if (b == 0xE2 && static_cast<unsigned char>(peek(1)) == 0x80) {
            const auto b2 = static_cast<unsigned char>(peek(2));
            if (b2 == 0xA8 || b2 == 0xA9)
                return 3;
        }
        return 0;
    }

    // Length of the non-newline white space at the cursor, 0 when none.
    std::size_t space_length() const
    {
        const char c = peek();
        if (c == ' ' || c == '\t')
            return 1;
        if (static_cast<unsigned char>(c) < 0x80)
            return 0;
        const Decoded d = decode(m_text, m_at);
        return d.character != invalid_character && is_space(d.character) ? d.length : 0;
    }

    bool skip_block_comment();
    bool skip_line_comment();
    // The common case inline: plain spaces and tabs, then anything that
    // cannot begin white space.
    bool skip_whitespace(bool& any)
    {
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        const std::size_t start = m_at;
        std::size_t at = start;
        while (at < size && byte_in(data[at], blank_byte))
            ++at;
        m_at = at;
        if (at != start)
            any = true;
        if (at < size && (data[at] == '/' || static_cast<unsigned char>(data[at]) >= 0x80))
            return skip_other_whitespace(any);
        return true;
    }
    bool skip_node_space(bool& any)
    {
        if (!skip_whitespace(any))
            return false;
        if (m_at < m_text.size() && m_text[m_at] == '\\')
            return skip_line_continuations(any);
        return true;
    }
    bool skip_other_whitespace(bool& any);
    bool skip_line_continuations(bool& any);
    bool skip_line_space();

    // Where every table stands, so that what a slashdash removes can be
    // parsed all the same and then dropped.
    struct Mark {
        std::uint32_t nodes, entries, floats, node_types, entry_types, long_names, pending, pending_types;
        std::size_t arena;
    };
    Mark mark() const
    {
        const detail::Storage& out = *m_out;
        return { out.nodes.size(), out.entries.size(), out.floats.size(), out.node_types.size(), out.entry_types.size(),
            out.long_names.size(), m_pending.size(), m_pending_types.size(), out.arena.size() };
    }
    void roll_back(const Mark& mark)
    {
        detail::Storage& out = *m_out;
        out.nodes.truncate(mark.nodes);
        out.entries.truncate(mark.entries);
        out.floats.truncate(mark.floats);
        out.node_types.truncate(mark.node_types);
        out.entry_types.truncate(mark.entry_types);
        out.long_names.truncate(mark.long_names);
        m_pending.truncate(mark.pending);
        m_pending_types.truncate(mark.pending_types);
        out.arena.resize(mark.arena);
    }

    // The arena's text from `start` on, as a span.
    TextSpan arena_span(std::size_t start) const
    {
        return { static_cast<std::uint32_t>(start) | detail::in_arena, static_cast<std::uint32_t>(m_out->arena.size() - start) };
    }
    static TextSpan text_span(std::size_t start, std::size_t end)
    {
        return { static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start) };
    }

    bool parse_nodes(std::size_t depth, std::uint32_t& first, std::uint32_t& count);
    void close_block(std::uint32_t block_start, std::uint32_t& first, std::uint32_t& count);
    bool parse_node(std::size_t depth, bool& ended_by_brace);
    bool parse_node_body(std::size_t depth, bool& ended_by_brace);
    bool parse_type(TextSpan& type);
    bool parse_children(std::size_t depth, std::uint32_t& first, std::uint32_t& count);
    bool parse_entry();

    bool parse_value(EntryRecord& entry);
    void set_key(EntryRecord& entry, TextSpan key);
    bool starts_number() const
    {
        const char c = peek();
        return is_digit(c) || ((c == '+' || c == '-') && is_digit(peek(1)));
    }
    bool starts_keyword() const { return peek() == '#' && peek(1) != '"' && peek(1) != '#'; }
    bool parse_string(TextSpan& out, bool& is_string);
    bool parse_identifier(TextSpan& out);
    bool parse_quoted(TextSpan& out);
    bool parse_multi_line(TextSpan& out, std::size_t hashes);
    bool parse_raw(TextSpan& out);
    bool parse_number(EntryRecord& out);
    bool parse_keyword(EntryRecord& out);
    void add_float(EntryRecord& out, double value, std::size_t text_start);
    void add_integer(EntryRecord& out, std::string_view digits, int radix, bool negative);
    bool parse_escape(std::string& out, std::size_t& at, std::size_t end);
    bool skip_escaped_whitespace();

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_failed = false;
    SyntaxError m_error;
    std::unique_ptr<detail::Storage> m_out;
    // The nodes of every open block, innermost last; a block that closes
    // moves its nodes to the document in one piece, so that the children of
    // each node lie side by side.
    detail::RecordList<NodeRecord> m_pending;
    // The types of the open blocks' typed nodes, owned by their indices in
    // `m_pending`, in that order.
    detail::RecordList<Annotation> m_pending_types;
};

std::expected<Document, SyntaxError> Parser::run()
{
    if (m_text.size() > max_document_size) {
        fail(0, "document too large");
        return std::unexpected(std::move(m_error));
    }
    m_out = std::make_unique<detail::Storage>();
    m_out->text = m_text;
    // Room for what a text written as content files are holds (an entry
    // per 16 bytes, a node per 32, a float or a typed value per 128, a
    // top-level node per 128, a few escaped strings), so that the tables
    // need not be copied as they grow: a copy writes pages that nothing
    // keeps. What is left over is given back at the end, and pages never
    // written are never handed to the process.
    const std::size_t size = m_text.size();
    m_out->entries.reserve(size / 16 + 16);
    m_out->nodes.reserve(size / 32 + 16);
    m_out->floats.reserve(size / 128 + 16);
    m_out->entry_types.reserve(size / 128 + 16);
    m_out->arena.reserve(size / 32 + 16);
    m_pending.reserve(size / 128 + 64);
    if (starts_with("\xEF\xBB\xBF"))
        m_at = 3;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    if (!parse_nodes(0, first, count) || m_failed)
        return std::unexpected(std::move(m_error));
    detail::Storage& out = *m_out;
    out.first_top_node = first;
    out.top_node_count = count;
    out.nodes.shrink();
    out.entries.shrink();
    out.floats.shrink();
    out.node_types.shrink();
    out.entry_types.shrink();
    out.long_names.shrink();
    out.arena.shrink_to_fit();
    return Document(std::move(m_out));
}

// "/*" nested comments "*/", the cursor on the first slash.
bool Parser::skip_block_comment()
{
    const std::size_t start = m_at;
    std::size_t depth = 0;
    while (!at_end()) {
        const char c = m_text[m_at];
        if (c == '/' && peek(1) == '*') {
            ++depth;
            m_at += 2;
        } else if (c == '*' && peek(1) == '/') {
            m_at += 2;
            if (--depth == 0)
                return true;
        } else if (byte_in(c, printable_byte)) {
            ++m_at;
        } else {
            Decoded d;
            if (!current(d))
                return false;
            m_at += d.length;
        }
    }
    return fail(start, "unterminated comment");
}

// "//" to the end of the line; the newline is taken too.
bool Parser::skip_line_comment()
{
    m_at += 2;
    while (!at_end()) {
        // The comment's text up to its first control or non-ASCII byte.
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        std::size_t at = m_at;
        while (at < size && byte_in(data[at], printable_byte))
            ++at;
        m_at = at;
        if (at_end())
            break;
        if (const std::size_t n = newline_length()) {
            m_at += n;
            return true;
        }
        Decoded d;
        if (!current(d))
            return false;
        m_at += d.length;
    }
    return true;
}

// White space and block comments.
bool Parser::skip_other_whitespace(bool& any)
{
    while (m_at < m_text.size()) {
        // Plain spaces and tabs are nearly all there is.
        const char c = m_text[m_at];
        if (c == ' ' || c == '\t') {
            ++m_at;
            any = true;
            continue;
        }
        if (c != '/' && static_cast<unsigned char>(c) < 0x80)
            break;
        if (const std::size_t n = space_length()) {
            m_at += n;
            any = true;
        } else if (peek() == '/' && peek(1) == '*') {
            if (!skip_block_comment())
                return false;
            any = true;
        } else {
            break;
        }
    }
    return true;
}

// White space inside a node, line continuations included.
bool Parser::skip_line_continuations(bool& any)
{
    for (;;) {
        if (!skip_whitespace(any))
            return false;
        if (m_at >= m_text.size() || m_text[m_at] != '\\')
            return true;
        const std::size_t start = m_at;
        ++m_at;
        bool ignored = false;
        if (!skip_whitespace(ignored))
            return false;
        if (peek() == '/' && peek(1) == '/') {
            if (!skip_line_comment())
                return false;
        } else if (const std::size_t n = newline_length()) {
            m_at += n;
        } else if (!at_end()) {
            return fail(start, "a line continuation must end its line");
        }
        any = true;
    }
}

// White space between nodes: newlines and line comments too.
bool Parser::skip_line_space()
{
    for (;;) {
        bool any = false;
        if (!skip_node_space(any))
            return false;
        if (const std::size_t n = newline_length()) {
            m_at += n;
        } else if (peek() == '/' && peek(1) == '/') {
            if (!skip_line_comment())
                return false;
        } else if (!any) {
            return true;
        }
    }
}


bool Parser::parse_nodes(std::size_t depth, std::uint32_t& first, std::uint32_t& count)
{
    const std::uint32_t block_start = m_pending.size();
    for (;;) {
        if (!skip_line_space())
            return false;
        if (at_end()) {
            if (depth > 0)
                return fail(m_at, "unclosed children block", "expected `}`");
            close_block(block_start, first, count);
            return true;
        }
        if (peek() == '}') {
            if (depth == 0)
                return fail(m_at, "unexpected `}`");
            close_block(block_start, first, count);
            return true;
        }
        bool ended_by_brace = false;
        if (!parse_node(depth, ended_by_brace))
            return false;
        if (ended_by_brace && depth == 0)
            return fail(m_at, "unexpected `}`");
    }
}

void Parser::close_block(std::uint32_t block_start, std::uint32_t& first, std::uint32_t& count)
{
    detail::Storage& out = *m_out;
    first = out.nodes.size();
    count = m_pending.size() - block_start;
    // The block's typed nodes are the last of the open blocks'.
    std::uint32_t types_start = m_pending_types.size();
    while (types_start > 0 && m_pending_types[types_start - 1].owner >= block_start)
        --types_start;
    for (std::uint32_t i = types_start; i < m_pending_types.size(); ++i) {
        Annotation annotation = m_pending_types[i];
        annotation.owner = first + (annotation.owner - block_start);
        out.node_types.push_back(annotation);
    }
    out.nodes.append(m_pending.begin() + block_start, count);
    m_pending.truncate(block_start);
    m_pending_types.truncate(types_start);
}

bool Parser::parse_type(TextSpan& type)
{
    const std::size_t start = m_at;
    ++m_at;
    bool any = false;
    if (!skip_node_space(any))
        return false;
    TextSpan name;
    bool is_string = false;
    if (!parse_string(name, is_string))
        return false;
    if (!is_string)
        return fail(m_at, "a type name expected");
    if (!skip_node_space(any))
        return false;
    if (peek() != ')')
        return fail(start, "unclosed type annotation", "expected `)`");
    ++m_at;
    type = name;
    return true;
}

bool Parser::parse_node(std::size_t depth, bool& ended_by_brace)
{
    if (peek() == '/' && peek(1) == '-') {
        m_at += 2;
        if (!skip_line_space())
            return false;
        if (at_end() || peek() == '}')
            return fail(m_at, "a slashdash must be followed by what it removes");
        // A removed node is parsed all the same, then dropped.
        const Mark before = mark();
        const bool parsed = parse_node_body(depth, ended_by_brace);
        roll_back(before);
        return parsed;
    }
    return parse_node_body(depth, ended_by_brace);
}

bool Parser::parse_node_body(std::size_t depth, bool& ended_by_brace)
{
    // The node's record stays at this index of the open blocks' nodes while
    // its children come and go above it.
    const std::uint32_t self = m_pending.size();
    m_pending.push_back({});
    m_pending[self].offset = static_cast<std::uint32_t>(m_at);
    if (peek() == '(') {
        TextSpan type;
        if (!parse_type(type))
            return false;
        bool any = false;
        if (!skip_node_space(any))
            return false;
        m_pending_types.push_back({ self, static_cast<std::uint32_t>(m_at), type });
    }
    const std::size_t name_offset = m_at;
    TextSpan name;
    bool is_string = false;
    if (!parse_string(name, is_string))
        return false;
    if (!is_string)
        return fail(name_offset, "a node name expected");
    m_pending[self].name = name;

    // Entries go straight to the document: all of a node's come before its
    // children block, so they lie side by side.
    const std::uint32_t first_entry = m_out->entries.size();
    m_pending[self].first_entry = first_entry;
    // After a children block only slashdashed children blocks may follow.
    enum class Stage { Entries, AfterRemovedChildren, AfterChildren } stage = Stage::Entries;
    const auto count_entries = [&] {
        if (stage == Stage::Entries)
            m_pending[self].entry_count = m_out->entries.size() - first_entry;
    };
    for (;;) {
        bool spaced = false;
        if (!skip_node_space(spaced))
            return false;
        if (at_end())
            break;
        const char c = peek();
        if (c == ';') {
            ++m_at;
            break;
        }
        if (const std::size_t n = newline_length()) {
            m_at += n;
            break;
        }
        if (c == '/' && peek(1) == '/') {
            if (!skip_line_comment())
                return false;
            break;
        }
        if (c == '}') {
            ended_by_brace = true;
            break;
        }
        if (c == '{') {
            if (stage == Stage::AfterChildren)
                return fail(m_at, "a node has only one children block");
            count_entries();
            const std::size_t open = m_at;
            std::uint32_t first = 0;
            std::uint32_t count = 0;
            if (!parse_children(depth, first, count))
                return false;
            NodeRecord& record = m_pending[self];
            record.children_offset = static_cast<std::uint32_t>(open);
            record.first_child = first;
            record.child_count = count;
            stage = Stage::AfterChildren;
            continue;
        }
        if (c == '/' && peek(1) == '-') {
            const std::size_t dash = m_at;
            m_at += 2;
            if (!skip_line_space())
                return false;
            if (peek() == '{') {
                count_entries();
                const Mark before = mark();
                std::uint32_t first = 0;
                std::uint32_t count = 0;
                const bool parsed = parse_children(depth, first, count);
                roll_back(before);
                if (!parsed)
                    return false;
                if (stage == Stage::Entries)
                    stage = Stage::AfterRemovedChildren;
                continue;
            }
            if (stage != Stage::Entries)
                return fail(m_at, "entries must come before the children block");
            if (at_end() || peek() == ';' || peek() == '}' || newline_length())
                return fail(dash, "a slashdash must be followed by what it removes");
            const Mark before = mark();
            const bool parsed = parse_entry();
            roll_back(before);
            if (!parsed)
                return false;
            continue;
        }
        if (stage != Stage::Entries)
            return fail(m_at, "entries must come before the children block");
        if (!spaced)
            return fail(m_at, "white space expected before an entry");
        if (!parse_entry())
            return false;
    }
    count_entries();
    return true;
}

bool Parser::parse_children(std::size_t depth, std::uint32_t& first, std::uint32_t& count)
{
    if (depth + 1 > max_nesting)
        return fail(m_at, "children nested too deeply");
    ++m_at;
    if (!parse_nodes(depth + 1, first, count))
        return false;
    ++m_at; // The closing brace.
    return true;
}

bool Parser::parse_entry()
{
    EntryRecord entry;
    entry.offset = static_cast<std::uint32_t>(m_at);
    TextSpan type;
    bool typed = false;
    const auto add = [&] {
        detail::Storage& out = *m_out;
        if (typed)
            out.entry_types.push_back({ out.entries.size(), 0, type });
        out.entries.push_back(entry);
        return true;
    };
    if (peek() == '(') {
        if (!parse_type(type))
            return false;
        typed = true;
        bool any = false;
        if (!skip_node_space(any))
            return false;
        const std::size_t value_at = m_at;
        if (!parse_value(entry))
            return false;
        // A type belongs to a value; "(t)key=value" is not a property.
        const std::size_t after = m_at;
        if (!skip_node_space(any))
            return false;
        if (peek() == '=')
            return fail(value_at, "a property's type goes on its value");
        m_at = after;
        return add();
    }
    if (starts_number() || starts_keyword()) {
        if (!parse_value(entry))
            return false;
        return add();
    }
    // A string may be a property's key: it becomes the value when no "="
    // follows.
    TextSpan key;
    bool is_string = false;
    if (!parse_string(key, is_string))
        return false;
    if (!is_string)
        return fail(m_at, "a value expected");
    const std::size_t after = m_at;
    bool any = false;
    if (!skip_node_space(any))
        return false;
    if (peek() != '=') {
        m_at = after;
        entry.kind = ValueKind::String;
        entry.payload = detail::pack(key);
        return add();
    }
    set_key(entry, key);
    ++m_at;
    if (!skip_node_space(any))
        return false;
    if (peek() == '(') {
        if (!parse_type(type))
            return false;
        typed = true;
        if (!skip_node_space(any))
            return false;
    }
    if (!parse_value(entry))
        return false;
    return add();
}

// Makes the entry about to be added a property with this key.
void Parser::set_key(EntryRecord& entry, TextSpan key)
{
    const std::uint32_t after_offset = key.start - entry.offset;
    if (!(key.start & detail::in_arena) && key.start >= entry.offset && after_offset < detail::name_elsewhere - 1
        && key.size <= detail::max_inline_name_size) {
        entry.name_form = after_offset + 1;
        entry.name_size = key.size;
        return;
    }
    entry.name_form = detail::name_elsewhere;
    m_out->long_names.push_back({ m_out->entries.size(), key });
}

// A value: a string, a number or a keyword.
bool Parser::parse_value(EntryRecord& entry)
{
    if (starts_number())
        return parse_number(entry);
    if (starts_keyword())
        return parse_keyword(entry);
    TextSpan text;
    bool is_string = false;
    if (!parse_string(text, is_string))
        return false;
    if (!is_string)
        return fail(m_at, "a value expected");
    entry.kind = ValueKind::String;
    entry.payload = detail::pack(text);
    return true;
}

// Any form of string; `is_string` stays false when the cursor holds none.
bool Parser::parse_string(TextSpan& out, bool& is_string)
{
    const char c = peek();
    if (c == '"') {
        is_string = true;
        return parse_quoted(out);
    }
    if (c == '#' && (peek(1) == '"' || peek(1) == '#')) {
        is_string = true;
        return parse_raw(out);
    }
    if (at_end())
        return true;
    if (is_digit(c) || ((c == '+' || c == '-') && is_digit(peek(1))))
        return true;
    if (static_cast<unsigned char>(c) < 0x80) {
        if (!byte_in(c, identifier_byte))
            return true;
    } else {
        Decoded d;
        if (!current(d))
            return false;
        if (is_non_identifier(d.character))
            return true;
    }
    is_string = true;
    return parse_identifier(out);
}

bool Parser::parse_identifier(TextSpan& out)
{
    const std::size_t start = m_at;
    for (;;) {
        // ASCII runs with the cursor in a register.
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        std::size_t at = m_at;
        while (at < size && byte_in(data[at], identifier_byte))
            ++at;
        m_at = at;
        if (at >= size || static_cast<unsigned char>(data[at]) < 0x80)
            break;
        const Decoded d = decode(m_text, m_at);
        if (d.character == invalid_character)
            return fail(m_at, "invalid UTF-8");
        if (is_non_identifier(d.character)) {
            if (is_disallowed(d.character))
                return fail(m_at, "a character that is not allowed here");
            break;
        }
        m_at += d.length;
    }
    const std::string_view text = m_text.substr(start, m_at - start);
    // Things that look like numbers or keywords must be quoted.
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i < text.size() && text[i] == '.')
        ++i;
    if (i < text.size() && is_digit(text[i]) && i > 0)
        return fail(start, "a number cannot hold letters", "invalid number");
    if (text.size() <= 5
        && (text == "true" || text == "false" || text == "null" || text == "inf" || text == "-inf" || text == "nan"))
        return fail(start, "a keyword needs its `#`");
    out = text_span(start, m_at);
    return true;
}

// A backslash before white space or newlines drops it and all of them; the
// cursor stays on the backslash when something else follows.
bool Parser::skip_escaped_whitespace()
{
    const std::size_t slash = m_at;
    const std::size_t after = slash + 1;
    m_at = after;
    for (;;) {
        if (const std::size_t n = space_length())
            m_at += n;
        else if (const std::size_t n = newline_length())
            m_at += n;
        else
            break;
    }
    if (m_at != after)
        return true;
    m_at = slash;
    return false;
}

// One escape after a backslash at `at` in [at, end), appended to `out`.
bool Parser::parse_escape(std::string& out, std::size_t& at, std::size_t end)
{
    const std::size_t start = at;
    ++at;
    if (at >= end)
        return fail(start, "unfinished escape");
    switch (m_text[at]) {
    case 'n': out.push_back('\n'); ++at; return true;
    case 'r': out.push_back('\r'); ++at; return true;
    case 't': out.push_back('\t'); ++at; return true;
    case '\\': out.push_back('\\'); ++at; return true;
    case '"': out.push_back('"'); ++at; return true;
    case 'b': out.push_back('\b'); ++at; return true;
    case 'f': out.push_back('\f'); ++at; return true;
    case 's': out.push_back(' '); ++at; return true;
    case 'u': {
        ++at;
        if (at >= end || m_text[at] != '{')
            return fail(start, "`\\u` needs `{`");
        ++at;
        char32_t value = 0;
        std::size_t digits = 0;
        while (at < end && hex_digit_value(m_text[at]) >= 0) {
            value = value * 16 + char32_t(hex_digit_value(m_text[at]));
            ++at;
            if (++digits > 6)
                return fail(start, "a unicode escape has at most six digits");
        }
        if (digits == 0 || at >= end || m_text[at] != '}')
            return fail(start, "malformed unicode escape");
        ++at;
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return fail(start, "a unicode escape must name a character");
        append_utf8(out, value);
        return true;
    }
    default:
        return fail(start, "unknown escape");
    }
}

// A quoted string, single- or multi-line, the cursor on its first quote.
bool Parser::parse_quoted(TextSpan& out)
{
    if (starts_with("\"\"\""))
        return parse_multi_line(out, 0);
    const std::size_t start = m_at;
    ++m_at;
    // Up to its first escape the value is the text itself; from there on it
    // is copied to the arena, `copied_to` marking how much of the text is.
    const std::size_t body = m_at;
    bool copying = false;
    std::size_t arena_start = 0;
    std::size_t copied_to = body;
    std::string& arena = m_out->arena;
    for (;;) {
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        std::size_t at = m_at;
        while (at < size && byte_in(data[at], quoted_byte))
            ++at;
        m_at = at;
        if (at_end())
            return fail(start, "unclosed string", "expected `\"`");
        const char c = m_text[m_at];
        if (c == '"') {
            if (copying) {
                arena.append(m_text.substr(copied_to, m_at - copied_to));
                out = arena_span(arena_start);
            } else {
                out = text_span(body, m_at);
            }
            ++m_at;
            return true;
        }
        if (c == '\\') {
            if (!copying) {
                copying = true;
                arena_start = arena.size();
            }
            arena.append(m_text.substr(copied_to, m_at - copied_to));
            if (!skip_escaped_whitespace() && !parse_escape(arena, m_at, m_text.size()))
                return false;
            copied_to = m_at;
            continue;
        }
        if (newline_length())
            return fail(m_at, "a quoted string cannot hold a newline; use `\\n` or `\"\"\"`");
        Decoded d;
        if (!current(d))
            return false;
        m_at += d.length;
    }
}

// A multi-line string, quoted (hashes == 0) or raw, the cursor on its first
// quote. The body is split into lines, whitespace escapes resolved first; the
// last line gives the indent that every other non-blank line must begin with.
bool Parser::parse_multi_line(TextSpan& out, std::size_t hashes)
{
    const bool raw = hashes > 0;
    const std::size_t start = m_at;
    m_at += 3;
    const std::size_t first_newline = newline_length();
    if (!first_newline)
        return fail(start, "a multi-line string begins with a newline after `\"\"\"`");
    m_at += first_newline;

    // Lines of the body with literal newlines normalised; escapes other than
    // whitespace escapes stay as written until the dedent is done.
    std::vector<std::string> lines(1);
    for (;;) {
        if (at_end())
            return fail(start, "unclosed multi-line string", "expected `\"\"\"`");
        const char c = m_text[m_at];
        if (c == '"' && starts_with("\"\"\"")) {
            bool closes = true;
            for (std::size_t i = 0; i < hashes; ++i)
                if (peek(3 + i) != '#')
                    closes = false;
            if (closes) {
                m_at += 3 + hashes;
                break;
            }
        }
        if (const std::size_t n = newline_length()) {
            m_at += n;
            lines.emplace_back();
            continue;
        }
        if (c == '\\' && !raw) {
            if (skip_escaped_whitespace())
                continue;
            const std::size_t slash = m_at;
            ++m_at;
            if (at_end())
                return fail(slash, "unfinished escape");
            // Keep the escape and the character it escapes for later.
            Decoded d;
            if (!current(d))
                return false;
            lines.back().append(m_text.substr(slash, 1 + d.length));
            m_at += d.length;
            continue;
        }
        Decoded d;
        if (!current(d))
            return false;
        lines.back().append(m_text.substr(m_at, d.length));
        m_at += d.length;
    }

    const std::string& indent = lines.back();
    const auto all_space = [](std::string_view line) {
        for (std::size_t i = 0; i < line.size();) {
            const Decoded d = decode(line, i);
            if (!is_space(d.character))
                return false;
            i += d.length;
        }
        return true;
    };
    if (!all_space(indent))
        return fail(start, "the closing `\"\"\"` of a multi-line string must stand on its own line");
    std::string body;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (i > 0)
            body.push_back('\n');
        const std::string& line = lines[i];
        if (all_space(line))
            continue;
        if (line.compare(0, indent.size(), indent) != 0)
            return fail(start, "each line of a multi-line string must begin with the closing line's indent");
        body.append(line, indent.size());
    }
    std::string& arena = m_out->arena;
    const std::size_t arena_start = arena.size();
    if (raw) {
        arena.append(body);
        out = arena_span(arena_start);
        return true;
    }
    // Now the remaining escapes. Offsets of faults point at the string.
    arena.reserve(arena.size() + body.size());
    const std::string_view saved = m_text;
    const std::size_t saved_at = m_at;
    m_text = body;
    std::size_t at = 0;
    bool ok = true;
    while (at < body.size()) {
        if (body[at] == '\\') {
            if (!parse_escape(arena, at, body.size())) {
                ok = false;
                break;
            }
        } else {
            arena.push_back(body[at++]);
        }
    }
    m_text = saved;
    m_at = saved_at;
    if (!ok) {
        m_error.diagnostics.back().offset = start;
        return false;
    }
    out = arena_span(arena_start);
    return true;
}

// A raw string: hashes, quotes, a body without escapes, quotes, as many hashes.
bool Parser::parse_raw(TextSpan& out)
{
    const std::size_t start = m_at;
    std::size_t hashes = 0;
    while (peek() == '#') {
        ++hashes;
        ++m_at;
    }
    if (peek() != '"')
        return fail(start, "a raw string needs `\"` after its `#`");
    if (starts_with("\"\"\""))
        return parse_multi_line(out, hashes);
    ++m_at;
    const std::size_t body = m_at;
    for (;;) {
        if (at_end())
            return fail(start, "unclosed raw string");
        const char c = m_text[m_at];
        if (c == '"') {
            std::size_t i = 0;
            while (i < hashes && peek(1 + i) == '#')
                ++i;
            if (i == hashes) {
                out = text_span(body, m_at);
                m_at += 1 + hashes;
                return true;
            }
        }
        if (newline_length())
            return fail(m_at, "a raw string cannot hold a newline; use `#\"\"\"`");
        if (byte_in(c, printable_byte)) {
            ++m_at;
            continue;
        }
        Decoded d;
        if (!current(d))
            return false;
        m_at += d.length;
    }
}

// #true, #false, #null, #inf, #-inf, #nan.
bool Parser::parse_keyword(EntryRecord& out)
{
    const std::size_t start = m_at;
    ++m_at;
    while (!at_end()) {
        if (!byte_in(m_text[m_at], identifier_byte))
            break;
        ++m_at;
    }
    if (m_at < m_text.size() && static_cast<unsigned char>(m_text[m_at]) >= 0x80) {
        const Decoded d = decode(m_text, m_at);
        if (d.character == invalid_character || !is_non_identifier(d.character))
            return fail(start, "unknown keyword");
    }
    const std::string_view word = m_text.substr(start, m_at - start);
    if (word == "#true") {
        out.kind = ValueKind::True;
    } else if (word == "#false") {
        out.kind = ValueKind::False;
    } else if (word == "#null") {
        out.kind = ValueKind::Null;
    } else if (word == "#inf" || word == "#-inf" || word == "#nan") {
        const std::size_t text_start = m_out->arena.size();
        m_out->arena.append(word);
        add_float(out, word == "#inf" ? HUGE_VAL : word == "#-inf" ? -HUGE_VAL : std::nan(""), text_start);
    } else {
        return fail(start, "unknown keyword");
    }
    return true;
}

// The float whose text the arena holds from `text_start` on.
void Parser::add_float(EntryRecord& out, double value, std::size_t text_start)
{
    out.kind = ValueKind::Float;
    out.payload = m_out->floats.size();
    m_out->floats.push_back({ value, arena_span(text_start) });
}

// Takes digits and underscores after a first digit; false when the first is
// not a digit of the radix.
std::size_t scan_digits(std::string_view text, std::size_t at, int radix)
{
    const auto ok = [&](char c) {
        const int v = hex_digit_value(c);
        return v >= 0 && v < radix;
    };
    if (at >= text.size() || !ok(text[at]))
        return at;
    ++at;
    while (at < text.size() && (text[at] == '_' || ok(text[at])))
        ++at;
    return at;
}

bool Parser::parse_number(EntryRecord& out)
{
    const std::size_t start = m_at;
    // Plain decimal digits, nearly every number there is, in one pass when
    // a byte that cannot continue a number ends them: up to 19 digits
    // always fit in 64 bits.
    {
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        const bool negative = data[start] == '-';
        const std::size_t first = start + (data[start] == '-' || data[start] == '+' ? 1 : 0);
        std::uint64_t value = 0;
        std::size_t at = first;
        while (at < size && at - first < 19 && is_digit(data[at]))
            value = value * 10 + std::uint64_t(data[at++] - '0');
        if (at > first && (at == size || (static_cast<unsigned char>(data[at]) < 0x80 && !byte_in(data[at], identifier_byte)))) {
            m_at = at;
            out.kind = ValueKind::Integer;
            out.negative = negative && value != 0;
            out.payload = value;
            return true;
        }
    }
    // A number runs to the first character that cannot continue an identifier.
    std::size_t end = m_at;
    while (end < m_text.size()) {
        const char c = m_text[end];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (!byte_in(c, identifier_byte))
                break;
            ++end;
            continue;
        }
        const Decoded d = decode(m_text, end);
        if (d.character == invalid_character || is_non_identifier(d.character))
            break;
        end += d.length;
    }
    const std::string_view text = m_text.substr(start, end - start);
    m_at = end;
    const auto invalid = [&] { return fail(start, "invalid number"); };
    // Wide integers cost time quadratic in their length.
    if (text.size() > max_number_length)
        return fail(start, "number too long");

    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'o' || text[i + 1] == 'b')) {
        const int radix = text[i + 1] == 'x' ? 16 : text[i + 1] == 'o' ? 8 : 2;
        const std::size_t digits = i + 2;
        const std::size_t digits_end = scan_digits(text, digits, radix);
        if (digits_end == digits || digits_end != text.size())
            return invalid();
        add_integer(out, text.substr(digits), radix, negative);
        return true;
    }
    const std::size_t whole_end = scan_digits(text, i, 10);
    if (whole_end == i)
        return invalid();
    std::size_t at = whole_end;
    std::string_view fraction;
    std::string_view exponent;
    bool exponent_negative = false;
    bool is_float = false;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_end = scan_digits(text, at + 1, 10);
        if (fraction_end == at + 1)
            return invalid();
        fraction = text.substr(at + 1, fraction_end - at - 1);
        at = fraction_end;
        is_float = true;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            exponent_negative = text[at] == '-';
            ++at;
        }
        const std::size_t exponent_end = scan_digits(text, at, 10);
        if (exponent_end == at)
            return invalid();
        exponent = text.substr(at, exponent_end - at);
        at = exponent_end;
        is_float = true;
    }
    if (at != text.size())
        return invalid();
    const std::string_view whole = text.substr(i, whole_end - i);
    if (!is_float) {
        add_integer(out, whole, 10, negative);
        return true;
    }
    // The simplest decimal form: no underscores, no leading zeros, the
    // exponent signed.
    std::string& arena = m_out->arena;
    const auto append_digits = [&arena](std::string_view digits, bool strip_zeros) {
        const std::size_t first = arena.size();
        for (const char c : digits)
            if (c != '_')
                arena.push_back(c);
        if (strip_zeros) {
            std::size_t zeros = first;
            while (zeros + 1 < arena.size() && arena[zeros] == '0')
                ++zeros;
            arena.erase(first, zeros - first);
        }
    };
    const std::size_t text_start = arena.size();
    if (negative)
        arena.push_back('-');
    append_digits(whole, true);
    if (!fraction.empty()) {
        arena.push_back('.');
        append_digits(fraction, false);
    }
    if (!exponent.empty()) {
        arena += exponent_negative ? "E-" : "E+";
        append_digits(exponent, true);
    }
    double value = 0;
    const char* first = arena.data() + text_start;
    const char* last = arena.data() + arena.size();
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range one way or the other: tell by the exponent's sign.
        const double magnitude = exponent_negative ? 0.0 : HUGE_VAL;
        value = negative ? -magnitude : magnitude;
    }
    add_float(out, value, text_start);
    return true;
}


void Parser::add_integer(EntryRecord& out, std::string_view digits, int radix, bool negative)
{
    std::string& arena = m_out->arena;
    const std::size_t start = arena.size();
    std::uint64_t magnitude = 0;
    bool below_zero = false;
    if (make_integer(below_zero, magnitude, arena, digits, radix, negative)) {
        out.kind = ValueKind::WideInteger;
        out.payload = detail::pack(arena_span(start));
    } else {
        out.kind = ValueKind::Integer;
        out.payload = magnitude;
    }
    out.negative = below_zero;
}

} // namespace

std::expected<Document, SyntaxError> parse(std::string_view text)
{
    return Parser(text).run();
}

} // namespace qm::content::kdl
