#include "content/format/kdl.h"

#include "content/format/kdl_characters.h"
#include "content/hex.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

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

// Builds an integer from digits of one radix, skipping underscores, into
// the value that will hold it.
void make_integer(Integer& result, std::string_view digits, int radix, bool negative)
{
    // Up to 19 decimal digits always fit.
    if (radix == 10 && digits.size() <= 19) {
        std::uint64_t value = 0;
        for (const char c : digits)
            if (c != '_')
                value = value * 10 + std::uint64_t(c - '0');
        result.negative = negative && value != 0;
        result.magnitude = value;
        return;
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
    if (i < digits.size()) {
        std::vector<std::uint32_t> limbs { static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32) };
        for (; i < digits.size(); ++i)
            if (digits[i] != '_')
                multiply_add(limbs, std::uint32_t(radix), std::uint32_t(hex_digit_value(digits[i])));
        result.wide = limbs_to_decimal(std::move(limbs));
    }
    result.magnitude = value;
    result.negative = negative && (value != 0 || !result.wide.empty());
}

// [SECTION] Parser

// Nodes and entries under construction. The elements stay alive between
// uses, so that taking one resets the few fields a parse sets instead of
// building it anew, which clears every byte of it first.
template <typename T>
struct ReusedList {
    std::vector<T> items; // Live elements; those past `count` wait for reuse.
    std::size_t count = 0; // Elements in use.
};

void reset(Entry& entry)
{
    entry.name.reset();
    entry.value.type.reset();
    if (std::string* const text = std::get_if<std::string>(&entry.value.data))
        text->clear();
    else
        entry.value.data.emplace<std::string>();
    entry.offset = 0;
}

void reset(Node& node)
{
    node.type.reset();
    node.name.clear();
    node.entries.clear();
    node.children.clear();
    node.offset = 0;
    node.name_offset = 0;
    node.children_offset.reset();
}

template <typename T>
T& take(ReusedList<T>& list)
{
    if (list.count == list.items.size()) {
        ++list.count;
        return list.items.emplace_back();
    }
    T& item = list.items[list.count++];
    reset(item);
    return item;
}

// Moves the elements in use to the end of `out` and empties the list.
template <typename T>
void move_into(std::vector<T>& out, ReusedList<T>& list)
{
    const auto first = list.items.begin();
    out.insert(out.end(), std::make_move_iterator(first), std::make_move_iterator(first + std::ptrdiff_t(list.count)));
    list.count = 0;
}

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

    bool parse_nodes(std::vector<Node>& out, std::size_t depth);
    bool parse_node(std::vector<Node>& out, std::size_t depth, bool& ended_by_brace);
    bool parse_node_body(Node& node, std::size_t depth, bool& ended_by_brace, bool slashdash);
    bool parse_type(std::optional<std::string>& type);
    bool parse_children(Node& node, std::size_t depth);
    bool parse_entry(ReusedList<Entry>& out);

    enum class Token { String, Value };
    bool parse_token(Data& data, Token& kind);
    bool starts_number() const
    {
        const char c = peek();
        return is_digit(c) || ((c == '+' || c == '-') && is_digit(peek(1)));
    }
    bool starts_keyword() const { return peek() == '#' && peek(1) != '"' && peek(1) != '#'; }
    bool parse_string(std::string& out, bool& is_string);
    bool parse_identifier(std::string& out);
    bool parse_quoted(std::string& out);
    bool parse_multi_line(std::string& out, std::size_t hashes);
    bool parse_raw(std::string& out);
    bool parse_number(Data& out);
    bool parse_keyword(Data& out);
    bool parse_escape(std::string& out, std::size_t& at, std::size_t end);
    bool skip_escaped_whitespace();

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_failed = false;
    SyntaxError m_error;
    // Child nodes and entries collect here first, one list per depth, so
    // that each children block and entry list is allocated once at its
    // final size instead of growing; removed entries are parsed into a list
    // of their own and dropped.
    ReusedList<Entry> m_removed_entries;
    std::vector<ReusedList<Node>> m_nodes;
    std::vector<ReusedList<Entry>> m_entries;
};

