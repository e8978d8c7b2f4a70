/*
 * Runs connections to the game server on detached threads and turns what happens on them into
 * events for the main loop. `spawn_network_thread` packs copies of the settings into a job and
 * starts a thread; `network_thread_main` picks the routine for that job, which connects over TCP
 * and TLS, exchanges the hello and reports through an `EventSink`. The handle and a thread meet in
 * the channels, the once-made TLS configuration and the `SocketSlot`, whose mutex guards the
 * descriptor and the closed flag. `new_network` must come first, since it makes the event channel
 * and the slot that the first request closes. Parsing of a typed server address stands apart at
 * the end.
 */
#include "client/net/native.h"

#include <string.h>

#include "protocol/stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace qm::client {

namespace {

// Ends in a blank line because the TLS error's own text is appended straight after it.
constexpr std::string_view unexpected_server = "The server is not the one expected.\n\n";

// The system resolver's addresses for a name, in its order.
std::vector<std::string> resolve_with_system(const std::string& host)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A failed lookup gives an empty list, which `connect_tcp` turns into 11001.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return {};
    std::vector<std::string> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        // For any family but IPv6 this only forms a pointer; the family test below comes before
        // inet_ntop reads through it.
        const void* address = entry->ai_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) && ::inet_ntop(entry->ai_family, address, text, sizeof text))
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

