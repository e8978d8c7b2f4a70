/*
 * Runs TLS 1.3 as a client over a socket handed in from outside, with an event loop of its own for
 * each stream. PEM text becomes a shared context whose store holds just the certificates in that
 * text, and connect_tls uses it to take over the socket and finish the handshake within a limit.
 * Each operation is a step that calls OpenSSL, tried at once and tried again when the socket is
 * ready. Retries, completions and posted work happen only inside run(), which goes on until
 * stop(), a lack of work or its deadline. A passed deadline ends the use of the stream for good.
 */
#include "protocol/tls.h"

#include "types/files.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <iterator>

namespace qm::protocol {

namespace {

// One fixed name for every connection: it is sent in the handshake and must be in the server's
// certificate, whatever address the socket is connected to.
constexpr std::string_view server_name = "quillmere";

std::string errno_text(int number)
{
    return std::strerror(number);
}

// The reason of the oldest queued OpenSSL error, which is the one that
// started the failure; the queue is emptied.
std::string take_openssl_error()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "an unknown TLS failure";
    // Some codes have no reason text; those are written out in OpenSSL's general form below.
    if (const char* reason = ERR_reason_error_string(code))
        return reason;
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

// Strict base64 with whitespace skipped, as PEM bodies are written.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::vector<std::uint8_t> buffer)
{
    // The buffer comes in by value so that its capacity can serve one certificate after another;
    // only the old content is dropped.
    buffer.clear();
    std::uint32_t accumulator = 0;
    int bits = 0;
    int padding = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=') {
            // Padding adds no bits. Once it has begun, only whitespace and more padding may
            // follow.
            ++padding;
            continue;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        else
            return std::nullopt;
        if (padding > 0)
            return std::nullopt;
        // Six bits enter at the bottom, and a byte leaves as soon as eight are there. Old bits
        // stay above and are cut off by the conversion to a byte. For "QQ==", Q is 16: after two
        // of them 12 bits are waiting, 1040 >> 4 = 65 goes out as "A", and 4 bits are left over.
        accumulator = (accumulator << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            buffer.push_back(std::uint8_t(accumulator >> bits));
        }
    }
    // Whole groups leave 0 bits, and shorter last groups leave 4 or 2. Six left over mean a single
    // character, which is too little for a byte.
    if (padding > 2 || bits >= 6)
        return std::nullopt;
    return buffer;
}

// Tells apart what an end of the stream means: during the handshake it is a TLS failure,
// afterwards it is UnexpectedEnd.
enum class Phase {
    Handshake,
    Transfer,
};

// Turns a final OpenSSL result into an IoError and leaves the error queue empty on every path. The
// errno passed in must have been saved right after the failed call.
IoError ssl_failure(int ssl_error, int saved_errno, Phase phase)
{
    switch (ssl_error) {
    case SSL_ERROR_ZERO_RETURN:
        ERR_clear_error();
        if (phase == Phase::Handshake)
            return { IoErrorKind::Tls, 0, "the server closed the connection during the handshake" };
        return { IoErrorKind::UnexpectedEnd, 0, {} };
    case SSL_ERROR_SYSCALL:
        ERR_clear_error();
        // The steps set errno to 0 before they call OpenSSL, so 0 here means that the stream ended
        // without a system error.
        if (saved_errno != 0)
            return { IoErrorKind::Os, saved_errno, errno_text(saved_errno) };
        if (phase == Phase::Handshake)
            return { IoErrorKind::Tls, 0, "unexpected eof while reading" };
        return { IoErrorKind::UnexpectedEnd, 0, {} };
    default: {
        // Only looks at the oldest error, so that take_openssl_error() can still fetch it below. A
        // connection cut without a closing alert can be reported this way too, and must then give
        // the same UnexpectedEnd as in the case above.
        const unsigned long code = ERR_peek_error();
        if (phase == Phase::Transfer && ERR_GET_LIB(code) == ERR_LIB_SSL
            && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            return { IoErrorKind::UnexpectedEnd, 0, {} };
        }
        return { IoErrorKind::Tls, 0, take_openssl_error() };
    }
    }
}

} // namespace

