#include "client/screen/game_screen.h"

#include <algorithm>

namespace qm::client {

GameScreen::GameScreen(GameScreen&&) = default;
GameScreen& GameScreen::operator=(GameScreen&&) = default;
GameScreen::~GameScreen() = default;

bool is_in_game(SessionPhase phase)
{
    return phase == SessionPhase::FirstBatchReceived || phase == SessionPhase::InGame;
}

GameScreen new_game_screen(const content::AppearanceTable& items)
{
    GameScreen screen;
    screen.world = state::new_world_state();
    state::index_stack_layers(screen.world.stack_layers, items);
    // The built-in text is known good; a refused one leaves no key map.
    if (auto key_map = parse_key_map(DEFAULT_KEY_MAP_TEXT))
        screen.key_map = std::move(*key_map);
    return screen;
}

ScreenMs clock_ms(const GameScreen& screen)
{
    return clock_milliseconds(screen.clock);
}

ScreenMs held_clock_ms(const GameScreen& screen)
{
    const ScreenMs now = clock_ms(screen);
    if (screen.clock_held && now >= screen.hold_ms)
        return screen.hold_ms;
    return now;
}

void set_clock(GameScreen& screen, std::chrono::nanoseconds since_origin)
{
    screen.clock = game_clock_from(since_origin);
}

std::array<int32_t, 3> step_toward(std::array<int32_t, 3> values, std::array<int32_t, 3> targets, int32_t step)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const int64_t value = values[i];
        const int64_t target = targets[i];
        values[i] = int32_t(value < target ? std::min(target, value + step) : std::max(target, value - step));
    }
    return values;
}

LightValue current_world_light(const GameScreen& screen)
{
    const WorldLightFade& light = screen.world_light;
    if (!light.set)
        return {};
    const int64_t seconds = whole_seconds(held_clock_ms(screen)) - whole_seconds(light.updated_at);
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

std::optional<uint8_t> creature_square(const GameScreen& screen, uint32_t creature_id)
{
    const auto found = screen.creature_squares.find(creature_id);
    if (found == screen.creature_squares.end())
        return std::nullopt;
    if (whole_seconds(found->second.time + 4000) >= whole_seconds(held_clock_ms(screen)))
        return found->second.colour;
    return std::nullopt;
}

uint8_t creature_square_colour(const GameScreen& screen, uint32_t creature_id)
{
    if (const auto square = creature_square(screen, creature_id))
        return (held_clock_ms(screen) / 300) % 2 == 1 ? *square : uint8_t(0);
    const auto creature = screen.world.creatures.find(creature_id);
    return creature == screen.world.creatures.end() ? uint8_t(0) : creature->second.skull;
}

uint8_t hint_button_state(const GameScreen& screen)
{
    return screen.pending_hints.blink ? uint8_t(*screen.pending_hints.blink % 2) : uint8_t(2);
}

} // namespace qm::client
