/*
 * Checks how the client decides when to draw again, with the clock set by hand so that results do
 * not depend on real time. next_wakeup gives the milliseconds until something timed may change.
 * redraw_key sums up what is on show: equal keys call for no redraw, and an empty result means
 * something is moving and has to be drawn continuously. Most tests build a screen, change one
 * input or move the clock, and compare keys. The last ones cover the overlay lines, whose changes
 * also feed the wake-up, and hint_tick, which drives the hint button and the hint dialog.
 */
#include "client/screen/redraw_key.h"
#include "client/tests/screen_support.h"
#include "client/view/screen_messages.h"
#include "content/appearance.h"
#include "render/assets.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::client {
namespace {

using namespace std::chrono_literals;

GameScreen screen_at(std::chrono::milliseconds clock)
{
    GameScreen screen = new_game_screen(content::AppearanceTable {});
    set_clock(screen, clock);
    return screen;
}

// Enough for screens without map tiles; tests that need real effects or ground use the generated
// assets instead.
const render::Assets no_assets {};

TEST(RedrawKey, NothingTimedWakesAtTheNextTick)
{
    for (const auto clock : { 0ms, 1ms, 99ms, 100ms, 12345ms }) {
        const GameScreen screen = screen_at(clock);
        // The result runs from 1 to 100 and is never 0: at 99 ms it is 1, at 100 ms a whole tick
        // of 100 remains, and at 12345 ms it is 55. A zero would make the loop spin.
        EXPECT_EQ(next_wakeup(screen), 100 - clock.count() % 100);
        EXPECT_TRUE(redraw_key(screen, no_assets));
    }
}

TEST(RedrawKey, TheLiveTickChangesTheKey)
{
    const GameScreen early = screen_at(1010ms);
    const GameScreen same_tick = screen_at(1099ms);
    const GameScreen next_tick = screen_at(1100ms);
    // 1010 and 1099 both fall in tick 10, while 1100 starts tick 11.
    EXPECT_EQ(redraw_key(early, no_assets), redraw_key(same_tick, no_assets));
    EXPECT_NE(redraw_key(early, no_assets), redraw_key(next_tick, no_assets));
}

TEST(RedrawKey, TimedChangesWakeTheLoop)
{
    // A status text set at 1000 ms ends at 6000 ms at the latest; the
    // live tick still comes first while it is further away.
    GameScreen screen = screen_at(5950ms);
    screen.effects.status_line = StatusLine { "You are tired.", 1000 };
    EXPECT_EQ(next_wakeup(screen), 50);
    set_clock(screen, 5990ms);
    EXPECT_EQ(next_wakeup(screen), 10);
    EXPECT_TRUE(redraw_key(screen, no_assets)->status_shown);
    // The end is exclusive: the text still counts at 5990 and is gone at exactly 1000 + 5000.
    set_clock(screen, 6000ms);
    EXPECT_FALSE(redraw_key(screen, no_assets)->status_shown);

    // A creature mark set at 550 ms: 1551 - T.
    GameScreen marked = screen_at(1500ms);
    marked.effects.creature_marks[7] = CreatureMark { 3, 550 };
    // At 1500 the next tick is a full 100 ms away, so here the mark's end at 1551 is nearer and
    // wins. The mark lasts through 550 + 1000 = 1550, hence the extra millisecond.
    EXPECT_EQ(next_wakeup(marked), 51);
    EXPECT_EQ(redraw_key(marked, no_assets)->recent_marks, 1u);
    set_clock(marked, 1551ms);
    EXPECT_EQ(redraw_key(marked, no_assets)->recent_marks, 0u);
}

TEST(RedrawKey, SquaresBlink)
{
    GameScreen screen = screen_at(2250ms);
    screen.effects.creature_squares[9] = CreatureSquare { 2000, 5 };
    EXPECT_EQ(next_wakeup(screen), 50); // The next 300-ms blink step at 2400 ms is later than the tick.
    set_clock(screen, 2280ms);
    EXPECT_EQ(next_wakeup(screen), 20);
    const auto key = redraw_key(screen, no_assets);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->squares_shown, 1u);
    // Blink steps fall on multiples of 300 ms of the clock, not on the time the square was set.
    // 2280 lies in step 7 and 2400 begins step 8, so the phase flips between them.
    EXPECT_TRUE(key->blink_phase);
    set_clock(screen, 2400ms);
    EXPECT_FALSE(redraw_key(screen, no_assets)->blink_phase);
}

