/*
 * Turns the document model back into KDL text. The printing functions start an empty string and
 * pass it to helpers that append to it, so a whole document grows in one buffer. append_nodes
 * walks the tree and calls itself for children blocks. Names, keys, types and string values go
 * through append_string, which asks is_identifier whether they can stand bare and otherwise calls
 * append_quoted. No state is kept between calls.
 */
#include "content/format/kdl_print.h"

#include "content/format/kdl_characters.h"

#include <algorithm>
#include <charconv>

namespace qm::content::kdl {

namespace {

void append_quoted(std::string& out, std::string_view text, ControlEscapes style)
{
    const bool letters = style == ControlEscapes::Letters;
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Printable ASCII other than the quote and the backslash is copied byte by byte; the rest
        // needs decoding, since an escape names a whole code point.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out.push_back(text[i++]);
            continue;
        }
        const Decoded d = decode(text, i);
        const char32_t c = d.character;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (letters && c == '\b') {
                out += "\\b";
            } else if (letters && c == '\f') {
                out += "\\f";
            } else if (letters && c == '\r') {
                out += "\\r";
            } else if (c == invalid_character) {
                // Must be tested before the last branch: invalid_character is in none of the
                // classes below, so the malformed byte would be copied raw. Each such byte becomes
                // one U+FFFD escape.
                out += "\\u{fffd}";
            } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_newline(c) || is_disallowed(c)) {
                char digits[16];
                // The cast is needed because to_chars has no overload for char32_t. It writes no
                // terminator, so r.ptr marks the end: U+0085 gives the digits 85.
                const auto r = std::to_chars(digits, digits + sizeof digits, std::uint32_t(c), 16);
                out += "\\u{";
                out.append(digits, r.ptr);
                out += "}";
            } else {
                out.append(text.substr(i, d.length));
            }
        }
        // Every case of the switch ends here; the length is at least 1, so the loop advances on
        // malformed input too.
        i += d.length;
    }
    out.push_back('"');
}

void append_string(std::string& out, std::string_view text)
{
    if (is_identifier(text))
        out.append(text);
    else
        append_quoted(out, text, ControlEscapes::Letters);
}

void append_data(std::string& out, const Data& data)
{
    if (const auto* s = std::get_if<std::string_view>(&data)) {
        append_string(out, *s);
    } else if (const auto* i = std::get_if<Integer>(&data)) {
        // The sign is kept apart from the magnitude, and format_magnitude leaves it out.
        if (i->negative)
            out.push_back('-');
        out += format_magnitude(*i);
    } else if (const auto* f = std::get_if<Float>(&data)) {
        // Uses the kept text and not the double, so digits beyond double precision survive and an
        // out-of-range number does not turn into #inf.
        out += f->text;
    } else if (const auto* b = std::get_if<bool>(&data)) {
        out += *b ? "#true" : "#false";
    } else {
        out += "#null";
    }
}

void append_type(std::string& out, std::optional<std::string_view> type)
{
    if (type) {
        out.push_back('(');
        append_string(out, *type);
        out.push_back(')');
    }
}

// The annotation belongs to the value, so for a property it follows the equals sign: key=(u8)5.
void append_value(std::string& out, Entry entry)
{
    append_type(out, entry.type());
    append_data(out, entry.data());
}

// Each level of children costs one level of recursion; the parser's max_nesting bounds that for
// parsed documents.
void append_nodes(std::string& out, NodeRange nodes, std::size_t depth)
{
    struct Property {
        std::string_view key;
        Entry entry;
    };
    // Shared by the nodes of this level to reuse its memory. Nested calls have their own, so
    // recursion cannot disturb it.
    std::vector<Property> properties;
    for (const Node node : nodes) {
        out.append(depth * 4, ' ');
        append_type(out, node.type());
        append_string(out, node.name());
        properties.clear();
        for (const Entry entry : node.entries()) {
            if (const auto key = entry.name()) {
                // Properties wait until the arguments are written, so `n x=1 5` prints as `n 5
                // x=1`.
                properties.push_back({ *key, entry });
                continue;
            }
            out.push_back(' ');
            append_value(out, entry);
        }
        // The last of equal keys wins: a stable sort keeps text order among
        // equals, so the last of each run is the one to print.
        std::stable_sort(properties.begin(), properties.end(),
            [](const Property& a, const Property& b) { return a.key < b.key; });
        // With b=1 a=2 b=3 the sorted order is a=2, b=1, b=3; b=1 is skipped because its neighbour
        // has the same key, leaving a=2 b=3.
        for (std::size_t p = 0; p < properties.size(); ++p) {
            if (p + 1 < properties.size() && properties[p + 1].key == properties[p].key)
                continue;
            out.push_back(' ');
            append_string(out, properties[p].key);
            out.push_back('=');
            append_value(out, properties[p].entry);
        }
        if (!node.children().empty()) {
            out += " {\n";
            append_nodes(out, node.children(), depth + 1);
            out.append(depth * 4, ' ');
            out.push_back('}');
        }
        out.push_back('\n');
    }
}

} // namespace

std::string print_canonical(const Document& document)
{
    // An empty document is still one empty line.
    if (document.nodes().empty())
        return "\n";
    std::string out;
    append_nodes(out, document.nodes(), 0);
    return out;
}

std::string format_magnitude(const Integer& integer)
{
    if (!integer.wide.empty())
        return std::string(integer.wide);
    // The largest 64-bit value has 20 digits, so the buffer always suffices.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, integer.magnitude);
    return std::string(digits, r.ptr);
}

std::string format_value(const Data& data)
{
    std::string out;
    append_data(out, data);
    return out;
}

std::string format_string(std::string_view text)
{
    std::string out;
    append_string(out, text);
    return out;
}

std::string quote(std::string_view text, ControlEscapes style)
{
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text, style);
    return out;
}

bool is_identifier(std::string_view text)
{
    if (text.empty())
        return false;
    // These consist of identifier characters, so the scan below would accept them, but KDL
    // reserves the words.
    if (text == "true" || text == "false" || text == "null" || text == "inf" || text == "-inf" || text == "nan")
        return false;
    if (is_digit(text[0]))
        return false;
    // Skips an optional sign and then an optional dot to refuse what looks like a number: -5, .5
    // and +.5 need quotes, while -, -a and .a may stay bare.
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i < text.size() && text[i] == '.')
        ++i;
    if (i > 0 && i < text.size() && is_digit(text[i]))
        return false;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode(text, at);
        // The invalid mark is tested by itself because is_non_identifier does not cover it.
        if (d.character == invalid_character || is_non_identifier(d.character))
            return false;
        at += d.length;
    }
    return true;
}

} // namespace qm::content::kdl
