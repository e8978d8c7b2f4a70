#include "client/tests/practice_login.h"

#include "client/applier/applier.h"
#include "client/screen/redraw_key.h"
#include "client/screen/screen_settings.h"
#include "client/settings/settings.h"
#include "client/tests/login_pictures.h"
#include "client/tests/screen_support.h"
#include "tools/practice-server/server.h"
#include "tools/practice-server/tests/catalogue.h"
#include "tools/practice-server/world.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm::client::testing {

using namespace std::chrono_literals;

std::size_t lines_holding(const std::string& log, std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

long screen_change(const content::Picture& before, const content::Picture& after)
{
    return differing_pixels(before, after, { 0, 0, player_window_width, player_window_height });
}

const ScreenLayout& window_layout()
{
    static const ScreenLayout layout = compute_screen_layout(player_window_width, player_window_height, 0, Stretching::Allowed);
    return layout;
}

render::Point middle(const render::Rect& rect)
{
    return { rect.x + rect.w / 2, rect.y + rect.h / 2 };
}

namespace {

// Where the new player's first hint opens: the dialog the practice world's
// greeting of a player who enters opens, as the program lays it out.
render::Rect first_hint_area()
{
    practice::World world = practice::generate_world(practice::testing::practice_catalogue(), 20);
    GameScreen screen = new_game_screen(generated_assets().appearances);
    apply_settings(screen, settings_file_defaults());
    const uint32_t player = practice::enter_player(world, "Aldric");
    apply_server_messages(screen, practice::take_outbox(world, player), 100, generated_assets().appearances);
    // The first hint is opened by the program's next turn.
    hint_tick(screen);
    return open_dialog_area(screen);
}

} // namespace

bool step_by_key(const PlayerWindow& window, const practice::testing::RunningServer& server, std::string_view key, int presses)
{
    // The server logs the player's place after each step it made.
    const std::size_t before = lines_holding(server.log(), "position ");
    for (int press = 0; press < presses; ++press) {
        window.key(key);
        if (wait_until([&] { return lines_holding(server.log(), "position ") > before; }, 3s))
            return true;
    }
    return false;
}

void enter_practice_world(const PlayerWindow& window, const practice::testing::RunningServer& server, PracticeArrival* arrival)
{
    const auto logged = [&](std::string_view line) { return server.log().find(line) != std::string::npos; };
    const render::Rect whole { 0, 0, player_window_width, player_window_height };
    // The start-up fetch of the greeting, then the login screen showing it.
    ASSERT_TRUE(wait_until([&] { return logged("hello status"); }, 20s)) << window.errors();
    const GameScreen greeted = greeted_login_screen(window.folder(), practice::message_of_the_day());
    ASSERT_TRUE(wait_for_picture(window, drawn_login_window(greeted), whole, 20s)) << "the login screen shows the greeting";
    const content::Picture login = window.screenshot("login");
    // The log-in: the first of the six login menu buttons (a recordings
    // folder is set). Under load the first frames may come late: the click
    // is repeated until the dialog shows.
    const auto dialog_shown = [&] { return screen_change(login, window.screenshot("dialog")) > 1000; };
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        window.click(118, player_window_height - 255 + 10);
        opened = wait_until(dialog_shown, 4s);
    }
    ASSERT_TRUE(opened) << "the log-in dialog opens";
    window.type("4711");
    window.key("Tab");
    window.type("practice");
    window.key("Return");
    ASSERT_TRUE(wait_until([&] { return logged("hello login account 4711"); }, 20s)) << server.log() << window.errors();

    // The character list, once its answer came: Return takes the first
    // character into the world.
    const GameScreen listed = listed_characters(greeted, practice::accepted_log_in());
    ASSERT_TRUE(wait_for_picture(window, drawn_login_window(listed), open_dialog_area(listed), 20s)) << "the character list opens";
    window.key("Return");
    ASSERT_TRUE(wait_until([&] { return logged("character Aldric"); }, 20s)) << server.log() << window.errors();

    // A new player's first hint opens over the world: Escape closes it.
    // The world's creatures walk around it, so the hint's own area is
    // what has to be still, and what Escape has to change.
    ASSERT_TRUE(wait_until([&] { return screen_change(login, window.screenshot("hint")) > 10000; }, 10s)) << "the world is drawn";
    const render::Rect hint_area = first_hint_area();
    const content::Picture hint = window.settled_screenshot("hint", 3s, hint_area);
    window.key("Escape");
    content::Picture arrived;
    wait_until([&] { return differing_pixels(hint, arrived = window.screenshot("arrived"), hint_area) > 1000; }, 5s);
    if (arrival != nullptr) {
        arrival->login = login;
        arrival->world = arrived;
    }
}

PracticeSession::PracticeSession(const std::string& name)
    : server(name)
    , scratch(name)
{
}

void PracticeSession::enter()
{
    ASSERT_NE(server.port, 0) << server.errors();
    window.emplace(scratch.path, server.port, server.state / "ca.pem");
    ASSERT_TRUE(window->ready()) << window->errors();
    ASSERT_NO_FATAL_FAILURE(enter_practice_world(*window, server, &arrival));
}

void PracticeTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(session.enter());
}

void PracticeTest::TearDown()
{
    // A test that stopped at a failed step leaves the program as it was.
    if (session.window && !HasFatalFailure()) {
        EXPECT_EQ(session.window->stop(), 0) << session.window->errors();
    }
}

} // namespace qm::client::testing