// Fills `address` from a numeric literal; false when it is not one.
bool socket_address(const std::string& literal, std::uint16_t port, sockaddr_storage& address, socklen_t& length)
{
    // Zeroing first leaves the fields not set below, such as the IPv6 scope and flow label, at 0.
    address = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (::inet_pton(AF_INET, literal.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        // Network byte order: 7174 is 0x1C06, so the bytes are 1C then 06 on every host.
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET6, literal.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Connects to one address within the limit; the socket or an errno.
std::expected<int, int> connect_address(const sockaddr_storage& address, socklen_t length, std::chrono::milliseconds limit)
{
    // Non-blocking, so that connect returns at once and the poll below can enforce the limit.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::unexpected(errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno != EINPROGRESS) {
            // Saved before close, which may overwrite errno.
            const int number = errno;
            ::close(fd);
            return std::unexpected(number);
        }
        pollfd entry { fd, POLLOUT, 0 };
        // The end is fixed once, so a signal does not restart the wait: interrupted after 5,000 of
        // 20,000 ms, the next poll gets about 15,000.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int ready;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Clamped at 0 because poll takes a negative timeout as no limit at all.
            ready = ::poll(&entry, 1, int(std::max<std::int64_t>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            // poll returns 0 without setting errno when time runs out, so the timeout number is
            // supplied here.
            const int number = ready == 0 ? ETIMEDOUT : errno;
            ::close(fd);
            return std::unexpected(number);
        }
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int failure = 0;
        socklen_t size = sizeof failure;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
            failure = errno;
        if (failure != 0) {
            ::close(fd);
            return std::unexpected(failure);
        }
    }
    // Back to blocking mode, since the non-blocking one served the timed connect alone.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // A failure only costs latency.
    return fd;
}

// Takes the descriptor out of the slot, shut down and closed.
void close_slot_socket(SocketSlot& slot)
{
    // shutdown acts on the connection itself, so it also ends reads and writes through the other
    // descriptor, where close would merely drop this one.
    const std::lock_guard lock(slot.mutex);
    if (slot.fd >= 0) {
        ::shutdown(slot.fd, SHUT_RDWR);
        ::close(slot.fd);
        // Marks the slot empty so that neither a later call nor the destructor closes the same
        // number again, which might belong to another file by then.
        slot.fd = -1;
    }
}

// Releases the connection at the end of a thread: our own descriptor goes
// with the stream, the duplicate in the slot is taken back here, so that the
// server sees the connection end now rather than at the next request.
void end_connection(std::optional<protocol::TlsStream>& stream, const std::shared_ptr<SocketSlot>& slot)
{
    stream.reset();
    if (slot)
        close_slot_socket(*slot);
}

// Has no slot, so a log-in started meanwhile does not cut this fetch off. Its events carry
// `motd_connection`, which `is_current_event` lets through whatever the current number is.
void run_fetch_motd(job::FetchMotd& job)
{
    const job::Common& common = job.common;
    const EventSink sink { common.sender, motd_connection, common.wake };
    const auto report_failure = [&](SessionEventKind kind) {
        if (job.failures == MotdFailures::Reported)
            sink.report(std::move(kind));
    };
    // Failures come as a log-in's would, but without a `Connected` event:
    // the login screen's connection state is the log-in's, not this side
    // fetch's.
    auto fd = connect_tcp(common.host, common.port, common.limits);
    if (!fd)
        return report_failure(session_event::Failed { fd.error() });
    // Asked for after TCP is up, so an unreachable server is reported as such before any
    // configuration error. The descriptor is still ours here and must be closed by hand.
    const Result<protocol::TlsConfig>& tls = tls_config(*common.tls);
    if (!tls) {
        ::close(*fd);
        return report_failure(session_event::LoginServerReply { { login_reply::Error { tls.error().text() } } });
    }
    // Nothing here closes the descriptor after this call, whether it succeeds or fails, so
    // `connect_tls` has to own it in both cases.
    auto stream = protocol::connect_tls(*fd, *tls, common.limits.tls);
    if (!stream && stream.error().kind == protocol::IoErrorKind::Tls)
        return report_failure(session_event::LoginServerReply {
            { login_reply::Error { std::string(unexpected_server) + stream.error().text } } });
    if (!stream)
        return report_failure(session_event::Failed { error_number(stream.error()) });
    // Held in an optional so that the connection can be dropped before the outcome is reported.
    std::optional<protocol::TlsStream> open(std::move(*stream));
    auto reply = protocol::exchange_hello(*open, protocol::ClientHello { protocol::hello::Status {} }, common.limits.hello);
    open.reset();
    if (!reply)
        return report_failure(session_event::Disconnected {});
    // Another kind of reply, or a message without text, ends the fetch with no event.
    if (const auto* motd = std::get_if<protocol::reply::Motd>(&*reply); motd && motd->text)
        sink.report(session_event::ServerText { *motd->text });
}

// A log-in or game-world connection after the hello exchange.
struct Greeted {
    std::optional<protocol::TlsStream> stream; // Open when TCP and TLS came up.
    bool connected = false;                    // False: the failure is reported already.
    std::optional<protocol::HelloReply> reply; // Nothing when the exchange failed.
};

// The password is overwritten once the hello has gone (or could not go):
// nothing in this thread uses it again.
void wipe_hello_password(protocol::ClientHello& hello)
{
    if (auto* login = std::get_if<protocol::hello::Login>(&hello)) {
        // explicit_bzero is used because a compiler may drop a plain memset on a buffer that is
        // not read again. The whole capacity is covered, as bytes of a longer earlier value may
        // lie beyond the size.
        explicit_bzero(login->password.data(), login->password.capacity());
        login->password.clear();
    }
}

// The opening steps that a log-in and a game-world entry share. The hello comes by reference so
// that the wipe reaches the job's own string and not a local copy.
Greeted connect_and_greet(const job::Common& common, const std::shared_ptr<SocketSlot>& slot, const EventSink& sink,
    protocol::ClientHello& hello)
{
    Greeted greeted;
    greeted.stream = connect_server(common.host, common.port, *common.tls, common.limits, slot, &sink);
    // Also false when `Connected` could not be delivered because the game loop's end is gone;
    // either way the caller has nothing left to report.
    greeted.connected = greeted.stream.has_value();
    if (greeted.stream)
        greeted.reply = protocol::exchange_hello(*greeted.stream, hello, common.limits.hello);
    wipe_hello_password(hello);
    return greeted;
}

// A log-in is a single exchange: the connection is over before its result is reported, and
// `Disconnected` follows the reply.
void run_log_in(job::LogIn& job)
{
    const EventSink sink { job.common.sender, job.connection, job.common.wake };
    Greeted greeted = connect_and_greet(job.common, job.slot, sink, job.hello);
    // Runs before the check below because a failed handshake can leave the duplicate in the slot.
    // The reply is a separate member of `greeted` and outlives the stream.
    end_connection(greeted.stream, job.slot);
    if (!greeted.connected)
        return;
    const auto& reply = greeted.reply;
    if (!reply) {
        sink.report(session_event::Disconnected {});
        return;
    }
    if (const auto* refused = std::get_if<protocol::reply::Refused>(&*reply)) {
        // A false result means that nobody receives events any more, so the second one is skipped.
        if (sink.report(session_event::LoginServerReply { { login_reply::Error { refused->text } } }))
            sink.report(session_event::Disconnected {});
    } else if (const auto* accepted = std::get_if<protocol::reply::Accepted>(&*reply)) {
        if (sink.report(session_event::LoginServerReply { { character_list(*accepted) } }))
            sink.report(session_event::Disconnected {});
    } else {
        // A message of the day is no answer to a log-in, so it counts as a lost connection.
        sink.report(session_event::Disconnected {});
    }
}

// Each way out calls `end_connection` before the last events, so the socket is gone by the time
// the game loop reads them.
void run_enter_world(job::EnterWorld& job)
{
    const EventSink sink { job.common.sender, job.connection, job.common.wake };
    Greeted greeted = connect_and_greet(job.common, job.slot, sink, job.hello);
    // A reference, so that `end_connection` empties the optional inside `greeted`.
    auto& stream = greeted.stream;
    const auto& reply = greeted.reply;
    if (!greeted.connected) {
        end_connection(stream, job.slot);
        return;
    }
    if (!reply || std::holds_alternative<protocol::reply::Motd>(*reply)) {
        end_connection(stream, job.slot);
        sink.report(session_event::Disconnected {});
        return;
    }
    if (const auto* refused = std::get_if<protocol::reply::Refused>(&*reply)) {
        end_connection(stream, job.slot);
        // Built in place: a braced list would copy the message, and this
        // unit would compile the copy of every kind of server message.
        session_event::ServerMessages refusal { std::vector<protocol::ServerMessage>(1) };
        refusal.messages[0].emplace<protocol::server::ErrorText>(refused->text);
        if (sink.report(std::move(refusal)))
            sink.report(session_event::Disconnected {});
        return;
    }
    // The character's name goes out only after the server has accepted the hello; the session loop
    // starts after that.
    if (!protocol::send_character(*stream, job.character)) {
        end_connection(stream, job.slot);
        sink.report(session_event::Disconnected {});
        return;
    }
    // Ties reading to the event channel: the first function asks for a resume call once there is
    // room, the second withdraws that request. Both hold `sink` by reference, so neither may be
    // used after this function returns.
    const protocol::ReadGate gate {
        [&sink](std::function<void()> resume) { return sink.sender.when_room(batches_in_flight, std::move(resume)); },
        [&sink] { sink.sender.forget_room(); },
    };
    // Takes the stream over and stays here for the whole session. The dictionary goes in as a bare
    // pointer, kept alive by the job's shared pointer. The result of `report` tells the loop
    // whether anyone still receives.
    protocol::session_io_loop(std::move(*stream), job.dictionary.get(),
        [&sink](std::vector<protocol::ServerMessage> messages) { return sink.report(session_event::ServerMessages { std::move(messages) }); },
        job.commands, gate);
    // The stream was moved away above, so what matters here is taking back the slot's duplicate.
    end_connection(stream, job.slot);
    sink.report(session_event::Disconnected {});
}

// Entering a world sends the same credentials as logging in, so both use this. The password is
// copied; the caller wipes its own string afterwards.
protocol::ClientHello login_hello(const Network& network, std::uint32_t account, const std::string& password)
{
    protocol::hello::Login login;
    login.version = protocol::hello_version;
    login.identity = network.settings.identity;
    login.account = account;
    login.password = password;
    return login;
}

// Copies all a thread needs, so that no thread reads the `Network`, which belongs to the main
// thread. The TLS configuration is shared by pointer, so it is still made once.
job::Common common_job(const Network& network)
{
    const ConnectionSettings& settings = network.settings;
    return { network.event_sender, network.wake, settings.host, settings.port, settings.tls, settings.limits };
}

void start_thread(NetworkJob job)
{
    // mutable, because a captured job would otherwise be const and could not be moved on. Nobody
    // joins a detached thread, so the job must own or share all it uses.
    std::thread([job = std::move(job)]() mutable { network_thread_main(std::move(job)); }).detach();
}

} // namespace

LoginReply character_list(const protocol::reply::Accepted& accepted)
{
    login_reply::CharacterList list;
    list.premium_days = accepted.premium_days;
    list.characters.reserve(accepted.characters.size());
    for (std::size_t index = 0; index < accepted.characters.size(); ++index) {
        CharacterEntry entry;
        entry.name = accepted.characters[index];
        entry.world = accepted.world;
        // The flags may be fewer than the names: with three characters and one flag, the first
        // gets it and the other two keep no value.
        if (index < accepted.character_flags.size())
            entry.flag = accepted.character_flags[index].value;
        list.characters.push_back(std::move(entry));
    }
    return list;
}

// Only stores the maker; it runs later, on whichever thread first calls `tls_config`.
std::shared_ptr<SharedTlsConfig> deferred_tls_config(std::function<Result<protocol::TlsConfig>()> make)
{
    auto shared = std::make_shared<SharedTlsConfig>();
    shared->make = std::move(make);
    return shared;
}

std::shared_ptr<SharedTlsConfig> ready_tls_config(protocol::TlsConfig config)
{
    auto shared = std::make_shared<SharedTlsConfig>();
    // Uses up the once flag, so `tls_config` skips its own step and does not take the empty maker
    // for a missing configuration.
    std::call_once(shared->once, [&] { shared->made.emplace(std::move(config)); });
    return shared;
}

// The reference points into `shared`, so the caller must keep that alive while using it; the jobs
// do so through their shared pointer.
const Result<protocol::TlsConfig>& tls_config(SharedTlsConfig& shared)
{
    // Threads arriving together wait here until `made` is filled. An error is stored like a
    // success, so a failed making is not tried again.
    std::call_once(shared.once, [&] {
        if (shared.make)
            shared.made.emplace(shared.make());
        else
            shared.made.emplace(fail("unexpected error: no trusted authorities are set"));
        // Releases whatever the maker captured, as it is not called again.
        shared.make = nullptr;
    });
    return *shared.made;
}

// Runs when the last of the handle and the thread lets go, so no other user is left and no lock is
// needed.
SocketSlot::~SocketSlot()
{
    if (fd >= 0)
        ::close(fd);
}

// Leaves `wake` empty. Threads copy it when they start, so the shell has to install it before the
// first request for their events to wake the loop.
Network new_network(ConnectionSettings settings)
{
    auto [sender, receiver] = protocol::make_channel<SessionEvent>();
    Network network;
    network.events = std::move(receiver);
    network.event_sender = std::move(sender);
    network.settings = std::move(settings);
    // An empty slot, so the first request can close the previous connection without a null check.
    network.socket = std::make_shared<SocketSlot>();
    return network;
}

void spawn_network_thread(Network& network, ConnectionRequest request)
{
    // Returns before the number, queue and slot are touched, so the current connection carries on.
    if (std::holds_alternative<request::FetchMotd>(request)) {
        start_thread(job::FetchMotd { common_job(network), std::get<request::FetchMotd>(request).failures });
        return;
    }

    // Raised before anything else, so the old thread's events are stale from here: after 4 becomes
    // 5, those marked 4 fail `is_current_event`.
    const std::uint64_t connection = ++network.connection;
    network.commands.reset();
    {
        SocketSlot& slot = *network.socket;
        const std::lock_guard lock(slot.mutex);
        // Set under the lock that `connect_server` takes to store its duplicate. Either the
        // duplicate is here already and is shut down below, or the thread finds the flag and shuts
        // its socket down itself.
        slot.closed = true;
        if (slot.fd >= 0) {
            // Ends the old connection's pending reads and writes at once.
            ::shutdown(slot.fd, SHUT_RDWR);
            ::close(slot.fd);
            slot.fd = -1;
        }
    }
    // A new slot instead of a reset one: the old thread still holds the old slot and would close
    // the new connection's socket when it ends.
    network.socket = std::make_shared<SocketSlot>();

    // The request's copy of the password is overwritten once the thread's
    // hello holds it.
    const auto wipe = [](std::string& password) {
        explicit_bzero(password.data(), password.capacity());
        password.clear();
    };
    if (auto* log_in = std::get_if<request::LogIn>(&request)) {
        start_thread(job::LogIn { common_job(network), connection, network.socket,
            login_hello(network, log_in->account, log_in->password) });
        wipe(log_in->password);
    } else if (auto* enter = std::get_if<request::EnterWorld>(&request)) {
        auto [sender, receiver] = protocol::make_channel<protocol::ClientCommand>(protocol::outgoing_command_limit);
        // Stored before the thread starts, so commands given while it is still connecting wait in
        // the queue.
        network.commands = std::move(sender);
        start_thread(job::EnterWorld { common_job(network), connection, network.socket,
            login_hello(network, enter->account, enter->password), std::move(enter->character), std::move(receiver),
            network.settings.dictionary });
        wipe(enter->password);
    }
}

void send_command(const Network& network, const protocol::ClientCommand& command)
{
    // The queue exists only after an `EnterWorld` request; a later log-in takes it away again.
    if (network.commands)
        network.commands->send(command);
}

bool is_current_event(const Network& network, const SessionEvent& event)
{
    return event.connection == network.connection || event.connection == motd_connection;
}

bool EventSink::report(SessionEventKind kind) const
{
    // The event is in the channel before the wake, so the woken loop finds it. The wake follows a
    // failed send too.
    const bool sent = sender.send(SessionEvent { std::chrono::steady_clock::now(), connection, std::move(kind) });
    if (wake)
        wake();
    return sent;
}

// Gives the Winsock numbers for the same failures, so a refused connection is 10061 on this
// platform as well.
std::int32_t error_number_of_errno(int number)
{
    switch (number) {
    case ECONNREFUSED:
        return 10061;
    case ECONNRESET:
        return 10054;
    case EHOSTUNREACH:
        return 10065;
    case ENETUNREACH:
    case ENETDOWN:
        return 10051;
    case ECONNABORTED:
        return 10053;
    case EADDRNOTAVAIL:
        return 10049;
    // EAGAIN is what a blocking socket call gives when its own time limit runs out, so it counts
    // as a timeout.
    case ETIMEDOUT:
    case EAGAIN:
        return 10060;
    // Other values pass unchanged and appear as the plain errno.
    default:
        return number;
    }
}

std::int32_t error_number(const protocol::IoError& error)
{
    if (error.kind == protocol::IoErrorKind::Os && error.os_error != 0)
        return error_number_of_errno(error.os_error);
    // Failures without a usable errno are reported with the timeout's number.
    return 10060;
}

std::expected<int, std::int32_t> connect_tcp(const std::string& host, std::uint16_t port, const NetworkLimits& limits)
{
    sockaddr_storage address;
    socklen_t length = 0;
    std::vector<std::string> addresses;
    // Decides only whether a lookup is needed; the loop parses the literal again, so both sources
    // take the same path.
    if (socket_address(host, port, address, length))
        addresses = { host };
    else
        addresses = limits.resolve ? limits.resolve(host) : resolve_with_system(host);
    int last_failure = 0;
    bool tried = false;
    for (const std::string& literal : addresses) {
        // An entry that is no numeric address is skipped and does not count as tried.
        if (!socket_address(literal, port, address, length))
            continue;
        tried = true;
        // The limit holds for each address: three that do not answer, at 20 seconds each, take a
        // minute.
        auto fd = connect_address(address, length, limits.connect);
        if (fd)
            return *fd;
        // Only the last address's failure is reported.
        last_failure = fd.error();
    }
    // Covers an empty list and one without a usable literal, where there is no errno to translate.
    if (!tried)
        return std::unexpected(11001);
    return std::unexpected(error_number_of_errno(last_failure));
}

std::optional<protocol::TlsStream> connect_server(const std::string& host, std::uint16_t port, SharedTlsConfig& shared_tls,
    const NetworkLimits& limits, const std::shared_ptr<SocketSlot>& slot, const EventSink* sink)
{
    auto fd = connect_tcp(host, port, limits);
    if (!fd) {
        if (sink)
            sink->report(session_event::Failed { fd.error() });
        return std::nullopt;
    }
    const Result<protocol::TlsConfig>& tls = tls_config(shared_tls);
    if (!tls) {
        ::close(*fd);
        // Shown as the answer of a server refused in the handshake would be.
        if (sink && sink->report(session_event::Connected {}))
            sink->report(session_event::LoginServerReply { { login_reply::Error { tls.error().text() } } });
        return std::nullopt;
    }
    if (slot) {
        const std::lock_guard lock(slot->mutex);
        // No return here: the handshake on the shut-down socket fails and leaves by the usual
        // path, and its event carries an outdated number.
        if (slot->closed) {
            // Closed while we connected: everything from here on is stale.
            ::shutdown(*fd, SHUT_RDWR);
        } else {
            if (slot->fd >= 0)
                ::close(slot->fd);
            // A duplicate gives the handle a descriptor of its own to close. Closing the thread's
            // number could let the system reuse it while the stream still works with it. A failure
            // stores -1, the empty state.
            slot->fd = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
        }
    }
    auto stream = protocol::connect_tls(*fd, *tls, limits.tls);
    if (stream) {
        // With no receiver left, the fresh stream is dropped and the session does not start.
        if (sink && !sink->report(session_event::Connected {}))
            return std::nullopt;
        return std::move(*stream);
    }
    if (!sink)
        return std::nullopt;
    // A TLS failure is told in words, after `Connected`; any other failure gives a number and no
    // `Connected`.
    if (stream.error().kind == protocol::IoErrorKind::Tls) {
        if (sink->report(session_event::Connected {}))
            sink->report(session_event::LoginServerReply { { login_reply::Error { std::string(unexpected_server) + stream.error().text } } });
    } else {
        sink->report(session_event::Failed { error_number(stream.error()) });
    }
    return std::nullopt;
}

// The job lives in this parameter until its routine returns, so references into it stay good for
// the whole thread.
void network_thread_main(NetworkJob job)
{
    std::visit(
        [](auto& work) {
            using T = std::decay_t<decltype(work)>;
            // Work is passed as a mutable reference so that the password in the job can be wiped.
            // The last branch takes whatever is neither of the first two.
            if constexpr (std::is_same_v<T, job::FetchMotd>)
                run_fetch_motd(work);
            else if constexpr (std::is_same_v<T, job::LogIn>)
                run_log_in(work);
            else
                run_enter_world(work);
        },
        job);
}

} // namespace qm::client

