#include "client/input/context_menu.h"

namespace qm::client {

PopupMenu build_creature_menu(const GameScreen&, uint32_t)
{
    // FIXME: "Look", "Attack", "Follow", "Message to", ... by the creature and the options.
    return {};
}

} // namespace qm::client
