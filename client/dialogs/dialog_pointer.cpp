#include "client/dialogs/dialog_pointer.h"

namespace qm::client {

void append_dialog_regions(std::vector<HitRegion>&, const GameScreen&, const render::Assets&, int32_t, int32_t)
{
    // FIXME: the widgets' regions come with the dialog layout.
}

} // namespace qm::client
