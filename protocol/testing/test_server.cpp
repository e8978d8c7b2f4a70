/*
 * Runs a scripted TLS server on background threads. `start` opens the listening socket and
 * launches a listener thread, which accepts connections and gives each one a script and a thread.
 * A connection carries out its steps in order and posts what it sees to a shared record, under a
 * mutex, which wakes tests blocked in `wait_for`. Nothing interrupts the threads: they poll
 * `over()` between short waits, so `stop` sets a flag and joins the listener, which in turn joins
 * the connections.
 */
#include "protocol/testing/test_server.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace qm::protocol::testing {

using Clock = std::chrono::steady_clock;

// State shared by the owner, the listener and the connection threads, kept alive by the
// `shared_ptr` each holds. The mutex guards only `record`. The certificate, scripts and end of
// life are set before the listener starts and only read afterwards; `connections` is touched by
// the listener thread alone.
struct TestServer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    ServerRecord record;
    std::atomic<bool> stopping { false };
    Clock::time_point end_of_life;
    int listen_fd = -1;
    CertifiedKey certificate;
    std::vector<ConnectionScript> scripts;
    std::vector<std::thread> connections;

    // True after `stop` or once the lifetime has passed. Loops that wait must test it, or `stop`
    // would block in its join.
    bool over() const { return stopping.load() || Clock::now() >= end_of_life; }

    // `change` runs with the mutex held, so it must not call `update` or `note_failure` itself.
    // Waiters are notified after the lock is released, so they don't wake only to block on it.
    void update(const std::function<void(ServerRecord&)>& change)
    {
        {
            const std::lock_guard lock(mutex);
            change(record);
        }
        changed.notify_all();
    }

    void note_failure(std::string what)
    {
        update([&](ServerRecord& record) { record.failures.push_back(std::move(what)); });
    }
};

namespace {

// One accepted connection, driven by its script on a thread of its own.
class Connection {
public:
    // Takes ownership of `fd`, which this object closes.
    Connection(TestServer::Shared& shared, int fd, ConnectionScript script)
        : m_shared(shared)
        , m_fd(fd)
        , m_script(std::move(script))
    {
    }

