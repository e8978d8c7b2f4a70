#pragma once
// The session handshake: the client's hello, the server's reply, and the
// character frame of a game-world connection.
//
// Every connection starts, once TLS is up, with one `ClientHello` frame and
// one `HelloReply` frame; the whole exchange has a time limit, and whatever
// goes wrong in it the caller learns only that it failed. The reply's frame
// is at most 1,024 bytes. Nothing of the handshake is kept afterwards.

#include "protocol/stream.h"
#include "protocol/wire.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::protocol {

// The protocol version every log-in hello carries.
inline constexpr std::uint32_t hello_version = 9;

// The time the whole hello exchange may take.
inline constexpr std::chrono::milliseconds hello_limit { 20'000 };

namespace hello {

struct Login {
    std::uint32_t version = hello_version;    // Always `hello_version`.
    std::array<std::uint8_t, 32> identity {}; // The content identity, 32 raw bytes.
    std::uint32_t account = 0;                // The account number.
    std::string password;                     // As typed.
    QM_WIRE_FIELDS(Login, version, identity, account, password)
};

// Asks for the message of the day.
struct Status {
    QM_WIRE_FIELDS(Status)
};

} // namespace hello

// Tag 0 log-in, 1 status.
using ClientHello = std::variant<hello::Login, hello::Status>;

// One byte, 0 or 1, in a sequence of flags.
struct WireFlag {
    bool value = false; // The flag.
    QM_WIRE_FIELDS(WireFlag, value)
};

namespace reply {

struct Refused {
    std::string text; // The reason, shown to the player.
    QM_WIRE_FIELDS(Refused, text)
};

struct Accepted {
    std::string world;                     // The game world's name.
    std::vector<std::string> characters;   // Character names, in list order.
    std::vector<WireFlag> character_flags; // One per character; may be shorter or longer.
    std::uint16_t premium_days = 0;        // Days of premium account left.
    QM_WIRE_FIELDS(Accepted, world, characters, character_flags, premium_days)
};

struct Motd {
    std::optional<std::string> text; // "{number}\n{text}", when there is one.
    QM_WIRE_FIELDS(Motd, text)
};

} // namespace reply

// Tag 0, 1 or 2.
using HelloReply = std::variant<reply::Refused, reply::Accepted, reply::Motd>;

enum class HandshakeErrorKind : std::uint8_t {
    TooLong, // The reply's body is over the limit.
    Decode,  // The reply does not decode.
};

struct HandshakeError {
    HandshakeErrorKind kind = HandshakeErrorKind::Decode; // Which failure.
    std::uint64_t length = 0;                             // TooLong: the body's length, bytes.
    WireError wire = WireError::EndOfInput;               // Decode: the reader's error.

    friend bool operator==(const HandshakeError&, const HandshakeError&) = default;
};

// "a handshake frame of {} bytes", "a handshake frame that won't read: {}".
std::string handshake_error_text(const HandshakeError&);

// Bytes after the reply's last field are ignored.
[[nodiscard]] std::expected<HelloReply, HandshakeError> decode_hello_reply(std::span<const std::uint8_t> body);

// Writes the hello, reads the reply; nothing when anything fails or `limit`
// passes first (the stream is then abandoned).
[[nodiscard]] std::optional<HelloReply> exchange_hello(TlsStream&, const ClientHello&, std::chrono::milliseconds limit = hello_limit);

// The character's name as one text, no tag; no time limit.
[[nodiscard]] IoStatus send_character(TlsStream&, const std::string& name);

} // namespace qm::protocol
