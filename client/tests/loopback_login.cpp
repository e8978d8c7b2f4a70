/*
 * Drives the client's window against a scripted server on the loopback address and keeps the two
 * in step by polling. The server's scripts and authority file are set up first; log_in() then
 * compares screenshots to know when to click and type, and enter_world() presses Return until the
 * server's own record names a character. The waits in both have time limits, so a picture or frame
 * that never comes costs seconds and does not hang the run.
 */
#include "client/tests/loopback_login.h"

#include "client/tests/login_pictures.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::client::testing {

namespace script = protocol::testing;
using namespace std::chrono_literals;

script::ConnectionScript answering(protocol::HelloReply reply, std::vector<script::Step> after)
{
    script::ConnectionScript connection;
    connection.steps = { script::step::ReadHello {}, script::step::Reply { std::move(reply) } };
    connection.steps.insert(connection.steps.end(), after.begin(), after.end());
    return connection;
}

std::vector<script::ConnectionScript> login_scripts(protocol::HelloReply login)
{
    return { answering(protocol::reply::Motd { std::string(test_world_greeting) }), answering(std::move(login)) };
}

LoopbackServer start_loopback_server(const std::filesystem::path& folder, std::vector<script::ConnectionScript> scripts,
    std::chrono::milliseconds lifetime)
{
    LoopbackServer login;
    auto keys = script::make_test_pki();
    EXPECT_TRUE(keys);
    login.keys = *keys;
    EXPECT_TRUE(script::write_text_file(folder / "ca.pem", login.keys.authority.certificate_pem));
    auto server = script::TestServer::start(login.keys.server, std::move(scripts), lifetime);
    EXPECT_TRUE(server);
    login.server = std::move(*server);
    return login;
}

void log_in(const PlayerWindow& window, std::string_view account, std::string_view password)
{
    // Six buttons (a recordings folder is set): "Enter Game" is the first.
    // The greeting comes first, so that its box is not taken for the
    // dialog. Under load the first frames may come late: the click is
    // repeated until the dialog shows.
    const render::Rect whole { 0, 0, player_window_width, player_window_height };
    EXPECT_TRUE(wait_for_picture(window, drawn_login_window(greeted_login_screen(window.folder(), test_world_greeting)), whole, 20s))
        << "the login screen shows the greeting";
    // The reference for dialog_shown: more than 1000 pixels must differ from it, so a small change
    // elsewhere in the window does not pass for the dialog.
    const content::Picture before = window.screenshot("before-log-in");
    const auto dialog_shown = [&] { return differing_pixels(window.screenshot("log-in"), before, whole) > 1000; };
    for (int attempt = 0; attempt < 3; ++attempt) {
        window.click(118, player_window_height - 255 + 10);
        if (wait_until(dialog_shown, 3s))
            break;
    }
    window.type(account);
    window.key("Tab");
    window.type(password);
    window.key("Return");
}

bool enter_world(const PlayerWindow& window, const script::TestServer& server, const protocol::reply::Accepted& accepted)
{
    const GameScreen listed = listed_characters(greeted_login_screen(window.folder(), test_world_greeting), accepted);
    const content::Picture drawn = drawn_login_window(listed);
    const auto chosen = [](const script::ServerRecord& record) { return !record.characters.empty(); };
    // The server's record decides, not the window. It is read before each Return, so a character
    // frame that arrived late ends the loop without another key press. The picture wait only
    // delays the key, as its result is not used. At worst the three attempts wait about 3 * (10 +
    // 4) = 42 seconds.
    for (int attempt = 0; attempt < 3 && !chosen(server.record()); ++attempt) {
        wait_for_picture(window, drawn, open_dialog_area(listed), 10s);
        window.key("Return");
        server.wait_for(chosen, 4s);
    }
    return chosen(server.record());
}

} // namespace qm::client::testing
