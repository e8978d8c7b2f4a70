/*
 * Works out how far a creature is drawn from its field and which way it faces, from its stored
 * step animation and, for the player, the walk held in the scene. Both lookups go by creature id,
 * and a creature without a step gets a zero offset and direction 255.
 */
#include "client/view/creature_walk.h"

#include "client-state/state.h"

#include <algorithm>
#include <cstdlib>

namespace qm::client {
namespace {

// `duration` must be above zero, which `step_offset` checks first. With step 1, duration 400 and
// 100 ms remaining, 100 * 32 / 400 gives 8, so the result is -8. The minimum holds a time before
// the start at the full distance.
int32_t axis_offset(int32_t step, int64_t remaining, int32_t duration)
{
    if (step == 0)
        return 0;
    const int64_t distance = 32 * int64_t(std::abs(step));
    const int64_t left = std::min(distance, remaining * distance / duration);
    return int32_t(step > 0 ? -left : left);
}

bool is_player(const ViewScene& scene, uint32_t creature)
{
    return scene.world.player_id && *scene.world.player_id == creature;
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

PixelOffset creature_walk_offset(const ViewScene& scene, uint32_t creature, ScreenMs time)
{
    PixelOffset offset;
    if (const auto found = scene.effects.steps.find(creature); found != scene.effects.steps.end())
        offset = step_offset(found->second, time);
    if (is_player(scene, creature)) {
        offset.x += 32 * scene.walk_dx;
        offset.y += 32 * scene.walk_dy;
    }
    return offset;
}

uint8_t creature_walk_direction(const ViewScene& scene, uint32_t creature)
{
    // The player's unconfirmed walk comes before any stored step.
    if (is_player(scene, creature) && (scene.walk_dx != 0 || scene.walk_dy != 0))
        return scene.facing;
    const auto found = scene.effects.steps.find(creature);
    if (found == scene.effects.steps.end() || found->second.ended)
        return 255;
    const StepAnimation& step = found->second;
    if (scene.now - step.start >= step.duration_ms)
        return 255;
    // Testing dx first makes a diagonal step face east or west.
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
