#include "client/dialogs/dialog_draw.h"

namespace qm::client {

void draw_dialog(render::Painter&, const GameScreen&, int32_t, int32_t)
{
    // FIXME: dialog frames and widgets.
}

} // namespace qm::client