    // `SSL_free` leaves the socket open, because `SSL_set_fd` doesn't hand over ownership. The
    // descriptor is closed here unless `close_now` has done so already and set it to -1.
    ~Connection()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_context)
            SSL_CTX_free(m_context);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void run()
    {
        // Short socket time-outs let every wait notice that the server stops.
        const timeval timeout { 0, 50'000 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

        // Only `Handshake` goes on to TLS and the steps. The two mid-handshake cases wait for the
        // client's first bytes, so that the client is already in its handshake when the connection
        // drops.
        switch (m_script.before) {
        case BeforeTls::Silent:
            drain_plain();
            return;
        case BeforeTls::CloseMidHandshake:
            if (read_some_plain())
                close_now();
            return;
        case BeforeTls::ResetMidHandshake:
            if (read_some_plain())
                reset_now();
            return;
        case BeforeTls::Handshake:
            break;
        }
        if (!handshake())
            return;
        // The variant's type selects the `perform` overload. A step that returns false ends the
        // script without `close_tls`; the destructor then closes whatever is still open.
        for (const Step& step : m_script.steps)
            if (!std::visit([this](const auto& s) { return perform(s); }, step))
                return;
        close_tls();
    }

private:
    bool handshake()
    {
        std::string failure;
        m_context = make_tls_server_context(m_script.certificate ? *m_script.certificate : m_shared.certificate, m_script.tls, failure);
        if (!m_context) {
            m_shared.note_failure("context: " + failure);
            return false;
        }
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        // A socket time-out shows up as WANT_READ or WANT_WRITE, so the accept is retried about
        // every 50 ms until it succeeds, fails or the server stops. Stopping is not noted as a
        // failure.
        while (!m_shared.over()) {
            // `SSL_get_error` also looks at this thread's error queue, so a stale entry could make
            // a plain retry look like a fatal error.
            ERR_clear_error();
            const int result = SSL_accept(m_ssl);
            if (result == 1) {
                m_shared.update([](ServerRecord& record) { ++record.handshakes; });
                return true;
            }
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                continue;
            m_shared.note_failure("handshake: " + openssl_error_text());
            m_broken = true;
            return false;
        }
        return false;
    }

    // Reads exactly the buffer; false when the client ended the stream or the
    // server stops.
    bool read_exact(std::uint8_t* data, std::size_t size)
    {
        // One read may return less than asked: a 4-byte prefix can arrive as 1 byte and then 3. A
        // size of zero succeeds without touching the socket.
        std::size_t filled = 0;
        while (filled < size) {
            if (m_shared.over())
                return false;
            ERR_clear_error();
            std::size_t count = 0;
            const int result = SSL_read_ex(m_ssl, data + filled, size - filled, &count);
            if (result == 1) {
                filled += count;
                continue;
            }
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                continue;
            ERR_clear_error();
            // ZERO_RETURN means the client sent its close alert; other errors here mean that the
            // stream broke. The alert must be counted before `client_ended` sets `m_ended`, or it
            // would never be counted.
            if (error != SSL_ERROR_ZERO_RETURN)
                m_broken = true;
            else if (!m_ended)
                m_shared.update([](ServerRecord& record) { ++record.close_alerts; });
            client_ended();
            return false;
        }
        return true;
    }

    // Stops trying once the server is over. Only a vanished peer counts as the client's end;
    // giving up leaves the record alone.
    bool write_all(std::span<const std::uint8_t> bytes)
    {
        switch (write_all_tls(m_ssl, bytes, [this] { return !m_shared.over(); })) {
        case WriteOutcome::Written:
            return true;
        case WriteOutcome::PeerGone:
            // A write fails when the client has gone away.
            m_broken = true;
            client_ended();
            return false;
        case WriteOutcome::GaveUp:
            break;
        }
        return false;
    }

    std::optional<Bytes> read_frame()
    {
        std::uint8_t prefix[4];
        if (!read_exact(prefix, 4))
            return std::nullopt;
        // The length prefix is little-endian: bytes 05 01 00 00 give 5 + 256 = 261. Widening
        // before the shift keeps the top byte out of an `int`'s sign bit.
        const std::uint32_t length = std::uint32_t(prefix[0]) | std::uint32_t(prefix[1]) << 8 | std::uint32_t(prefix[2]) << 16
            | std::uint32_t(prefix[3]) << 24;
        // Checked before the body is allocated, so a garbled prefix can't ask for gigabytes.
        // Exactly 16 MiB (16777216 bytes) still passes.
        if (length > (1u << 24)) {
            m_shared.note_failure("a client frame of " + std::to_string(length) + " bytes");
            return std::nullopt;
        }
        Bytes body(length);
        if (!read_exact(body.data(), body.size()))
            return std::nullopt;
        return body;
    }

    // False both when the stream ends and when the frame doesn't decode; only the latter adds a
    // failure.
    bool read_command()
    {
        auto body = read_frame();
        if (!body)
            return false;
        WireReader reader(*body);
        auto command = decode_client_command(reader);
        if (!command) {
            m_shared.note_failure("a command that won't read");
            return false;
        }
        m_shared.update([&](ServerRecord& record) { record.commands.push_back(std::move(*command)); });
        return true;
    }

    // As in the other `perform` overloads, true lets the script go on and false ends it.
    bool perform(const step::ReadHello&)
    {
        auto body = read_frame();
        if (!body)
            return false;
        WireReader reader(*body);
        auto hello = decode<ClientHello>(reader);
        if (!hello) {
            m_shared.note_failure("a hello that won't read");
            return false;
        }
        m_shared.update([&](ServerRecord& record) { record.hellos.push_back(std::move(*hello)); });
        return true;
    }

    bool perform(const step::Reply& reply) { return write_all(frame_bytes(encode(reply.reply))); }

    bool perform(const step::ReadCharacter&)
    {
        auto body = read_frame();
        if (!body)
            return false;
        WireReader reader(*body);
        auto name = reader.read_string();
        if (!name) {
            m_shared.note_failure("a character frame that won't read");
            return false;
        }
        m_shared.update([&](ServerRecord& record) { record.characters.push_back(std::move(*name)); });
        return true;
    }

    bool perform(const step::SendFrame& frame) { return write_all(frame_bytes(frame.body)); }
    bool perform(const step::SendRaw& raw) { return write_all(raw.bytes); }

    // Stops at the first command that can't be read, keeping those already recorded. A count of 0
    // succeeds at once.
    bool perform(const step::ReadCommands& read)
    {
        for (std::size_t index = 0; index < read.count; ++index)
            if (!read_command())
                return false;
        return true;
    }

    // Also stops at a command that doesn't decode. It returns false in every case, so steps listed
    // after this one never run.
    bool perform(const step::ReadUntilClosed&)
    {
        while (read_command()) { }
        return false;
    }

    // Reads and discards bytes rather than sleeping, because only a read notices the client's
    // close. Later steps never run.
    bool perform(const step::Hold&)
    {
        std::uint8_t byte;
        while (read_exact(&byte, 1)) { }
        return false;
    }

    // Sleeps in 5 ms slices so that stopping cuts a long pause short. It doesn't read, so a client
    // that leaves meanwhile goes unnoticed until a later read or write.
    bool perform(const step::Pause& pause)
    {
        const auto until = Clock::now() + pause.time;
        while (Clock::now() < until && !m_shared.over())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !m_shared.over();
    }

    // Bodies are taken in rotation: two bodies go out as 0, 1, 0, 1. The time is tested only
    // before a frame, so the last pause can overrun: 100 ms at intervals of 30 ms sends at about
    // 0, 30, 60 and 90 and ends near 120. With no bodies it returns at once instead of waiting out
    // `time`.
    bool perform(const step::SendFor& send)
    {
        const auto until = Clock::now() + send.time;
        for (std::size_t next = 0; !send.bodies.empty() && Clock::now() < until; ++next) {
            if (!write_all(frame_bytes(send.bodies[next % send.bodies.size()])))
                return false;
            m_shared.update([](ServerRecord& record) { ++record.frames_sent; });
            if (!perform(step::Pause { send.interval }))
                return false;
        }
        return !m_shared.over();
    }

    bool perform(const step::Close&)
    {
        close_tls();
        return false;
    }

    bool perform(const step::Reset&)
    {
        reset_now();
        return false;
    }

    // Several reads or writes can find the client gone; the flag keeps it to one count per
    // connection.
    void client_ended()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_shared.update([](ServerRecord& record) { ++record.client_ends; });
    }

