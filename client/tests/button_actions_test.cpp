/*
 * Drives the screen's buttons without a window: a test builds a fresh GameScreen, hands one UI
 * element to activate, and reads the outcome from the same screen object. Commands and links are
 * found in its outbox, questions in its dialogs, and local changes in its panels, modes, recording
 * controls or mini map view. Nothing empties the outbox between presses, so counts grow within a
 * test, and tests that compare exact sizes depend on starting from a new screen.
 */
#include "client/input/button_actions.h"

#include "client/panels/side_windows.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::generated_assets;
namespace command = protocol::client;

// One layout serves all the tests. The seek bar positions are worked out from its map_view, not
// written as fixed pixels, so they follow the map if the layout arithmetic changes.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);

GameScreen game_screen()
{
    return new_game_screen(generated_assets().appearances);
}

void press(GameScreen& screen, const UiElement& element)
{
    activate(screen, generated_assets(), layout, element);
}

// SetModes carries all three modes at once, so a press changes one number and repeats the other
// two. A new screen stands at 2, 0, 1: the offensive button gives 1, 0, 1, the chase button 2, 1,
// 1 and the secure button 2, 0, 0.
TEST(ButtonActions, CommandsAsTable)
{
    struct Case {
        UiElement element;
        protocol::ClientCommand command;
    };
    const Case cases[] = {
        { element::StopButton {}, command::Stop {} },
        { element::FightModeButton { FightMode::Offensive }, command::SetModes { 1, 0, 1 } },
        { element::ChaseModeButton { ChaseMode::Chase }, command::SetModes { 2, 1, 1 } },
        { element::SecureModeButton {}, command::SetModes { 2, 0, 0 } },
        { element::NewChannelButton {}, command::RequestChannels {} },
        { element::TradeButton { 0 }, command::AcceptTrade {} },
    };
    for (const Case& c : cases) {
        // A new screen for each row keeps an earlier mode press out of the later expectations and
        // lets the outbox hold exactly one command.
        GameScreen screen = game_screen();
        press(screen, c.element);
        // Must be an ASSERT: front() on an empty vector is undefined, so the test has to stop here
        // when nothing was queued.
        ASSERT_EQ(screen.outbox.commands.size(), 1u) << c.element.index();
        EXPECT_EQ(screen.outbox.commands.front(), c.command) << c.element.index();
    }
}

TEST(ButtonActions, SecureFlipsAndVolumeCycles)
{
    GameScreen screen = game_screen();
    press(screen, element::SecureModeButton {});
    press(screen, element::SecureModeButton {});
    EXPECT_EQ(screen.combat.secure, SecureMode::On);
    ASSERT_EQ(screen.outbox.commands.size(), 2u);
    // Two presses lead back to the starting modes, yet both are sent: the second command repeats
    // the initial 2, 0, 1.
    EXPECT_EQ(screen.outbox.commands.back(), protocol::ClientCommand(command::SetModes { 2, 0, 1 }));

    std::vector<uint8_t> volumes;
    // Four presses show the whole cycle and its wrap: 3, 2, 1, then 3 again.
    for (int i = 0; i < 4; ++i) {
        press(screen, element::VolumeButton {});
        volumes.push_back(screen.console.default_talk_mode);
    }
    EXPECT_EQ(volumes, (std::vector<uint8_t> { 3, 2, 1, 3 }));
}

TEST(ButtonActions, DialogsAndHints)
{
    GameScreen screen = game_screen();
    press(screen, element::LogoutButton {});
    ASSERT_TRUE(screen.dialogs.open);
    EXPECT_EQ(*screen.dialogs.open, Dialog(dialog::LeaveGame { "Warning", "Are you sure you want to leave Quillmere?" }));

    GameScreen hints = game_screen();
    hints.pending_hints.blink = 1;
    press(hints, element::HintButton {});
    EXPECT_FALSE(hints.pending_hints.blink);
    EXPECT_FALSE(hints.dialogs.open) << "no hint waiting: only the blinking stops";
    // With hints waiting, a press shows the first one and takes it off the queue: 4 goes into the
    // dialog and 9 stays for the next press.
    hints.pending_hints.hints = { 4, 9 };
    press(hints, element::HintButton {});
    ASSERT_TRUE(hints.dialogs.open);
    EXPECT_EQ(*hints.dialogs.open, Dialog(dialog::Hint { 4 }));
    EXPECT_EQ(hints.pending_hints.hints.size(), 1u);
}

TEST(ButtonActions, SideWindows)
{
    GameScreen screen = game_screen();
    // The same element is pressed twice because it toggles: the window is opened when absent and
    // closed when present.
    const element::SideWindowToggle skills { { SideWindowKind::Skills, 0 } };
    press(screen, skills);
    EXPECT_TRUE(has_side_window_kind(screen.panels.side_windows, SideWindowKind::Skills));
    press(screen, skills);
    EXPECT_FALSE(has_side_window_kind(screen.panels.side_windows, SideWindowKind::Skills));

    open_side_window(screen.panels.side_windows, SideWindowKind::Container, 3, 100, 60);
    // Code 2 on a container window does two things in one press: it queues CloseContainer with the
    // container's number, 3, and removes the window at once, without waiting for an answer.
    press(screen, element::SideWindowButton { { SideWindowKind::Container, 3 }, 2 });
    ASSERT_EQ(screen.outbox.commands.size(), 1u);
    EXPECT_EQ(screen.outbox.commands.front(), protocol::ClientCommand(command::CloseContainer { 3 }));
    EXPECT_FALSE(find_side_window(screen.panels.side_windows, { SideWindowKind::Container, 3 }));

    // The height is remembered first so that only the difference matters: minimising the inventory
    // gives the side windows 106 more, and restoring it must take back exactly the same amount.
    const int32_t column = screen.panels.side_windows.total_height;
    press(screen, element::InventoryToggle {});
    EXPECT_TRUE(screen.panels.inventory_minimised);
    EXPECT_EQ(screen.panels.side_windows.total_height, column + 106);
    press(screen, element::InventoryToggle {});
    EXPECT_EQ(screen.panels.side_windows.total_height, column);
}

