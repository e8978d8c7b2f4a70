/*
 * Turns a file into a checked `Source`, parses it into a KDL document, and gives readers the steps
 * for taking a node's entries apart. The `NodeReader` is the shared state: the taking functions
 * set its `used` flags, and the finishing functions look for a flag still unset, so they must run
 * after everything wanted has been taken. Values are then checked for type and range. Failures
 * come back as `ContentError` values, and `error_at` turns byte offsets into lines and columns.
 */
#include "content/format/document.h"

#include "content/files.h"
#include "types/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace qm::content {

namespace {

// Larger files are refused rather than read into memory: no content or
// settings file comes near this.
constexpr std::size_t max_source_size = std::size_t(1) << 30;

// A property's offset is that of its key, so a fault in its value is reported where the key
// starts, not at the value.
ContentError error_at_entry(const SourceEntry& entry, std::string message)
{
    return error_at(*entry.source, entry.entry.offset(), std::move(message));
}

// The sign is held apart from the magnitude, so it is put in front here.
std::string format_integer(const kdl::Integer& integer)
{
    return (integer.negative ? "-" : "") + kdl::format_magnitude(integer);
}

// The integer as a wide number, or nothing when it exceeds even that.
std::optional<__int128> integer_value(const kdl::Integer& integer)
{
    // `wide` is filled only when the number outgrew 64 bits, and `magnitude` is then 0; without
    // this test such a number would pass as zero.
    if (!integer.wide.empty())
        return std::nullopt;
    // Widened before negating: a full 64-bit magnitude such as 18446744073709551615 has no
    // negative in 64 bits but does in 128.
    const __int128 magnitude = integer.magnitude;
    return integer.negative ? -magnitude : magnitude;
}

} // namespace

std::string describe_content_error(const ContentError& error)
{
    if (error.position)
        return fmt::format("{}:{}:{}: {}", error.name, error.position->first, error.position->second, error.message);
    return fmt::format("{}: {}", error.name, error.message);
}

ContentResult<Source> read_source(const std::string& path)
{
    const auto failure = [&](std::string message) {
        return std::unexpected(ContentError { path, std::nullopt, std::move(message) });
    };
    auto bytes = read_file_bytes(path, max_source_size);
    if (!bytes)
        return failure(bytes.error().text());
    Source source { path, std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) };
    if (!qm::is_valid_utf8(source.text))
        return failure("not valid UTF-8");
    return source;
}

ContentResult<kdl::Document> parse_source(const Source& source)
{
    auto document = kdl::parse(source.text);
    if (!document)
        return std::unexpected(syntax_error_in(source, document.error()));
    return std::move(*document);
}

ContentError syntax_error_in(const Source& source, const kdl::SyntaxError& error)
{
    if (error.diagnostics.empty())
        return error_at(source, 0, "not KDL");
    // Only the first diagnostic is reported, since the error type has room for one position.
    const kdl::Diagnostic& first = error.diagnostics.front();
    std::string message = !first.message.empty() ? first.message : !first.label.empty() ? first.label : "not KDL";
    return error_at(source, first.offset, std::move(message));
}

ContentError error_in(const Source& source, std::string message)
{
    return ContentError { source.name, std::nullopt, std::move(message) };
}

