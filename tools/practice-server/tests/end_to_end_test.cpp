// The practice server as a program, met by the client's own network side:
// the message of the day, the login server, entering the world, walking,
// a walk refused at the water, talk, the bag; then what the server wrote
// into its log, how it takes bad input, and how it stops.

#include "client-state/state.h"
#include "client/net/native.h"
#include "content/format/manifest.h"
#include "content/store.h"
#include "protocol/session.h"
#include "protocol/stream.h"
#include "protocol/testing/test_server.h"
#include "tools/practice-server/world.h"

#include "tools/practice-server/tests/practice_client.h"
#include "tools/practice-server/tests/running_server.h"
#include "tools/practice-server/tests/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace qm;
using namespace qm::client;
using namespace std::chrono_literals;
namespace server = qm::protocol::server;

extern char** environ;

using qm::practice::testing::generated_content;
using qm::practice::testing::read_text;
using qm::practice::testing::client_settings;
using qm::practice::testing::RunningServer;

namespace {

// Events until `done` says enough, at most ten seconds.
template<typename Done>
std::vector<SessionEventKind> events_until(Network& network, const Done& done)
{
    std::vector<SessionEventKind> events;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        auto event = network.events.receive_for(100ms);
        if (!event || !is_current_event(network, *event))
            continue;
        events.push_back(event->kind);
        if (done(events.back()))
            break;
    }
    return events;
}

// A game session seen through the client's world model.
struct Player {
    explicit Player(Network connection)
        : network(std::move(connection))
    {
    }

    Network network;
    state::WorldState world = state::new_world_state();
    std::vector<protocol::ServerMessage> received;

    size_t looked_at = 0; // Messages of `received` that a search has passed.

    // The next message not looked at yet for which `wanted` holds, applying
    // batches as they come; nothing after ten seconds or a disconnection.
    template<typename Wanted>
    std::optional<protocol::ServerMessage> next_message(const Wanted& wanted)
    {
        const auto search = [&]() -> std::optional<protocol::ServerMessage> {
            while (looked_at < received.size())
                if (const auto& message = received[looked_at++]; wanted(message))
                    return message;
            return std::nullopt;
        };
        std::optional<protocol::ServerMessage> found = search();
        if (found)
            return found;
        events_until(network, [&](const SessionEventKind& kind) {
            if (const auto* batch = std::get_if<session_event::ServerMessages>(&kind))
                for (const auto& message : batch->messages) {
                    state::apply_message(world, message);
                    received.push_back(message);
                }
            found = search();
            return found.has_value() || std::holds_alternative<session_event::Disconnected>(kind);
        });
        return found;
    }

    template<typename T>
    std::optional<T> until()
    {
        const auto message = next_message([](const protocol::ServerMessage& m) { return std::holds_alternative<T>(m); });
        return message ? std::optional<T>(std::get<T>(*message)) : std::nullopt;
    }

    // One step, answered by the player's own move or a cancelled walk.
    bool step(Direction direction)
    {
        const Position before = *world.player_position;
        send_command(network, protocol::client::Step { direction });
        const auto answer = next_message([&](const protocol::ServerMessage& message) {
            const auto* move = std::get_if<server::CreatureMove>(&message);
            return std::holds_alternative<server::CancelWalk>(message) || (move && move->from == before);
        });
        return answer && std::holds_alternative<server::CreatureMove>(*answer);
    }
};

} // namespace