TEST(RedrawKey, AnimationsHaveNoKey)
{
    // Without its appearance an effect has one frame of 100 ms.
    GameScreen effects = screen_at(1000ms);
    // Started at 950, its single frame runs until 1050, so at 1000 it is still playing.
    effects.effects.timed.push_back(TimedEffect { 950, timed_effect::MagicEffect {} });
    EXPECT_FALSE(redraw_key(effects, no_assets));

    GameScreen timed = screen_at(1000ms);
    // A wait notice with a time in its last field counts as animated and gives no key. The same
    // notice with nullopt stands still and is described by the key's dialog fields.
    timed.dialogs.open = Dialog { dialog::WaitNotice { "Please wait", "Connecting", ScreenMs(3000) } };
    EXPECT_FALSE(redraw_key(timed, no_assets));
    GameScreen untimed = screen_at(1000ms);
    untimed.dialogs.open = Dialog { dialog::WaitNotice { "Please wait", "Connecting", std::nullopt } };
    const auto key = redraw_key(untimed, no_assets);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->dialog_open);
    EXPECT_EQ(key->dialog_kind, std::uint8_t(DialogKind::WaitNotice));

    GameScreen stepping = screen_at(1000ms);
    // The step began at 900 and moves for 300 ms. At 1000 it is under way; at 1300, after 400 ms,
    // the creature is drawn still and a key exists again, although the entry is still in the map.
    stepping.effects.steps[5] = StepAnimation { 1, 0, 300, 600, 900, false };
    EXPECT_FALSE(redraw_key(stepping, no_assets));
    set_clock(stepping, 1300ms);
    EXPECT_TRUE(redraw_key(stepping, no_assets));
}

TEST(RedrawKey, OnlyStepsThatMayShowAnimate)
{
    // A running step only prevents a key if it could be seen. When either position is unknown the
    // answer is to animate, because a needless redraw costs less than a frozen creature.
    struct Case {
        const char* what;
        std::optional<Position> player;
        std::optional<Position> creature; // None: not in the world model.
        bool animating;
    };
    const Position player { 100, 100, 0 };
    // Around a player at (100, 100) the cases put the limits at x 91 to 110 and y 93 to 108. One
    // floor up, x 111 counts like 110 and is in view, while 91 counts like 90 and is not. Larger z
    // is higher here, so -1 lies below the player.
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
        // At 1000 this step is 100 ms into its 300, so it is running in each case and only the
        // positions decide the result.
        screen.effects.steps[5] = StepAnimation { 1, 0, 300, 600, 900, false };
        EXPECT_EQ(!redraw_key(screen, no_assets).has_value(), c.animating) << c.what;
    }
}

// A screen in play at 5000 ms: the player on a meadow, a message on the
// screen, the connection information on with a batch a second ago.
GameScreen playing_screen()
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    set_clock(screen, 5000ms);
    screen.session_phase = SessionPhase::InGame;
    screen.screen_active = true;
    screen.world.player_id = 1;
    screen.world.player_position = Position { 100, 100, 6 };
    // Fills x 91 to 110 and y 93 to 108, the same area in which a step on the player's floor
    // counts as visible, so no part of the view is left without ground.
    for (int16_t dx = -9; dx <= 10; ++dx)
        for (int16_t dy = -7; dy <= 8; ++dy)
            state::put_tile(screen.world, { int16_t(100 + dx), int16_t(100 + dy), 6 },
                state::tile_from_things(screen.world, { protocol::ItemThing { 100, 0 } }));
    add_screen_message(screen.effects.messages, 19, "Welcome.");
    // Remaining message times count from this moment, so by 5000 each has used up 100 ms. That is
    // why setting remaining_ms to 100 further down makes the message run out exactly now.
    screen.effects.messages_aged_at = 4900;
    screen.graphics.connection_info = true;
    screen.link_monitor.received_at = 4000;
    return screen;
}

