#include "client/ui/help_overlay.h"

namespace qm::client {

void draw_help_overlay(render::Painter&, const GameScreen&, int32_t, int32_t)
{
    // FIXME: the help bubble and the frame around its area.
}

} // namespace qm::client
