// The program on a Wayland desktop, driven as a player would: started with
// SDL's Wayland back end on a private headless sway, its window looked at
// through the compositor's screen copy and typed and clicked at through a
// virtual keyboard and pointer. The same promises as on X11: the login
// screen is the picture drawn here, the GPU draws what the CPU draws, keys
// and the clipboard reach the log-in dialog, the compositor's close
// request ends the program with its settings written (a size and no
// position, which Wayland does not tell a window), and a session in the
// practice world logs in, walks and talks.

#include "client/tests/login_pictures.h"
#include "client/tests/loopback_login.h"
#include "client/tests/player_window.h"
#include "client/tests/practice_login.h"
#include "content/format/pictures.h"
#include "protocol/testing/test_server.h"
#include "tools/practice-server/tests/running_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace qm::client {
namespace {

namespace fs = std::filesystem;
namespace script = protocol::testing;
using namespace std::chrono_literals;

constexpr int window_width = testing::player_window_width;
constexpr int window_height = testing::player_window_height;
constexpr render::Rect whole_window { 0, 0, window_width, window_height };

// The login screen with the message of the day, as drawn here.
content::Picture drawn_login_screen(const fs::path& folder)
{
    return testing::drawn_login_window(testing::greeted_login_screen(folder, testing::test_world_greeting));
}

// The start-up fetch of the message of the day, then a log-in server that
// offers one character.
std::unique_ptr<script::TestServer> start_login_server(const fs::path& folder)
{
    testing::LoopbackServer login = testing::start_loopback_server(
        folder, testing::login_scripts(protocol::reply::Accepted { "Test", { "Ann" }, { { false } }, 5 }));
    return std::move(login.server);
}

// The number after "NAME=" in the settings file's window line.
int window_field(const std::string& settings, std::string_view name)
{
    const std::size_t line = settings.find("window x=");
    const std::size_t at = line == std::string::npos ? line : settings.find(std::string(name) + "=", line);
    return at == std::string::npos ? -1 : std::atoi(settings.c_str() + at + name.size() + 1);
}

// Tries a comparison until it finds no difference: the program's next
// frame may still be on its way. The last count.
long settled_difference(const testing::PlayerWindow& window, const content::Picture& expected, const std::string& name)
{
    long differences = -2;
    testing::wait_until([&] { return (differences = testing::differing_pixels(window.screenshot(name), expected, whole_window)) == 0; }, 6s);
    return differences;
}

TEST(WaylandWindow, LoginScreenKeysPasteAndCloseRequest)
{
    const testing::Scratch scratch("wayland-login");
    const auto server = start_login_server(scratch.path);
    ASSERT_NE(server, nullptr);
    // The window's place and size from an earlier run on X11.
    ASSERT_TRUE(script::write_text_file(
        scratch.path / "config.kdl", fmt::format("window x=100 y=50 width={} height={} maximised=#false\n", window_width, window_height)));
    testing::PlayerWindow window(scratch.path, server->port(), scratch.path / "ca.pem", { .desktop = testing::Desktop::Wayland });
    ASSERT_TRUE(window.ready()) << window.errors();
    EXPECT_EQ(window.application_id(), "quillmere");

    const content::Picture login_screen = drawn_login_screen(scratch.path);
    EXPECT_EQ(settled_difference(window, login_screen, "login"), 0);

    // "Enter Game" opens the log-in dialog. Under load the first frames may
    // come late: the click is repeated until the dialog shows.
    const auto dialog_shown = [&] { return testing::differing_pixels(window.screenshot("log-in"), login_screen, whole_window) > 1000; };
    for (int attempt = 0; attempt < 3 && !dialog_shown(); ++attempt) {
        window.click(118, window_height - 255 + 10);
        testing::wait_until(dialog_shown, 3s);
    }
    ASSERT_TRUE(dialog_shown());

    // The account number pasted from the desktop's clipboard, the password
    // typed. SDL waits only a few milliseconds for the clipboard's owner to
    // hand the text over, which a loaded machine may miss: the paste is
    // tried again until the field shows the number.
    window.copy("4321");
    const content::Picture empty_field = window.screenshot("empty-field");
    for (int attempt = 0; attempt < 5; ++attempt) {
        window.key("ctrl+v");
        if (testing::wait_until(
                [&] { return testing::differing_pixels(window.screenshot("pasted"), empty_field, whole_window) > 0; }, 2s))
            break;
    }
    window.key("Tab");
    window.type("secret-W4");
    window.key("Return");
    ASSERT_TRUE(server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() >= 2; }, 10s)) << window.errors();
    const protocol::ClientHello hello = server->record().hellos[1];
    ASSERT_TRUE(std::holds_alternative<protocol::hello::Login>(hello));
    EXPECT_EQ(std::get<protocol::hello::Login>(hello).account, 4321u);
    EXPECT_EQ(std::get<protocol::hello::Login>(hello).password, "secret-W4");

    // The compositor's close request, outside the game, ends the program,
    // which writes its window's size but no position: Wayland keeps where a
    // window stands to itself (SDL says 0, 0), so the file's position stays.
    window.request_close();
    EXPECT_EQ(window.wait_for_exit(10s), 0) << window.errors();
    const std::string settings = testing::read_whole_file(scratch.path / "config.kdl");
    EXPECT_EQ(window_field(settings, "width"), window_width) << settings;
    EXPECT_EQ(window_field(settings, "height"), window_height) << settings;
    EXPECT_EQ(window_field(settings, "x"), 100) << settings;
    EXPECT_EQ(window_field(settings, "y"), 50) << settings;
}