TEST(PracticeServer, AClientLogsInWalksTalksAndOpensTheBag)
{
    RunningServer running("session");
    ASSERT_NE(running.port, 0);
    Player player { new_network(client_settings(running)) };
    const auto content = content::open_content(generated_content());
    ASSERT_TRUE(content);
    const auto catalogue = practice::load_catalogue(*content);
    ASSERT_TRUE(catalogue);
    player.world.stack_layers = catalogue->layers;

    // The message of the day says how to log in.
    spawn_network_thread(player.network, request::FetchMotd {});
    auto events = events_until(player.network, [](const auto& kind) { return std::holds_alternative<session_event::ServerText>(kind); });
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<session_event::ServerText>(events.back()));
    EXPECT_NE(std::get<session_event::ServerText>(events.back()).text.find("any account number and any password"), std::string::npos);

    // The login server takes any account and lists two characters of this world.
    spawn_network_thread(player.network, request::LogIn { 73912, "not-a-real-secret" });
    events = events_until(player.network, [](const auto& kind) { return std::holds_alternative<session_event::Disconnected>(kind); });
    const login_reply::CharacterList* list = nullptr;
    for (const auto& kind : events)
        if (const auto* reply = std::get_if<session_event::LoginServerReply>(&kind))
            list = std::get_if<login_reply::CharacterList>(&reply->replies.at(0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->characters.size(), 2u);
    EXPECT_EQ(list->characters[0].world, "Practice");

    // Entering the world.
    request::EnterWorld enter;
    enter.account = 73912;
    enter.password = "not-a-real-secret";
    enter.character = list->characters[0].name;
    spawn_network_thread(player.network, enter);
    ASSERT_TRUE(player.until<server::MapDescription>());
    ASSERT_TRUE(player.until<server::WorldLight>());
    ASSERT_TRUE(player.world.player_id);
    EXPECT_EQ(*player.world.player_position, practice::arrival_point);

    // Talk, and Mira's answer to a greeting.
    protocol::client::Say say;
    say.text = "hello Mira";
    send_command(player.network, say);
    std::vector<std::string> speakers;
    while (speakers.size() < 2) {
        const auto speech = player.until<server::Speech>();
        ASSERT_TRUE(speech);
        speakers.push_back(speech->speaker);
    }
    EXPECT_EQ(speakers, (std::vector<std::string> { enter.character, "Mira" }));

    // The bag in the backpack slot opens as a container window.
    protocol::client::UseItem use;
    use.place = protocol::ItemPlaceSlot { 3, 0 };
    use.item_id = practice::items::bag;
    use.container = 0;
    send_command(player.network, use);
    const auto opened = player.until<server::ContainerOpen>();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->name, "a bag");
    EXPECT_FALSE(opened->items.empty());
    EXPECT_EQ(player.world.containers.size(), 1u);

    // North up the town to the shore, then the water refuses the step.
    int steps = 0;
    while (steps < 30 && player.step(Direction::North))
        ++steps;
    EXPECT_EQ(steps, 14);
    EXPECT_EQ(*player.world.player_position, (Position { 100, 86, 0 }));
    const auto water = state::tile_at(player.world, { 100, 85, 0 });
    ASSERT_NE(water, nullptr);
    ASSERT_TRUE(water->ground);
    EXPECT_EQ(water->ground->item_id, practice::items::water);

    // What the server received, a line each; the password never.
    const std::string log = running.log();
    for (const char* line : { "hello status", "hello login account 73912", "character Aldric", "command Say", "command UseItem", "command Step" })
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_EQ(log.find("not-a-real-secret"), std::string::npos);
    // Each step that moved the player says where it ended; the refused one does not.
    EXPECT_NE(log.find("position 100 86 0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("position 100 85 0"), std::string::npos) << log;
}

TEST(PracticeServer, BadInputClosesThatConnectionOnly)
{
    RunningServer running("bad-input");
    ASSERT_NE(running.port, 0);
    auto tls = protocol::tls_config_from_file(running.state / "ca.pem");
    ASSERT_TRUE(tls);
    const struct {
        protocol::Bytes raw;
        const char* complaint;
    } cases[] = {
        { protocol::frame_bytes(protocol::Bytes { 0x7F }), "a command that does not read" },
        { protocol::frame_bytes(protocol::Bytes { 0x02, 0x01, 0x00 }), "bytes after its command" },
        { protocol::Bytes { 0x01, 0x00, 0x20, 0x00 }, "a frame of 2097153 bytes" },
    };
    for (const auto& c : cases) {
        const int fd = protocol::testing::connect_loopback(running.port);
        auto stream = protocol::connect_tls(fd, *tls, 5s);
        ASSERT_TRUE(stream);
        protocol::hello::Login login;
        ASSERT_TRUE(protocol::exchange_hello(*stream, login, 5s));
        ASSERT_TRUE(protocol::send_character(*stream, "Brenna"));
        bool sent = false;
        stream->async_write_all(c.raw, [&](protocol::IoStatus status) { sent = status.has_value(); });
        stream->run(std::chrono::steady_clock::now() + 5s);
        EXPECT_TRUE(sent);
        // The server answers by closing: reading ends.
        bool ended = false;
        for (int frame = 0; frame < 50 && !ended; ++frame)
            ended = !protocol::read_frame(*stream, protocol::session_frame_limit, std::chrono::steady_clock::now() + 5s).has_value();
        EXPECT_TRUE(ended) << c.complaint;
    }
    for (int wait = 0; wait < 500; ++wait) {
        const std::string errors = running.errors();
        if (errors.find("a frame of 2097153 bytes") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    const std::string errors = running.errors();
    for (const auto& c : cases)
        EXPECT_NE(errors.find(c.complaint), std::string::npos) << c.complaint << " in\n" << errors;

    // The server is still there for the next client.
    Network network = new_network(client_settings(running));
    spawn_network_thread(network, request::FetchMotd {});
    const auto events = events_until(network, [](const auto& kind) { return std::holds_alternative<session_event::ServerText>(kind); });
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<session_event::ServerText>(events.back()));
}

TEST(PracticeServer, StopsWhenToldOrWhenIdle)
{
    {
        RunningServer running("terminate");
        ASSERT_NE(running.port, 0);
        ASSERT_EQ(::kill(running.pid, SIGTERM), 0);
        EXPECT_EQ(running.wait_for_exit(10s), 0);
    }
    {
        RunningServer running("idle", 1);
        ASSERT_NE(running.port, 0);
        EXPECT_EQ(running.wait_for_exit(10s), 0);
        EXPECT_NE(running.errors().find("idle"), std::string::npos);
    }
    {
        // The certificates made on the first start are kept for the next.
        RunningServer first("certificates");
        const std::string authority = read_text(first.state / "ca.pem");
        ASSERT_NE(authority.find("BEGIN CERTIFICATE"), std::string::npos);
        EXPECT_EQ(std::filesystem::status(first.state / "server-key.pem").permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
        EXPECT_FALSE(std::filesystem::exists(first.state / "ca-key.pem"));
    }
}