// An Os error without a text of its own gets the system's text for its number.
std::string io_error_text(const IoError& error)
{
    switch (error.kind) {
    case IoErrorKind::UnexpectedEnd:
        return error.text.empty() ? "unexpected end of stream" : "unexpected end of stream: " + error.text;
    case IoErrorKind::InvalidData:
        return "invalid data: " + error.text;
    case IoErrorKind::WriteZero:
        return "a write took no bytes";
    case IoErrorKind::TimedOut:
        return "timed out";
    case IoErrorKind::Tls:
        return error.text;
    case IoErrorKind::Os:
        return error.text.empty() ? errno_text(error.os_error) : error.text;
    }
    return "unknown failure";
}

std::string_view tls_server_name()
{
    return server_name;
}

TlsClientConfig::TlsClientConfig(ssl_ctx_st* context)
    : m_context(context)
{
}

// Gives up this object's reference only. SSL_new takes another one for each connection, so the
// context lasts until the last user is gone.
TlsClientConfig::~TlsClientConfig()
{
    SSL_CTX_free(m_context);
}

// Walks through the text line by line, either inside a section or outside. Text between sections
// is skipped, and sections with other labels are passed over but must still end properly. One bad
// certificate fails the whole list, as does a list without any. Until the context takes over the
// store, each early return has to release it.
Result<TlsConfig> tls_config_from_pem(std::string_view pem)
{
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return fail("unexpected error: {}", take_openssl_error());
    const auto release_store = [&] { X509_STORE_free(store); };

    std::vector<std::uint8_t> base64_buffer;
    base64_buffer.reserve(1024);
    std::size_t certificates = 0;
    std::size_t position = 0;
    std::string_view label;
    std::string body;
    bool inside = false;
    while (position < pem.size()) {
        std::size_t end = pem.find('\n', position);
        if (end == std::string_view::npos)
            end = pem.size();
        std::string_view line = pem.substr(position, end - position);
        // After a last line without a newline this is one past the end, which the loop condition
        // allows for.
        position = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);

        if (!inside) {
            // The marker has 11 characters before the label and 5 after it, so more than 16 leave
            // at least one for the label. "-----BEGIN CERTIFICATE-----" has 27, which gives the 11
            // letters of CERTIFICATE. The label is a view into pem, not a copy.
            if (line.starts_with("-----BEGIN ") && line.ends_with("-----") && line.size() > 16) {
                label = line.substr(11, line.size() - 16);
                body.clear();
                inside = true;
            }
            continue;
        }
        if (line.starts_with("-----END ")) {
            // The length comes first, because size() - 14 would wrap around for a shorter line.
            // "-----END CERTIFICATE-----" has 25 characters, so 11 are compared with the label.
            if (line.size() < 14 || !line.ends_with("-----") || line.substr(9, line.size() - 14) != label) {
                release_store();
                return fail("unexpected error: a bad certificate: the section of {} ends as another", label);
            }
            inside = false;
            if (label != "CERTIFICATE")
                continue;
            auto der = decode_base64(body, std::move(base64_buffer));
            if (!der) {
                release_store();
                return fail("unexpected error: a bad certificate: invalid base64 in a CERTIFICATE section");
            }
            const unsigned char* cursor = der->data();
            X509* certificate = d2i_X509(nullptr, &cursor, long(der->size()));
            // d2i_X509 moves the cursor past what it has parsed, so a cursor short of the end
            // means that the section holds more than one certificate's bytes.
            if (!certificate || cursor != der->data() + der->size()) {
                X509_free(certificate);
                const std::string reason = certificate ? std::string("trailing bytes after a certificate") : take_openssl_error();
                release_store();
                return fail("invalid certificate: {}", reason);
            }
            const int added = X509_STORE_add_cert(store, certificate);
            // The store takes a reference of its own when it accepts the certificate, so ours is
            // given up in either case.
            X509_free(certificate);
            if (added != 1) {
                release_store();
                return fail("invalid certificate: {}", take_openssl_error());
            }
            ++certificates;
            // Takes the allocation back for the next section, since the call above moved it away.
            base64_buffer = std::move(*der);
            continue;
        }
        body += line;
        body += '\n';
    }
    // The text ended before the section did, as in a file that was cut short.
    if (inside) {
        release_store();
        return fail("unexpected error: a bad certificate: the section of {} has no end", label);
    }
    if (certificates == 0) {
        release_store();
        return fail("unexpected error: no certificate");
    }

    // Every trusted certificate is an anchor in its own right, whether or not
    // it is self-signed, so that a server's own or an intermediate
    // certificate can be pinned.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        release_store();
        return fail("unexpected error: {}", take_openssl_error());
    }
    SSL_CTX_set_cert_store(context, store); // The context owns the store from here.
    // Connections inherit their verification settings from the context, so the flag is set there
    // as well as on the store.
    X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), X509_V_FLAG_PARTIAL_CHAIN);
    if (SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION) != 1
        || SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1) {
        // Frees the store along with the context; calling release_store() here as well would free
        // it twice.
        SSL_CTX_free(context);
        return fail("unexpected error: {}", take_openssl_error());
    }
    // A client does not insist on a valid certificate by default. With this flag, a chain or name
    // that fails verification ends the handshake.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return std::make_shared<const TlsClientConfig>(context);
}

