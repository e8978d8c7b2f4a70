/*
 * Keeps held keys stacked by latest press, with the time at which the shell next repeats the top
 * one. While `repeat_at` is empty the shell repeats nothing.
 */
#include "client/shell/held_keys.h"

#include <algorithm>

namespace qm::client {

void note_key_press(HeldKeys& held, std::int32_t physical, bool auto_repeat, std::optional<std::uint32_t> repeat, Instant now)
{
    if (!auto_repeat) {
        const bool others_held = !held.stack.empty();
        // Removing the old entry first keeps one entry per key and moves a key pressed again to
        // the top.
        std::erase_if(held.stack, [&](const HeldKey& key) { return key.physical == physical; });
        if (repeat) {
            // The window layer's own repeat drives the key pressed last.
            held.stack.push_back({ physical, *repeat });
            held.repeat_at.reset();
        } else if (others_held) {
            // The older held key resumes repeating.
            held.repeat_at = now + key_repeat_interval;
        }
        return;
    }
    // Only the top key's auto-repeats count; when its repeat is no longer wanted, it leaves the
    // stack.
    if (held.stack.empty() || held.stack.back().physical != physical)
        return;
    if (repeat)
        held.repeat_at.reset();
    else
        held.stack.pop_back();
}

void note_key_release(HeldKeys& held, std::int32_t physical, Instant now)
{
    const bool was_top = !held.stack.empty() && held.stack.back().physical == physical;
    std::erase_if(held.stack, [&](const HeldKey& key) { return key.physical == physical; });
    if (was_top) {
        // Releasing a lower key leaves the timing alone; releasing the top one makes the next
        // key's repeat due at once.
        if (held.stack.empty())
            held.repeat_at.reset();
        else
            held.repeat_at = now;
    }
}

void forget_held_keys(HeldKeys& held)
{
    held.stack.clear();
    held.repeat_at.reset();
}

} // namespace qm::client