TEST(RedrawKey, EachInputChangesTheKey)
{
    const GameScreen base = playing_screen();
    const render::Assets& assets = testing::generated_assets();
    const auto base_key = redraw_key(base, assets);
    ASSERT_TRUE(base_key);
    // A copy must give an equal key: it may depend on values only, not on addresses or on how
    // often it was computed.
    EXPECT_EQ(redraw_key(GameScreen(base), assets), base_key) << "no change, no redraw";

    // Each entry changes one thing the key has to notice. The two tick entries show that live and
    // held time are separate inputs: one moves the clock to 5100 while the held time stays at
    // 5000, the other holds at 4800 while the clock stays at 5000. The connection entry raises the
    // age from 1 to 3 seconds.
    const std::pair<const char*, std::function<void(GameScreen&)>> changes[] = {
        { "a dialog opens", [](GameScreen& s) { s.dialogs.open = Dialog { dialog::WaitNotice { "Please wait", "Connecting", std::nullopt } }; } },
        { "the frame rate shows", [](GameScreen& s) { s.fps = 60; s.graphics.framerate = true; } },
        { "the connection line ages", [](GameScreen& s) { s.link_monitor.received_at = 2000; } },
        { "a square shows", [](GameScreen& s) { s.effects.creature_squares[9] = CreatureSquare { 4000, 5 }; } },
        { "a message runs out", [](GameScreen& s) { s.effects.messages.slots[0]->remaining_ms = 100; } },
        { "a creature is marked", [](GameScreen& s) { s.effects.creature_marks[7] = CreatureMark { 3, 4500 }; } },
        { "a VIP logs in", [](GameScreen& s) { s.panels.vip_logins[3] = 4500; } },
        { "a step is sent", [](GameScreen& s) { s.walking.offset.dx = 1; } },
        { "a dialog waits", [](GameScreen& s) { s.dialogs.queue.push_back(Dialog { dialog::Hint { 2 } }); } },
        { "the live tick", [](GameScreen& s) { set_clock(s, 5100ms); s.clock_held = true; s.hold_ms = 5000; } },
        { "the held tick", [](GameScreen& s) { s.clock_held = true; s.hold_ms = 4800; } },
        { "a status text", [](GameScreen& s) { s.effects.status_line = StatusLine { "You are hungry.", 4000 }; } },
        { "the hint button blinks", [](GameScreen& s) { s.pending_hints.blink = 0; } },
    };
    for (const auto& [what, change] : changes) {
        GameScreen changed = base;
        change(changed);
        const auto key = redraw_key(changed, assets);
        // The change must show up as a different key, not as a missing one, which would only say
        // that something is animating.
        ASSERT_TRUE(key) << what;
        EXPECT_NE(key, base_key) << what;
    }

    // Both screens have a dialog open, so that flag alone cannot tell them apart; the kind must be
    // part of the key.
    GameScreen boxed = base;
    boxed.dialogs.open = Dialog { dialog::WaitNotice { "Please wait", "Connecting", std::nullopt } };
    GameScreen hinted = base;
    hinted.dialogs.open = Dialog { dialog::Hint { 2 } };
    EXPECT_NE(redraw_key(boxed, assets), redraw_key(hinted, assets)) << "another kind of dialog";
}

