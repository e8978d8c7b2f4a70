// qmtool keymap TEXT: reads a walking-keys rule text and prints its
// bindings, one a line, as a rule that reads back to the same binding and
// the binding's packed 32-bit form; or the parser's message, exit 1.

#include "client/settings/key_map.h"
#include "tools/qmtool/command.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

int run_keymap(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("keymap");
    const auto map = qm::client::parse_key_map(arguments[0]);
    if (!map) {
        fmt::print(stderr, "{}\n", map.error().message);
        return 1;
    }
    for (const auto& binding : *map)
        fmt::print("{} 0x{:08x}\n", qm::client::key_binding_text(binding), qm::client::pack_key_binding(binding));
    return 0;
}

const bool registered_keymap = qmtool::register_command({ "keymap", "TEXT", "read a walking-keys rule text and print its bindings", run_keymap });

} // namespace
