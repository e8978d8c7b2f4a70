#include "client/session/recording_controls.h"

namespace qm::client {

void draw_rec_button(render::Painter&, const GameScreen&, const render::Rect&)
{
    // FIXME: the button's look and its "Rec" label.
}

void draw_replay_bar(render::Painter&, const GameScreen&, const render::Rect&)
{
    // FIXME: the playback bar.
}

void append_recording_bar_regions(std::vector<HitRegion>&, const GameScreen&, const render::Rect&, const render::Rect&)
{
    // FIXME: the "Rec" button and the playback controls.
}

} // namespace qm::client
