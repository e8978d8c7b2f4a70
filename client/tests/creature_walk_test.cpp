/*
 * Checks how far a walking creature is drawn from its field and which way it faces, first on bare
 * StepAnimation values and then through a scene taken anew from a GameScreen after each change.
 */
#include "client/view/creature_walk.h"

#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

TEST(CreatureWalk, OffsetRunsFromTheOldFieldToTheNew)
{
    StepAnimation step { 1, 0, 400, 0, 1000, false };
    // A field is 32 pixels: at 1100 a quarter of the 400 ms is over, so 32 - 8 = 24 remain. Times
    // before the start give the full offset.
    const std::pair<ScreenMs, PixelOffset> cases[] = {
        { 1000, { -32, 0 } }, { 1100, { -24, 0 } }, { 1200, { -16, 0 } }, { 1399, { 0, 0 } }, { 1400, { 0, 0 } },
        { 900, { -32, 0 } },
    };
    for (const auto& [time, offset] : cases)
        EXPECT_EQ(step_offset(step, time), offset) << time;
    step.ended = true;
    EXPECT_EQ(step_offset(step, 1100), (PixelOffset {}));
    StepAnimation diagonal { -1, 1, 400, 1200, 0, false };
    EXPECT_EQ(step_offset(diagonal, 200), (PixelOffset { 16, -16 }));
    // The 1200 is the step's whole time, though the shift already ends after 400.
    EXPECT_EQ(step_time(diagonal), 1200);
}

TEST(CreatureWalk, PlayerIncludesThePendingStepAndItsFacing)
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    screen.world.player_id = 7;
    screen.walking.offset = { 1, 0 };
    screen.walking.facing = protocol::Facing::East;
    EXPECT_EQ(creature_walk_offset(view_scene(screen), 7, 0), (PixelOffset { 32, 0 }));
    EXPECT_EQ(creature_walk_direction(view_scene(screen), 7), 1);
    EXPECT_EQ(creature_walk_offset(view_scene(screen), 8, 0), (PixelOffset {}));

    screen.walking.offset = {};
    screen.effects.steps[8] = StepAnimation { 0, -1, 500, 0, 0, false };
    set_clock(screen, std::chrono::milliseconds(100));
    EXPECT_EQ(creature_walk_direction(view_scene(screen), 8), 0);
    set_clock(screen, std::chrono::milliseconds(500));
    // The step of 500 ms is over at exactly 500, and 255 stands for no direction.
    EXPECT_EQ(creature_walk_direction(view_scene(screen), 8), 255);
    EXPECT_EQ(creature_walk_direction(view_scene(screen), 7), 255);
}

} // namespace
} // namespace qm::client
