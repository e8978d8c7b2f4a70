// The pointer in the practice world, through the program's window as a
// player uses it: a click on a far field walks there, a Shift-click looks
// at a thing, and a drag of a thing onto the ground moves it. The server's
// log says what the program sent and where the player stands; the window's
// pixels say what the player saw. Points on the map come from the
// program's own layout, so they hold for any window size.

#include "client/input/map_clicks.h"
#include "client/screen/game_screen.h"
#include "client/tests/practice_login.h"
#include "client/ui/layout.h"
#include "client/ui/pointer_state.h"
#include "tools/practice-server/world.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace qm::client {
namespace {

using namespace std::chrono_literals;
using testing::PracticeSession;
using testing::player_window_height;
using testing::player_window_width;

const ScreenLayout layout = compute_screen_layout(player_window_width, player_window_height, 0, Stretching::Allowed);

// The view field (the player's is (8, 6)) showing `position` while the
// player stands at `player`.
PointerPosition point_of(Position player, Position position)
{
    return view_field_centre(layout, 8 + position.x - player.x, 6 + position.y - player.y);
}

// The square a field's picture covers in the window, a little inside its edges.
render::Rect field_area(Position player, Position position)
{
    const PointerPosition centre = point_of(player, position);
    const int32_t half = layout.map_view.w / 15 / 2 - 2;
    return { centre.x - half, centre.y - half, 2 * half, 2 * half };
}

// The player's position after the last "position" line of the log, if any
// (the lines of what was sent name positions in their own form).
std::optional<Position> last_position(const std::string& log)
{
    for (size_t at = log.rfind(" position "); at != std::string::npos; at = at == 0 ? std::string::npos : log.rfind(" position ", at - 1)) {
        int x = 0, y = 0, z = 0;
        if (std::sscanf(log.c_str() + at, " position %d %d %d", &x, &y, &z) == 3)
            return Position { int16_t(x), int16_t(y), int8_t(z) };
    }
    return std::nullopt;
}

// How the log writes a place on the map.
std::string map_place(Position position)
{
    return fmt::format("ItemPlaceMap {{ position: ({}, {}, {}) }}", position.x, position.y, position.z);
}

// The first line of the log that starts with `start`, or nothing.
std::string line_of(const std::string& log, std::string_view start)
{
    const size_t at = log.find(start);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

bool on_or_next_to(const std::optional<Position>& at, Position field)
{
    return at && at->z == field.z && std::abs(at->x - field.x) <= 1 && std::abs(at->y - field.y) <= 1;
}

TEST(PracticePointer, AClickOnAFarFieldWalksThere)
{
    PracticeSession session("pointer-walk");
    ASSERT_NO_FATAL_FAILURE(session.enter());
    testing::PlayerWindow& window = *session.window;
    const Position start = practice::arrival_point;
    // The square's north-east corner, four fields east and three north:
    // stone floor the wandering creatures keep off.
    const Position corner { int16_t(start.x + 4), int16_t(start.y - 3), start.z };
    const content::Picture before = window.screenshot("before-walk");
    const PointerPosition target = point_of(start, corner);
    window.click(target.x, target.y);
    EXPECT_TRUE(testing::wait_until([&] { return on_or_next_to(last_position(session.server.log()), corner); }, 15s))
        << session.server.log();
    // The walk went as one path, not steps by keys.
    const std::string log = session.server.log();
    EXPECT_NE(log.find("command WalkPath"), std::string::npos) << log;
    // The map follows the player.
    EXPECT_TRUE(testing::wait_until(
        [&] { return testing::differing_pixels(before, window.screenshot("walked"), layout.map_view) > 10000; }, 5s));
    EXPECT_EQ(window.stop(), 0) << window.errors();
}

TEST(PracticePointer, AShiftClickLooksAtAThing)
{
    PracticeSession session("pointer-look");
    ASSERT_NO_FATAL_FAILURE(session.enter());
    testing::PlayerWindow& window = *session.window;
    const Position vial = practice::vial_on_square;
    const content::Picture before = window.screenshot("before-look");
    const PointerPosition point = point_of(practice::arrival_point, vial);
    window.click(point.x, point.y, "shift");
    EXPECT_TRUE(testing::wait_until(
        [&] { return session.server.log().find("command Look") != std::string::npos; }, 10s))
        << session.server.log();
    const std::string look = line_of(session.server.log(), "command Look");
    EXPECT_NE(look.find("place: " + map_place(vial)), std::string::npos) << look;
    EXPECT_NE(look.find(fmt::format("item_id: {}", practice::items::vial)), std::string::npos) << look;
    // The answer, "You see a vial.", comes into the console; nothing walks.
    EXPECT_TRUE(testing::wait_until(
        [&] { return testing::differing_pixels(before, window.screenshot("looked"), layout.console) > 100; }, 10s))
        << "the console shows the answer";
    EXPECT_EQ(session.server.log().find("position "), std::string::npos) << session.server.log();
    EXPECT_EQ(window.stop(), 0) << window.errors();
}

TEST(PracticePointer, ADragOntoTheGroundMovesAThing)
{
    PracticeSession session("pointer-drag");
    ASSERT_NO_FATAL_FAILURE(session.enter());
    testing::PlayerWindow& window = *session.window;
    // Next to the vial by the arrow keys (Mira stands east of the
    // arrival point): the server lets a player move only what lies beside.
    const Position start = practice::arrival_point;
    const Position beside { int16_t(start.x + 2), int16_t(start.y - 1), start.z };
    for (const char* step : { "Up", "Right", "Right" })
        ASSERT_TRUE(testing::step_by_key(window, session.server, step)) << step << "\n"
                                                                        << session.server.log();
    ASSERT_EQ(last_position(session.server.log()), beside) << session.server.log();

    // The vial, north-east of the player, onto the ground three fields west of it.
    const Position vial = practice::vial_on_square;
    const Position ground { int16_t(vial.x - 3), vial.y, vial.z };
    // The last step is over once two shots in a row agree.
    const content::Picture before = window.settled_screenshot("before-drag", 5s);
    const PointerPosition from = point_of(beside, vial);
    const PointerPosition to = point_of(beside, ground);
    window.drag(from.x, from.y, to.x, to.y);
    EXPECT_TRUE(testing::wait_until(
        [&] { return session.server.log().find("command MoveThing") != std::string::npos; }, 10s))
        << session.server.log();
    const std::string move = line_of(session.server.log(), "command MoveThing");
    EXPECT_NE(move.find("from: " + map_place(vial)), std::string::npos) << move;
    EXPECT_NE(move.find("to: " + map_place(ground)), std::string::npos) << move;
    EXPECT_NE(move.find(fmt::format("item_id: {}", practice::items::vial)), std::string::npos) << move;
    EXPECT_NE(move.find("count: 1 "), std::string::npos) << move;
    // The server moved it: the vial's field and the ground's both change.
    EXPECT_TRUE(testing::wait_until(
        [&] {
            const content::Picture after = window.screenshot("dragged");
            return testing::differing_pixels(before, after, field_area(beside, vial)) > 100
                && testing::differing_pixels(before, after, field_area(beside, ground)) > 100;
        },
        10s))
        << "the map shows the vial moved";
    EXPECT_EQ(window.stop(), 0) << window.errors();
}

} // namespace
} // namespace qm::client
