#include "client/input/walking.h"

#include "client/screen/game_screen.h"

namespace qm::client {

void push_walking_command(GameScreen& screen, protocol::ClientCommand command)
{
    // FIXME: a stop is sent first when a path is being walked.
    screen.walk_path.clear();
    screen.walk_target.reset();
    push_command(screen, std::move(command));
}

} // namespace qm::client
