#include "client/input/walking.h"

#include "client/screen/game_screen.h"

#include <algorithm>

namespace qm::client {

namespace {

uint8_t step_facing(int32_t dx, int32_t dy)
{
    return dx < 0 ? 3 : dx > 0 ? 1 : dy < 0 ? 0 : 2;
}

} // namespace

void start_player_step(GameScreen& screen, uint32_t player_id, int32_t dx, int32_t dy, int32_t ground_speed,
    ScreenMs now)
{
    const bool confirms = screen.walk_offset.dx == dx && screen.walk_offset.dy == dy;
    screen.walk_offset = {};
    if (confirms)
        return;
    ++screen.walk_counter;
    if (dx != 0 || dy != 0)
        set_creature_direction(screen, player_id, step_facing(dx, dy));
    const auto creature = screen.world.creatures.find(player_id);
    const int64_t speed = creature == screen.world.creatures.end() ? 0 : creature->second.speed;
    const int64_t beat = std::max<int64_t>(screen.world.beat, 1);
    int64_t duration = speed != 0 ? int64_t(ground_speed) * 1000 / speed : 1000;
    duration = duration + beat - 1 - ((duration + beat - 1) % beat);
    const bool diagonal = dx != 0 && dy != 0;
    const int64_t step_time = diagonal ? (speed != 0 ? int64_t(ground_speed) * 3000 / speed : 1000) : duration;
    screen.steps[player_id] = StepAnimation { dx, dy, int32_t(std::clamp<int64_t>(duration, 0, INT32_MAX)),
        int32_t(std::clamp<int64_t>(step_time, 0, INT32_MAX)), now, false };
    screen.walk_due = true;
}

void set_creature_direction(GameScreen& screen, uint32_t creature_id, uint8_t direction)
{
    const auto creature = screen.world.creatures.find(creature_id);
    if (creature == screen.world.creatures.end() || direction > 3)
        return;
    creature->second.facing = protocol::Facing(direction);
    if (!creature->second.position)
        return;
    state::Tile* tile = state::tile_at(screen.world, *creature->second.position);
    if (!tile)
        return;
    for (state::CreatureThing& thing : tile->creatures) {
        if (thing.id == creature_id)
            thing.facing = protocol::Facing(direction);
    }
    state::rebuild_tile_stack(*tile);
}

void walk_to(GameScreen& screen, const content::AppearanceTable& items, Position destination, uint8_t avoid_unknown,
    uint8_t plan_diagonal)
{
    if (!screen.world.player_position)
        return;
    screen.walk_target = destination;
    screen.walk_avoid_unknown = avoid_unknown;
    screen.walk_plan_diagonal = plan_diagonal;
    if (screen.walk_path.empty() && plan_walk(screen, items))
        send_walk_path(screen);
}

bool plan_walk(GameScreen& screen, const content::AppearanceTable&)
{
    // FIXME: the walking work plans with `find_path` here.
    screen.walk_path.clear();
    screen.walk_stop_sent = false;
    return false;
}

void send_walk_path(GameScreen& screen)
{
    // FIXME: the walking work stops a chase first.
    if (screen.walk_path.size() == 1)
        push_command(screen, protocol::client::Step { screen.walk_path.front() });
    else if (screen.walk_path.size() > 1)
        push_command(screen, protocol::client::WalkPath { screen.walk_path });
}

void push_walking_command(GameScreen& screen, protocol::ClientCommand command)
{
    // FIXME: a stop is sent first when a path is being walked.
    screen.walk_path.clear();
    screen.walk_target.reset();
    push_command(screen, std::move(command));
}

} // namespace qm::client
