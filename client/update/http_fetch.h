#pragma once
// One HTTPS GET for the updater, through libcurl (whose headers stay in
// the source file).
//
// Only HTTPS is spoken, redirects included; the peer's certificate and its
// host name are always verified, against the system's authorities or, for
// tests, against one CA file. The body is capped while it streams in: a
// body longer than the limit is refused as soon as it passes it, so a
// hostile or broken site costs at most the limit in memory.

#include "types/error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

// Told the number of body bytes read so far, after each piece.
using FetchProgress = std::function<void(uint64_t bytes_so_far)>;

struct HttpAgent {
    std::string user_agent = "quillmere/0.1.0";
    std::optional<std::filesystem::path> ca_file;    // Trust only this CA (tests); none: the system's list.
    std::vector<std::string> resolve;                // "host:port:address" entries that skip DNS (tests).
    std::chrono::seconds connect_timeout { 10 };     // For the connection and the TLS handshake.
    std::chrono::seconds response_timeout { 20 };    // Longest stretch with no byte received.
    std::chrono::seconds body_timeout { 600 };       // For receiving the whole body.
};

// The body of the address. A failure to get an answer is "asking {}" (the
// address) over the cause, a failure while the body comes in "reading {}".
[[nodiscard]] Result<std::vector<uint8_t>> http_fetch(
    const HttpAgent&, const std::string& address, uint64_t limit, const FetchProgress& progress);

} // namespace qm::client
