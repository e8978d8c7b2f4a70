#include "client/view/screen_messages.h"

#include "client/screen/game_screen.h"

#include <algorithm>

namespace qm::client {

void age_screen_messages(ScreenMessages& messages, ScreenMs elapsed_ms)
{
    const ScreenMs steps = std::max<ScreenMs>(elapsed_ms, 0) / 100;
    if (steps == 0)
        return;
    const ScreenMs elapsed = steps * 100;
    for (auto& slot : messages.slots) {
        if (!slot)
            continue;
        if (slot->remaining_ms <= elapsed)
            slot.reset();
        else
            slot->remaining_ms -= int32_t(elapsed);
    }
    // FIXME: a waiting message of a group takes the place of one that ran out.
}

ScreenMessages copy_screen_messages(const GameScreen& screen)
{
    ScreenMessages copy = screen.screen_messages;
    age_screen_messages(copy, std::max<ScreenMs>(held_clock_ms(screen) - screen.messages_aged_at, 0));
    return copy;
}

} // namespace qm::client