TEST(WaylandWindow, GpuDrawsTheCpuPicture)
{
    const testing::Scratch scratch("wayland-gpu");
    const auto server = start_login_server(scratch.path);
    ASSERT_NE(server, nullptr);
    // Mesa's software GL through EGL on Wayland.
    testing::PlayerWindow window(scratch.path, server->port(), scratch.path / "ca.pem",
        { .desktop = testing::Desktop::Wayland, .renderer = "discrete", .environment = { "QUILLMERE_GL_ADAPTER=llvmpipe" } });
    ASSERT_TRUE(window.ready()) << window.errors();
    EXPECT_EQ(settled_difference(window, drawn_login_screen(scratch.path), "gpu-login"), 0) << window.errors();
    EXPECT_EQ(window.errors().find("drawing on the CPU"), std::string::npos) << window.errors();
    EXPECT_EQ(window.stop(), 0) << window.errors();
}

TEST(WaylandWindow, PracticeWorldLogInWalkAndTalk)
{
    practice::testing::RunningServer server("wayland-window");
    ASSERT_NE(server.port, 0) << server.errors();
    const testing::Scratch scratch("wayland-practice");
    testing::PlayerWindow window(scratch.path, server.port, server.state / "ca.pem", { .desktop = testing::Desktop::Wayland });
    ASSERT_TRUE(window.ready()) << window.errors();
    testing::PracticeArrival arrival;
    ASSERT_NO_FATAL_FAILURE(testing::enter_practice_world(window, server, &arrival));

    for (const char* key : { "Up", "Left" })
        EXPECT_TRUE(testing::step_by_key(window, server, key)) << key << "\n"
                                                               << server.log();
    EXPECT_GT(testing::screen_change(arrival.world, window.screenshot("walked")), 1000) << "the map moved with the player";

    // The walking keys are on: Return opens the input line for typing.
    window.key("Return");
    window.type("hello from wayland");
    window.key("Return");
    EXPECT_TRUE(testing::wait_until([&] { return server.log().find("hello from wayland") != std::string::npos; }, 5s)) << server.log();
    EXPECT_EQ(window.stop(), 0) << window.errors();
}

} // namespace
} // namespace qm::client
