#include "client/ui/tooltip.h"

namespace qm::client {

void draw_tooltip(render::Painter&, const GameScreen&, int32_t, int32_t)
{
    // FIXME: the tooltip box and its text.
}

} // namespace qm::client
