#pragma once
// The server side of TLS for the peers we run ourselves, the loopback test
// server and the practice server: a server context made from PEM text, and a
// write that carries on through the short socket time-outs both servers set
// so that their waits notice when they stop.

#include "protocol/testing/test_certificates.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace qm::protocol::testing {

enum class TlsOffer {
    Tls13,     // TLS 1.3 only, as the client wants.
    Tls12Only, // At most TLS 1.2.
};

// The first entry of OpenSSL's error queue as text; the queue is cleared.
std::string openssl_error_text();

// A server context that presents `certificate`; null, with `failure` set,
// when the PEM text does not load or the key does not match.
ssl_ctx_st* make_tls_server_context(const CertifiedKey& certificate, TlsOffer, std::string& failure);

enum class WriteOutcome {
    Written,  // Every byte went out.
    PeerGone, // The peer closed or broke the connection.
    GaveUp,   // `keep_trying` said to stop first.
};

// Writes all of `bytes`, retrying after each time-out for as long as
// `keep_trying` answers true.
WriteOutcome write_all_tls(ssl_st*, std::span<const std::uint8_t> bytes, const std::function<bool()>& keep_trying);

} // namespace qm::protocol::testing
