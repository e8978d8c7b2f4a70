/*
 * Decides when the window draws its next turn and how long the loop may sleep before it.
 * `turn_due` is asked before a turn and `schedule_next_turn` sets the following one; the caller
 * records `last_turn` and counts the frames.
 */
#include "client/shell/pacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::client {

std::chrono::nanoseconds frame_interval(std::uint32_t frame_cap)
{
    if (frame_cap == 0)
        return std::chrono::nanoseconds(0);
    // Rounded to the nearest nanosecond: a cap of 60 gives 16666667 ns.
    return std::chrono::nanoseconds((1'000'000'000ll + frame_cap / 2) / frame_cap);
}

bool turn_due(Pacing& pacing, Instant now, std::chrono::nanoseconds interval)
{
    const bool woken = pacing.woken || pacing.pointer_moved;
    pacing.woken = false;
    const Instant early = pacing.last_turn + interval;
    if (now >= pacing.next_turn || (woken && now >= early))
        return true;
    // `woken` has already been cleared, so the early request has to live on in `next_turn`.
    if (woken)
        pacing.next_turn = std::min(pacing.next_turn, early);
    return false;
}

void schedule_next_turn(Pacing& pacing, Instant now, std::chrono::nanoseconds interval, const TurnOutlook& outlook)
{
    if (outlook.animating) {
        // Counting from the due time keeps the rhythm: at a 10 ms interval, a turn due at 100 but
        // run at 103 is followed by one at 110. After a long stall the next is due now, so missed
        // frames do not pile up.
        pacing.next_turn = std::max(now, pacing.next_turn + interval);
        return;
    }
    const std::chrono::nanoseconds wait = outlook.replay_wait
        ? std::max(*outlook.replay_wait, std::chrono::nanoseconds(0))
        : std::chrono::nanoseconds(std::chrono::milliseconds(std::max(outlook.wait_ms, 0)));
    pacing.next_turn = now + std::max<std::chrono::nanoseconds>(interval, wait) + std::chrono::milliseconds(1);
    if (outlook.framerate_shown)
        pacing.next_turn = std::min(pacing.next_turn, pacing.fps_window_start + std::chrono::seconds(1));
}

std::optional<std::uint32_t> take_frame_rate(Pacing& pacing, Instant now)
{
    const std::chrono::duration<double> elapsed = now - pacing.fps_window_start;
    if (elapsed.count() < 1.0)
        return std::nullopt;
    // Dividing by the real elapsed time corrects for a window that ran over: 90 frames in 1.5 s
    // give 60.
    const double rate = std::round(double(pacing.fps_frames) / elapsed.count());
    pacing.fps_window_start = now;
    pacing.fps_frames = 0;
    if (!(rate >= 0))
        return 0;
    if (rate >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(rate);
}

Instant wake_instant(const Pacing& pacing)
{
    if (pacing.repeat_at)
        return std::min(pacing.next_turn, *pacing.repeat_at);
    return pacing.next_turn;
}

} // namespace qm::client
