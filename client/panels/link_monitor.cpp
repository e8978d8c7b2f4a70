#include "client/panels/link_monitor.h"

namespace qm::client {

void draw_connection_info(render::Painter&, const GameScreen&, int32_t, int32_t)
{
    // FIXME: the overlay lines with their warning levels.
}

} // namespace qm::client
