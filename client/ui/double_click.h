#pragma once
// Double clicks: a left press completes one when the previous press was at
// most `double_click_ms` before it and at most `double_click_distance`
// pixels away along each axis. The screen's mouse handling and the open
// dialog both keep the previous press in the pointer's record and test it
// here, so a double click is the same on the map, the sidebar and a
// dialog's list.

#include "client/clock/screen_time.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace qm::client {

// The previous left press, for double clicks.
struct LastPress {
    ScreenMs time = 0; // When it was.
    int32_t x = 0;     // Where, logical pixels.
    int32_t y = 0;
};

// Two presses at most this far apart make a double click.
inline constexpr ScreenMs double_click_ms = 500;
inline constexpr int32_t double_click_distance = 2;

// A left press at (x, y): whether it completes a double click. The press
// that completes one is used up with it, so a third press starts a new
// pair; any other press becomes the previous press.
inline bool take_double_click(std::optional<LastPress>& last, ScreenMs now, int32_t x, int32_t y)
{
    const bool double_click = last && now - last->time <= double_click_ms
        && std::abs(x - last->x) <= double_click_distance && std::abs(y - last->y) <= double_click_distance;
    if (double_click)
        last.reset();
    else
        last = LastPress { now, x, y };
    return double_click;
}

} // namespace qm::client
