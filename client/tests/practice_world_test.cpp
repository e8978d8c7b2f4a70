// The practice world through the program's window as a player plays it:
// the log-in, the character list, the world, steps by the arrow keys up to
// the water that refuses the next one; a line of talk; the bag opened. What the server received, its own log, says
// what the program sent; the window's pixels say what the player saw.

#include "client/tests/player_window.h"
#include "client/tests/practice_login.h"
#include "client/ui/layout.h"
#include "tools/practice-server/tests/running_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace qm::client {
namespace {

using namespace std::chrono_literals;
using practice::testing::RunningServer;
using testing::lines_holding;
using testing::player_window_height;
using testing::player_window_width;
using testing::screen_change;

// Blue well above red and green over a few pixels around (x, y).
bool looks_like_water(const content::Picture& picture, int32_t x, int32_t y)
{
    long red = 0, green = 0, blue = 0;
    for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
            const size_t i = (size_t(y + dy) * picture.width + size_t(x + dx)) * 4;
            if (i + 2 >= picture.pixels.size())
                return false;
            red += picture.pixels[i];
            green += picture.pixels[i + 1];
            blue += picture.pixels[i + 2];
        }
    return blue > red + 81 * 60 && blue > green + 81 * 40;
}

// A player logged in, each test with a server and a window of its own.
class PracticeWorld : public testing::PracticeTest {
protected:
    PracticeWorld()
        : PracticeTest("practice-window")
    {
    }

    const RunningServer& server = session.server;
    testing::PlayerWindow& window() { return *session.window; }
};

TEST_F(PracticeWorld, TheArrowKeysWalkTheLoggedInPlayerUpToTheWater)
{
    const content::Picture& arrived = session.arrival.world;
    EXPECT_GT(screen_change(session.arrival.login, arrived), 10000) << "the world replaces the login screen";

    // Four steps by the arrow keys, each answered before the next.
    const char* keys[] = { "Up", "Up", "Left", "Right" };
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_TRUE(testing::step_by_key(window(), server, keys[i])) << keys[i] << "\n"
                                                                     << server.log();
        EXPECT_GE(lines_holding(server.log(), "command Step"), i + 1) << keys[i] << "\n"
                                                                      << server.log();
    }
    const content::Picture walked = window().screenshot("walked");
    EXPECT_GT(screen_change(arrived, walked), 1000) << "the map moved with the player";

    // North to the shore, 14 fields from the square, where the water stops
    // the player (refused by the server, or not even sent).
    const auto north_steps = [&] { return lines_holding(server.log(), "command Step { direction: North }"); };
    // Up to the step the water refuses: two presses that bring none.
    for (int steps = 0; steps < 16 && testing::step_by_key(window(), server, "Up", 2);)
        ++steps;
    EXPECT_GE(north_steps(), 14u) << server.log();
    // The player stands on the shore: water on the field north of them,
    // land on the field south.
    const content::Picture shore = window().screenshot("shore");
    const ScreenLayout view_layout = compute_screen_layout(player_window_width, player_window_height, 0, Stretching::Allowed);
    const int32_t field = view_layout.map_view.w / 15;
    const int32_t player_x = view_layout.map_view.x + view_layout.map_view.w / 2;
    const int32_t player_y = view_layout.map_view.y + view_layout.map_view.h / 2;
    EXPECT_TRUE(looks_like_water(shore, player_x, player_y - field));
    EXPECT_FALSE(looks_like_water(shore, player_x, player_y + field));
}

// A line of talk, echoed by the server into the console.
TEST_F(PracticeWorld, ALineOfTalkShowsInTheConsole)
{
    const content::Picture before_talk = window().screenshot("before-talk");
    // The walking keys are on: Return opens the input line for typing.
    window().key("Return");
    window().type("hello");
    window().key("Return");
    EXPECT_TRUE(testing::wait_until([&] { return server.log().find("command Say") != std::string::npos; }, 5s)) << server.log();
    EXPECT_TRUE(testing::wait_until([&] { return screen_change(before_talk, window().screenshot("talked")) > 100; }, 5s))
        << "the console shows the line";
}

// The bag in the inventory's bag slot, used by the right button (Ctrl
// would open its menu): its window opens in the side-window column.
TEST_F(PracticeWorld, TheBagUsedInTheInventoryOpensItsWindow)
{
    const ScreenLayout layout = compute_screen_layout(player_window_width, player_window_height, 0, Stretching::Allowed);
    const render::Rect column { layout.sidebar.x, layout.sidebar.y + 349, layout.sidebar.w, 200 };
    const content::Picture before_bag = window().screenshot("before-bag");
    window().right_click(layout.sidebar.x + 84 + 17, layout.sidebar.y + 169 + 17);
    EXPECT_TRUE(testing::wait_until([&] { return server.log().find("command UseItem") != std::string::npos; }, 5s)) << server.log();
    EXPECT_TRUE(testing::wait_until(
        [&] { return testing::differing_pixels(before_bag, window().screenshot("bag"), column) > 1000; }, 5s))
        << "the bag's window opens";
}

} // namespace
} // namespace qm::client
