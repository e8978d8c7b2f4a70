// qmtool world FILE: applies a file of server messages, one message in
// hexadecimal a line, to an empty world model and prints what it holds.
// Blank lines and lines starting with "#" are skipped; spaces and tabs
// between the digits are allowed, as in `server-message`. Without content
// every item counts as an ordinary item in the stacks.

#include "client-state/state.h"
#include "client/view/world_script.h"
#include "tools/qmtool/command.h"

#include <cstdio>
#include <string>

namespace {

int run_world(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("world");
    const std::string path(arguments[0]);
    const auto messages = qm::client::read_world_script(path);
    if (!messages) {
        std::fprintf(stderr, "%s\n", messages.error().text().c_str());
        return 1;
    }
    qm::state::WorldState world = qm::state::new_world_state();
    for (const auto& message : *messages)
        qm::state::apply_message(world, message);
    std::fputs(qm::state::describe_world(world).c_str(), stdout);
    return 0;
}

const bool registered = qmtool::register_command(
    { "world", "FILE", "apply a file of hex server messages and summarise the world model", run_world });

} // namespace
