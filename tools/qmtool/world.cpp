// qmtool world FILE: applies a file of server messages, one message in
// hexadecimal a line, to a fresh game screen as one batch (through the
// server-message applier, as in play: tiles are trimmed to ten things,
// tiles are asked for again) and prints what its world model holds. Blank
// lines and lines starting with "#" are skipped; spaces and tabs between
// the digits are allowed, as in `server-message`. Without content every
// item counts as an ordinary item in the stacks.

#include "client-state/state.h"
#include "client/applier/applier.h"
#include "client/screen/game_screen.h"
#include "client/testing/world_script.h"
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
    const qm::content::AppearanceTable no_items;
    qm::client::GameScreen screen = qm::client::new_game_screen(no_items);
    qm::client::apply_server_messages(screen, *messages, qm::client::clock_ms(screen), no_items);
    std::fputs(qm::state::describe_world(screen.world).c_str(), stdout);
    return 0;
}

const bool registered_world = qmtool::register_command(
    { "world", "FILE", "apply a file of hex server messages and summarise the world model", run_world });

} // namespace
