/*
 * Turns a key press or a chosen field into a path, queues that path for the server and moves the
 * player along it ahead of the answers. A destination runs through walk_to, plan_walk and
 * send_walk_path, while walk_tick later starts the remaining steps and plans further parts. The
 * shared state is screen.walking: target is the goal still to be planned for, path and steps_taken
 * the part being walked, offset the one predicted step not yet confirmed, and due the request for
 * walk_tick to act. A new step is predicted only while offset is zero, so predictions do not pile
 * up.
 */
#include "client/input/walking.h"

#include "client/automap/path_finder.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/screen/world_commands.h"
#include "client/view/creature_walk.h"

#include <algorithm>
#include <cstdlib>

namespace qm::client {

namespace {

namespace command = protocol::client;

// East and west win over north and south, so a diagonal step such as (1, -1) faces 1, east. No
// movement at all gives 2.
uint8_t step_facing(int32_t dx, int32_t dy)
{
    return dx < 0 ? 3 : dx > 0 ? 1 : dy < 0 ? 0 : 2;
}

// The sum is made in 32 bits and held at the ends of the 16-bit range, so a step at the edge of
// the map does not wrap round to the opposite side.
int16_t moved_coordinate(int32_t from, int32_t by)
{
    return int16_t(std::clamp(from + by, -32768, 32767));
}

Position moved(Position position, int32_t dx, int32_t dy)
{
    return { moved_coordinate(position.x, dx), moved_coordinate(position.y, dy), position.z };
}

bool has_offset(const WalkOffset& offset)
{
    return offset.dx != 0 || offset.dy != 0;
}

bool player_known(const state::WorldState& world)
{
    return world.player_id && world.creatures.contains(*world.player_id);
}

void show_status(GameScreen& screen, std::string_view text)
{
    screen.effects.status_line = StatusLine { std::string(text), clock_ms(screen) };
}

// Null for a creature or any other thing that is not an item, and for an item the table does not
// list; callers must check.
const content::Appearance* item_appearance(const content::AppearanceTable& items, const state::Thing& thing)
{
    const auto* item = std::get_if<state::ItemThing>(&thing);
    return item ? content::find_appearance(items.items, item->item_id) : nullptr;
}

// The ground's appearance when the tile's first thing is ground.
const content::Appearance* ground_of(const content::AppearanceTable& items, const state::Tile& tile)
{
    if (tile.stack.empty())
        return nullptr;
    const content::Appearance* appearance = item_appearance(items, tile.stack.front());
    return appearance && appearance->ground ? appearance : nullptr;
}

// Whether Q lies in the part of its floor that the view shows from P's floor.
bool seen_from(Position q, Position p)
{
    // Each floor of difference shifts the south and east limits by one field. Seen from z 0, a
    // field on z 1 may lie up to 7 south and 9 east, one on z 2 up to 8 and 10. North and west are
    // not limited here.
    if (q.z < -7)
        return false;
    if ((q.y - p.y) + (p.z - q.z) > 6 || (q.x - p.x) + (p.z - q.z) > 8)
        return false;
    return p.z >= 0 ? q.z > 0 : q.z > p.z - 2;
}

} // namespace

// The same call serves prediction and server report, told apart by the offset: take_walk_step
// calls it while the offset is still zero and stores the offset afterwards, so the server's equal
// step finds it and ends here without a second animation or count. A differing step drops the
// prediction and is animated as a new one.
void start_player_step(GameScreen& screen, uint32_t player_id, int32_t dx, int32_t dy, int32_t ground_speed,
    ScreenMs now)
{
    const bool confirms = screen.walking.offset.dx == dx && screen.walking.offset.dy == dy;
    screen.walking.offset = {};
    if (confirms)
        return;
    ++screen.walking.steps_taken;
    if (dx != 0 || dy != 0)
        set_creature_direction(screen.world, player_id, step_facing(dx, dy));
    const auto creature = screen.world.creatures.find(player_id);
    const int64_t speed = creature == screen.world.creatures.end() ? 0 : creature->second.speed;
    // The beat divides below, so a missing or zero beat counts as 1, which leaves the duration
    // unrounded.
    const int64_t beat = std::max<int64_t>(screen.world.beat, 1);
    int64_t duration = speed != 0 ? int64_t(ground_speed) * 1000 / speed : 1000;
    // Rounds up to a whole number of beats: ground speed 150 at speed 220 gives 681 ms, and with a
    // beat of 50 that becomes 730 - 30 = 700.
    duration = duration + beat - 1 - ((duration + beat - 1) % beat);
    const bool diagonal = dx != 0 && dy != 0;
    // A diagonal step takes three times the unrounded straight time, 2045 ms in the same example;
    // a straight step uses the rounded duration. Without a known speed both are 1000 ms.
    const int64_t step_time = diagonal ? (speed != 0 ? int64_t(ground_speed) * 3000 / speed : 1000) : duration;
    screen.effects.steps[player_id] = StepAnimation { dx, dy, int32_t(std::clamp<int64_t>(duration, 0, INT32_MAX)),
        int32_t(std::clamp<int64_t>(step_time, 0, INT32_MAX)), now, false };
    // Makes walk_tick look for a following step once this one is over. A mere confirmation
    // returned earlier and leaves the flag as it was.
    screen.walking.due = true;
}

// The facing is stored twice, in the creature and in the tile's list, and both must agree. An
// unknown creature or a direction above 3 changes nothing; a creature without a position or a
// known tile still gets its own facing changed.
void set_creature_direction(state::WorldState& world, uint32_t creature_id, uint8_t direction)
{
    const auto creature = world.creatures.find(creature_id);
    if (creature == world.creatures.end() || direction > 3)
        return;
    creature->second.facing = protocol::Facing(direction);
    if (!creature->second.position)
        return;
    state::Tile* tile = state::tile_at(world, *creature->second.position);
    if (!tile)
        return;
    for (state::CreatureThing& thing : tile->creatures) {
        if (thing.id == creature_id)
            thing.facing = protocol::Facing(direction);
    }
    // Comes after the loop so that the stack is rebuilt from the new facing.
    state::rebuild_tile_stack(*tile);
}

int32_t count_elevated_items(const state::WorldState& world, const content::AppearanceTable& items, Position position)
{
    const state::Tile* tile = state::tile_at(world, position);
    if (!tile)
        return 0;
    // Counts the whole stack, the ground included if it has an elevation. Creatures and unlisted
    // items have no appearance here and do not count.
    return int32_t(std::ranges::count_if(tile->stack, [&](const state::Thing& thing) {
        const content::Appearance* appearance = item_appearance(items, thing);
        return appearance && appearance->elevation > 0;
    }));
}

bool is_walkable(const state::WorldState& world, const content::AppearanceTable& items, Position q, FloorCheck floor_check)
{
    const state::Tile* tile = state::tile_at(world, q);
    // Both checks come before the look at the tile itself, because a climb can succeed where that
    // tile would refuse. The second one, three or more raised items under the player, accepts q
    // whatever lies on it. In the first, seen_from runs before the subtraction and has already
    // ruled out floors below -7, so q.z - 1 stays in range.
    if (floor_check == FloorCheck::With) {
        // A pile of more than two raised items lets the player climb up one
        // floor, onto a field the client may not know as ground.
        const Position p = world.player_position.value_or(q);
        if ((!tile || !ground_of(items, *tile)) && seen_from(q, p)
            && count_elevated_items(world, items, { q.x, q.y, int8_t(q.z - 1) }) > 2)
            return true;
        if (count_elevated_items(world, items, p) > 2)
            return true;
    }
    if (!tile)
        return true;
    // An empty stack passes, and so does an item without a known appearance: only a creature or an
    // item marked as not walkable blocks.
    return std::ranges::all_of(tile->stack, [&](const state::Thing& thing) {
        if (std::holds_alternative<state::CreatureThing>(thing))
            return false;
        const content::Appearance* appearance = item_appearance(items, thing);
        return !appearance || !appearance->not_walkable;
    });
}

// Calling this twice is harmless: the first call changes the chase mode and clears the followed
// creature, so the second finds nothing to queue.
void stop_chase_for_walk(GameScreen& screen)
{
    if (screen.settings.options.auto_chase_off && screen.combat.attack_id && screen.combat.chase != ChaseMode::Stand) {
        // Set before the command is built, since modes_command reads the mode from screen.combat.
        screen.combat.chase = ChaseMode::Stand;
        push_command(screen.outbox, modes_command(screen.combat));
    }
    if (screen.combat.follow_id) {
        screen.combat.follow_id.reset();
        push_command(screen.outbox, command::Follow { 0 });
    }
}

void take_walk_step(GameScreen& screen, const content::AppearanceTable& items)
{
    if (screen.walking.steps_taken >= screen.walking.path.size() || screen.walking.stop_sent || screen.world.stats.health == 0
        || !player_known(screen.world) || !screen.world.player_position)
        return;
    // The previous step is still unconfirmed. Setting due again makes walk_tick retry on its next
    // call; without it the walk would stall, because walk_tick clears the flag before calling
    // here.
    if (has_offset(screen.walking.offset)) {
        screen.walking.due = true;
        return;
    }
    const Position p = *screen.world.player_position;
    const Step step = direction_step(screen.walking.path[screen.walking.steps_taken]);
    const Position n = moved(p, step.dx, step.dy);
    const state::Tile* tile = state::tile_at(screen.world, n);
    const content::Appearance* ground = tile ? ground_of(items, *tile) : nullptr;
    if (!ground || !is_walkable(screen.world, items, n, FloorCheck::Without))
        return;
    // The next field may be at most one raised item higher than the present one: from a field with
    // 1, a field with 2 is taken and one with 3 is not.
    if (count_elevated_items(screen.world, items, n) > count_elevated_items(screen.world, items, p) + 1)
        return;
    start_player_step(screen, *screen.world.player_id, step.dx, step.dy, ground->ground_speed, clock_ms(screen));
    // Must follow start_player_step. Stored earlier, the offset would equal the step and the
    // prediction would be taken for its own confirmation.
    screen.walking.offset = { step.dx, step.dy };
    screen.walking.facing = protocol::Facing(step_facing(step.dx, step.dy));
}

bool plan_walk(GameScreen& screen, const content::AppearanceTable& items)
{
    screen.walking.path.clear();
    screen.walking.stop_sent = false;
    if (!screen.walking.target)
        return false;
    // A straight prediction sums to 1 and is planned across, a diagonal one sums to 2 and is
    // waited for. The path is already cleared, so with due set walk_tick comes back to this
    // function.
    if (std::abs(screen.walking.offset.dx) + std::abs(screen.walking.offset.dy) >= 2) {
        // Two steps wait for the server already; plan from where it puts the player.
        if (player_known(screen.world))
            screen.walking.due = true;
        return false;
    }
    if (!screen.world.player_position)
        return false;
    // Starts from the predicted field, since the server will have handled the waiting step before
    // it reads the new path.
    const Position from = moved(*screen.world.player_position, screen.walking.offset.dx, screen.walking.offset.dy);
    const FoundPath found = find_path(from, *screen.walking.target, screen.walking.avoid_unknown != 0,
        screen.walking.plan_diagonal != 0, screen.automap, screen.walking.path_scratch);
    switch (found.result) {
    case PathResult::GoUpstairsFirst:
    case PathResult::GoDownstairsFirst:
    case PathResult::OutOfRange:
    case PathResult::NoWay:
        show_status(screen, path_result_text(found.result));
        screen.walking.target.reset();
        return false;
    case PathResult::NothingToWalk:
        screen.walking.target.reset();
        return false;
    case PathResult::Path:
    case PathResult::FirstPart:
        // A full path needs no target any more. After a first part the target stays, and walk_tick
        // plans the next part from it when this one has been walked.
        if (found.result == PathResult::Path)
            screen.walking.target.reset();
        screen.walking.path = found.directions;
        // Reset before take_walk_step, which uses it as the index into the new path. That call may
        // only set due while an earlier step is unconfirmed; the path counts as started all the
        // same and is sent.
        screen.walking.steps_taken = 0;
        take_walk_step(screen, items);
        return true;
    }
    return false;
}

void send_walk_path(GameScreen& screen)
{
    if (screen.walking.path.empty())
        return;
    // Runs first so that the end of a chase or of following is queued ahead of the walk.
    stop_chase_for_walk(screen);
    if (screen.walking.path.size() == 1)
        push_command(screen.outbox, command::Step { screen.walking.path.front() });
    else
        push_command(screen.outbox, command::WalkPath { screen.walking.path });
}

void walk_to(GameScreen& screen, const content::AppearanceTable& items, Position destination, uint8_t avoid_unknown,
    uint8_t plan_diagonal)
{
    if (!screen.world.player_position)
        return;
    const Position p = *screen.world.player_position;
    if (screen.walking.target == destination)
        return;
    // The same key again while its step still waits for the server; with
    // no step waiting, a click on the player's own field, which must not
    // stop a walk under way.
    if (destination == moved(p, 2 * screen.walking.offset.dx, 2 * screen.walking.offset.dy))
        return;
    // Kept in screen.walking rather than passed on, because plan_walk may run much later, from
    // walk_tick, and needs the same goal and search options.
    screen.walking.target = destination;
    screen.walking.avoid_unknown = avoid_unknown;
    screen.walking.plan_diagonal = plan_diagonal;
    // Only fields on the same floor within 7 columns and 5 rows are checked at once; a field 8
    // columns away goes straight to the path finder. A refusal here clears the target but leaves a
    // path under way to run to its end.
    const bool near = destination.z == p.z && std::abs(destination.x - p.x) <= 7 && std::abs(destination.y - p.y) <= 5;
    if (near && destination != p && !is_walkable(screen.world, items, destination, FloorCheck::With)) {
        show_status(screen, not_possible_text);
        screen.walking.target.reset();
        return;
    }
    // A stop is already on its way. The new target is stored and used by the next plan, so
    // changing the goal several times sends one stop.
    if (screen.walking.stop_sent)
        return;
    // If the path is not empty but its last step has already started, neither branch applies: the
    // target just waits until walk_tick finds that step over and plans.
    if (screen.walking.path.empty()) {
        if (plan_walk(screen, items))
            send_walk_path(screen);
    } else if (screen.walking.steps_taken < screen.walking.path.size()) {
        // The server plans nothing of ours: stop the old path first, and
        // plan the new one when its answer ends the old.
        screen.walking.stop_sent = true;
        stop_chase_for_walk(screen);
        push_command(screen.outbox, command::StopWalk {});
    }
}

void walk_step(GameScreen& screen, const content::AppearanceTable& items, int32_t dx, int32_t dy,
    PlanDiagonal plan_diagonal)
{
    if (!screen.world.player_position)
        return;
    // Counts from the predicted field. With the player at x 100 and a step (1, 0) waiting, the
    // same key gives x 102, which walk_to recognises as a repeat and drops.
    const Position destination
        = moved(*screen.world.player_position, screen.walking.offset.dx + dx, screen.walking.offset.dy + dy);
    walk_to(screen, items, destination, 0, uint8_t(plan_diagonal));
}

void walk_tick(GameScreen& screen, const content::AppearanceTable& items)
{
    if (!screen.world.player_id || !screen.walking.due)
        return;
    const auto step = screen.effects.steps.find(*screen.world.player_id);
    if (step != screen.effects.steps.end()) {
        const ScreenMs now = clock_ms(screen);
        // First the picture must have come to rest, then the full step time must be over. A
        // diagonal step therefore holds the next one back after its animation has ended: started
        // at 1000 with a step time of 2045, it lets the next begin at 3046.
        if (!step->second.ended && step_offset(step->second, now) != PixelOffset {})
            return;
        if (step->second.start + step->second.diagonal_duration_ms >= now)
            return;
    }
    // Cleared before the calls below, as each of them may set it again to ask for another try.
    screen.walking.due = false;
    if (screen.walking.steps_taken < screen.walking.path.size())
        take_walk_step(screen, items);
    else if (plan_walk(screen, items))
        send_walk_path(screen);
}

} // namespace qm::client
