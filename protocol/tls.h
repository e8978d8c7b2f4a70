#pragma once
// TLS client: the shared client configuration and the TLS stream of one
// connection.
//
// The configuration trusts exactly the certificates of one PEM text (each
// one an anchor, never the system's store), speaks TLS 1.3 only, and checks
// every server against the fixed name "quillmere", whatever host it was
// reached under. It is built once and shared read-only by every network
// thread.
//
// A `TlsStream` owns a connected socket, its TLS session and the
// single-threaded run time that drives it. Its operations are asynchronous
// and run only inside `run`, on the thread that made the stream; `post` is
// the one operation another thread may call. The run time's headers stay
// inside tls.cpp: this header is all that the rest of the system sees.

#include "types/error.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct ssl_ctx_st;

namespace qm::protocol {

// What ended a read, a write or a connection attempt.
enum class IoErrorKind {
    UnexpectedEnd, // The peer ended the stream before the value did.
    InvalidData,   // The peer's bytes broke a limit or a format.
    WriteZero,     // A write was accepted with no bytes taken.
    TimedOut,      // A time limit passed first.
    Tls,           // The TLS client refused the peer or broke off; `text` says why.
    Os,            // The operating system refused; `os_error` is its errno.
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Os; // What failed.
    int os_error = 0;                   // errno for `Os`, else 0.
    std::string text;                   // Description, empty when the kind says it all.

    friend bool operator==(const IoError&, const IoError&) = default;
};

template<typename T>
using IoResult = std::expected<T, IoError>;
using IoStatus = IoResult<void>;

// One line for logs and tests: the kind, then the text or errno.
std::string io_error_text(const IoError&);

// The name every server's certificate must carry, sent as the server name too.
std::string_view tls_server_name();

// The immutable client configuration. Only `TlsConfig` handles exist.
class TlsClientConfig {
public:
    explicit TlsClientConfig(ssl_ctx_st* context);
    ~TlsClientConfig();
    TlsClientConfig(const TlsClientConfig&) = delete;
    TlsClientConfig& operator=(const TlsClientConfig&) = delete;

    ssl_ctx_st* context() const { return m_context; }

private:
    ssl_ctx_st* m_context;
};

using TlsConfig = std::shared_ptr<const TlsClientConfig>;

// Trusts exactly the CERTIFICATE sections of `pem`; other sections are
// skipped. Messages read "unexpected error: ..." ("... no certificate",
// "... a bad certificate: {}").
[[nodiscard]] Result<TlsConfig> tls_config_from_pem(std::span<const std::uint8_t> pem);
[[nodiscard]] Result<TlsConfig> tls_config_from_pem(std::string_view pem);

// Reads the file, then as above; errors name the path.
[[nodiscard]] Result<TlsConfig> tls_config_from_file(const std::filesystem::path&);

// Sets OpenSSL up for the rest of the process, without the clean-up it
// would otherwise run at exit. A program whose detached threads (network
// connections, the updater) may still hold TLS or signature state as it
// exits calls this before any other use of OpenSSL: that clean-up frees
// the library's locks and tables under them. The process's end gives the
// memory back all the same.
void keep_tls_library_until_exit();

class TlsStream;

// Runs the TLS handshake on a connected socket within `limit`. Takes
// ownership of `socket_fd`: whatever fails, it is closed before the error
// returns. A refused certificate, a wrong name, a protocol error or an end of
// the stream during the handshake come back as `Tls` with a description.
[[nodiscard]] IoResult<TlsStream> connect_tls(int socket_fd, const TlsConfig&, std::chrono::milliseconds limit);

class TlsStream {
public:
    using Completion = std::function<void(IoStatus)>;
    using Clock = std::chrono::steady_clock;

    enum class RunEnd {
        Stopped,        // `stop` was called.
        Idle,           // No work was left (or the stream was abandoned before).
        DeadlinePassed, // The deadline came first; the stream is abandoned.
    };

    TlsStream(TlsStream&&) noexcept;
    TlsStream& operator=(TlsStream&&) noexcept;
    ~TlsStream();

    // Fills all of `buffer`; an end of the stream first gives `UnexpectedEnd`.
    // The buffer must stay alive until the completion runs.
    void async_read_exact(std::span<std::uint8_t> buffer, Completion);
    // Writes all of `bytes` through to the socket.
    void async_write_all(std::span<const std::uint8_t> bytes, Completion);
    // Sends the TLS closing alert, then shuts the socket's sending side.
    void async_close_sending(Completion);

    // Runs completions until `stop`, until nothing is left to do, or until
    // the deadline. After a passed deadline every pending operation is
    // dropped and the stream does nothing more.
    RunEnd run(std::optional<Clock::time_point> deadline = std::nullopt);
    void stop();

    // Queues `work` to run inside `run`. Callable from any thread, as long as
    // the stream is alive.
    void post(std::function<void()> work);

    // While held, `run` does not end for want of work: a loop that has
    // paused its own reading waits there for the post that resumes it.
    // Called inside `run`.
    void hold(bool held);

    // The socket's descriptor, owned by the stream.
    int native_fd() const;

    struct Impl;

private:
    explicit TlsStream(std::unique_ptr<Impl>);
    friend IoResult<TlsStream> connect_tls(int, const TlsConfig&, std::chrono::milliseconds);

    std::unique_ptr<Impl> m_impl;
};

} // namespace qm::protocol