std::expected<Document, SyntaxError> Parser::run()
{
    if (starts_with("\xEF\xBB\xBF"))
        m_at = 3;
    m_nodes.resize(max_nesting + 1);
    m_entries.resize(max_nesting + 1);
    Document document;
    if (!parse_nodes(document.nodes, 0) || m_failed)
        return std::unexpected(std::move(m_error));
    return document;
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

bool Parser::parse_nodes(std::vector<Node>& out, std::size_t depth)
{
    // The top level grows in place; a children block moves its nodes over
    // once it is complete.
    m_nodes[depth].count = 0;
    for (;;) {
        if (!skip_line_space())
            return false;
        if (at_end()) {
            if (depth > 0)
                return fail(m_at, "unclosed children block", "expected `}`");
            return true;
        }
        if (peek() == '}') {
            if (depth == 0)
                return fail(m_at, "unexpected `}`");
            move_into(out, m_nodes[depth]);
            return true;
        }
        bool ended_by_brace = false;
        if (!parse_node(out, depth, ended_by_brace))
            return false;
        if (ended_by_brace && depth == 0)
            return fail(m_at, "unexpected `}`");
    }
}

bool Parser::parse_type(std::optional<std::string>& type)
{
    const std::size_t start = m_at;
    ++m_at;
    bool any = false;
    if (!skip_node_space(any))
        return false;
    std::string name;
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
    type = std::move(name);
    return true;
}

bool Parser::parse_node(std::vector<Node>& out, std::size_t depth, bool& ended_by_brace)
{
    bool slashdash = false;
    if (peek() == '/' && peek(1) == '-') {
        slashdash = true;
        m_at += 2;
        if (!skip_line_space())
            return false;
        if (at_end() || peek() == '}')
            return fail(m_at, "a slashdash must be followed by what it removes");
        // A removed node is parsed all the same, into a node of its own;
        // only here, since building one costs a clearing of all its bytes.
        Node removed;
        return parse_node_body(removed, depth, ended_by_brace, slashdash);
    }
    return parse_node_body(depth == 0 ? out.emplace_back() : take(m_nodes[depth]), depth, ended_by_brace, slashdash);
}

bool Parser::parse_node_body(Node& node, std::size_t depth, bool& ended_by_brace, bool slashdash)
{
    node.offset = m_at;
    if (peek() == '(') {
        if (!parse_type(node.type))
            return false;
        bool any = false;
        if (!skip_node_space(any))
            return false;
    }
    node.name_offset = m_at;
    bool is_string = false;
    if (!parse_string(node.name, is_string))
        return false;
    if (!is_string)
        return fail(node.name_offset, "a node name expected");

    ReusedList<Entry>& entries = m_entries[depth];
    entries.count = 0;
    // After a children block only slashdashed children blocks may follow.
    enum class Stage { Entries, AfterRemovedChildren, AfterChildren } stage = Stage::Entries;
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
            if (!parse_children(node, depth))
                return false;
            stage = Stage::AfterChildren;
            continue;
        }
        if (c == '/' && peek(1) == '-') {
            const std::size_t dash = m_at;
            m_at += 2;
            if (!skip_line_space())
                return false;
            if (peek() == '{') {
                Node removed;
                if (!parse_children(removed, depth))
                    return false;
                if (stage == Stage::Entries)
                    stage = Stage::AfterRemovedChildren;
                continue;
            }
            if (stage != Stage::Entries)
                return fail(m_at, "entries must come before the children block");
            if (at_end() || peek() == ';' || peek() == '}' || newline_length())
                return fail(dash, "a slashdash must be followed by what it removes");
            m_removed_entries.count = 0;
            if (!parse_entry(m_removed_entries))
                return false;
            continue;
        }
        if (stage != Stage::Entries)
            return fail(m_at, "entries must come before the children block");
        if (!spaced)
            return fail(m_at, "white space expected before an entry");
        if (!parse_entry(entries))
            return false;
    }
    if (!slashdash && entries.count > 0)
        move_into(node.entries, entries);
    return true;
}


bool Parser::parse_children(Node& node, std::size_t depth)
{
    if (depth + 1 > max_nesting)
        return fail(m_at, "children nested too deeply");
    const std::size_t open = m_at;
    ++m_at;
    node.children_offset = open;
    if (!parse_nodes(node.children, depth + 1))
        return false;
    ++m_at; // The closing brace.
    return true;
}

bool Parser::parse_entry(ReusedList<Entry>& out)
{
    Entry& entry = take(out);
    entry.offset = m_at;
    if (peek() == '(') {
        if (!parse_type(entry.value.type))
            return false;
        bool any = false;
        if (!skip_node_space(any))
            return false;
        Token kind;
        const std::size_t value_at = m_at;
        if (!parse_token(entry.value.data, kind))
            return false;
        // A type belongs to a value; "(t)key=value" is not a property.
        const std::size_t after = m_at;
        if (!skip_node_space(any))
            return false;
        if (peek() == '=')
            return fail(value_at, "a property's type goes on its value");
        m_at = after;
        return true;
    }
    Token kind;
    if (starts_number() || starts_keyword())
        return parse_token(entry.value.data, kind);
    // A string may be a property's key: it is read straight into the name
    // and moved over to the value when no "=" follows.
    std::string& key = entry.name.emplace();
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
        std::get<std::string>(entry.value.data) = std::move(key);
        entry.name.reset();
        return true;
    }
    ++m_at;
    if (!skip_node_space(any))
        return false;
    if (peek() == '(') {
        if (!parse_type(entry.value.type))
            return false;
        if (!skip_node_space(any))
            return false;
    }
    return parse_token(entry.value.data, kind);
}

// A value: a string, a number or a keyword.
bool Parser::parse_token(Data& data, Token& kind)
{
    if (starts_number()) {
        kind = Token::Value;
        return parse_number(data);
    }
    if (starts_keyword()) {
        kind = Token::Value;
        return parse_keyword(data);
    }
    std::string& text = data.emplace<std::string>();
    bool is_string = false;
    if (!parse_string(text, is_string))
        return false;
    if (!is_string)
        return fail(m_at, "a value expected");
    kind = Token::String;
    return true;
}

