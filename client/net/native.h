#pragma once
// The game loop's handle on the game server, and the network threads behind
// it.
//
// The game screen never touches the network: it queues connection requests
// and client commands, and once per frame the shell hands each request to
// `spawn_network_thread` and each command to `send_command`. Every request
// that opens a connection gets a detached thread of its own, which connects
// (TCP, then TLS), exchanges the hello and, for a game world, runs the
// session loop; it reports only through `SessionEvent` values on the
// handle's channel, each followed by a call of the wake closure.
//
// At most one log-in or game-world connection is current. Each request but
// the message of the day ends it first: its command queue closes and its
// socket is shut down and closed through the shared slot, so its thread ends
// by itself; events that thread still sends carry an old connection number
// and `is_current_event` tells the tick to drop them. A thread that ends
// closes its socket at once, so the server sees the end of every session
// when it happens.
//
// A game-world connection reads no further frame while the game loop has
// `batches_in_flight` events waiting, so a server that sends faster than
// the game loop applies is held back by TCP instead of piling decoded
// batches up in memory; the player's commands go out meanwhile.
//
// The handle is used from the main thread only.

#include "client/net/session_types.h"
#include "protocol/channel.h"
#include "protocol/client_commands.h"
#include "protocol/frames.h"
#include "protocol/session.h"
#include "protocol/tls.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

// The events a game-world connection may leave waiting for the game loop
// before it reads on (each batch holds at most `frame_message_limit`
// messages).
inline constexpr std::size_t batches_in_flight = 4;

// The addresses a host name stands for, as numeric literals in the
// resolver's order; none when it does not resolve.
using Resolver = std::function<std::vector<std::string>(const std::string& host)>;

// The time limits and the resolver, replaceable so that tests run in
// milliseconds and never ask DNS.
struct NetworkLimits {
    std::chrono::milliseconds connect { 20'000 }; // Each address's TCP connect.
    std::chrono::milliseconds tls { 20'000 };     // The TLS handshake.
    std::chrono::milliseconds hello { 20'000 };   // The whole hello exchange.
    Resolver resolve;                             // Empty: the system's resolver. Address literals skip it.
};

// The TLS configuration every connection shares, made when the first one
// needs it: making it (OpenSSL fetching its algorithms, the certificates'
// parse) takes some milliseconds that the start need not wait for. The
// network threads may ask for it at once; it is made once all the same.
struct SharedTlsConfig {
    std::function<Result<protocol::TlsConfig>()> make;
    std::once_flag once;
    std::optional<Result<protocol::TlsConfig>> made;
};

// A configuration made on first use by `make`.
std::shared_ptr<SharedTlsConfig> deferred_tls_config(std::function<Result<protocol::TlsConfig>()> make);
// A configuration made already.
std::shared_ptr<SharedTlsConfig> ready_tls_config(protocol::TlsConfig);
// The configuration, made now if nothing has made it yet; the error is the
// maker's, every time (or that there is none to make it).
const Result<protocol::TlsConfig>& tls_config(SharedTlsConfig&);

struct ConnectionSettings {
    std::string host;                         // Host name or address literal of the server.
    std::uint16_t port = 7174;                // TCP port.
    std::shared_ptr<SharedTlsConfig> tls = std::make_shared<SharedTlsConfig>(); // Trusted authorities and the fixed server name.
    std::array<std::uint8_t, 32> identity {}; // The content identity, sent in every log-in hello.
    protocol::SharedDictionary dictionary;    // The wire dictionary, when the content has one.
    NetworkLimits limits;                     // Time limits and resolver.
};

// One connection's socket as the handle sees it.
struct SocketSlot {
    std::mutex mutex;
    int fd = -1;         // A duplicate of the connection's socket; -1 none.
    bool closed = false; // Set when the handle has closed this connection.

    SocketSlot() = default;
    SocketSlot(const SocketSlot&) = delete;
    SocketSlot& operator=(const SocketSlot&) = delete;
    ~SocketSlot();
};

struct Network {
    protocol::Receiver<SessionEvent> events;                       // Drained by the tick.
    protocol::Sender<SessionEvent> event_sender;                   // Copied into every network thread.
    ConnectionSettings settings;                                   // Unchanged for the program's run.
    std::shared_ptr<SocketSlot> socket;                            // The current connection's slot.
    Wake wake;                                                     // Installed by the shell; copied into threads.
    std::uint64_t connection = 0;                                  // Raised by every request but FetchMotd.
    std::optional<protocol::Sender<protocol::ClientCommand>> commands; // The current game world's queue.
};

[[nodiscard]] Network new_network(ConnectionSettings);

// Starts the request's thread (closing the current connection first unless
// it fetches the message of the day).
void spawn_network_thread(Network&, ConnectionRequest);

// Queues a copy for the current game-world connection; dropped when there is none.
void send_command(const Network&, const protocol::ClientCommand&);

// True for events of the current connection and of the message of the day.
bool is_current_event(const Network&, const SessionEvent&);

// The character list a login server's acceptance gives.
LoginReply character_list(const protocol::reply::Accepted&);

// What a network thread reports through.
struct EventSink {
    protocol::Sender<SessionEvent> sender; // A copy of the handle's.
    std::uint64_t connection = 0;          // The request's number.
    Wake wake;                             // Called after every send.

    // Sends the event stamped now, then wakes the loop; false when the game
    // loop's end is gone.
    bool report(SessionEventKind) const;
};

// The number a `Failed` event carries for an I/O failure.
std::int32_t error_number(const protocol::IoError&);
// The same for a bare errno.
std::int32_t error_number_of_errno(int);

// A blocking, connected TCP socket with TCP_NODELAY, or the error number
// (11001 when the host does not resolve).
[[nodiscard]] std::expected<int, std::int32_t> connect_tcp(const std::string& host, std::uint16_t port, const NetworkLimits&);

// TCP, the slot, then TLS; reports `Connected` and failures through the
// sink when one is given.
[[nodiscard]] std::optional<protocol::TlsStream> connect_server(const std::string& host, std::uint16_t port,
    SharedTlsConfig&, const NetworkLimits&, const std::shared_ptr<SocketSlot>& slot, const EventSink* sink);

// What each kind of thread is given.
namespace job {

struct Common {
    protocol::Sender<SessionEvent> sender;
    Wake wake;
    std::string host;
    std::uint16_t port = 0;
    std::shared_ptr<SharedTlsConfig> tls;
    NetworkLimits limits;
};

struct FetchMotd {
    Common common;
    MotdFailures failures = MotdFailures::Ignored;
};

struct LogIn {
    Common common;
    std::uint64_t connection = 0;
    std::shared_ptr<SocketSlot> slot;
    protocol::ClientHello hello;
};

struct EnterWorld {
    Common common;
    std::uint64_t connection = 0;
    std::shared_ptr<SocketSlot> slot;
    protocol::ClientHello hello;
    std::string character;
    protocol::Receiver<protocol::ClientCommand> commands;
    protocol::SharedDictionary dictionary;
};

} // namespace job

using NetworkJob = std::variant<job::FetchMotd, job::LogIn, job::EnterWorld>;

// The body of every network thread.
void network_thread_main(NetworkJob);

} // namespace qm::client

namespace qm::client {

struct ServerAddress {
    std::string host;          // Name or address literal, without brackets.
    std::uint16_t port = 7174; // The default when none is given.
};

// "HOST", "HOST:PORT", "[V6]" or "[V6]:PORT"; a bare IPv6 literal has no
// port. Nothing for an empty host or a port outside 1 to 65535.
std::optional<ServerAddress> parse_server_address(std::string_view);

} // namespace qm::client
