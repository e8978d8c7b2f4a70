/*
 * Serves the practice world to game clients over TLS on the loopback address.
 * `PracticeServer::start` fills one `Shared` object with content, world, certificates, log and
 * listening socket. `run` then accepts connections while a ticker thread advances the world. Each
 * connection gets a detached thread whose `Connection` takes the TLS handshake, a hello and
 * perhaps a character name, then alternates between sending the player's outbox and applying
 * commands. The world is touched only under `world_mutex`. `log_mutex` may be taken while that is
 * held, never the other way round. Setting `stopping` ends every loop, and threads keep `Shared`
 * alive through their own pointer.
 */
#include "tools/practice-server/server.h"

#include "content/format/manifest.h"
#include "content/store.h"
#include "protocol/frames.h"
#include "protocol/session.h"
#include "protocol/stream.h"
#include "protocol/testing/tls_server.h"
#include "types/files.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace qm::practice {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t connection_limit = 64;
// One deadline covers the TLS handshake and the hello together: a client that spends 15 seconds on
// the handshake has 5 left for its hello. The wait for a character name afterwards has no
// deadline.
constexpr auto handshake_limit = 20s;
// Messages per frame; a map description alone stays far below the 1 MiB cap.
constexpr size_t messages_per_frame = 512;
// Payloads this long or longer go out compressed with the wire dictionary.
constexpr size_t compress_from = 256;

// Read through the shared reader: a FIFO or a device planted in the state
// folder is refused at once instead of blocking or filling memory.
std::optional<std::string> read_small_file(const std::filesystem::path& path)
{
    auto bytes = read_file_bytes(path, 64 * 1024);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

Status write_text_replacing(const std::filesystem::path& path, const std::string& text, mode_t mode)
{
    return write_file_replacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), mode);
}

SSL_CTX* make_server_context(const protocol::testing::CertifiedKey& certificate, std::string& failure)
{
    return protocol::testing::make_tls_server_context(certificate, protocol::testing::TlsOffer::Tls13, failure);
}

} // namespace

// Reuses the certificate and key of an earlier run, so that a client which already trusts `ca.pem`
// need not be given a new one. All three files must be readable and the pair must load into a TLS
// context. If one is missing or the pair does not load, authority, certificate and key are all
// made anew, because a new certificate needs the authority that signed it.
Result<protocol::testing::CertifiedKey> load_or_make_certificates(const std::filesystem::path& state)
{
    const auto authority_path = state / "ca.pem";
    const auto certificate_path = state / "server.pem";
    const auto key_path = state / "server-key.pem";
    auto authority = read_small_file(authority_path);
    auto certificate = read_small_file(certificate_path);
    auto key = read_small_file(key_path);
    if (authority && certificate && key) {
        protocol::testing::CertifiedKey loaded { std::move(*certificate), std::move(*key) };
        std::string failure;
        // The context is built only to test that certificate and key load, and is freed at once.
        // `start` builds the one that serves connections from the returned pair.
        if (SSL_CTX* context = make_server_context(loaded, failure)) {
            SSL_CTX_free(context);
            return loaded;
        }
        std::fprintf(stderr, "practice-server: the certificate in %s does not load (%s); making new ones\n", state.c_str(), failure.c_str());
    }
    // Ten years: the practice world's files outlive any one session.
    constexpr int valid_days = 3650;
    TRY_ASSIGN(const auto made_authority, protocol::testing::make_test_authority("Quillmere Practice Authority", valid_days));
    protocol::testing::CertificateRequest request;
    request.valid_days = valid_days;
    TRY_ASSIGN(auto made, protocol::testing::issue_test_certificate(made_authority, request));
    // The key is readable by its owner alone, the other two by everyone. On a first run `ca.pem`
    // comes last, so a run cut short leaves at least one file missing and the next run makes the
    // whole set again.
    TRY(write_text_replacing(key_path, made.key_pem, 0600));
    TRY(write_text_replacing(certificate_path, made.certificate_pem, 0644));
    TRY(write_text_replacing(authority_path, made_authority.certificate_pem, 0644));
    return made;
}

std::string message_of_the_day()
{
    return "1\nWelcome to the practice world on this machine. Log in with any account number and any password, "
           "then choose a character.";
}

