// The whole log-in through the program's window, driven as a player would:
// the program started on the test display against a loopback server with a
// certificate of its own, the menu clicked, the account and password typed
// into the log-in dialog, the character chosen, the game world entered and
// its map compared with the same messages drawn here; a server that goes
// silent; a refused log-in. Afterwards nothing the program wrote holds the
// password.

#include "client/applier/session_events.h"
#include "client/frame/ui_pass.h"
#include "client/screen/game_screen.h"
#include "client/session/login_flow.h"
#include "client/tests/login_pictures.h"
#include "client/tests/loopback_login.h"
#include "client/tests/player_window.h"
#include "client/tests/screen_support.h"
#include "client/ui/layout.h"
#include "content/format/pictures.h"
#include "protocol/frames.h"
#include "protocol/map_area.h"
#include "protocol/testing/message_batch.h"
#include "protocol/testing/test_server.h"
#include "render/cpu_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm::client {
namespace {

namespace fs = std::filesystem;
namespace script = protocol::testing;
namespace step = protocol::testing::step;
using namespace std::chrono_literals;

constexpr std::string_view password = "pass-7y2Kq!";
constexpr int window_width = testing::player_window_width;
constexpr int window_height = testing::player_window_height;

// The first batch of the game world: the player on a meadow with a pond.
std::vector<protocol::ServerMessage> world_batch()
{
    const Position centre { 100, 100, 7 };
    std::vector<protocol::MapTile> tiles;
    for (const Position& position : protocol::description_positions(centre)) {
        if (position.z != 7) {
            protocol::push_map_tile(tiles, {});
            continue;
        }
        const bool pond = position.x >= 102 && position.x <= 104 && position.y >= 98 && position.y <= 100;
        protocol::push_map_tile(tiles, { protocol::ItemThing { uint16_t(pond ? 103 : 100), 0 } });
    }
    return protocol::testing::batch_of(protocol::server::Login { 0x10000001, 50, false },
        protocol::server::MapDescription { centre, std::move(tiles) }, protocol::server::WorldLight { 255, 215 });
}

// The screen drawn here from the same messages, as RGBA.
content::Picture drawn_screen(const GameScreen& screen)
{
    const render::Assets& assets = testing::generated_assets();
    const ScreenLayout layout = compute_screen_layout(window_width, window_height, screen.console.wanted_height, Stretching::Allowed);
    return testing::drawn_picture(render_screen(assets, layout, screen, 0, screen.screen_active ? std::optional<uint32_t>(0) : std::nullopt));
}

// Tries a comparison until it finds no difference: the program's next
// frame may still be on its way. The last count.
template<typename Check>
long settle(const Check& check)
{
    long differences = -2;
    testing::wait_until([&] { return (differences = check()) == 0; }, 6s);
    return differences;
}

bool holds(const std::string& haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string::npos;
}

using testing::answering;
using testing::login_scripts;

void log_in(const testing::PlayerWindow& window)
{
    testing::log_in(window, "1234", password);
}

testing::LoopbackServer start_server(const fs::path& folder, std::vector<script::ConnectionScript> scripts)
{
    return testing::start_loopback_server(folder, std::move(scripts));
}

TEST(LoginWindow, LogsInChoosesTheCharacterAndDrawsTheMap)
{
    const testing::Scratch scratch("login-window");
    std::vector<script::ConnectionScript> scripts = login_scripts(protocol::reply::Accepted { "Test", { "Ann" }, { { false } }, 5 });
    scripts.push_back(answering(protocol::reply::Accepted { "Test", { "Ann" }, {}, 5 },
        { step::ReadCharacter {}, step::SendFrame { protocol::encode_frame(world_batch(), {}, nullptr) }, step::ReadUntilClosed {} }));
    testing::LoopbackServer login = start_server(scratch.path, std::move(scripts));
    testing::PlayerWindow window(scratch.path, login.server->port(), scratch.path / "ca.pem");
    ASSERT_TRUE(window.ready()) << window.errors();

    // The login screen with the message of the day fetched at start-up.
    const content::Picture login_screen = drawn_screen(testing::greeted_login_screen(scratch.path, testing::test_world_greeting));
    EXPECT_EQ(settle([&] { return testing::differing_pixels(window.screenshot("login"), login_screen, { 0, 0, window_width, window_height }); }), 0);

    log_in(window);
    ASSERT_TRUE(login.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() >= 2; }, 10s));
    const protocol::ClientHello hello = login.server->record().hellos[1];
    ASSERT_TRUE(std::holds_alternative<protocol::hello::Login>(hello));
    EXPECT_EQ(std::get<protocol::hello::Login>(hello).account, 1234u);
    EXPECT_EQ(std::get<protocol::hello::Login>(hello).password, password);

    // The character list shows Ann; Return enters the game with her.
    EXPECT_TRUE(testing::wait_until([&] {
        return testing::differing_pixels(window.screenshot("characters"), login_screen, { 0, 0, window_width, window_height }) > 0;
    }, 5s));
    window.key("Return");
    ASSERT_TRUE(login.server->wait_for([](const script::ServerRecord& record) { return !record.characters.empty(); }, 10s))
        << window.errors();
    EXPECT_EQ(login.server->record().characters, std::vector<std::string> { "Ann" });

    // The map, as the same messages draw it here.
    GameScreen game = new_game_screen(testing::generated_assets().appearances);
    game.session_phase = SessionPhase::WorldConnected;
    handle_session_event(game, session_event::ServerMessages { world_batch() }, 0, testing::generated_assets());
    ASSERT_TRUE(game.screen_active);
    const ScreenLayout layout = compute_screen_layout(window_width, window_height, 0, Stretching::Allowed);
    const content::Picture map = drawn_screen(game);
    // The top left of the view, clear of the first hint's box in the middle
    // and its blinking button, which the program's turns add.
    const render::Rect corner { layout.map_view.x, layout.map_view.y, layout.map_view.w / 3, layout.map_view.h / 3 };
    EXPECT_EQ(settle([&] { return testing::differing_pixels(window.screenshot("game"), map, corner); }), 0);

    EXPECT_EQ(window.stop(), 0);
    // Nothing the program wrote holds the password.
    std::vector<fs::path> written = { window.error_file(), scratch.path / "config.kdl", scratch.path / "quillmere-crash.log" };
    if (fs::exists(scratch.path / "recordings"))
        for (const auto& entry : fs::directory_iterator(scratch.path / "recordings"))
            written.push_back(entry.path());
    for (const fs::path& path : written)
        EXPECT_FALSE(holds(testing::read_whole_file(path), password)) << path;
}

