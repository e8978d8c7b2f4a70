#include "client/screen/redraw_key.h"
#include "render/assets.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using namespace std::chrono_literals;

GameScreen screen_at(std::chrono::milliseconds clock)
{
    GameScreen screen = new_game_screen(content::AppearanceTable {});
    set_clock(screen, clock);
    return screen;
}

const render::Assets no_assets {};

TEST(RedrawKey, NothingTimedWakesAtTheNextTick)
{
    for (const auto clock : { 0ms, 1ms, 99ms, 100ms, 12345ms }) {
        const GameScreen screen = screen_at(clock);
        EXPECT_EQ(next_wakeup(screen), 100 - clock.count() % 100);
        EXPECT_TRUE(redraw_key(screen, no_assets));
    }
}

TEST(RedrawKey, TheLiveTickChangesTheKey)
{
    const GameScreen early = screen_at(1010ms);
    const GameScreen same_tick = screen_at(1099ms);
    const GameScreen next_tick = screen_at(1100ms);
    EXPECT_EQ(redraw_key(early, no_assets), redraw_key(same_tick, no_assets));
    EXPECT_NE(redraw_key(early, no_assets), redraw_key(next_tick, no_assets));
}

TEST(RedrawKey, TimedChangesWakeTheLoop)
{
    // A status text set at 1000 ms ends at 6000 ms at the latest; the
    // live tick still comes first while it is further away.
    GameScreen screen = screen_at(5950ms);
    screen.status_line = StatusLine { "You are tired.", 1000 };
    EXPECT_EQ(next_wakeup(screen), 50);
    set_clock(screen, 5990ms);
    EXPECT_EQ(next_wakeup(screen), 10);
    EXPECT_TRUE(redraw_key(screen, no_assets)->status_shown);
    set_clock(screen, 6000ms);
    EXPECT_FALSE(redraw_key(screen, no_assets)->status_shown);

    // A creature mark set at 550 ms: 1551 - T.
    GameScreen marked = screen_at(1500ms);
    marked.creature_marks[7] = CreatureMark { 3, 550 };
    EXPECT_EQ(next_wakeup(marked), 51);
    EXPECT_EQ(redraw_key(marked, no_assets)->recent_marks, 1u);
    set_clock(marked, 1551ms);
    EXPECT_EQ(redraw_key(marked, no_assets)->recent_marks, 0u);
}

TEST(RedrawKey, SquaresBlink)
{
    GameScreen screen = screen_at(2250ms);
    screen.creature_squares[9] = CreatureSquare { 2000, 5 };
    EXPECT_EQ(next_wakeup(screen), 50); // The next 300-ms blink step at 2400 ms is later than the tick.
    set_clock(screen, 2280ms);
    EXPECT_EQ(next_wakeup(screen), 20);
    const auto key = redraw_key(screen, no_assets);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->squares_shown, 1u);
    EXPECT_TRUE(key->blink_phase);
    set_clock(screen, 2400ms);
    EXPECT_FALSE(redraw_key(screen, no_assets)->blink_phase);
}

TEST(RedrawKey, AnimationsHaveNoKey)
{
    GameScreen effects = screen_at(1000ms);
    effects.effects.push_back(TimedEffect { 900, timed_effect::MagicEffect {} });
    EXPECT_FALSE(redraw_key(effects, no_assets));

    GameScreen timed = screen_at(1000ms);
    timed.dialog = Dialog { dialog::WaitNotice { "Please wait", "Connecting", ScreenMs(3000) } };
    EXPECT_FALSE(redraw_key(timed, no_assets));
    GameScreen untimed = screen_at(1000ms);
    untimed.dialog = Dialog { dialog::WaitNotice { "Please wait", "Connecting", std::nullopt } };
    const auto key = redraw_key(untimed, no_assets);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->dialog_open);
    EXPECT_EQ(key->dialog_kind, std::uint8_t(DialogKind::WaitNotice));

    GameScreen stepping = screen_at(1000ms);
    stepping.steps[5] = StepAnimation { 1, 0, 300, 600, 900, false };
    EXPECT_FALSE(redraw_key(stepping, no_assets));
    set_clock(stepping, 1300ms);
    EXPECT_TRUE(redraw_key(stepping, no_assets));
}

