#include "client/tests/practice_login.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

void enter_practice_world(const PlayerWindow& window, const practice::testing::RunningServer& server, PracticeArrival* arrival)
{
    const auto logged = [&](std::string_view line) { return server.log().find(line) != std::string::npos; };
    // The start-up fetch of the greeting, then the log-in: the first of the
    // six login menu buttons (a recordings folder is set).
    ASSERT_TRUE(wait_until([&] { return logged("hello status"); }, 20s)) << window.errors();
    std::this_thread::sleep_for(500ms);
    const content::Picture login = window.settled_screenshot("login", 10s);
    // Under load the first frames may come late: the click is repeated
    // until the dialog shows.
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

    // The character list, come once the answer is in and the screen stays
    // still: Return takes the first character into the world.
    std::this_thread::sleep_for(1s);
    window.settled_screenshot("characters", 5s);
    window.key("Return");
    ASSERT_TRUE(wait_until([&] { return logged("character Aldric"); }, 20s)) << server.log() << window.errors();

    // A new player's first hint opens over the world: Escape closes it.
    ASSERT_TRUE(wait_until([&] { return screen_change(login, window.screenshot("hint")) > 10000; }, 10s)) << "the world is drawn";
    const content::Picture hint = window.settled_screenshot("hint", 3s);
    window.key("Escape");
    wait_until([&] { return screen_change(hint, window.screenshot("arrived")) > 1000; }, 5s);
    std::this_thread::sleep_for(300ms);
    if (arrival != nullptr) {
        arrival->login = login;
        arrival->world = window.screenshot("arrived");
    }
}

} // namespace qm::client::testing
