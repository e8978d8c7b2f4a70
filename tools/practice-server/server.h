#pragma once
// The practice server: TLS on 127.0.0.1, the hello exchange of every role
// (the message of the day, the login server, the game world), and one game
// session per connection that plays in the shared practice world.
//
// One port serves every role. A status hello is answered with the message
// of the day; a log-in hello with the character list, after which a login
// client simply closes while a game client sends its character frame and
// plays. The world lives behind one lock: each connection's thread applies
// its player's commands and sends what its player's outbox holds, and a
// ticker thread moves the world on ten times a second.
//
// Peers are not trusted: every frame is capped (the hello at 1,024 bytes,
// commands at 1 MiB) and a frame that does not read closes that connection
// with a line on standard error, never the server. What each connection
// received is written, one line each, to "received.log" in the state
// folder, each command that moved the player followed by a line with where
// it stands now ("position 100 86 0"); passwords never are. What it was
// sent follows as "sent" lines (maps by their kind alone), a move the world
// made for the player (a chase, a follow) with a position line too, and
// what the world itself notes (reports, the companion's steps) as "world"
// lines.

#include "protocol/session.h"
#include "protocol/testing/test_certificates.h"
#include "tools/practice-server/world.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qm::practice {

struct ServerOptions {
    std::filesystem::path state;           // Certificates, the port file and the log.
    std::filesystem::path content;         // The game content the world is built of.
    std::chrono::seconds idle { 600 };     // Stop after this long without a new connection or a frame.
    uint16_t port = 0;                     // 0: any free port.
    uint32_t seed = 20;                    // Drives the creatures' wandering.
    std::chrono::milliseconds ping_interval { 5000 }; // Between the pings every player gets.
};

inline constexpr std::string_view practice_world_name = "Practice";

// The authority and the server certificate in `state`: read when all three
// files are there, otherwise made anew and written ("ca.pem", "server.pem",
// "server-key.pem"). The authority's key is never kept.
[[nodiscard]] Result<protocol::testing::CertifiedKey> load_or_make_certificates(const std::filesystem::path& state);

// The message of the day: "{number}\n{text}".
std::string message_of_the_day();

// The login server's answer to every log-in: the practice world's characters.
protocol::reply::Accepted accepted_log_in();

class PracticeServer {
public:
    // Loads the content, the certificates and the world, and listens.
    [[nodiscard]] static Result<std::unique_ptr<PracticeServer>> start(ServerOptions);

    ~PracticeServer();
    PracticeServer(const PracticeServer&) = delete;
    PracticeServer& operator=(const PracticeServer&) = delete;

    uint16_t port() const;

    // Serves until `stop_requested` becomes true or the idle time passes.
    void run(const std::atomic<bool>& stop_requested);

    struct Shared;

private:
    PracticeServer() = default;
    std::shared_ptr<Shared> m_shared;
};

} // namespace qm::practice