// Any form of string; `is_string` stays false when the cursor holds none.
bool Parser::parse_string(std::string& out, bool& is_string)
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

bool Parser::parse_identifier(std::string& out)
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
    out.assign(text);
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
bool Parser::parse_quoted(std::string& out)
{
    if (starts_with("\"\"\""))
        return parse_multi_line(out, 0);
    const std::size_t start = m_at;
    ++m_at;
    for (;;) {
        // Copy plain runs in one go.
        const std::size_t run = m_at;
        const char* const data = m_text.data();
        const std::size_t size = m_text.size();
        std::size_t at = run;
        while (at < size && byte_in(data[at], quoted_byte))
            ++at;
        m_at = at;
        out.append(data + run, at - run);
        if (at_end())
            return fail(start, "unclosed string", "expected `\"`");
        const char c = m_text[m_at];
        if (c == '"') {
            ++m_at;
            return true;
        }
        if (c == '\\') {
            if (skip_escaped_whitespace())
                continue;
            if (!parse_escape(out, m_at, m_text.size()))
                return false;
            continue;
        }
        if (newline_length())
            return fail(m_at, "a quoted string cannot hold a newline; use `\\n` or `\"\"\"`");
        Decoded d;
        if (!current(d))
            return false;
        out.append(m_text.substr(m_at, d.length));
        m_at += d.length;
    }
}

// A multi-line string, quoted (hashes == 0) or raw, the cursor on its first
// quote. The body is split into lines, whitespace escapes resolved first; the
// last line gives the indent that every other non-blank line must begin with.
bool Parser::parse_multi_line(std::string& out, std::size_t hashes)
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
    if (raw) {
        out = std::move(body);
        return true;
    }
    // Now the remaining escapes. Offsets of faults point at the string.
    out.clear();
    out.reserve(body.size());
    const std::string_view saved = m_text;
    const std::size_t saved_at = m_at;
    m_text = body;
    std::size_t at = 0;
    bool ok = true;
    while (at < body.size()) {
        if (body[at] == '\\') {
            if (!parse_escape(out, at, body.size())) {
                ok = false;
                break;
            }
        } else {
            out.push_back(body[at++]);
        }
    }
    m_text = saved;
    m_at = saved_at;
    if (!ok)
        m_error.diagnostics.back().offset = start;
    return ok;
}

// A raw string: hashes, quotes, a body without escapes, quotes, as many hashes.
bool Parser::parse_raw(std::string& out)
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
                out.assign(m_text.substr(body, m_at - body));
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
bool Parser::parse_keyword(Data& out)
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
    if (word == "#true")
        out = true;
    else if (word == "#false")
        out = false;
    else if (word == "#null")
        out = Null {};
    else if (word == "#inf")
        out = Float { HUGE_VAL, "#inf" };
    else if (word == "#-inf")
        out = Float { -HUGE_VAL, "#-inf" };
    else if (word == "#nan")
        out = Float { std::nan(""), "#nan" };
    else
        return fail(start, "unknown keyword");
    return true;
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

bool Parser::parse_number(Data& out)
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
            Integer& integer = out.emplace<Integer>();
            integer.negative = negative && value != 0;
            integer.magnitude = value;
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
        make_integer(out.emplace<Integer>(), text.substr(digits), radix, negative);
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
        make_integer(out.emplace<Integer>(), whole, 10, negative);
        return true;
    }
    // The simplest decimal form: no underscores, no leading zeros, the
    // exponent signed.
    const auto append_digits = [](std::string& s, std::string_view digits, bool strip_zeros) {
        std::size_t first = s.size();
        for (const char c : digits)
            if (c != '_')
                s.push_back(c);
        if (strip_zeros) {
            std::size_t zeros = first;
            while (zeros + 1 < s.size() && s[zeros] == '0')
                ++zeros;
            s.erase(first, zeros - first);
        }
    };
    Float number;
    if (negative)
        number.text.push_back('-');
    append_digits(number.text, whole, true);
    if (!fraction.empty()) {
        number.text.push_back('.');
        append_digits(number.text, fraction, false);
    }
    if (!exponent.empty()) {
        number.text += exponent_negative ? "E-" : "E+";
        append_digits(number.text, exponent, true);
    }
    const char* first = number.text.data();
    const char* last = first + number.text.size();
    const auto result = std::from_chars(first, last, number.value);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range one way or the other: tell by the exponent's sign.
        const double magnitude = exponent_negative ? 0.0 : HUGE_VAL;
        number.value = negative ? -magnitude : magnitude;
    }
    out = std::move(number);
    return true;
}

} // namespace

std::expected<Document, SyntaxError> parse(std::string_view text)
{
    return Parser(text).run();
}

bool is_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const Decoded d = decode(bytes, at);
        if (d.character == invalid_character)
            return false;
        at += d.length;
    }
    return true;
}

} // namespace qm::content::kdl
