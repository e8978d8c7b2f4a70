/*
 * Turns a connection's error number into the text shown to the player: `connection_error_reason`
 * supplies one sentence for the number, and `connection_error_text` wraps it in a heading for the
 * server concerned and pointers to the site.
 */
#include "client/session/connection_errors.h"

#include "client/update/product_site.h"

#include <fmt/format.h>

namespace qm::client {

std::string connection_error_reason(uint32_t error)
{
    switch (error) {
    case 10050:
    case 10051:
        return "Network is unreachable.";
    case 10060:
        return "Connection timeout.";
    case 10061:
        return "Connection refused.";
    case 10065:
        return "Server is unreachable.";
    case 11001:
        return "Server name does not exist.";
    case 11002:
        return "Could not resolve server name.";
    case 11004:
        return "Error while resolving the server name.";
    case 200001:
        return "Login server is overloaded. Please try again later.";
    case 200002:
        return "Disconnected from server.";
    default:
        // A number without its own case stays visible, so 111 reads "111" and can still be looked
        // up.
        return fmt::format("{}", error);
    }
}

std::string connection_error_text(uint32_t error, ConnectionTarget target)
{
    const bool game = target == ConnectionTarget::GameServer;
    std::string text = fmt::format("{}\n\nError: {}",
        game ? "Cannot connect to the game server." : "Cannot connect to a login server.", connection_error_reason(error));
    // A refusal gets an extra paragraph between the reason and the closing pointer. For the game
    // server it begins "The game server is offline. Check " and names the site; other errors go
    // straight to the closing pointer.
    if (error == 10061)
        text += fmt::format("\n\n{}{}\nfor more information.",
            game ? "The game server is offline. Check " : "All login server are offline. Check ", product_site_host);
    text += fmt::format("\n\nFor more information take a look at the \ninfo page at {}/info.", product_site_host);
    return text;
}

} // namespace qm::client