    // Before TLS: reads and drops bytes until the client goes or the server stops.
    void drain_plain()
    {
        std::uint8_t buffer[4096];
        while (!m_shared.over()) {
            // EAGAIN or EWOULDBLOCK is the 50 ms receive time-out, which leads back to the
            // `over()` test. A count of zero is the client's orderly end.
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                client_ended();
                return;
            }
        }
    }

    // True as soon as any bytes arrive. On false the caller neither closes nor resets, and the
    // destructor closes the socket in the ordinary way. Unlike `drain_plain`, it doesn't record
    // the client's end.
    bool read_some_plain()
    {
        std::uint8_t buffer[4096];
        while (!m_shared.over()) {
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count > 0)
                return true;
            if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
        return false;
    }

    // A single `SSL_shutdown` sends the close alert without waiting for the client's. OpenSSL
    // forbids the call after a fatal error, hence the test of `m_broken`.
    void close_tls()
    {
        if (m_ssl && !m_broken) {
            ERR_clear_error();
            SSL_shutdown(m_ssl);
        }
        close_now();
    }

    // Setting -1 keeps the destructor from closing the number again, when another thread may
    // already have been given it for a new socket.
    void close_now()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void reset_now()
    {
        // Lingering switched on with zero seconds makes the close drop unsent data and send RST
        // instead of the normal FIN.
        const linger abort { 1, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close_now();
    }

    TestServer::Shared& m_shared;
    int m_fd;
    ConnectionScript m_script;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    // Set once TLS has failed or the peer is gone; `close_tls` then sends no alert.
    bool m_broken = false;
    bool m_ended = false;
};