Result<TlsConfig> tls_config_from_pem(std::span<const std::uint8_t> pem)
{
    return tls_config_from_pem(std::string_view(reinterpret_cast<const char*>(pem.data()), pem.size()));
}

// Stops OpenSSL from registering its own cleanup at exit, so threads or static objects that still
// use it late can do so. It has to come before any other use of the library, because the first
// initialisation registers the cleanup.
void keep_tls_library_until_exit()
{
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

// Puts the path into both failures, of reading and of parsing, since the PEM parser sees only text
// and cannot name its source.
Result<TlsConfig> tls_config_from_file(const std::filesystem::path& path)
{
    // A trust list is a few certificates; a megabyte is far more than any.
    constexpr std::uint64_t trust_file_limit = std::uint64_t(1) << 20;
    const auto bytes = read_file_bytes(path, trust_file_limit);
    if (!bytes)
        return fail("unexpected error: reading {}: {}", path.string(), bytes.error().text());
    const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto config = tls_config_from_pem(std::string_view(text));
    if (!config)
        return fail("unexpected error: {}: {}", path.string(), config.error().text());
    return config;
}

// Lives on the heap behind the stream's pointer, so steps and waits that hold its address stay
// valid when the TlsStream is moved. Members go in reverse order of declaration: the work guard
// and the socket must be gone before the io_context they depend on.
struct TlsStream::Impl {
    // One step of an operation: done with a status, or waiting for the
    // socket to become readable or writable before the step runs again.
    enum class Want {
        Done,
        Read,
        Write,
    };
    struct Step {
        Want want = Want::Done;
        IoStatus status;
    };
    using Operation = std::function<Step()>;

    asio::io_context io { 1 };
    asio::ip::tcp::socket socket { io };
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> held;
    TlsConfig config;
    // Uses the socket's descriptor without owning it; the asio socket closes it.
    SSL* ssl = nullptr;
    bool stopped = false;
    // Set when a deadline passes in run(). From then on drive() and run() return at once.
    bool abandoned = false;
    bool broken = false; // A fatal TLS or socket error: the connection may not be shut down.

    // A connection we end says so with the TLS close alert before the socket
    // goes, whichever way it ends (the log-in and message-of-the-day
    // exchanges included), so that the peer can tell our end from a cut
    // connection. The socket does not block: the alert is written when it
    // fits, and we never wait for the peer's.
    ~Impl()
    {
        if (!ssl)
            return;
        // Sends no alert before the handshake is finished, after a fatal error, or a second time
        // when async_close_sending() has already sent it. This runs while the socket member is
        // still open.
        if (!broken && SSL_is_init_finished(ssl) && (SSL_get_shutdown(ssl) & SSL_SENT_SHUTDOWN) == 0) {
            ERR_clear_error();
            (void)SSL_shutdown(ssl);
            ERR_clear_error();
        }
        SSL_free(ssl);
    }

    // Runs the operation's step now; when it must wait, waits for the socket
    // and runs it again. Completions always go through the queue, so a long
    // run of reads that are already buffered never nests.
    void drive(std::shared_ptr<Operation> operation, Completion done)
    {
        // The completion is dropped here without being called, so a caller must not count on
        // hearing from an operation begun after a passed deadline.
        if (abandoned)
            return;
        Step step = (*operation)();
        if (step.want == Want::Done) {
            asio::post(io, [done = std::move(done), status = std::move(step.status)]() mutable { done(std::move(status)); });
            return;
        }
        // OpenSSL decides the direction, not the operation: a read may need room to write first,
        // and a write may need data from the peer.
        const auto wait = step.want == Want::Read ? asio::socket_base::wait_read : asio::socket_base::wait_write;
        socket.async_wait(wait, [this, operation = std::move(operation), done = std::move(done)](const asio::error_code& error) mutable {
            if (error) {
                // This handler already runs from the queue, so calling done directly does not
                // nest.
                done(std::unexpected(IoError { IoErrorKind::Os, error.value(), error.message() }));
                return;
            }
            drive(std::move(operation), std::move(done));
        });
    }

    // Sorts a failed OpenSSL call into waiting or giving up. It must come right after the call and
    // on the same thread, since it depends on errno and on OpenSSL's error queue for that thread.
    // Each step clears both beforehand, or an old entry could be taken for this failure.
    Step failed(int result, Phase phase)
    {
        const int saved_errno = errno;
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ)
            return { Want::Read, {} };
        if (error == SSL_ERROR_WANT_WRITE)
            return { Want::Write, {} };
        // OpenSSL forbids SSL_shutdown after these two errors, so the destructor leaves the alert
        // out. An orderly close by the peer is not among them, and our own alert can still follow
        // it.
        if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL)
            broken = true;
        return { Want::Done, std::unexpected(ssl_failure(error, saved_errno, phase)) };
    }
};

