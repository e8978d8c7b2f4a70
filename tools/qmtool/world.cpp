// qmtool world FILE: applies a file of server messages, one message in
// hexadecimal a line, to an empty world model and prints what it holds.
// Blank lines and lines starting with "#" are skipped; spaces and tabs
// between the digits are allowed, as in `server-message`. Without content
// every item counts as an ordinary item in the stacks.

#include "client-state/state.h"
#include "content/files.h"
#include "content/hex.h"
#include "protocol/server_messages.h"
#include "tools/qmtool/command.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string_view trimmed(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

int run_world(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("world");
    const std::string path(arguments[0]);
    // A world script is a few lines of hexadecimal per message.
    constexpr uint64_t script_limit = uint64_t(64) << 20;
    const auto bytes = qm::content::read_file_bytes(path, script_limit);
    if (!bytes)
        return qmtool::failure("reading {}: {}", path, bytes.error().text());

    qm::state::WorldState world = qm::state::new_world_state();
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    size_t line_number = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++line_number;
        if (line.empty() || line.front() == '#')
            continue;
        std::string digits;
        for (const char c : line)
            if (c != ' ' && c != '\t')
                digits += c;
        const auto message_bytes = qm::content::bytes_from_hex(digits);
        if (!message_bytes) {
            std::fprintf(stderr, "%s:%zu: not hexadecimal\n", path.c_str(), line_number);
            return 1;
        }
        qm::protocol::WireReader reader(*message_bytes);
        const auto message = qm::protocol::deserialize_server_message(reader);
        if (!message) {
            std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), line_number,
                std::string(qm::protocol::wire_error_text(message.error())).c_str());
            return 1;
        }
        if (!reader.at_end()) {
            std::fprintf(stderr, "%s:%zu: %zu bytes after the message\n", path.c_str(), line_number,
                reader.remaining());
            return 1;
        }
        qm::state::apply_message(world, *message);
    }
    std::fputs(qm::state::describe_world(world).c_str(), stdout);
    return 0;
}

const bool registered = qmtool::register_command(
    { "world", "FILE", "apply a file of hex server messages and summarise the world model", run_world });

} // namespace
