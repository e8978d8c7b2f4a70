/*
 * Runs a frame's turn of work on the game screen: it sets the screen's clock from the time since
 * the start, then hands the queued connection requests and commands to the network, a hand-over
 * that flush_requests shares.
 */
#include "client/session/tick.h"

#include "client/shell/app.h"

namespace qm::client {

bool tick(App& app)
{
    GameScreen& screen = app.screen;
    const auto since_start = Clock::now() - app.start.started;
    set_clock(screen, std::max<std::chrono::nanoseconds>(since_start, std::chrono::nanoseconds(0)));
    // FIXME: hand each current event to the recording and the game screen.
    while (auto event = app.start.network->events.try_receive()) {
    }
    dispatch_requests(app);
    return false;
}

void dispatch_requests(App& app)
{
    GameScreen& screen = app.screen;
    // A moved-from vector holds an unspecified value, so the clear is what guarantees that no
    // request is sent twice.
    std::vector<ConnectionRequest> requests = std::move(screen.connection_requests);
    screen.connection_requests.clear();
    for (ConnectionRequest& request : requests)
        spawn_network_thread(*app.start.network, std::move(request));
    std::vector<protocol::ClientCommand> commands = std::move(screen.commands);
    screen.commands.clear();
    for (const protocol::ClientCommand& command : commands)
        send_command(*app.start.network, command);
}

void flush_requests(App& app)
{
    dispatch_requests(app);
}

std::string window_title(const App&)
{
    return "Quillmere";
}

} // namespace qm::client