TEST(RedrawKey, WhatIsOverOrOutOfSightLeavesTheKey)
{
    const GameScreen base = playing_screen();
    const render::Assets& assets = testing::generated_assets();
    const auto base_key = redraw_key(base, assets);
    const auto fire = content::find_appearance(assets.appearances.effects, 4);
    ASSERT_TRUE(fire);
    // Effect frames last 100 ms and at least one is counted. Starting the effect at 5000 -
    // fire_ends puts the clock exactly on its end, which already counts as over.
    const ScreenMs fire_ends = 100 * std::max<ScreenMs>(fire->frames, 1);
    // A creature standing on the roof over the player, one floor up.
    const auto creature_on_roof = [](GameScreen& s) {
        state::put_tile(s.world, { 100, 100, 7 }, state::tile_from_things(s.world, { protocol::ItemThing { 104, 0 } }));
        state::CreatureRecord record;
        record.position = Position { 101, 101, 7 };
        s.world.creatures[5] = record;
        s.effects.steps[5] = StepAnimation { 1, 0, 300, 600, 4900, false };
    };

    struct Case {
        const char* what;
        std::function<void(GameScreen&)> change;
        bool animating;
    };
    // Start times sit close to the limits. A text lasts 1100 ms, so 3901 is still rising and 3900
    // is gone. The missile is in flight after 150 ms and has landed after 301. The last step is
    // only 100 ms old, but its ended flag stops it regardless of time.
    const Case cases[] = {
        { "a fire effect burning", [](GameScreen& s) { s.effects.timed.push_back({ 4950, timed_effect::MagicEffect { { 101, 100, 6 }, 4 } }); }, true },
        { "a fire effect burnt out", [&](GameScreen& s) { s.effects.timed.push_back({ 5000 - fire_ends, timed_effect::MagicEffect { { 101, 100, 6 }, 4 } }); }, false },
        { "a missile in flight", [](GameScreen& s) { s.effects.timed.push_back({ 4850, timed_effect::Missile { { 100, 100, 6 }, { 104, 100, 6 }, 2 } }); }, true },
        { "a missile landed", [](GameScreen& s) { s.effects.timed.push_back({ 4699, timed_effect::Missile { { 100, 100, 6 }, { 104, 100, 6 }, 2 } }); }, false },
        { "a text rising", [](GameScreen& s) { s.effects.timed.push_back({ 3901, timed_effect::AnimatedText { "-5", { 101, 100, 6 }, 180 } }); }, true },
        { "a text gone", [](GameScreen& s) { s.effects.timed.push_back({ 3900, timed_effect::AnimatedText { "-5", { 101, 100, 6 }, 180 } }); }, false },
        { "a step on the roof over the player", creature_on_roof, false },
        { "the same step with no roof", [&](GameScreen& s) { creature_on_roof(s); state::remove_tile(s.world, { 100, 100, 7 }); }, true },
        { "a step whose time is over", [](GameScreen& s) { s.effects.steps[1] = StepAnimation { 0, 1, 300, 600, 4699, false }; }, false },
        // Duration 500, step time 1400: drawn moving for 500 ms, then still
        // while the next step waits.
        { "a diagonal step within its duration", [](GameScreen& s) { s.effects.steps[1] = StepAnimation { 1, 1, 500, 1400, 4600, false }; }, true },
        { "a diagonal step past its duration", [](GameScreen& s) { s.effects.steps[1] = StepAnimation { 1, 1, 500, 1400, 4200, false }; }, false },
        { "an ended step", [](GameScreen& s) { s.effects.steps[1] = StepAnimation { 0, 1, 300, 600, 4900, true }; }, false },
    };
    for (const Case& c : cases) {
        GameScreen changed = base;
        c.change(changed);
        const auto key = redraw_key(changed, assets);
        EXPECT_EQ(!key.has_value(), c.animating) << c.what;
        // Something finished or hidden must leave no trace, or the loop would redraw for nothing.
        // The roof case also adds a tile and a creature and still has to match, so the key does
        // not report those world changes.
        if (key) {
            EXPECT_EQ(key, base_key) << c.what;
        }
    }
}

GameScreen screen_playing(const PlaybackState& playback)
{
    // The clock is the same in every screen built here, so two keys can differ only through the
    // playback state.
    GameScreen screen = screen_at(5000ms);
    screen.recordings.controls = RecordingControls { .mode = RecordingMode::Playing };
    screen.recordings.controls->playback = playback;
    return screen;
}