// Takes no account or password, so every login gets the same answer. Names and flags are pushed in
// step: the flags at index 2 belong to the character at index 2.
protocol::reply::Accepted accepted_log_in()
{
    protocol::reply::Accepted accepted;
    accepted.world = std::string(practice_world_name);
    for (const std::string_view name : practice_characters) {
        accepted.characters.emplace_back(name);
        accepted.character_flags.push_back({ false });
    }
    return accepted;
}

// Everything the accept loop, the ticker and the connection threads have in common. `start` fills
// it before any thread exists; after that `options`, `port`, `context`, `dictionary` and
// `identity` are only read and need no lock, while `world` and `log` have a mutex each and the
// counters are atomic.
struct PracticeServer::Shared {
    ServerOptions options;
    int listen_fd = -1;
    uint16_t port = 0;
    SSL_CTX* context = nullptr;
    protocol::SharedDictionary dictionary;
    content::ContentIdentity identity {};

    std::mutex world_mutex;
    World world;
    // Zero point of the world's clock. `world_time` measures from here on the steady clock, so a
    // change of the system's date does not make the world jump.
    Clock::time_point started = Clock::now();

    std::mutex log_mutex;
    std::FILE* log = nullptr;

    std::atomic<bool> stopping { false };
    std::atomic<int64_t> last_activity { 0 }; // Clock ticks of the last accept or frame.
    std::atomic<size_t> live_connections { 0 };
    std::atomic<uint64_t> next_connection { 1 };

    // Runs when the last holder lets go, which may be a connection thread that outlasted the
    // server object. Each member is tested first because `start` can fail with only some of them
    // set.
    ~Shared()
    {
        if (listen_fd >= 0)
            ::close(listen_fd);
        if (context)
            SSL_CTX_free(context);
        if (log)
            std::fclose(log);
    }

    // Called for an accepted connection and for each hello, character name or command that
    // decodes. What the server sends does not count, so a client that stays connected but silent
    // does not hold off the idle stop.
    void touch() { last_activity = Clock::now().time_since_epoch().count(); }

    // One line per call under the lock, so lines of different connections do not mix. The flush
    // lets a test read the log while the server still runs. Callers may hold `world_mutex`, so
    // nothing in here may take it.
    void note(uint64_t connection, const std::string& line)
    {
        const std::lock_guard lock(log_mutex);
        if (log) {
            std::fprintf(log, "connection %llu %s\n", static_cast<unsigned long long>(connection), line.c_str());
            std::fflush(log);
        }
    }

    // What the world noted (reports, the companion's steps) goes into the
    // log; the world's lock is held.
    void write_world_notes()
    {
        // The exchange leaves `world.notes` empty, so each note is written once even though both
        // the ticker and the connection threads call this.
        for (const std::string& line : std::exchange(world.notes, {})) {
            const std::lock_guard lock(log_mutex);
            if (log) {
                std::fprintf(log, "world %s\n", line.c_str());
                std::fflush(log);
            }
        }
    }

    std::chrono::milliseconds world_time() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    }
};

namespace {

// One accepted connection on a thread of its own.
class Connection {
public:
    Connection(PracticeServer::Shared& shared, int fd, uint64_t number)
        : m_shared(shared)
        , m_fd(fd)
        , m_number(number)
    {
    }

