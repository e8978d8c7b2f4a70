#pragma once
// A loopback game server for tests: TLS on 127.0.0.1, a free port, our own
// frames and messages, and a script per connection.
//
// Each accepted connection follows the next script of the list (the last
// one repeats): what to do before TLS (a proper handshake, silence, closing
// or resetting in the middle of it), which TLS versions and certificate to
// offer, and then a list of steps (read the hello, answer it, send frames,
// read commands, hold the line, close, reset). The server records what the
// client sent. It listens only on 127.0.0.1 and stops by itself once its
// lifetime has passed, so a forgotten server never outlives its test for long.

#include "protocol/client_commands.h"
#include "protocol/session.h"
#include "protocol/testing/test_certificates.h"
#include "protocol/testing/tls_server.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace qm::protocol::testing {

enum class BeforeTls {
    Handshake,         // Run the TLS handshake.
    Silent,            // Accept TCP and never answer.
    CloseMidHandshake, // Read the client's first TLS bytes, then close.
    ResetMidHandshake, // Read the client's first TLS bytes, then reset.
};

namespace step {

struct ReadHello { };          // Reads one frame and records it as a `ClientHello`.
struct Reply {                 // Sends a hello reply frame.
    HelloReply reply;
};
struct ReadCharacter { };      // Reads the character frame and records the name.
struct SendFrame {             // Sends one frame with this body (see `encode_frame`).
    Bytes body;
};
struct SendRaw {               // Sends these bytes as they are.
    Bytes bytes;
};
struct ReadCommands {          // Reads this many command frames and records them.
    std::size_t count = 1;
};
struct ReadUntilClosed { };    // Records command frames until the client ends the stream.
struct Hold { };               // Answers nothing until the client ends the stream.
struct Pause {                 // Does nothing for a while.
    std::chrono::milliseconds time { 0 };
};
struct SendFor {               // Sends these bodies in turn, one frame every `interval`, for `time`; never reads.
    std::vector<Bytes> bodies;
    std::chrono::milliseconds interval { 0 };
    std::chrono::milliseconds time { 0 };
};
struct Close { };              // Sends the TLS close, then closes the socket.
struct Reset { };              // Resets the connection.

} // namespace step

using Step = std::variant<step::ReadHello, step::Reply, step::ReadCharacter, step::SendFrame, step::SendRaw,
    step::ReadCommands, step::ReadUntilClosed, step::Hold, step::Pause, step::SendFor, step::Close, step::Reset>;

struct ConnectionScript {
    BeforeTls before = BeforeTls::Handshake;   // What happens before and in the TLS handshake.
    TlsOffer tls = TlsOffer::Tls13;            // Versions offered.
    std::optional<CertifiedKey> certificate {}; // Presented instead of the server's own.
    std::vector<Step> steps {};                // After TLS; the connection closes after the last.
};

// What the clients sent, over all connections.
struct ServerRecord {
    std::size_t connections = 0;            // TCP connections accepted.
    std::size_t handshakes = 0;             // TLS handshakes completed.
    std::vector<ClientHello> hellos;        // In arrival order.
    std::vector<std::string> characters;    // Character frames' names.
    std::vector<ClientCommand> commands;    // Command frames, decoded.
    std::size_t client_ends = 0;            // Connections whose client ended the stream while the server read.
    std::size_t close_alerts = 0;           // Of those, the ends that came with the TLS close alert.
    std::size_t frames_sent = 0;            // Frames of `SendFor` steps that went out whole.
    std::vector<std::string> failures;      // What went wrong on the server's side (for diagnosis).
};

class TestServer {
public:
    // Listens on 127.0.0.1 at a free port; stops by itself after `lifetime`.
    [[nodiscard]] static Result<std::unique_ptr<TestServer>> start(CertifiedKey certificate, std::vector<ConnectionScript> scripts,
        std::chrono::milliseconds lifetime = std::chrono::seconds(30));

    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return m_port; }

    // A copy of what was recorded so far.
    ServerRecord record() const;

    // Waits until the record satisfies `condition`, at most `limit`.
    bool wait_for(const std::function<bool(const ServerRecord&)>& condition, std::chrono::milliseconds limit) const;

    // Ends every connection and the listener; returns once all have stopped.
    void stop();

    struct Shared;

private:
    TestServer() = default;

    std::uint16_t m_port = 0;
    std::shared_ptr<Shared> m_shared;
    std::thread m_listener;
};

// A port of 127.0.0.1 that nothing listened on a moment ago (for a peer
// started as a program, or for a refused connection).
std::uint16_t unused_loopback_port();

// A blocking TCP socket connected to 127.0.0.1 at `port`, or -1.
int connect_loopback(std::uint16_t port);

} // namespace qm::protocol::testing