TlsStream::TlsStream(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// Defaulted here, where Impl is a complete type, as the unique_ptr needs that to delete it.
TlsStream::TlsStream(TlsStream&&) noexcept = default;
TlsStream& TlsStream::operator=(TlsStream&&) noexcept = default;
TlsStream::~TlsStream() = default;

// Completes when the buffer is full. The caller's memory is used directly and must stay in place
// until done is called. The count of bytes filled is kept in the shared operation and outlasts the
// waits: if 2 of 5 bytes arrive first, the next try asks for the other 3. An empty buffer succeeds
// without reading.
void TlsStream::async_read_exact(std::span<std::uint8_t> buffer, Completion done)
{
    Impl* impl = m_impl.get();
    auto operation = std::make_shared<Impl::Operation>([impl, buffer, filled = std::size_t(0)]() mutable -> Impl::Step {
        while (filled < buffer.size()) {
            ERR_clear_error();
            errno = 0;
            std::size_t count = 0;
            const int result = SSL_read_ex(impl->ssl, buffer.data() + filled, buffer.size() - filled, &count);
            if (result != 1)
                return impl->failed(result, Phase::Transfer);
            filled += count;
        }
        return {};
    });
    impl->drive(std::move(operation), std::move(done));
}

// The bytes are not copied, so the caller must keep them unchanged until done is called; a
// repeated try passes them to OpenSSL again.
void TlsStream::async_write_all(std::span<const std::uint8_t> bytes, Completion done)
{
    Impl* impl = m_impl.get();
    auto operation = std::make_shared<Impl::Operation>([impl, bytes]() -> Impl::Step {
        // Nothing to write is a success, and must not reach the count check below, which would
        // report it as WriteZero.
        if (bytes.empty())
            return {};
        ERR_clear_error();
        errno = 0;
        std::size_t count = 0;
        // Without partial writes, success means every byte went out, and a
        // write that must wait is repeated with the same buffer.
        const int result = SSL_write_ex(impl->ssl, bytes.data(), bytes.size(), &count);
        if (result != 1)
            return impl->failed(result, Phase::Transfer);
        if (count == 0)
            return { Impl::Want::Done, std::unexpected(IoError { IoErrorKind::WriteZero, 0, {} }) };
        return {};
    });
    impl->drive(std::move(operation), std::move(done));
}

// Ends our direction only: first the TLS alert, then the sending side of the socket. The order
// matters, since nothing can be sent after SHUT_WR.
void TlsStream::async_close_sending(Completion done)
{
    Impl* impl = m_impl.get();
    auto operation = std::make_shared<Impl::Operation>([impl]() -> Impl::Step {
        ERR_clear_error();
        errno = 0;
        // The first call sends our closing alert; we do not wait for the
        // peer's, since frames may still be arriving and nobody reads them.
        const int result = SSL_shutdown(impl->ssl);
        if (result < 0) {
            Impl::Step step = impl->failed(result, Phase::Transfer);
            // A wish to read concerns the peer's side, so the step carries on. Waiting for room to
            // write, or a real failure, goes back to drive().
            if (step.want != Impl::Want::Read)
                return step;
        }
        if (::shutdown(impl->socket.native_handle(), SHUT_WR) != 0) {
            const int number = errno;
            return { Impl::Want::Done, std::unexpected(IoError { IoErrorKind::Os, number, errno_text(number) }) };
        }
        return {};
    });
    impl->drive(std::move(operation), std::move(done));
}

// Runs handlers on the calling thread until one calls stop(), no work is left (Idle) or the
// deadline passes. Without a deadline it may wait for as long as work is pending.
TlsStream::RunEnd TlsStream::run(std::optional<Clock::time_point> deadline)
{
    Impl& impl = *m_impl;
    if (impl.abandoned)
        return RunEnd::Idle;
    // Forgets a stop() made before this call, which therefore cannot end the run early.
    impl.stopped = false;
    // An io_context that ran out of work stays stopped, and would run nothing until it is
    // restarted.
    impl.io.restart();
    while (!impl.stopped) {
        // One handler at a time, so that stop() takes effect when the handler that called it
        // returns. Handlers still queued stay for the next run().
        const std::size_t ran = deadline ? impl.io.run_one_until(*deadline) : impl.io.run_one();
        if (ran > 0)
            continue;
        if (impl.stopped)
            break;
        // No handler ran, for one of two reasons: the context stopped itself for lack of work, or
        // the deadline came first.
        if (impl.io.stopped())
            return RunEnd::Idle;
        // A wait may still be pending with a buffer of the caller's. Refusing every later run
        // keeps its step from touching that buffer after the caller has moved on.
        impl.abandoned = true;
        return RunEnd::DeadlinePassed;
    }
    return RunEnd::Stopped;
}

// Only sets the flag, so it belongs in a handler that run() is executing; it does not wake a run()
// that is waiting.
void TlsStream::stop()
{
    m_impl->stopped = true;
}

void TlsStream::post(std::function<void()> work)
{
    asio::post(m_impl->io, std::move(work));
}

// While held, run() does not return Idle when nothing is pending but waits for new work, such as a
// call to post(), or for its deadline.
void TlsStream::hold(bool held)
{
    if (held)
        m_impl->held.emplace(m_impl->io.get_executor());
    else
        m_impl->held.reset();
}

// The stream still owns the descriptor, so the caller must not close it.
int TlsStream::native_fd() const
{
    return m_impl->socket.native_handle();
}

// Takes over socket_fd in every case: a failure closes it, directly at first and through the asio
// socket later, and success leaves it with the stream. The call blocks until the handshake ends or
// the limit passes.
IoResult<TlsStream> connect_tls(int socket_fd, const TlsConfig& config, std::chrono::milliseconds limit)
{
    // TLS writes go through write(2): a peer that went away must give EPIPE,
    // not end the program.
    static std::once_flag ignore_broken_pipes;
    std::call_once(ignore_broken_pipes, [] { std::signal(SIGPIPE, SIG_IGN); });
    // OpenSSL must return when it would have to wait, or a silent server would hold the call
    // beyond the limit. The other flags of the socket are kept.
    const int flags = ::fcntl(socket_fd, F_GETFL);
    if (flags < 0 || ::fcntl(socket_fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int number = errno;
        ::close(socket_fd);
        return std::unexpected(IoError { IoErrorKind::Os, number, errno_text(number) });
    }
    // asio has to be told the address family, so the socket is asked for it. Families other than
    // IPv6 are treated as IPv4.
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int number = errno;
        ::close(socket_fd);
        return std::unexpected(IoError { IoErrorKind::Os, number, errno_text(number) });
    }

    auto impl = std::make_unique<TlsStream::Impl>();
    asio::error_code error;
    // Once this succeeds, the socket object closes the descriptor, so the returns further down do
    // not.
    impl->socket.assign(address.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), socket_fd, error);
    if (error) {
        ::close(socket_fd);
        return std::unexpected(IoError { IoErrorKind::Os, error.value(), error.message() });
    }
    impl->config = config;
    impl->ssl = SSL_new(config->context());
    const std::string name(server_name);
    if (!impl->ssl || SSL_set_fd(impl->ssl, socket_fd) != 1 || SSL_set_tlsext_host_name(impl->ssl, name.c_str()) != 1)
        return std::unexpected(IoError { IoErrorKind::Tls, 0, take_openssl_error() });
    // The name must be a DNS subject alternative name: a subject common name
    // that merely reads "quillmere" is not enough.
    SSL_set_hostflags(impl->ssl, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    // Makes the name part of certificate verification, so a certificate issued for another name
    // fails the handshake itself.
    if (SSL_set1_host(impl->ssl, name.c_str()) != 1)
        return std::unexpected(IoError { IoErrorKind::Tls, 0, take_openssl_error() });
    SSL_set_connect_state(impl->ssl);

    TlsStream stream(std::move(impl));
    TlsStream::Impl* raw = stream.m_impl.get();
    auto handshake = std::make_shared<TlsStream::Impl::Operation>([raw]() -> TlsStream::Impl::Step {
        ERR_clear_error();
        errno = 0;
        const int result = SSL_connect(raw->ssl);
        if (result == 1)
            return {};
        TlsStream::Impl::Step step = raw->failed(result, Phase::Handshake);
        // OpenSSL's own reason says little more than that verification failed, so the result of
        // the certificate check is added to it. Other failures keep their text.
        if (step.want == TlsStream::Impl::Want::Done && !step.status) {
            const long verified = SSL_get_verify_result(raw->ssl);
            IoError& failure = step.status.error();
            if (failure.kind == IoErrorKind::Tls && verified != X509_V_OK)
                failure.text += fmt::format(": {}", X509_verify_cert_error_string(verified));
        }
        return step;
    });
    std::optional<IoStatus> outcome;
    // The completion refers to locals of this function. That holds because it runs only inside the
    // run() below: after a timeout the stream is abandoned and destroyed, and the pending wait
    // goes with it uncalled.
    raw->drive(std::move(handshake), [&](IoStatus status) {
        outcome = std::move(status);
        stream.stop();
    });
    const auto end = stream.run(TlsStream::Clock::now() + limit);
    if (end == TlsStream::RunEnd::DeadlinePassed)
        return std::unexpected(IoError { IoErrorKind::TimedOut, 0, {} });
    // Covers a run() that ended without the completion having been called, so that the result is
    // not read while it is empty.
    if (!outcome)
        return std::unexpected(IoError { IoErrorKind::Tls, 0, "the handshake stalled" });
    if (!*outcome)
        return std::unexpected(std::move(outcome->error()));
    return stream;
}

} // namespace qm::protocol