    // Leaves the world before closing the socket. `m_player` is set only once `enter_player` has
    // run, so a status or login client has nothing to leave. `SSL_shutdown` is skipped after a
    // failed handshake, read or write, since OpenSSL forbids it after a fatal error. `SSL_set_fd`
    // does not hand over the descriptor, so it is closed here as well.
    ~Connection()
    {
        if (m_player) {
            const std::lock_guard lock(m_shared.world_mutex);
            leave_player(m_shared.world, *m_player);
        }
        if (m_ssl) {
            if (!m_broken) {
                ERR_clear_error();
                SSL_shutdown(m_ssl);
            }
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }

    // Walks one client through the protocol: TLS, hello, then for a login the character name and
    // the game itself. Each stage returns on failure and leaves the clean-up to the destructor. A
    // status hello gets the message of the day and ends there.
    void run()
    {
        // Short time-outs let every wait notice that the server stops, and
        // let a game session send what the world told it between reads.
        const timeval timeout { 0, 50'000 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // Game messages are small and should leave at once; without this the kernel may hold one
        // back until earlier data is acknowledged.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        const auto deadline = Clock::now() + handshake_limit;
        if (!accept_tls(deadline))
            return;
        auto hello_body = read_frame(protocol::handshake_frame_limit, deadline);
        if (!hello_body)
            return;
        // From here the hello decides the path. It must decode before `touch` is called, so a peer
        // that sends nonsense counts as activity only through its accept.
        protocol::WireReader reader(*hello_body);
        auto hello = protocol::decode<protocol::ClientHello>(reader);
        if (!hello) {
            complain(fmt::format("a hello that does not read ({})", protocol::wire_error_text(hello.error())));
            return;
        }
        m_shared.touch();
        if (std::holds_alternative<protocol::hello::Status>(*hello)) {
            m_shared.note(m_number, "hello status");
            reply(protocol::reply::Motd { message_of_the_day() });
            return;
        }
        const auto& login = std::get<protocol::hello::Login>(*hello);
        m_shared.note(m_number, fmt::format("hello login account {}", login.account));
        // The version is checked before anything else in the login is used, and a mismatch is
        // answered with the expected number rather than with a silent close.
        if (login.version != protocol::hello_version) {
            reply(protocol::reply::Refused { fmt::format("The practice world speaks version {} of the wire.", protocol::hello_version) });
            return;
        }
        // Only a client with our content holds our wire dictionary.
        m_compress = login.identity == m_shared.identity && m_shared.dictionary;
        if (!m_compress)
            warn("the client's game content is not the one this world is built of: frames go uncompressed");
        if (!reply(accepted_log_in()))
            return;
        // A login client closes now; a game client names its character.
        auto character_body = read_frame(protocol::handshake_frame_limit, std::nullopt, Quiet::AtEnd);
        if (!character_body)
            return;
        protocol::WireReader character_reader(*character_body);
        auto character = character_reader.read_string();
        if (!character) {
            complain("a character frame that does not read");
            return;
        }
        m_shared.touch();
        m_shared.note(m_number, "character " + *character);
        // The list searched is the one `accepted_log_in` offers, so a client that picks from its
        // login answer gets through. The comparison is exact, including upper and lower case.
        if (std::find(practice_characters.begin(), practice_characters.end(), *character) == practice_characters.end()) {
            // One message made in place: a braced list would copy it, and
            // compile the copy of every kind of server message here.
            const protocol::ServerMessage refusal = protocol::server::ErrorText { "This character does not live in the practice world." };
            send_messages(std::span(&refusal, 1));
            return;
        }
        {
            // The lock covers only the entry. `play` takes the same mutex itself, and `std::mutex`
            // is not recursive, so holding it across that call would hang the thread.
            const std::lock_guard lock(m_shared.world_mutex);
            m_player = enter_player(m_shared.world, *character);
        }
        play();
    }

private:
    // Whether a connection that breaks off is worth a complaint. `AtEnd` is for the wait after a
    // login answer, where a client may simply go away; an orderly TLS end in the middle of a frame
    // is still reported in both cases.
    enum class Quiet { Never, AtEnd };

    void complain(const std::string& what)
    {
        std::fprintf(stderr, "practice-server: connection %llu: %s\n", static_cast<unsigned long long>(m_number), what.c_str());
        m_shared.note(m_number, "closed: " + what);
    }

    void warn(const std::string& what)
    {
        std::fprintf(stderr, "practice-server: connection %llu: %s\n", static_cast<unsigned long long>(m_number), what.c_str());
        m_shared.note(m_number, "note: " + what);
    }

    // Repeats `SSL_accept` until it succeeds, fails or runs out of time. The socket's 50 ms
    // time-out makes a silent peer show up as `WANT_READ`, which gives the loop its chance to look
    // at `stopping` and the deadline.
    bool accept_tls(Clock::time_point deadline)
    {
        m_ssl = SSL_new(m_shared.context);
        if (!m_ssl)
            return false;
        SSL_set_fd(m_ssl, m_fd);
        while (!m_shared.stopping && Clock::now() < deadline) {
            // `SSL_get_error` also looks at the thread's OpenSSL error queue, so an entry left by
            // an earlier call could turn a mere time-out into a fatal error.
            ERR_clear_error();
            const int result = SSL_accept(m_ssl);
            if (result == 1)
                return true;
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                continue;
            m_broken = true;
            complain("the TLS handshake failed: " + protocol::testing::openssl_error_text());
            return false;
        }
        // The handshake is unfinished here, by time-out or by a stopping server, so the destructor
        // must not try `SSL_shutdown`.
        m_broken = true;
        return false;
    }

    // Reads what has arrived into `m_pending`; false when the peer ended the
    // stream or broke it.
    bool read_more(Quiet quiet)
    {
        uint8_t buffer[16 * 1024];
        ERR_clear_error();
        size_t count = 0;
        const int result = SSL_read_ex(m_ssl, buffer, sizeof buffer, &count);
        if (result == 1) {
            m_pending.insert(m_pending.end(), buffer, buffer + count);
            return true;
        }
        const int error = SSL_get_error(m_ssl, result);
        // A time-out counts as success with nothing added. True therefore means "the connection
        // still stands", not "there is new data", and callers must look into `m_pending`
        // themselves.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            return true;
        // Anything but the peer's orderly close is a broken stream, which rules out `SSL_shutdown`
        // later. Bytes still in `m_pending` mean that a frame was cut short.
        if (error != SSL_ERROR_ZERO_RETURN) {
            m_broken = true;
            if (quiet == Quiet::Never && !m_pending.empty())
                complain("the stream broke off inside a frame");
        } else if (!m_pending.empty()) {
            complain("the stream ended inside a frame");
        }
        ERR_clear_error();
        m_ended = true;
        return false;
    }

    // One whole frame from `m_pending`, if it holds one; `m_failed` when the
    // frame breaks the cap.
    std::optional<protocol::Bytes> take_frame(size_t limit)
    {
        // A frame is a four-byte length, lowest byte first, and then the body. The bytes 2C 01 00
        // 00 give 0x12C, that is 300, so the frame is complete once 304 bytes are pending. An
        // empty result means "not yet" unless `m_failed` is set.
        if (m_pending.size() < 4)
            return std::nullopt;
        const uint32_t length = uint32_t(m_pending[0]) | uint32_t(m_pending[1]) << 8 | uint32_t(m_pending[2]) << 16 | uint32_t(m_pending[3]) << 24;
        // Checked before the body is waited for, so a huge length cannot make `m_pending` grow
        // towards it. The frame is left in place, so the stream cannot go on and callers must
        // close when they see `m_failed`.
        if (length > limit) {
            complain(fmt::format("a frame of {} bytes, over the limit of {}", length, limit));
            m_failed = true;
            return std::nullopt;
        }
        if (m_pending.size() < 4 + size_t(length))
            return std::nullopt;
        protocol::Bytes body(m_pending.begin() + 4, m_pending.begin() + 4 + std::ptrdiff_t(length));
        // Only this frame is removed. Bytes behind it, such as a second command that came in the
        // same read, move to the front for the next call.
        m_pending.erase(m_pending.begin(), m_pending.begin() + 4 + std::ptrdiff_t(length));
        return body;
    }

    // Looks into `m_pending` before it reads, because one read may have brought two frames; a
    // frame already complete is also returned when the deadline has just passed. Empty covers a
    // stopping server, a frame over the limit, a missed deadline and an ended stream alike, and
    // the caller just returns.
    std::optional<protocol::Bytes> read_frame(size_t limit, std::optional<Clock::time_point> deadline, Quiet quiet = Quiet::Never)
    {
        while (!m_shared.stopping) {
            if (auto frame = take_frame(limit))
                return frame;
            if (m_failed)
                return std::nullopt;
            if (deadline && Clock::now() >= *deadline) {
                complain("the hello did not come in time");
                return std::nullopt;
            }
            if (!read_more(quiet))
                return std::nullopt;
        }
        return std::nullopt;
    }

    bool write_all(std::span<const uint8_t> bytes)
    {
        // A client that takes nothing for this long is as good as gone.
        const auto give_up = Clock::now() + 20s;
        // The callback is asked whether to go on, so a stopping server or 20 seconds without
        // finishing abandons the write. Part of a frame may be out by then, so the connection is
        // marked broken and cannot be used again.
        const auto outcome = protocol::testing::write_all_tls(m_ssl, bytes, [&] { return !m_shared.stopping && Clock::now() < give_up; });
        m_broken = outcome != protocol::testing::WriteOutcome::Written;
        return !m_broken;
    }

    bool reply(const protocol::HelloReply& answer) { return write_all(protocol::frame_bytes(protocol::encode(answer))); }

    // Our own frames: plain for a few messages, compressed with the wire
    // dictionary once the payload is worth it.
    bool send_messages(std::span<const protocol::ServerMessage> messages)
    {
        // Splits by count: 1200 messages go out as frames of 512, 512 and 176, in order. An empty
        // span sends nothing and returns true.
        for (size_t start = 0; start < messages.size(); start += messages_per_frame) {
            const auto batch = messages.subspan(start, std::min(messages_per_frame, messages.size() - start));
            // The batch is serialized once just to learn its plain size. With a shared dictionary
            // a payload of 255 bytes goes out plain and one of 256 compressed.
            protocol::WireWriter payload;
            protocol::serialize_server_messages(batch, payload);
            const bool compress = m_compress && payload.bytes().size() >= compress_from;
            const protocol::Bytes body = protocol::encode_frame(batch, {}, compress ? m_shared.dictionary.get() : nullptr);
            // Tested on the encoded body, after any compression. An oversized batch is dropped
            // with a complaint and the later ones still go out; false is kept for a connection
            // that can no longer be written to.
            if (body.size() > protocol::frame_body_limit) {
                complain(fmt::format("a frame of {} bytes would pass the client's limit; not sent", body.size()));
                continue;
            }
            if (!write_all(protocol::frame_bytes(body)))
                return false;
        }
        return true;
    }

    // Applies one of the player's commands. Where a command moved the
    // player goes into the log after it, so that the log alone tells where
    // a walk ended.
    void apply_command(const protocol::ClientCommand& command)
    {
        const std::lock_guard lock(m_shared.world_mutex);
        // Looked up afresh on each call, because the command may move the creature or remove it
        // from the world. Without a creature the result is empty, and no position is logged.
        const auto position = [&]() -> std::optional<Position> {
            const auto player = m_shared.world.creatures.find(*m_player);
            return player == m_shared.world.creatures.end() ? std::nullopt : std::optional(player->second.position);
        };
        const std::optional<Position> before = position();
        handle_command(m_shared.world, *m_player, command);
        if (const std::optional<Position> after = position(); after && after != before) {
            m_shared.note(m_number, fmt::format("position {} {} {}", after->x, after->y, after->z));
            // Remembered so that `note_sent` does not log the same place again when the move
            // message for this step goes out.
            m_noted_position = after;
        }
        m_shared.write_world_notes();
    }

    // Each round sends what the world has queued, then reads for at most about 50 ms when the
    // client is silent, then applies every whole command that has arrived. That time-out is thus
    // also the longest a queued message waits for an idle client.
    void play()
    {
        while (!m_shared.stopping) {
            std::vector<protocol::ServerMessage> outgoing;
            bool closing = false;
            std::optional<Position> position;
            {
                // Outbox, closing flag and position are taken under one lock and so belong to the
                // same moment. The lock is released before sending: a slow client can hold a write
                // for 20 seconds, and the whole world would stand still with it.
                const std::lock_guard lock(m_shared.world_mutex);
                outgoing = take_outbox(m_shared.world, *m_player);
                closing = m_shared.world.viewers.at(*m_player).closing;
                if (const auto player = m_shared.world.creatures.find(*m_player); player != m_shared.world.creatures.end())
                    position = player->second.position;
            }
            note_sent(outgoing, position);
            if (!outgoing.empty() && !send_messages(outgoing))
                return;
            // Tested after the send, so the last messages queued for the player still reach the
            // client before the connection closes.
            if (closing)
                return;
            if (!read_more(Quiet::Never))
                return;
            while (auto body = take_frame(protocol::session_frame_limit)) {
                protocol::WireReader reader(*body);
                auto command = protocol::decode_client_command(reader);
                if (!command) {
                    complain(fmt::format("a command that does not read ({})", protocol::wire_error_text(command.error())));
                    return;
                }
                // A frame carries exactly one command. Left-over bytes mean that the two sides
                // disagree about its layout, so the connection ends instead of acting on a misread
                // command.
                if (!reader.at_end()) {
                    complain("a command frame with bytes after its command");
                    return;
                }
                m_shared.touch();
                m_shared.note(m_number, "command " + protocol::describe_client_command(*command));
                apply_command(*command);
            }
            if (m_failed)
                return;
        }
    }

    // What was sent, a line each: map descriptions by their kind alone.
    // A move the world made for the player (a chase, a follow, a push) says
    // where the player stands now, as a command's move does.
    void note_sent(const std::vector<protocol::ServerMessage>& messages, const std::optional<Position>& position)
    {
        bool moved = false;
        for (const protocol::ServerMessage& message : messages) {
            if (std::holds_alternative<protocol::server::Ping>(message))
                continue;
            const bool map = std::holds_alternative<protocol::server::MapDescription>(message) || std::holds_alternative<protocol::server::MapSlice>(message)
                || std::holds_alternative<protocol::server::FloorChange>(message) || std::holds_alternative<protocol::server::TileUpdate>(message);
            m_shared.note(m_number, "sent " + (map ? std::string(protocol::server_message_name(message)) : protocol::describe_server_message(message)));
            // A move counts if it ends where the player stood when the outbox was taken. If a
            // command already logged that place, `m_noted_position` equals it and no second line
            // is written; a push to a new place differs and gets its line.
            if (const auto* move = std::get_if<protocol::server::CreatureMove>(&message); move && position && move->to == *position)
                moved = true;
        }
        if (moved && position && position != m_noted_position) {
            m_shared.note(m_number, fmt::format("position {} {} {}", position->x, position->y, position->z));
            m_noted_position = position;
        }
    }

    // A plain reference: `serve_connection` holds the shared pointer for longer than the
    // connection lives.
    PracticeServer::Shared& m_shared;
    std::optional<Position> m_noted_position;
    int m_fd;
    uint64_t m_number;
    SSL* m_ssl = nullptr;
    bool m_broken = false;
    bool m_ended = false;
    bool m_failed = false;
    bool m_compress = false;
    protocol::Bytes m_pending;
    std::optional<uint32_t> m_player;
};

// Body of a connection's thread. It owns a share of the state because it is detached and may
// outlive the server object. The inner block destroys the connection first, so by the time "ended"
// is logged and the count drops, the player has left the world and the socket is closed.
void serve_connection(std::shared_ptr<PracticeServer::Shared> shared, int fd, uint64_t number)
{
    {
        Connection connection(*shared, fd, number);
        connection.run();
    }
    shared->note(number, "ended");
    --shared->live_connections;
}

// Reads the identity out of the content's manifest. A login must carry the same one before its
// frames are compressed.
Result<content::ContentIdentity> content_identity(const content::Content& content)
{
    const auto source = content::read_content_text(content, "manifest.kdl");
    if (!source)
        return fail("{}", content::describe_content_error(source.error()));
    const auto manifest = content::parse_manifest(*source);
    if (!manifest)
        return fail("{}", content::describe_content_error(manifest.error()));
    return content::manifest_identity(*manifest);
}

} // namespace

// Builds everything in the order of need and returns a server that already listens, though nothing
// is accepted until `run`. Any failure returns early, and the destructor of `Shared` releases what
// had been opened so far.
Result<std::unique_ptr<PracticeServer>> PracticeServer::start(ServerOptions options)
{
    // A client that goes away must give EPIPE, not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    std::error_code error;
    std::filesystem::create_directories(options.state, error);
    if (error)
        return fail("making {}: {}", options.state.string(), error.message());

    auto shared = std::make_shared<Shared>();
    const auto content = content::open_content(options.content);
    if (!content)
        return fail("{}", content::describe_content_error(content.error()));
    TRY_ASSIGN(shared->identity, with_context(content_identity(*content), "reading the content's manifest"));
    TRY_ASSIGN(Catalogue catalogue, with_context(load_catalogue(*content), "reading the content's object types"));
    // The dictionary is optional: without the file the pointer stays empty and every connection
    // sends plain frames. A file that is there but cannot be read is an error.
    if (content::has_content_file(*content, "wire.dict")) {
        const auto dictionary = content::read_content_file(*content, "wire.dict");
        if (!dictionary)
            return fail("{}", content::describe_content_error(dictionary.error()));
        shared->dictionary = protocol::new_dictionary({ dictionary->bytes().begin(), dictionary->bytes().end() });
    }
    shared->world = generate_world(std::move(catalogue), options.seed);
    shared->world.ping_interval = options.ping_interval;

    TRY_ASSIGN(const auto certificate, with_context(load_or_make_certificates(options.state), "the practice world's certificates"));
    std::string failure;
    shared->context = make_server_context(certificate, failure);
    if (!shared->context)
        return fail("the server certificate does not load: {}", failure);

    const auto log_path = options.state / "received.log";
    // Mode "w" empties the log of an earlier run, so it holds this run only; "e" closes it on
    // exec.
    shared->log = std::fopen(log_path.c_str(), "we");
    if (!shared->log)
        return fail("writing {}: {}", log_path.string(), std::strerror(errno));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("socket: {}", std::strerror(errno));
    // Stored at once, so that a failure in any later step closes the socket through `Shared`.
    shared->listen_fd = fd;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options.port);
    socklen_t length = sizeof address;
    // With port 0 the kernel picks a free port at `bind`, and `getsockname` writes the real one
    // back into `address`. Asking for 0 may thus give 40123 in `shared->port`.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail("listening on 127.0.0.1:{}: {}", options.port, std::strerror(errno));
    shared->port = ntohs(address.sin_port);
    // Written only once the socket listens, so whoever reads this run's number from the file can
    // connect straight away; the kernel queues the connection until `run` accepts it.
    TRY(write_text_replacing(options.state / "port", fmt::format("{}\n", shared->port), 0644));