TEST(LoginWindow, RefusedLogInShowsItsMessageBox)
{
    const testing::Scratch scratch("login-window");
    testing::LoopbackServer login = start_server(scratch.path, login_scripts(protocol::reply::Refused { "Account or password is not correct." }));
    testing::PlayerWindow window(scratch.path, login.server->port(), scratch.path / "ca.pem");
    ASSERT_TRUE(window.ready()) << window.errors();
    log_in(window);
    ASSERT_TRUE(login.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() >= 2; }, 10s));

    GameScreen expected = testing::greeted_login_screen(scratch.path, testing::test_world_greeting);
    open_dialog(expected.dialogs, dialog::MessageBox { "Sorry", "Account or password is not correct." });
    window.click(5, 5);
    const content::Picture refused = drawn_screen(expected);
    EXPECT_EQ(settle([&] { return testing::differing_pixels(window.screenshot("refused"), refused, { 0, 0, window_width, window_height }); }), 0);
    EXPECT_FALSE(holds(window.errors(), password));
}

TEST(LoginWindow, SilentServerTripsTheWatchdog)
{
    const testing::Scratch scratch("login-window");
    const protocol::reply::Accepted accepted { "Test", { "Ann" }, { { false } }, 5 };
    std::vector<script::ConnectionScript> scripts = login_scripts(accepted);
    // Pings 100 ms apart give a ping period, so the limit is the least one,
    // 15 s; then the server says nothing more.
    std::vector<script::Step> world { step::ReadCharacter {}, step::SendFrame { protocol::encode_frame(world_batch(), {}, nullptr) } };
    for (int i = 0; i < 4; ++i) {
        world.push_back(step::Pause { 100ms });
        world.push_back(step::SendFrame { protocol::encode_frame(protocol::testing::batch_of(protocol::server::Ping {}), {}, nullptr) });
    }
    world.push_back(step::Hold {});
    scripts.push_back(answering(protocol::reply::Accepted { "Test", { "Ann" }, {}, 5 }, world));
    testing::LoopbackServer login = start_server(scratch.path, std::move(scripts));
    testing::PlayerWindow window(scratch.path, login.server->port(), scratch.path / "ca.pem");
    ASSERT_TRUE(window.ready()) << window.errors();
    log_in(window);
    ASSERT_TRUE(login.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() >= 2; }, 10s));
    // Return on the character list, once it has come.
    ASSERT_TRUE(testing::enter_world(window, *login.server, accepted)) << window.errors();
    const auto entered = std::chrono::steady_clock::now();
    EXPECT_TRUE(testing::wait_until([&] { return holds(window.errors(), watchdog_line); }, 25s)) << window.errors();
    EXPECT_GE(std::chrono::steady_clock::now() - entered, 14s);
    // The player is back at the login screen, with the character list.
    EXPECT_TRUE(login.server->wait_for([](const script::ServerRecord& record) { return record.client_ends >= 1; }, 5s));
}

} // namespace
} // namespace qm::client
