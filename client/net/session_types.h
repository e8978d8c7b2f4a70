#pragma once
// What the game screen and the network side tell each other: connection
// requests one way, session events the other, and the wake-up closure that
// makes the window's event loop take a turn.
//
// The variants' order is fixed (the tick and the game screen switch on it),
// and so are the fields: these are the game screen's own types, which the
// network threads fill.

#include "protocol/server_messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::client {

// Posts a user event to the window's event loop; callable from any thread.
// Empty until the event loop exists.
using Wake = std::function<void()>;

// Whether a failed fetch of the message of the day is reported. The login
// screen shows the text when it comes and nothing when it doesn't; tools
// that fetch only the text want to know why it did not come.
enum class MotdFailures { Ignored, Reported };

namespace request {

struct LogIn {
    std::uint32_t account = 0; // The account number as typed.
    std::string password;      // As typed; never logged.
};

// The last four fields come from the chosen character entry; where the
// client connects does not depend on them.
struct EnterWorld {
    std::string character;     // The character's name.
    std::string world;         // The game world's name.
    std::uint32_t address = 0; // IPv4 address of the entry.
    std::uint16_t port = 0;    // TCP port of the entry.
    std::uint8_t flag = 0;     // The entry's flag.
    std::string password;      // As typed at log-in.
    std::uint32_t account = 0; // As typed at log-in.
};

struct Disconnect { };

// Queued once by start-up, for the login screen.
struct FetchMotd {
    MotdFailures failures = MotdFailures::Ignored; // Reported: a failure comes as a `Failed` event.
};

} // namespace request

using ConnectionRequest = std::variant<request::LogIn, request::EnterWorld, request::Disconnect, request::FetchMotd>;

// One character of the login server's list.
struct CharacterEntry {
    std::string name;          // The character's name.
    std::string world;         // Its game world.
    std::uint32_t address = 0; // IPv4 address of the world (0: the log-in server's).
    std::uint16_t port = 0;    // TCP port of the world (0: the log-in server's).
    std::optional<bool> flag;  // The list's flag for it, when the list has one.

    friend bool operator==(const CharacterEntry&, const CharacterEntry&) = default;
};

namespace login_reply {

struct Error {
    std::string text; // Shown to the player.
    friend bool operator==(const Error&, const Error&) = default;
};
struct Information {
    std::string text; // Shown to the player.
    friend bool operator==(const Information&, const Information&) = default;
};
struct MessageOfTheDay {
    std::string text; // "{number}\n{text}".
    friend bool operator==(const MessageOfTheDay&, const MessageOfTheDay&) = default;
};
struct CharacterList {
    std::vector<CharacterEntry> characters; // In the server's order.
    std::uint16_t premium_days = 0;         // Days of premium account left.
    friend bool operator==(const CharacterList&, const CharacterList&) = default;
};

} // namespace login_reply

using LoginReply = std::variant<login_reply::Error, login_reply::Information, login_reply::MessageOfTheDay, login_reply::CharacterList>;

namespace session_event {

// TCP and TLS are up.
struct Connected {
    friend bool operator==(const Connected&, const Connected&) = default;
};
struct LoginServerReply {
    std::vector<LoginReply> replies; // Always one entry from a network thread.
    friend bool operator==(const LoginServerReply&, const LoginServerReply&) = default;
};
// One server frame's messages, or a refusal of the game world.
struct ServerMessages {
    std::vector<protocol::ServerMessage> messages;
    friend bool operator==(const ServerMessages&, const ServerMessages&) = default;
};
// The message of the day: "{number}\n{text}".
struct ServerText {
    std::string text;
    friend bool operator==(const ServerText&, const ServerText&) = default;
};
// A Windows Sockets error number (10061, ...), else the system's errno.
struct Failed {
    std::int32_t error = 0;
    friend bool operator==(const Failed&, const Failed&) = default;
};
// The connection's work has ended.
struct Disconnected {
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
};

} // namespace session_event

using SessionEventKind = std::variant<session_event::Connected, session_event::LoginServerReply, session_event::ServerMessages,
    session_event::ServerText, session_event::Failed, session_event::Disconnected>;

// The connection number of the message-of-the-day thread: all bits set.
inline constexpr std::uint64_t motd_connection = ~std::uint64_t(0);

struct SessionEvent {
    std::chrono::steady_clock::time_point time; // When the network thread made it.
    std::uint64_t connection = 0;               // The request's number; `motd_connection` for the message of the day.
    SessionEventKind kind;                      // What happened.
};

// One line: the kind and its contents, texts quoted and escaped.
std::string describe_session_event(const SessionEventKind&);

} // namespace qm::client
