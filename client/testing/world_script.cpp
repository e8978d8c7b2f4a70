/*
 * Turns script text into server messages, line by line: trim, drop inner blanks, decode the
 * hexadecimal, then deserialize. `read_world_script` only fetches the bytes and passes the path on
 * as the name used in errors. Any failure discards the messages gathered so far.
 */
#include "client/testing/world_script.h"

#include "content/files.h"
#include "content/hex.h"

namespace qm::client {
namespace {

// Also strips the carriage return of a CRLF line: two spaces, "0a 1b" and "\r" give first 2, last
// 6, hence 5 characters.
std::string_view trimmed(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

Result<std::vector<protocol::ServerMessage>> parse_world_script(std::string_view text, std::string_view name)
{
    std::vector<protocol::ServerMessage> messages;
    size_t line_number = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        // Without a final newline `end` is the text's size, so this steps past it and ends the
        // loop.
        start = end + 1;
        // Counted before the skip below, so blank and comment lines keep error numbers true to the
        // file.
        ++line_number;
        if (line.empty() || line.front() == '#')
            continue;
        std::string digits;
        for (const char c : line)
            if (c != ' ' && c != '\t')
                digits += c;
        const auto bytes = content::bytes_from_hex(digits);
        if (!bytes)
            return fail("{}:{}: not hexadecimal", name, line_number);
        protocol::WireReader reader(*bytes);
        auto message = protocol::deserialize_server_message(reader);
        if (!message)
            return fail("{}:{}: {}", name, line_number, protocol::wire_error_text(message.error()));
        // A line must hold exactly one message; leftover bytes are an error.
        if (!reader.at_end())
            return fail("{}:{}: {} bytes after the message", name, line_number, reader.remaining());
        messages.push_back(std::move(*message));
    }
    return messages;
}

Result<std::vector<protocol::ServerMessage>> read_world_script(const std::string& path)
{
    // A script is a few lines of hexadecimal per message.
    constexpr uint64_t script_limit = uint64_t(64) << 20;
    const auto bytes = content::read_file_bytes(path, script_limit);
    if (!bytes)
        return fail("reading {}: {}", path, bytes.error().text());
    return parse_world_script(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
}

} // namespace qm::client