    // Moved only now, since the steps above still read the state folder and the port from
    // `options`.
    shared->options = std::move(options);
    shared->touch();
    std::unique_ptr<PracticeServer> server(new PracticeServer());
    server->m_shared = std::move(shared);
    return server;
}

namespace {

// Connection threads notice within a time-out's length that the server
// stops; each holds the shared state until it has ended.
void wait_for_connections(const PracticeServer::Shared& shared)
{
    // At most 200 waits of 25 ms, so 5 seconds. Threads still running after that are left to
    // finish by themselves.
    for (int wait = 0; wait < 200 && shared.live_connections > 0; ++wait)
        std::this_thread::sleep_for(25ms);
}

} // namespace

// Covers a server that is destroyed without `run` as well; after a `run`, `stopping` is already
// set and usually nothing is left to wait for.
PracticeServer::~PracticeServer()
{
    m_shared->stopping = true;
    wait_for_connections(*m_shared);
}

uint16_t PracticeServer::port() const
{
    return m_shared->port;
}

// Blocks until the caller's flag is set, the server is stopping or the idle time has passed. It
// then stops the ticker and waits for the connections.
void PracticeServer::run(const std::atomic<bool>& stop_requested)
{
    const std::shared_ptr<Shared> shared = m_shared;
    std::thread ticker([shared] {
        while (!shared->stopping) {
            {
                const std::lock_guard lock(shared->world_mutex);
                // Given the time since the start rather than a fixed step, so a round delayed by a
                // busy lock does not make the world's clock fall behind.
                advance_world(shared->world, shared->world_time());
                shared->write_world_notes();
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    while (!stop_requested && !shared->stopping) {
        // Turns the stored tick count back into a time point of the same clock, the reverse of
        // `touch`.
        const auto idle_since = Clock::time_point(Clock::duration(shared->last_activity.load()));
        if (Clock::now() - idle_since >= shared->options.idle) {
            std::fprintf(stderr, "practice-server: idle for %lld seconds; stopping\n", static_cast<long long>(shared->options.idle.count()));
            break;
        }
        pollfd entry { shared->listen_fd, POLLIN, 0 };
        // The 100 ms limit bounds how long a stop request or the idle check waits. A signal that
        // interrupts the call gives -1 and leads back to the loop's condition too.
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(shared->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        shared->touch();
        // Only this thread raises the count and the others lower it, so nothing can slip in
        // between the test and the increment, and the limit of 64 holds.
        if (shared->live_connections >= connection_limit) {
            std::fprintf(stderr, "practice-server: %zu connections are open already; refusing another\n", connection_limit);
            ::close(fd);
            continue;
        }
        // Counted before the thread starts, so that `wait_for_connections` cannot miss one that
        // has not run yet.
        ++shared->live_connections;
        const uint64_t number = shared->next_connection++;
        std::thread(serve_connection, shared, fd, number).detach();
    }
    // Must come before the join: the ticker looks at nothing else, and if the loop ended by signal
    // or idleness it would otherwise run for ever.
    shared->stopping = true;
    ticker.join();
    wait_for_connections(*shared);
}

} // namespace qm::practice
