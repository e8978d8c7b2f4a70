/*
 * Appends commands to the outbox in the order they are given.
 */
#include "client/net/outbox.h"

#include <utility>

namespace qm::client {

void push_command(Outbox& outbox, protocol::ClientCommand command)
{
    outbox.commands.push_back(std::move(command));
}

} // namespace qm::client
