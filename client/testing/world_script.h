#pragma once
// World scripts: server messages in hexadecimal, one message a line, which
// the tools, the view's tests and its benchmark apply to a game screen (the
// generated test world is one). Blank lines and lines that start with "#"
// are skipped; spaces and tabs between the digits are allowed.
//
// Rules: a script file is at most 64 MiB; the first bad line ends the
// reading with an error that names the file and the line.

#include "protocol/server_messages.h"
#include "types/error.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// The messages of a script's text, in order; `name` names it in errors
// ("NAME:LINE: what").
[[nodiscard]] Result<std::vector<protocol::ServerMessage>> parse_world_script(std::string_view text,
    std::string_view name);

// The same for a file ("reading FILE: what" when it cannot be read).
[[nodiscard]] Result<std::vector<protocol::ServerMessage>> read_world_script(const std::string& path);

} // namespace qm::client
