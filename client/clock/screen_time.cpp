/*
 * Converts a duration into a GameClock, that into milliseconds, and those into 32-bit values,
 * clamping at the ends of each range instead of wrapping.
 */
#include "client/clock/screen_time.h"

#include <algorithm>
#include <limits>

namespace qm::client {

GameClock game_clock_from(std::chrono::nanoseconds since_origin)
{
    const int64_t count = std::max<int64_t>(since_origin.count(), 0);
    return { uint64_t(count / 1'000'000'000), uint32_t(count % 1'000'000'000) };
}

ScreenMs clock_milliseconds(const GameClock& clock)
{
    constexpr uint64_t largest = uint64_t(std::numeric_limits<ScreenMs>::max());
    const uint64_t fraction = clock.nanoseconds / 1'000'000u;
    // Comparing with the limit divided by 1000 keeps the multiplication below from overflowing
    // before it can be checked.
    if (clock.seconds > (largest - fraction) / 1000)
        return std::numeric_limits<ScreenMs>::max();
    return ScreenMs(clock.seconds * 1000 + fraction);
}

int32_t saturated_ms(ScreenMs time)
{
    return int32_t(std::clamp<ScreenMs>(time, 0, std::numeric_limits<int32_t>::max()));
}

uint32_t clock_tenths(ScreenMs time)
{
    // 1234 ms gives 12 tenths.
    return uint32_t(std::clamp<ScreenMs>(time / 100, 0, std::numeric_limits<uint32_t>::max()));
}

} // namespace qm::client