TEST(RedrawKey, APlayingRecordingRedrawsWhenItsBarChanges)
{
    constexpr std::uint64_t long_recording = 10'000'000; // A thousandth is 10 s.
    struct Case {
        const char* what;
        PlaybackState before;
        PlaybackState after;
        bool redraws;
    };
    // The bar changes with the shown second, the filled thousandth, the speed and the pause state.
    // Of 100000 ms, 5099 is still thousandth 50 and 5100 is 51, both within second 5. In the long
    // recording 5999 and 6000 are both thousandth 0, so there only the second differs. With length
    // 0 the thousandths still follow the position, so a move within one second counts.
    const Case cases[] = {
        { "the same second and thousandth", { 5000, 100000, 1, false }, { 5099, 100000, 1, false }, false },
        { "the next thousandth of the track", { 5000, 100000, 1, false }, { 5100, 100000, 1, false }, true },
        { "the next second", { 5999, long_recording, 1, false }, { 6000, long_recording, 1, false }, true },
        { "paused", { 5000, 100000, 1, false }, { 5000, 100000, 1, true }, true },
        { "played again", { 5000, 100000, 1, true }, { 5000, 100000, 1, false }, true },
        { "faster", { 5000, 100000, 1, false }, { 5000, 100000, 2, false }, true },
        { "slower", { 5000, 100000, 1, false }, { 5000, 100000, 0.5, false }, true },
        { "no entries, within a second", { 5000, 0, 1, false }, { 5999, 0, 1, false }, true },
        { "the same state", { 5000, 100000, 0.0625, true }, { 5000, 100000, 0.0625, true }, false },
    };
    for (const Case& c : cases) {
        const auto before = redraw_key(screen_playing(c.before), no_assets);
        const auto after = redraw_key(screen_playing(c.after), no_assets);
        ASSERT_TRUE(before && after) << c.what;
        ASSERT_TRUE(before->replay && after->replay) << c.what;
        EXPECT_EQ(*before != *after, c.redraws) << c.what;
    }

    // Multiplying this position by 1000 would overflow 64 bits; wrapping could make a later
    // position look like an earlier one.
    const auto far_past_the_end = redraw_key(screen_playing({ UINT64_MAX, 0, 64, false }), no_assets);
    ASSERT_TRUE(far_past_the_end && far_past_the_end->replay);
    EXPECT_EQ(far_past_the_end->replay->thousandths, UINT64_MAX) << "saturates, never wraps";

    GameScreen live = screen_playing({ 5000, 100000, 1, false });
    // The mode stays Playing, so this shows that the replay part of the key depends on the
    // playback state being present.
    live.recordings.controls->playback.reset();
    const auto live_key = redraw_key(live, no_assets);
    ASSERT_TRUE(live_key);
    EXPECT_EQ(live_key->replay, std::nullopt);
    EXPECT_NE(live_key, redraw_key(screen_playing({ 5000, 100000, 1, false }), no_assets));
}

