/*
 * Runs the application object without a window, over a settings file in a temporary folder, and
 * checks what it stores, when it takes a turn and how its side windows share their column. Most
 * tests prepare a screen from the file, change state in memory and then call one entry point such
 * as quit_app, frame_update or about_to_wait. Quitting is checked by loading the file again, so
 * writing and reading are both exercised. The side window tests need no application: they fill a
 * column and fit it to a height.
 */
#include "client/shell/app.h"

#include "client/settings/settings_file.h"
#include "client/tests/screen_support.h"
#include "types/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace qm::client {
namespace {

using qm::types::testing::TempFolder;

// The maximum is far above the heights used here, so only the current height and the minimum
// decide how a window is fitted.
SideWindow side_window(std::int32_t height, std::int32_t min_height)
{
    SideWindow window;
    window.height = height;
    window.min_height = min_height;
    window.max_height = 1000;
    return window;
}

std::vector<std::int32_t> heights(const SideWindowColumn& column)
{
    std::vector<std::int32_t> result;
    for (const SideWindow& window : column.windows)
        result.push_back(window.height);
    return result;
}

std::shared_ptr<const render::Assets> shared_test_assets()
{
    // The test assets live for the whole run; the handle does not own them.
    return std::shared_ptr<const render::Assets>(std::shared_ptr<void> {}, &testing::generated_assets());
}

// The screen is prepared before start is moved into the app, since both use it. A failed
// preparation is recorded with EXPECT, because ASSERT cannot be used in a function that returns a
// value, and an empty screen then stands in so that the error is not dereferenced.
App app_over_settings_file(const std::filesystem::path& settings_path)
{
    StartState start;
    start.assets = shared_test_assets();
    start.choices.settings = settings_path;
    auto screen = prepare_screen(start);
    EXPECT_TRUE(screen) << screen.error().text();
    return new_app(std::move(start), screen ? std::move(*screen) : GameScreen {}, 0);
}

// The file starts with console height 140 and frame cap 30. After the run it must hold the height
// 200 set on the screen but still the cap 30, although the screen's own graphics say 120 by then.
TEST(App, QuitWritesTheScreensSettingsAndKeepsTheFilesGraphics)
{
    const TempFolder folder;
    const std::filesystem::path path = folder.path() / "config.kdl";
    Settings stored = settings_file_defaults();
    stored.console_height = 140;
    GraphicsSettings graphics;
    graphics.frame_cap = 30;
    graphics.renderer = RendererChoice::Cpu;
    ASSERT_TRUE(write_settings_file(path, stored, graphics));

    App app = app_over_settings_file(path);
    EXPECT_EQ(app.screen.console.wanted_height, 140);
    EXPECT_EQ(app.graphics.frame_cap, 30u);
    // What the player changed during the run, and a graphics change that
    // the options dialog did not save.
    app.screen.console.wanted_height = 200;
    app.screen.combat.secure = SecureMode::Off;
    app.screen.graphics.frame_cap = 120;
    // A seen field of the automap, which quitting writes too.
    set_automap_tile(app.screen.automap, Position { 32000, 32000, 7 }, 40, 90);
    quit_app(app);
    EXPECT_TRUE(app.exit_requested);

    const LoadedSettings saved = load_settings(path);
    EXPECT_EQ(saved.origin, SettingsOrigin::File);
    EXPECT_EQ(saved.settings.console_height, 200);
    EXPECT_FALSE(saved.settings.secure_mode);
    EXPECT_EQ(saved.graphics.frame_cap, 30u);
    EXPECT_EQ(saved.graphics.renderer, RendererChoice::Cpu);
    // Automap sectors are written to a maps folder beside the settings file, one file for each
    // sector, named from the key of the sector that holds the position.
    const auto sector = folder.path() / "maps" / sector_file_name(sector_key_of(Position { 32000, 32000, 7 }));
    EXPECT_TRUE(std::filesystem::is_regular_file(sector)) << sector;
}

TEST(App, QuitWithoutASettingsFileLeavesAValidOne)
{
    const TempFolder folder;
    const std::filesystem::path path = folder.path() / "config.kdl";
    App app = app_over_settings_file(path);
    app.screen.console.wanted_height = 150;
    quit_app(app);
    const LoadedSettings saved = load_settings(path);
    EXPECT_EQ(saved.origin, SettingsOrigin::File);
    EXPECT_EQ(saved.settings.console_height, 150);
}

// One frame_update is enough to carry graphics settings changed on the screen over to the app.
TEST(App, TurnFollowsTheScreensGraphicsSettings)
{
    const TempFolder folder;
    App app = app_over_settings_file(folder.path() / "config.kdl");
    app.screen.graphics.frame_cap = 0;
    app.screen.graphics.framerate = true;
    (void)frame_update(app);
    EXPECT_EQ(app.graphics, app.screen.graphics);
    // Without a window there is no drawer to make again.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(app.drawer));
}

TEST(App, APausedPlaybackRunsNoTurnAndRedrawsOnlyForThePointer)
{
    const TempFolder folder;
    App app = app_over_settings_file(folder.path() / "config.kdl");
    app.replay = new_replay(shared_test_assets(), "recording", {}, 1.0, {});
    app.replay->paused = true;
    EXPECT_EQ(&shown_screen(app), &app.replay->screen);
    app.stats = LoopStats {};
    // The wake flag must be cleared even though a paused playback runs no turn and counts no wake;
    // left set, it would still be there for the next wait.
    app.pacing.woken = true;
    // The turn is a second overdue, so only the pause can be what holds it back. The empty result
    // means there is no time at which to wake by itself.
    app.pacing.next_turn = Clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(about_to_wait(app, Clock::now()), std::nullopt);
    EXPECT_FALSE(app.turn_ran);
    EXPECT_EQ(app.stats->turns, 0u);
    EXPECT_EQ(app.stats->wakes, 0u);
    EXPECT_FALSE(app.pacing.woken);
    EXPECT_FALSE(app.redraw_pending);
    // A moved pointer asks for a redraw while paused, still without giving a time to wake.
    app.pacing.pointer_moved = true;
    EXPECT_EQ(about_to_wait(app, Clock::now()), std::nullopt);
    EXPECT_TRUE(app.redraw_pending);
    EXPECT_TRUE(app.redraw_for_change);
    // Playing on, the turn runs again.
    app.replay->paused = false;
    EXPECT_TRUE(about_to_wait(app, Clock::now()).has_value());
    EXPECT_TRUE(app.turn_ran);
    // Without a replay the shown screen is the app's own again, so a reference taken from
    // shown_screen must not be kept across this.
    app.replay.reset();
    EXPECT_EQ(&shown_screen(app), &app.screen);
}

TEST(App, SideWindowsFitTheColumn)
{
    struct Case {
        std::vector<std::int32_t> heights;
        std::int32_t available;
        std::vector<std::int32_t> expected;
    };
    // Heights are taken back from the bottom up. With 450 used and 300 available, 150 must go: the
    // third window can give only 50 and closes, which leaves 50 for the second, from 150 to 100.
    // With 40 available even the first would fall under its minimum of 50, so the column ends
    // empty.
    const Case cases[] = {
        // The third cannot shrink enough and closes; the second shrinks.
        { { 200, 150, 100 }, 300, { 200, 100 } },
        { { 200, 150, 100 }, 450, { 200, 150, 100 } },
        { { 200, 150, 100 }, 400, { 200, 150, 50 } },
        // The walk stops at the first window that can take the rest.
        { { 200, 150, 100 }, 100, { 100 } },
        { { 200, 150, 100 }, 40, {} },
        { { 200, 150, 100 }, 250, { 200, 50 } },
        { {}, 0, {} },
    };
    for (const Case& each : cases) {
        SideWindowColumn column;
        for (const std::int32_t height : each.heights)
            column.windows.push_back(side_window(height, 50));
        fit_side_windows(column, each.available);
        EXPECT_EQ(heights(column), each.expected) << each.available;
        // The column records the height it was fitted to, not the sum of its windows, so this
        // holds for an empty column as well.
        EXPECT_EQ(column.total_height, each.available);
    }
}

// A minimised window cannot shrink below its title: it closes, and the
// window above it gives the rest.
TEST(App, MinimisedWindowsDoNotShrink)
{
    SideWindowColumn column;
    column.windows.push_back(side_window(200, 50));
    column.windows.push_back(side_window(150, 50));
    SideWindow minimised = side_window(19, 50);
    // The saved height is what marks the window as minimised. The column holds 200 + 150 + 19 =
    // 369 for 330 pixels; closing this one frees 19, and the window above gives the other 20, from
    // 150 to 130.
    minimised.saved_height = 120;
    column.windows.push_back(minimised);
    fit_side_windows(column, 330);
    EXPECT_EQ(heights(column), (std::vector<std::int32_t> { 200, 130 }));
}

} // namespace
} // namespace qm::client