TEST(ButtonActions, SeekBarEndsAndRecordingButtons)
{
    GameScreen screen = game_screen();
    seek_at(screen, layout, layout.map_view.x + 500);
    EXPECT_FALSE(screen.recordings.controls) << "no recording: nothing";

    screen.recordings.folder = "/nowhere";
    screen.recordings.controls = RecordingControls {};
    screen.recordings.controls->played_length_ms = 60'000;
    // The bar ends 141 pixels inside each edge of the map view. Its left end asks for 0 and its
    // right end for the full 60,000 ms; the third call, at x 0, lies left of the bar and is held
    // at 0.
    seek_at(screen, layout, layout.map_view.x + 141);
    seek_at(screen, layout, layout.map_view.x + layout.map_view.w - 141);
    seek_at(screen, layout, 0);
    // A reference, not a copy, so the requests added by the presses further down show up in it. It
    // stays valid only while controls is not replaced.
    const auto& requests = screen.recordings.controls->playback_requests;
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].value, 0u);
    EXPECT_EQ(requests[1].value, 60'000u);
    EXPECT_EQ(requests[2].value, 0u);

    press(screen, element::RecButton {});
    EXPECT_TRUE(screen.recordings.controls->wanted);
    press(screen, element::ReplayButton { 2 });
    press(screen, element::ReplayButton { 3 }); // The seek bar acts at the release only.
    // Of the three presses only replay button 2 adds a request, taking the count from 3 to 4. The
    // record button just sets wanted.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.back().kind, PlaybackRequestKind::DoubleSpeed);
}

TEST(ButtonActions, LinksLeaveFullScreen)
{
    GameScreen screen = game_screen();
    screen.outbox.fullscreen = true;
    queue_link(screen, "https://example.org/");
    EXPECT_EQ(screen.outbox.links, (std::vector<std::string> { "https://example.org/" }));
    EXPECT_FALSE(screen.outbox.fullscreen);
}

} // namespace
} // namespace qm::client

namespace qm::client {
namespace {

TEST(ButtonActions, LoginMenuAndNoticeLinks)
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    screen.screen_active = false;
    activate(screen, testing::generated_assets(), layout, element::LoginMenuButton { 0 });
    ASSERT_TRUE(screen.dialogs.open);
    EXPECT_TRUE(std::holds_alternative<dialog::AccountLogin>(*screen.dialogs.open));
    activate(screen, testing::generated_assets(), layout, element::LoginMenuButton { 5 });
    EXPECT_TRUE(screen.login.quit_requested);
    // A code no button has does nothing.
    screen.login.quit_requested = false;
    // The flag was cleared just before, so a true value here could only come from this press and
    // not from button 5.
    activate(screen, testing::generated_assets(), layout, element::LoginMenuButton { 9 });
    EXPECT_FALSE(screen.login.quit_requested);

    // The address is followed by a full stop that ends the sentence; the queued link must come out
    // without it.
    screen.login.motd_text = "Welcome to the island.\n\nNews at https://quillmere.org/news.";
    screen.outbox.fullscreen = true;
    activate(screen, testing::generated_assets(), layout, element::NoticeLink { 0 });
    EXPECT_EQ(screen.outbox.links, std::vector<std::string> { "https://quillmere.org/news" });
    EXPECT_FALSE(screen.outbox.fullscreen);
    // Link numbers count from 0 within the notice, so 1 is past the end. The size stays 1 because
    // the outbox still holds the first link.
    activate(screen, testing::generated_assets(), layout, element::NoticeLink { 1 });
    EXPECT_EQ(screen.outbox.links.size(), 1u) << "no second link in the notice";
}

TEST(ButtonActions, AutomapButtonsMoveTheMiniMapsView)
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    // The view needs a player position to start from: when button 3 ends the following, the centre
    // becomes the player's x and y with z one lower, 7 to 6.
    screen.world.player_position = Position { 1000, 1000, 7 };
    activate(screen, testing::generated_assets(), layout, element::AutomapButton { 1 });
    EXPECT_EQ(screen.automap_view.zoom, 4);
    activate(screen, testing::generated_assets(), layout, element::AutomapButton { 3 });
    EXPECT_FALSE(screen.automap_view.follow);
    EXPECT_EQ(screen.automap_view.centre, (Position { 1000, 1000, 6 }));
    activate(screen, testing::generated_assets(), layout, element::AutomapButton { 2 });
    EXPECT_EQ(screen.automap_view.centre, (Position { 1000, 1000, 7 })) << "button 2 is one floor up: z + 1, at most 7";
    activate(screen, testing::generated_assets(), layout, element::AutomapButton { 2 });
    // Pressing button 2 again at z 7 changes nothing, since 7 is the upper limit.
    EXPECT_EQ(screen.automap_view.centre.z, 7);
    activate(screen, testing::generated_assets(), layout, element::AutomapButton { 4 });
    EXPECT_TRUE(screen.automap_view.follow);
    // Zooming, changing floor and following again are purely local, so the server hears nothing of
    // them.
    EXPECT_TRUE(screen.outbox.commands.empty());
}

} // namespace
} // namespace qm::client
