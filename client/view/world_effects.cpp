#include "client/view/world_effects.h"

#include "client-state/state.h"

#include <algorithm>

namespace qm::client {

std::array<int32_t, 3> step_toward(std::array<int32_t, 3> values, std::array<int32_t, 3> targets, int32_t step)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const int64_t value = values[i];
        const int64_t target = targets[i];
        values[i] = int32_t(value < target ? std::min(target, value + step) : std::max(target, value - step));
    }
    return values;
}

LightValue current_world_light(const WorldLightFade& light, ScreenMs now)
{
    if (!light.set)
        return {};
    const int64_t seconds = whole_seconds(now) - whole_seconds(light.updated_at);
    // A clock before the last update (held early) shows the stored light
    // rather than a step away from the target.
    if (seconds <= 0)
        return { light.level, light.red, light.green, light.blue };
    // The fade moves one unit per whole second; a step above 255 reaches
    // every target, so a long pause cannot overflow the arithmetic.
    const int32_t step = int32_t(std::min<int64_t>(seconds, 256));
    const auto level = step_toward({ light.level, 0, 0 }, { light.target_level, 0, 0 }, step);
    const auto colour = step_toward({ light.red, light.green, light.blue },
        { light.target_red, light.target_green, light.target_blue }, step);
    return { level[0], colour[0], colour[1], colour[2] };
}

std::optional<uint8_t> creature_square(const WorldEffects& effects, uint32_t creature_id, ScreenMs now)
{
    const auto found = effects.creature_squares.find(creature_id);
    if (found == effects.creature_squares.end())
        return std::nullopt;
    if (whole_seconds(found->second.time + 4000) >= whole_seconds(now))
        return found->second.colour;
    return std::nullopt;
}

uint8_t creature_square_colour(const WorldEffects& effects, const state::WorldState& world, uint32_t creature_id,
    ScreenMs now)
{
    if (const auto square = creature_square(effects, creature_id, now))
        return (now / 300) % 2 == 1 ? *square : uint8_t(0);
    const auto creature = world.creatures.find(creature_id);
    return creature == world.creatures.end() ? uint8_t(0) : creature->second.skull;
}

} // namespace qm::client
