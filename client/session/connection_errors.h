#pragma once
// The texts the player reads when a connection fails or is lost: the body
// of the "Connection failed" box for every error number that the network
// side reports, which point to the product's site (client/update/product_site.h).
//
// Error numbers arrive in the Windows Sockets numbering for the failures
// the network side knows (10061 refused, 11001 unknown host, ...), else as
// the system's errno; two numbers of our own stand for an overloaded login
// server (200001) and a lost connection (200002).

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::client {

// The number a connection lost after it was accepted is reported under.
inline constexpr uint32_t disconnected_error = 200002;

// Which server the failed connection was for.
enum class ConnectionTarget : uint8_t {
    LoginServer,
    GameServer,
};

// The reason for an error number alone: "Connection refused." for 10061,
// the number in decimal for one without a text of its own.
std::string connection_error_reason(uint32_t error);

// The whole text of the "Connection failed" box.
std::string connection_error_text(uint32_t error, ConnectionTarget);

} // namespace qm::client