namespace qm::client {

std::optional<ServerAddress> parse_server_address(std::string_view text)
{
    ServerAddress address;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For "[::1]:80" the bracket closes at index 4, so the host is the 3 characters from index
        // 1, "::1", and ":80" remains.
        address.host = std::string(text.substr(1, close - 1));
        const std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            // Text directly after the bracket, as in "[::1]80", is refused.
            if (!after.starts_with(':'))
                return std::nullopt;
            port = after.substr(1);
            if (port.empty())
                return std::nullopt;
        }
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        // Reached with exactly one colon, so "host:80" splits into "host" and "80".
        address.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
        if (port.empty())
            return std::nullopt;
    } else {
        // No colon, or several as in "::1": the whole text is the host.
        address.host = std::string(text);
    }
    if (address.host.empty())
        return std::nullopt;
    // An empty port here means that none was given, since "host:" was refused above; the default
    // stays.
    if (!port.empty()) {
        unsigned value = 0;
        for (const char c : port) {
            // Testing the value before each digit keeps it from overflowing: "655360" has reached
            // 65536 after five digits and is refused at the sixth.
            if (c < '0' || c > '9' || value > 65535)
                return std::nullopt;
            value = value * 10 + unsigned(c - '0');
        }
        // Catches what the last digit pushed over the limit, such as 65536, and port 0.
        if (value == 0 || value > 65535)
            return std::nullopt;
        address.port = std::uint16_t(value);
    }
    return address;
}

} // namespace qm::client
