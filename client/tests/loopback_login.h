#pragma once
// Into a game world of the loopback test server through the program's
// window: the server with a certificate authority of its own (written as
// "ca.pem" into the test's folder), its scripts for the start-up greeting
// and the log-in server, and the player's clicks and keys that log in and
// take the character list's first character into the world.

#include "client/tests/player_window.h"
#include "protocol/session.h"
#include "protocol/testing/test_server.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace qm::client::testing {

struct LoopbackServer {
    protocol::testing::TestPki keys;
    std::unique_ptr<protocol::testing::TestServer> server;
};

// A connection that reads the hello, answers it, then follows `after`.
protocol::testing::ConnectionScript answering(protocol::HelloReply reply, std::vector<protocol::testing::Step> after = {});

// The message of the day the loopback server's start-up fetch answers with.
inline constexpr std::string_view test_world_greeting = "1\nWelcome to the test world.";

// The start-up fetch of the message of the day, then the log-in server.
std::vector<protocol::testing::ConnectionScript> login_scripts(protocol::HelloReply login);

// Starts the server on 127.0.0.1 and writes its authority to `folder`/ca.pem.
LoopbackServer start_loopback_server(const std::filesystem::path& folder, std::vector<protocol::testing::ConnectionScript> scripts,
    std::chrono::milliseconds lifetime = std::chrono::seconds(90));

// Once the login screen shows the greeting, clicks "Enter Game", types the
// account and the password into the log-in dialog and confirms it.
void log_in(const PlayerWindow&, std::string_view account, std::string_view password);

// Presses Return on the character list of `accepted` once it shows, until
// the server has the character frame; false when it never came.
bool enter_world(const PlayerWindow&, const protocol::testing::TestServer&, const protocol::reply::Accepted&);

} // namespace qm::client::testing
