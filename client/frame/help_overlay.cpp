/*
 * Draws the help bubble when the pointer's help mode holds one, and otherwise nothing. The bubble
 * is placed by the pointer's x, or by 0 while the pointer has no position.
 */
#include "client/frame/help_overlay.h"

#include "client/screen/game_screen.h"
#include "client/ui/help_bubble.h"
#include "client/ui/pointer_state.h"

#include <variant>

namespace qm::client {

void draw_help_overlay(render::Painter& painter, const GameScreen& screen, int32_t width, int32_t height)
{
    const auto* bubble = std::get_if<HelpBubble>(&screen.pointer->help_mode);
    if (!bubble)
        return;
    const int32_t pointer_x = screen.pointer->position ? screen.pointer->position->x : 0;
    draw_help_bubble(*bubble, painter, place_help_bubble(*bubble, width, height, pointer_x));
}

} // namespace qm::client
