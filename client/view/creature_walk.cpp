#include "client/view/creature_walk.h"

#include "client/screen/game_screen.h"

#include <algorithm>
#include <cstdlib>

namespace qm::client {
namespace {

int32_t axis_offset(int32_t step, int64_t remaining, int32_t duration)
{
    if (step == 0)
        return 0;
    const int64_t distance = 32 * int64_t(std::abs(step));
    const int64_t left = std::min(distance, remaining * distance / duration);
    return int32_t(step > 0 ? -left : left);
}

bool is_player(const GameScreen& screen, uint32_t creature)
{
    return screen.world.player_id && *screen.world.player_id == creature;
}

} // namespace

PixelOffset step_offset(const StepAnimation& step, ScreenMs time)
{
    if (step.ended)
        return {};
    const int32_t duration = step.duration_ms;
    const int64_t remaining = step.start + duration - time;
    if (duration <= 0 || remaining <= 0)
        return {};
    return { axis_offset(step.dx, remaining, duration), axis_offset(step.dy, remaining, duration) };
}

int32_t step_time(const StepAnimation& step)
{
    return step.dx != 0 && step.dy != 0 ? step.diagonal_duration_ms : step.duration_ms;
}

PixelOffset creature_walk_offset(const GameScreen& screen, uint32_t creature, ScreenMs time)
{
    PixelOffset offset;
    if (const auto found = screen.steps.find(creature); found != screen.steps.end())
        offset = step_offset(found->second, time);
    if (is_player(screen, creature)) {
        offset.x += 32 * screen.walking.offset.dx;
        offset.y += 32 * screen.walking.offset.dy;
    }
    return offset;
}

uint8_t creature_walk_direction(const GameScreen& screen, uint32_t creature)
{
    if (is_player(screen, creature) && (screen.walking.offset.dx != 0 || screen.walking.offset.dy != 0))
        return screen.walking.facing ? uint8_t(*screen.walking.facing) : 255;
    const auto found = screen.steps.find(creature);
    if (found == screen.steps.end() || found->second.ended)
        return 255;
    const StepAnimation& step = found->second;
    if (held_clock_ms(screen) - step.start >= step.duration_ms)
        return 255;
    if (step.dx < 0)
        return 3;
    if (step.dx > 0)
        return 1;
    if (step.dy < 0)
        return 0;
    if (step.dy > 0)
        return 2;
    return 255;
}

} // namespace qm::client
