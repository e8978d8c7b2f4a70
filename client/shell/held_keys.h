#pragma once
// The shell's own repeat of held keys.
//
// The window layer repeats only the key pressed last. When the player holds
// Right, presses Up and lets Up go while Right stays down, the window layer
// repeats nothing; the shell keeps a stack of held keys whose repeat it
// drives and presses the top one again every 40 ms while the game screen
// keeps asking for it. The game screen asks, key by key, through its repeat
// request after each press.

#include "client/shell/pacing.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::client {

inline constexpr std::chrono::milliseconds key_repeat_interval { 40 };

struct HeldKey {
    std::int32_t physical = 0; // The key's place on the keyboard.
    std::uint32_t code = 0;    // The key code to press again.

    friend bool operator==(const HeldKey&, const HeldKey&) = default;
};

struct HeldKeys {
    std::vector<HeldKey> stack;       // The top entry is the key whose repeat the shell may drive.
    std::optional<Instant> repeat_at; // The next emulated repeat.
};

// After a press has been handled; `repeat` is the game screen's repeat
// request for it (the code to repeat), none when it asked for none.
void note_key_press(HeldKeys&, std::int32_t physical, bool auto_repeat, std::optional<std::uint32_t> repeat, Instant now);

void note_key_release(HeldKeys&, std::int32_t physical, Instant now);

// Focus went elsewhere: no key is held any more.
void forget_held_keys(HeldKeys&);

} // namespace qm::client