TEST(RedrawKey, TheConnectionLinesWakeTheLoopWhenTheyChange)
{
    struct Case {
        const char* what;
        std::optional<ScreenMs> received;
        std::optional<ScreenMs> sent;
        std::vector<int32_t> pings;
        ScreenMs now;
        std::optional<int32_t> wake;
    };
    // The wake-up is the nearest of several moments. The age turns over at whole seconds after the
    // last batch. Without pings the warning starts once 15000 ms have passed, at 1000 + 15001 =
    // 16001. With a ping period of 1500 it starts at 1500 + 2001 = 3501, which is 301 after 3200.
    // The alarm starts 30001 ms after the later command: 10500 + 30001 = 40501, or 201 after
    // 40300. A batch stamped 2000 is waited for until the clock reaches it.
    const Case cases[] = {
        { "nothing arrived", std::nullopt, std::nullopt, {}, 5000, std::nullopt },
        { "the age's next second", 1000, std::nullopt, {}, 1500, 500 },
        { "the warning's first millisecond", 1000, std::nullopt, {}, 16000, 1 },
        { "past the warning, the next second", 1000, std::nullopt, {}, 16001, 999 },
        { "a ping period moves the warning", 0, std::nullopt, { 1500, 1500 }, 3200, 301 },
        { "the alarm counts from a later command", 1000, 10500, {}, 40300, 201 },
        { "a batch stamped ahead of the clock", 2000, std::nullopt, {}, 1500, 500 },
    };
    for (const Case& c : cases) {
        GameScreen screen = screen_at(std::chrono::milliseconds(c.now));
        screen.session_phase = SessionPhase::InGame;
        screen.screen_active = true;
        screen.graphics.connection_info = true;
        screen.link_monitor.received_at = c.received;
        screen.link_monitor.sent_at = c.sent;
        screen.link_monitor.ping_intervals.assign(c.pings.begin(), c.pings.end());
        EXPECT_EQ(link_wakeup(screen), c.wake) << c.what;
        // An empty received compares less than any time, but that case has no wake either, so it
        // is skipped. The batch from the future is left out because its age cannot turn over when
        // the clock merely catches up.
        if (c.wake && c.received <= c.now) {
            // At the wake-up the lines differ from a millisecond before it.
            GameScreen before = screen;
            set_clock(before, std::chrono::milliseconds(c.now + *c.wake - 1));
            GameScreen after = screen;
            set_clock(after, std::chrono::milliseconds(c.now + *c.wake));
            EXPECT_NE(overlay_texts(before), overlay_texts(after)) << c.what;
        }
    }

    GameScreen screen = screen_at(3210ms);
    screen.session_phase = SessionPhase::InGame;
    screen.screen_active = true;
    screen.link_monitor.received_at = 0;
    screen.link_monitor.ping_intervals = { 1234, 1234 };
    EXPECT_EQ(link_wakeup(screen), std::nullopt) << "the lines are not shown";
    // Without the connection lines only the tick at 3300 remains.
    EXPECT_EQ(next_wakeup(screen), 90);
    screen.graphics.connection_info = true;
    // The period of 1234 puts the warning at 1234 + 2001 = 3235, which is 25 after 3210. The age
    // would not change until 4000.
    EXPECT_EQ(next_wakeup(screen), 25) << "the warning comes before the tick";
    screen.session_phase = SessionPhase::LoggingIn;
    EXPECT_EQ(link_wakeup(screen), std::nullopt) << "not in game";
}

TEST(RedrawKey, TheFrameRateShowsOnlyWhenAskedFor)
{
    GameScreen screen = screen_at(1000ms);
    screen.fps = 60;
    // A measured rate and the option are both needed. If either is missing the result is nullopt,
    // not an empty list.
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
    screen.settings.options.show_new_hints = true;
    screen.pending_hints.hints = { 3 };
    hint_tick(screen);
    EXPECT_EQ(screen.pending_hints.blink, std::optional<std::uint8_t>(0));
    // The step is due only once the clock has passed this time, so 1100 itself still does nothing.
    // The next due time counts from the tick that made the step, 1101 + 100 = 1201, so a late tick
    // delays the following steps instead of causing a burst.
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
    screen.settings.options.show_new_hints = false;
    // 1300 is past the due time of 1201, so the tick may act. It clears the blink but keeps the
    // hint queued, and it opens no dialog.
    set_clock(screen, 1300ms);
    hint_tick(screen);
    EXPECT_EQ(screen.pending_hints.blink, std::nullopt);
    EXPECT_EQ(screen.pending_hints.hints.size(), 1u);
    EXPECT_FALSE(screen.dialogs.open);
}

TEST(RedrawKey, TheFirstHintOpensByItself)
{
    GameScreen screen = screen_at(1000ms);
    screen.settings.options.show_new_hints = true;
    // Unlike hint 3 in the test before, hint 1 at the front of the queue opens at once instead of
    // making the button blink.
    screen.pending_hints.hints = { 1, 4 };
    screen.screen_active = false;
    hint_tick(screen);
    EXPECT_FALSE(screen.dialogs.open) << "nothing while the screen is not shown";
    screen.screen_active = true;
    hint_tick(screen);
    ASSERT_TRUE(screen.dialogs.open);
    EXPECT_EQ(*screen.dialogs.open, Dialog { dialog::Hint { 1 } });
    // The opened hint leaves the queue and 4 stays behind. The button does not start to blink in
    // the same tick, even though a hint is still waiting.
    EXPECT_EQ(screen.pending_hints.hints, (std::deque<std::uint8_t> { 4 }));
    EXPECT_EQ(screen.pending_hints.blink, std::nullopt);
}

} // namespace
} // namespace qm::client
