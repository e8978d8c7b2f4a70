#include "client/shell/event_loop.h"

namespace qm::client {

Status prepare_screen(StartState& state)
{
    TRY_ASSIGN(state.renderer, parse_renderer_option(state.choices.arguments));
    TRY_ASSIGN(state.scale, parse_scale_option(state.choices.arguments));
    return {};
}

Status run_event_loop(StartState)
{
    return fail("the window is not built yet");
}

} // namespace qm::client
