#include "client/view/game_view.h"

namespace qm::client {

void draw_game_view(render::Painter&, const GameScreen&, uint32_t, const ViewSize&, const render::Rect&)
{
    // FIXME: floors, things, creatures, light and texts.
}

} // namespace qm::client