TEST(RedrawKey, OnlyStepsThatMayShowAnimate)
{
    struct Case {
        const char* what;
        std::optional<Position> player;
        std::optional<Position> creature; // None: not in the world model.
        bool animating;
    };
    const Position player { 100, 100, 0 };
    const Case cases[] = {
        { "no player position", std::nullopt, Position { 100, 100, 0 }, true },
        { "creature unknown", player, std::nullopt, true },
        { "beside the player", player, Position { 101, 100, 0 }, true },
        { "east edge of the view", player, Position { 110, 108, 0 }, true },
        { "one past the east edge", player, Position { 111, 100, 0 }, false },
        { "one past the west edge", player, Position { 90, 100, 0 }, false },
        { "one past the south edge", player, Position { 100, 109, 0 }, false },
        { "one past the north edge", player, Position { 100, 92, 0 }, false },
        // A floor above is drawn shifted one field to the south-east.
        { "a floor up, shifted into view", player, Position { 111, 100, 1 }, true },
        { "a floor up, shifted out of view", player, Position { 91, 100, 1 }, false },
        { "below the lowest drawn floor", player, Position { 100, 100, -1 }, false },
    };
    for (const Case& c : cases) {
        GameScreen screen = screen_at(1000ms);
        screen.world.player_position = c.player;
        if (c.creature) {
            state::CreatureRecord record;
            record.position = c.creature;
            screen.world.creatures[5] = record;
        }
        screen.steps[5] = StepAnimation { 1, 0, 300, 600, 900, false };
        EXPECT_EQ(!redraw_key(screen, no_assets).has_value(), c.animating) << c.what;
    }
}

TEST(RedrawKey, TheFrameRateShowsOnlyWhenAskedFor)
{
    GameScreen screen = screen_at(1000ms);
    screen.fps = 60;
    EXPECT_EQ(overlay_texts(screen), std::nullopt);
    screen.graphics.framerate = true;
    const auto lines = overlay_texts(screen);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<OverlayLine> { { "60 fps", 0 } }));
    screen.fps.reset();
    EXPECT_EQ(overlay_texts(screen), std::nullopt);
}

TEST(RedrawKey, TheHintButtonBlinksWhileHintsWait)
{
    GameScreen screen = screen_at(1000ms);
    screen.screen_active = true;
    screen.options.show_hints = true;
    screen.pending_hints.hints = { 3 };
    hint_tick(screen);
    EXPECT_EQ(screen.pending_hints.blink, std::optional<std::uint8_t>(0));
    EXPECT_EQ(screen.pending_hints.next_blink, 1100);
    EXPECT_EQ(hint_button_state(screen), 0);
    set_clock(screen, 1100ms);
    hint_tick(screen);
    EXPECT_EQ(screen.pending_hints.blink, std::optional<std::uint8_t>(0)) << "not before the step is due";
    set_clock(screen, 1101ms);
    hint_tick(screen);
    EXPECT_EQ(screen.pending_hints.blink, std::optional<std::uint8_t>(1));
    EXPECT_EQ(screen.pending_hints.next_blink, 1201);
    // Turning new hints off hides the button at its next step.
    screen.options.show_hints = false;
    set_clock(screen, 1300ms);
    hint_tick(screen);
    EXPECT_EQ(screen.pending_hints.blink, std::nullopt);
    EXPECT_EQ(screen.pending_hints.hints.size(), 1u);
    EXPECT_FALSE(screen.dialog);
}

TEST(RedrawKey, TheFirstHintOpensByItself)
{
    GameScreen screen = screen_at(1000ms);
    screen.options.show_hints = true;
    screen.pending_hints.hints = { 1, 4 };
    screen.screen_active = false;
    hint_tick(screen);
    EXPECT_FALSE(screen.dialog) << "nothing while the screen is not shown";
    screen.screen_active = true;
    hint_tick(screen);
    ASSERT_TRUE(screen.dialog);
    EXPECT_EQ(*screen.dialog, Dialog { dialog::Hint { 1 } });
    EXPECT_EQ(screen.pending_hints.hints, (std::deque<std::uint8_t> { 4 }));
    EXPECT_EQ(screen.pending_hints.blink, std::nullopt);
}

} // namespace
} // namespace qm::client