// Runs on the listener thread until the server is over. The 20 ms poll bounds how long a stop can
// go unnoticed while no client connects.
void listen_loop(std::shared_ptr<TestServer::Shared> shared)
{
    std::size_t accepted = 0;
    while (!shared->over()) {
        pollfd entry { shared->listen_fd, POLLIN, 0 };
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(shared->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // With two scripts, connections 1, 2 and 3 get scripts 0, 1 and 1. Without scripts, each
        // connection completes a default handshake and is then closed.
        ConnectionScript script = shared->scripts.empty()
            ? ConnectionScript {}
            : shared->scripts[std::min(accepted, shared->scripts.size() - 1)];
        ++accepted;
        shared->update([](ServerRecord& record) { ++record.connections; });
        // The lambda's own `shared` copy keeps the state alive for the `Connection`, which holds
        // only a reference to it. `mutable` allows the captured script to be moved out.
        shared->connections.emplace_back([shared, fd, script = std::move(script)]() mutable {
            Connection connection(*shared, fd, std::move(script));
            connection.run();
        });
    }
    // The loop ended because `over()` is true, which the connection threads see too, so these
    // joins finish soon. Finished threads also stay in the list until here, as destroying an
    // unjoined one would terminate the program.
    for (std::thread& thread : shared->connections)
        thread.join();
    ::close(shared->listen_fd);
    shared->listen_fd = -1;
}

} // namespace

Result<std::unique_ptr<TestServer>> TestServer::start(CertifiedKey certificate, std::vector<ConnectionScript> scripts,
    std::chrono::milliseconds lifetime)
{
    // A client that goes away must give EPIPE, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("socket: {}", std::strerror(errno));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; `getsockname` then reads back which it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because `close` may overwrite `errno`.
        const int number = errno;
        ::close(fd);
        return fail("listening on 127.0.0.1: {}", std::strerror(number));
    }
    // The constructor is private, so `std::make_unique` can't call it.
    std::unique_ptr<TestServer> server(new TestServer());
    server->m_port = ntohs(address.sin_port);
    server->m_shared = std::make_shared<Shared>();
    server->m_shared->listen_fd = fd;
    server->m_shared->certificate = std::move(certificate);
    server->m_shared->scripts = std::move(scripts);
    server->m_shared->end_of_life = Clock::now() + lifetime;
    // Started last, because the listener reads the fields above without a lock.
    server->m_listener = std::thread(listen_loop, server->m_shared);
    return server;
}

// Binds to a port of the system's choosing and releases it again, returning 0 on failure. Nothing
// reserves the port for the caller afterwards.
std::uint16_t unused_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// The caller owns the returned descriptor and must close it.
int connect_loopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TestServer::~TestServer()
{
    stop();
}

// May be called again, as the destructor does after an explicit stop: the thread is no longer
// joinable then. The listener joins its connections before it ends, so the record no longer
// changes after this returns.
void TestServer::stop()
{
    m_shared->stopping = true;
    m_shared->changed.notify_all();
    if (m_listener.joinable())
        m_listener.join();
}

ServerRecord TestServer::record() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->record;
}

// `condition` runs with the mutex held, so it must not call `record()` or `wait_for` on the same
// server. It is tested at once and again after each update; the result is false if it still
// doesn't hold at the limit.
bool TestServer::wait_for(const std::function<bool(const ServerRecord&)>& condition, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, limit, [&] { return condition(m_shared->record); });
}

} // namespace qm::protocol::testing