ContentError error_at(const Source& source, std::size_t offset, std::string message)
{
    const std::string_view text = source.text;
    offset = std::min(offset, text.size());
    // UTF-8 continuation bytes have the form 10xxxxxx. An offset equal to the size names the end
    // of the text and has no byte to look at, hence the bound.
    while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        --offset;
    std::uint64_t line = 1;
    std::size_t line_start = 0;
    // Only '\n' starts a line, so "\r\n" counts once.
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::uint64_t column = 1;
    for (std::size_t i = line_start; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return ContentError { source.name, std::pair { line, column }, std::move(message) };
}

// Goes on from `next` and passes over properties without marking them. For `n a k=1 b` the first
// call takes entry 0, the second skips entry 1 and takes entry 2; `k` stays unused until
// `find_property` asks for it.
ContentResult<SourceEntry> next_argument(NodeReader& reader)
{
    const kdl::EntryRange entries = reader.node.entries();
    for (std::size_t i = reader.next; i < entries.size(); ++i) {
        if (entries[i].is_property())
            continue;
        reader.used[i] = true;
        reader.next = i + 1;
        return SourceEntry { reader.source, entries[i] };
    }
    return std::unexpected(error_at(*reader.source, reader.node.name_offset(),
        fmt::format("`{}` needs another argument", reader.node.name())));
}

// Searches all entries whatever `next` is, so properties and arguments can be taken in either
// order. The scan goes on after a match to catch a duplicate. An argument has no name and so never
// equals the key.
ContentResult<std::optional<SourceEntry>> find_property(NodeReader& reader, std::string_view key)
{
    const kdl::EntryRange entries = reader.node.entries();
    std::optional<SourceEntry> found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const kdl::Entry entry = entries[i];
        if (entry.name() != key)
            continue;
        if (found)
            return std::unexpected(error_at(*reader.source, entry.offset(), fmt::format("`{}` given twice", key)));
        reader.used[i] = true;
        found = SourceEntry { reader.source, entry };
    }
    return found;
}

// Reports the first unused entry in document order; whether it has a name decides which message
// fits.
ContentResult<void> finish_node(const NodeReader& reader)
{
    const kdl::EntryRange entries = reader.node.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (reader.used[i])
            continue;
        const kdl::Entry entry = entries[i];
        if (const auto name = entry.name())
            return std::unexpected(error_at(*reader.source, entry.offset(), fmt::format("unknown property `{}`", *name)));
        return std::unexpected(error_at(
            *reader.source, entry.offset(), fmt::format("`{}` takes no more arguments", reader.node.name())));
    }
    return {};
}

ContentResult<void> finish_leaf_node(const NodeReader& reader)
{
    // The offset is set for an empty `{}` too, so that is refused as well. This comes before the
    // entry check, so a children block is the fault reported when both are wrong.
    if (const auto children = reader.node.children_offset())
        return std::unexpected(
            error_at(*reader.source, *children, fmt::format("`{}` has no children", reader.node.name())));
    return finish_node(reader);
}

ContentResult<std::string> expect_string(const SourceEntry& entry)
{
    const kdl::Data data = entry.entry.data();
    // The view points into the document's storage or the source's text; the copy lets the result
    // outlive both.
    if (const auto* text = std::get_if<std::string_view>(&data))
        return std::string(*text);
    return std::unexpected(error_at_entry(entry, fmt::format("a string expected, not {}", kdl::format_value(data))));
}

// 128-bit bounds hold the limits of both signed and unsigned 64-bit types, so one comparison
// serves each `ContentInteger`. With bounds 0 and 255, 300 fails as "300 is out of range".
ContentResult<__int128> expect_integer_between(const SourceEntry& entry, __int128 minimum, __int128 maximum)
{
    const kdl::Data data = entry.entry.data();
    const auto* integer = std::get_if<kdl::Integer>(&data);
    if (!integer)
        return std::unexpected(error_at_entry(entry, fmt::format("a number expected, not {}", kdl::format_value(data))));
    const std::optional<__int128> value = integer_value(*integer);
    if (!value || *value < minimum || *value > maximum)
        return std::unexpected(error_at_entry(entry, fmt::format("{} is out of range", format_integer(*integer))));
    return *value;
}

std::string kebab_case(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + name.size() / 2);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Each capital is treated alone, so a run is split: "ABc" gives "a-bc".
        if (c >= 'A' && c <= 'Z') {
            if (i > 0)
                out.push_back('-');
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string quote_string(std::string_view text)
{
    return kdl::quote(text, kdl::ControlEscapes::Codes);
}

} // namespace qm::content
