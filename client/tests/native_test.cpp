/*
 * Runs the client's network thread against a scripted TLS server on the loopback address and
 * checks events, commands and the closing of connections. spawn_network_thread takes a request,
 * the thread reports through network.events, and send_command passes commands the other way.
 * Events carry a connection number: a log-in, entering the world and a disconnect raise the
 * network's counter, which makes events of an older connection stale, while the message of the day
 * has a number of its own. The ProbeTool tests start the qmtool program against the same kind of
 * server and read its output and exit code.
 */
#include "client/net/native.h"
#include "protocol/stream.h"
#include "protocol/testing/test_server.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace qm;
using namespace qm::client;
using namespace std::chrono_literals;
namespace protocol = qm::protocol;
namespace script = qm::protocol::testing;
namespace step = qm::protocol::testing::step;

namespace {

// Members are destroyed in reverse order, so the network handle goes before the server it talks
// to.
struct Fixture {
    protocol::testing::TestPki keys;
    std::unique_ptr<script::TestServer> server;
    Network network;
    // Shared with the wake callback, which runs on the network thread and holds its own reference.
    // The counter thus stays valid when the fixture is moved or destroyed while a thread is still
    // finishing.
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
};

// Trusts only the given authority, so a server with a certificate from another one is turned away.
ConnectionSettings settings_for(const script::CertifiedKey& authority, std::uint16_t port)
{
    ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    auto tls = protocol::tls_config_from_pem(std::string_view(authority.certificate_pem));
    EXPECT_TRUE(tls);
    settings.tls = ready_tls_config(*tls);
    // Fills the identity with 0, 1, 2 and so on, a pattern that the log-in test can recognise in
    // the hello the server received.
    for (std::size_t index = 0; index < settings.identity.size(); ++index)
        settings.identity[index] = std::uint8_t(index);
    // Each limit is shorter than the 3 s the helpers wait for an event, so a stage that hangs
    // shows up as an event and not as silence.
    settings.limits.connect = 2s;
    settings.limits.tls = 2s;
    settings.limits.hello = 2s;
    // Any name but an address literal fails without asking DNS.
    settings.limits.resolve = [](const std::string&) { return std::vector<std::string> {}; };
    return settings;
}

// A server following the scripts, and a network handle pointed at it.
Fixture start(std::vector<script::ConnectionScript> scripts)
{
    // The order matters: the server needs the keys, and the settings need the port the server was
    // given when it started.
    Fixture fixture;
    auto keys = script::make_test_pki();
    EXPECT_TRUE(keys);
    fixture.keys = *keys;
    auto server = script::TestServer::start(fixture.keys.server, std::move(scripts));
    EXPECT_TRUE(server);
    fixture.server = std::move(*server);
    fixture.network = new_network(settings_for(fixture.keys.authority, fixture.server->port()));
    // Captures the shared counter by value and not the fixture, which is about to be returned.
    fixture.network.wake = [wakes = fixture.wakes] { ++*wakes; };
    return fixture;
}

// Events until (and with) `Disconnected`, or until nothing comes for a while.
std::vector<SessionEvent> events_until_disconnected(Network& network, std::chrono::milliseconds quiet = 3s)
{
    // The quiet time starts again with each event. Callers that expect no Disconnected, such as
    // those fetching the message of the day, pass a shorter one, or they would sit out the full 3
    // s.
    std::vector<SessionEvent> events;
    while (auto event = network.events.receive_for(quiet)) {
        events.push_back(std::move(*event));
        if (std::holds_alternative<session_event::Disconnected>(events.back().kind))
            break;
    }
    return events;
}

// Exactly `count` events, then a short wait to see that no more follow.
std::vector<SessionEvent> events_exactly(Network& network, std::size_t count)
{
    // Returns fewer events when one fails to come within 3 s, and one more than asked when an
    // extra follows within 100 ms. Either way the caller's comparison fails and shows what came.
    std::vector<SessionEvent> events;
    while (events.size() < count)
        if (auto event = network.events.receive_for(3s))
            events.push_back(std::move(*event));
        else
            return events;
    if (auto extra = network.events.receive_for(100ms))
        events.push_back(std::move(*extra));
    return events;
}

// Polls for about a second, 200 times 5 ms, for a condition that another thread brings about.
bool eventually(const std::function<bool()>& condition)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Drops the connection numbers, so a test can compare what happened in one go and check the
// numbers separately.
std::vector<SessionEventKind> kinds(const std::vector<SessionEvent>& events)
{
    std::vector<SessionEventKind> result;
    for (const SessionEvent& event : events)
        result.push_back(event.kind);
    return result;
}

std::vector<SessionEventKind> connected_then(std::vector<SessionEventKind> rest)
{
    rest.insert(rest.begin(), session_event::Connected {});
    return rest;
}

// Text for failure messages, one event a line.
std::string describe_all(const std::vector<SessionEvent>& events)
{
    std::string out;
    for (const SessionEvent& event : events)
        out += describe_session_event(event.kind) + "\n";
    return out;
}

// Builds the usual start of a connection: the server reads the hello and replies, then runs the
// further steps given.
script::ConnectionScript answering(protocol::HelloReply reply, std::vector<script::Step> after = {})
{
    script::ConnectionScript connection;
    connection.steps = { step::ReadHello {}, step::Reply { std::move(reply) } };
    connection.steps.insert(connection.steps.end(), after.begin(), after.end());
    return connection;
}

protocol::ServerMessage error_text(const std::string& text)
{
    return protocol::server::ErrorText { text };
}

protocol::ClientCommand say(const std::string& text)
{
    protocol::client::Say command;
    command.text = text;
    return command;
}

} // namespace

// Errors are reported by their Windows Sockets numbers on this platform too: ECONNREFUSED becomes
// 10061, the value of WSAECONNREFUSED. Some values share a number, such as ENETDOWN and
// ENETUNREACH with 10051. EAGAIN counts as a timeout, which is how a POSIX socket with a time
// limit reports one. EPIPE and EACCES stand for the values passed through unchanged.
TEST(ErrorNumber, WindowsSocketsNumbers)
{
    const struct {
        int errno_value;
        std::int32_t number;
    } cases[] = {
        { ECONNREFUSED, 10061 }, { ECONNRESET, 10054 }, { EHOSTUNREACH, 10065 }, { ENETUNREACH, 10051 },
        { ENETDOWN, 10051 }, { ECONNABORTED, 10053 }, { EADDRNOTAVAIL, 10049 }, { ETIMEDOUT, 10060 },
        { EAGAIN, 10060 }, { EPIPE, EPIPE }, { EACCES, EACCES },
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_number(protocol::IoError { protocol::IoErrorKind::Os, c.errno_value, {} }), c.number) << c.errno_value;
    // These kinds carry no errno, so the number comes from the kind alone. An unexpected end gives
    // the same 10060 as a timeout.
    EXPECT_EQ(error_number(protocol::IoError { protocol::IoErrorKind::TimedOut, 0, {} }), 10060);
    EXPECT_EQ(error_number(protocol::IoError { protocol::IoErrorKind::UnexpectedEnd, 0, {} }), 10060);
}

// Each scripted reply must become a fixed list of events, starting with Connected and ending with
// Disconnected. A reply that makes no sense for a log-in, or none at all, produces nothing between
// the two.
TEST(LogIn, RepliesBecomeEvents)
{
    using namespace session_event;
    // Three names but a single flag: flags are matched by position, so Ana gets true while Bo and
    // Cy get no value, as the expected list below shows.
    protocol::reply::Accepted three_names { "Quill", { "Ana", "Bo", "Cy" }, { { true } }, 12 };
    login_reply::CharacterList list;
    list.premium_days = 12;
    list.characters = { { "Ana", "Quill", 0, 0, true }, { "Bo", "Quill", 0, 0, std::nullopt }, { "Cy", "Quill", 0, 0, std::nullopt } };
    // The reverse: two flags and no names. The flags have nothing to attach to, and the list is
    // empty but keeps its 3 premium days.
    protocol::reply::Accepted no_names { "Quill", {}, { { false }, { true } }, 3 };

    const struct {
        const char* what;
        script::ConnectionScript connection;
        std::vector<SessionEventKind> expected;
    } cases[] = {
        { "accepted", answering(three_names), connected_then({ LoginServerReply { { list } }, Disconnected {} }) },
        { "accepted with no names", answering(no_names),
            connected_then({ LoginServerReply { { login_reply::CharacterList { {}, 3 } } }, Disconnected {} }) },
        { "refused", answering(protocol::reply::Refused { "Account disabled." }),
            connected_then({ LoginServerReply { { login_reply::Error { "Account disabled." } } }, Disconnected {} }) },
        { "message of the day", answering(protocol::reply::Motd { "1\nhello" }), connected_then({ Disconnected {} }) },
        { "closed before the reply", { .steps = { step::ReadHello {}, step::Close {} } }, connected_then({ Disconnected {} }) },
        { "an over-long reply", { .steps = { step::ReadHello {}, step::SendRaw { { 0x01, 0x04, 0, 0 } }, step::Hold {} } },
            connected_then({ Disconnected {} }) },
    };
    for (const auto& c : cases) {
        Fixture fixture = start({ c.connection });
        spawn_network_thread(fixture.network, request::LogIn { 300, "secret" });
        const auto events = events_until_disconnected(fixture.network);
        EXPECT_EQ(kinds(events), c.expected) << c.what << ":\n" << describe_all(events);
        // The counter starts at 0 and the log-in raises it, so the first connection is number 1.
        for (const SessionEvent& event : events)
            EXPECT_EQ(event.connection, 1u) << c.what;
        // Every send is followed by a wake-up.
        EXPECT_TRUE(eventually([&] { return *fixture.wakes == int(events.size()); })) << c.what;

        // The server's side of the story: exactly one hello, carrying the account, password and
        // identity the client was given.
        const auto record = fixture.server->record();
        ASSERT_EQ(record.hellos.size(), 1u) << c.what;
        const auto* hello = std::get_if<protocol::hello::Login>(&record.hellos[0]);
        ASSERT_NE(hello, nullptr) << c.what;
        EXPECT_EQ(hello->version, 9u);
        EXPECT_EQ(hello->account, 300u);
        EXPECT_EQ(hello->password, "secret");
        EXPECT_EQ(hello->identity, fixture.network.settings.identity);
    }
}

// The server holds its side open, so the end it records can only come from the client. The three
// events are Connected, the reply and Disconnected.
TEST(LogIn, TheServerSeesTheConnectionEndAtOnce)
{
    Fixture fixture = start({ answering(protocol::reply::Refused { "no" }, { step::Hold {} }) });
    spawn_network_thread(fixture.network, request::LogIn { 1, "" });
    const auto events = events_until_disconnected(fixture.network);
    ASSERT_EQ(events.size(), 3u) << describe_all(events);
    // Both the thread's socket and its duplicate in the slot are closed.
    EXPECT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return record.client_ends == 1; }, 2s));
}

// A TLS peer can tell a deliberate end from a cut connection by the close alert. Each case ends
// differently inside the client, and each must send exactly one alert before the socket closes.
TEST(Connections, EveryEndWeMakeSendsTheCloseAlertFirst)
{
    const struct {
        const char* what;
        protocol::HelloReply reply;
        // A function because the requests are of different types.
        std::function<void(Fixture&)> request;
    } cases[] = {
        { "a refused log-in", protocol::reply::Refused { "no" },
            [](Fixture& fixture) { spawn_network_thread(fixture.network, request::LogIn { 1, "" }); } },
        { "an accepted log-in", protocol::reply::Accepted { "Quill", { "Ana" }, { { true } }, 4 },
            [](Fixture& fixture) { spawn_network_thread(fixture.network, request::LogIn { 1, "" }); } },
        { "the message of the day", protocol::reply::Motd { "1\nhello" },
            [](Fixture& fixture) { spawn_network_thread(fixture.network, request::FetchMotd {}); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture = start({ answering(c.reply, { step::Hold {} }) });
        c.request(fixture);
        (void)events_until_disconnected(fixture.network, 500ms);
        // Waits for the end of the connection before reading the alert count; asked earlier, the
        // server might not have got that far.
        EXPECT_TRUE(fixture.server->wait_for(
            [](const script::ServerRecord& record) { return record.client_ends == 1; }, 2s));
        EXPECT_EQ(fixture.server->record().close_alerts, 1u);
    }
}

// Failures split in two. Socket errors give a single Failed with a number and no Connected. A
// failed check of the server's identity gives Connected and then an error text, so that the reason
// can be shown to the player. Both log-in and entering the world must report them in the same way.
TEST(Connecting, FailuresBecomeEvents)
{
    using namespace session_event;
    // An authority that the client's settings do not include, so its certificate is well formed
    // but not trusted.
    auto stranger = script::make_test_authority("Stranger");
    ASSERT_TRUE(stranger);
    auto foreign = script::issue_test_certificate(*stranger, {});
    ASSERT_TRUE(foreign);
    const struct {
        const char* what;
        script::ConnectionScript connection;
        std::optional<std::int32_t> failed; // Else: Connected, then the identity text.
        // An empty text is found in any string, so those cases check only the prefix and that
        // something follows it.
        const char* text_part;
    } cases[] = {
        { "untrusted certificate", { .certificate = *foreign }, std::nullopt, "certificate verify failed" },
        { "closed during the handshake", { .before = script::BeforeTls::CloseMidHandshake }, std::nullopt, "" },
        { "reset during the handshake", { .before = script::BeforeTls::ResetMidHandshake }, 10054, "" },
        { "silent", { .before = script::BeforeTls::Silent }, 10060, "" },
    };
    for (const bool enter : { false, true }) {
        for (const auto& c : cases) {
            Fixture fixture = start({ c.connection });
            // Only the silent server needs the limit to pass.
            if (c.connection.before == script::BeforeTls::Silent)
                fixture.network.settings.limits.tls = 200ms;
            if (enter)
                spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "Quill", 1, 2, 3, "pw", 7 });
            else
                spawn_network_thread(fixture.network, request::LogIn { 7, "pw" });
            // Also waits a moment longer, which shows that no Disconnected follows these failures.
            const auto events = events_exactly(fixture.network, c.failed ? 1 : 2);
            const std::string seen = describe_all(events);
            if (c.failed) {
                EXPECT_EQ(kinds(events), std::vector<SessionEventKind> { Failed { *c.failed } }) << c.what << ":\n" << seen;
                continue;
            }
            ASSERT_EQ(events.size(), 2u) << c.what << ":\n" << seen;
            EXPECT_TRUE(std::holds_alternative<Connected>(events[0].kind)) << c.what;
            const auto* reply = std::get_if<LoginServerReply>(&events[1].kind);
            ASSERT_TRUE(reply && reply->replies.size() == 1) << c.what << ":\n" << seen;
            const auto* error = std::get_if<login_reply::Error>(&reply->replies[0]);
            ASSERT_NE(error, nullptr) << c.what;
            // The fixed opening of the message; the blank line separates it from the detail of the
            // TLS error.
            const std::string prefix = "The server is not the one expected.\n\n";
            EXPECT_EQ(error->text.substr(0, prefix.size()), prefix) << c.what;
            EXPECT_GT(error->text.size(), prefix.size()) << c.what;
            EXPECT_NE(error->text.find(c.text_part), std::string::npos) << c.what << ": " << error->text;
        }
    }
}

// No process listens on the unused port, so the connection is refused with 10061. The second
// request uses a name that the resolver set in settings_for answers with no addresses, which gives
// 11001 without a DNS query.
TEST(Connecting, NoServerOrNoAddress)
{
    using namespace session_event;
    Fixture fixture = start({});
    fixture.network.settings.port = script::unused_loopback_port();
    spawn_network_thread(fixture.network, request::LogIn { 1, "" });
    EXPECT_EQ(kinds(events_exactly(fixture.network, 1)), std::vector<SessionEventKind> { Failed { 10061 } });

    fixture.network.settings.host = "nowhere.invalid";
    spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "", 0, 0, 0, "", 1 });
    const auto events = events_exactly(fixture.network, 1);
    EXPECT_EQ(kinds(events), std::vector<SessionEventKind> { Failed { 11001 } });
    ASSERT_EQ(events.size(), 1u);
    // A failed connection uses up its number as well, so the second request is number 2.
    EXPECT_EQ(events[0].connection, 2u);

    // The message of the day reports nothing, whatever fails.
    spawn_network_thread(fixture.network, request::FetchMotd {});
    EXPECT_TRUE(events_until_disconnected(fixture.network, 300ms).empty());
    // Fetching the message of the day does not raise the counter; a fetch in the background must
    // not make the events of a real connection stale.
    EXPECT_EQ(fixture.network.connection, 2u);
}

// Making the trust is left to the first connection that needs it, and done
// once however many connections start together.
TEST(Connecting, TheTrustIsMadeOnceByTheFirstConnection)
{
    using session_event::ServerText;
    Fixture fixture = start({ answering(protocol::reply::Motd { "1\nhi" }), answering(protocol::reply::Motd { "1\nhi" }) });
    auto made = std::make_shared<std::atomic<int>>(0);
    // The maker counts its calls. It must run at the first use and not here, as the check for 0
    // below shows.
    fixture.network.settings.tls = deferred_tls_config([made, pem = fixture.keys.authority.certificate_pem] {
        ++*made;
        return protocol::tls_config_from_pem(std::string_view(pem));
    });
    EXPECT_EQ(*made, 0);
    // Both are started without waiting in between, so the two threads may ask for the trust at the
    // same moment. The count of 1 at the end shows that they shared one result.
    spawn_network_thread(fixture.network, request::FetchMotd {});
    spawn_network_thread(fixture.network, request::FetchMotd {});
    const ServerText text { "1\nhi" };
    EXPECT_EQ(kinds(events_exactly(fixture.network, 2)), (std::vector<SessionEventKind> { text, text }));
    EXPECT_EQ(*made, 1);
    ASSERT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() == 2; }, 2s));
}

// Without trust no handshake can be made, and the reason becomes the answer to the request instead
// of a number. It arrives as the same kind of event as a failed identity check, but without that
// message's opening lines.
TEST(Connecting, TrustThatCannotBeMadeIsTheConnectionsAnswer)
{
    using namespace session_event;
    // with_context puts its text and a colon in front of the error, which gives the full message
    // expected in the table.
    const auto unmade = [] {
        return with_context(Result<protocol::TlsConfig>(fail("unexpected error: no certificate")), "the built-in CA");
    };
    const struct {
        const char* what;
        // The second case takes the tls member of a default ConnectionSettings, which must give an
        // error of its own when no trust has been set.
        std::shared_ptr<SharedTlsConfig> tls;
        std::string text;
    } cases[] = {
        { "a maker that fails", deferred_tls_config(unmade), "the built-in CA: unexpected error: no certificate" },
        { "no maker", ConnectionSettings {}.tls, "unexpected error: no trusted authorities are set" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture = start({ answering(protocol::reply::Motd { "1\nhi" }) });
        fixture.network.settings.tls = c.tls;
        for (const bool enter : { false, true }) {
            if (enter)
                spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "Quill", 1, 2, 3, "pw", 7 });
            else
                spawn_network_thread(fixture.network, request::LogIn { 7, "pw" });
            EXPECT_EQ(kinds(events_exactly(fixture.network, 2)),
                connected_then({ LoginServerReply { { login_reply::Error { c.text } } } }));
        }
        // The fetch reports the same error but without Connected before it, since it has no
        // session to announce.
        spawn_network_thread(fixture.network, request::FetchMotd { MotdFailures::Reported });
        EXPECT_EQ(kinds(events_exactly(fixture.network, 1)),
            std::vector<SessionEventKind> { LoginServerReply { { login_reply::Error { c.text } } } });
        // Nothing got as far as a hello.
        EXPECT_TRUE(fixture.server->record().hellos.empty());
    }
}

// A tool that fetches only the message of the day asks to hear why it did
// not come; the login screen's fetch stays silent (above).
TEST(FetchMotd, ReportsFailuresWhenAsked)
{
    using namespace session_event;
    Fixture fixture = start({ answering(protocol::reply::Motd { "1\nhi" }) });
    // Keeps the port the server listens on, so that the second half can go back to it after the
    // failure.
    const std::uint16_t served = fixture.network.settings.port;
    fixture.network.settings.port = script::unused_loopback_port();
    spawn_network_thread(fixture.network, request::FetchMotd { MotdFailures::Reported });
    const auto events = events_exactly(fixture.network, 1);
    EXPECT_EQ(kinds(events), std::vector<SessionEventKind> { Failed { 10061 } });
    ASSERT_EQ(events.size(), 1u);
    // Even a reported failure carries the message of the day's own number, not one from the
    // counter.
    EXPECT_EQ(events[0].connection, motd_connection);

    // A working fetch reports as before, with no `Connected` first.
    fixture.network.settings.port = served;
    spawn_network_thread(fixture.network, request::FetchMotd { MotdFailures::Reported });
    EXPECT_EQ(kinds(events_exactly(fixture.network, 1)), std::vector<SessionEventKind> { ServerText { "1\nhi" } });
    EXPECT_EQ(fixture.network.connection, 0u);
}

// Three fetches run at once and only one brings a text. A reply without a text and a refusal both
// stay silent by default, so it does not matter which thread meets which script.
TEST(FetchMotd, ReportsTheTextAsAllOnesConnection)
{
    Fixture fixture = start({
        answering(protocol::reply::Motd { "7\nWelcome." }),
        answering(protocol::reply::Motd { std::nullopt }),
        answering(protocol::reply::Refused { "no" }),
    });
    for (int index = 0; index < 3; ++index)
        spawn_network_thread(fixture.network, request::FetchMotd {});
    const auto events = events_until_disconnected(fixture.network, 500ms);
    ASSERT_EQ(events.size(), 1u) << describe_all(events);
    EXPECT_EQ(events[0].kind, SessionEventKind { session_event::ServerText { "7\nWelcome." } });
    EXPECT_EQ(events[0].connection, motd_connection);
    // Counts as current although the counter is still 0: the message of the day does not belong to
    // a session that could have been replaced.
    EXPECT_TRUE(is_current_event(fixture.network, events[0]));
    EXPECT_EQ(fixture.network.connection, 0u);
    ASSERT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() == 3; }, 2s));
    // The fetch sends a Status hello, which carries no account or password, instead of a Login.
    EXPECT_EQ(fixture.server->record().hellos[0], protocol::ClientHello { protocol::hello::Status {} });
}

// Follows one session from entering to leaving. It covers the commands sent before, during and
// after the connection, frames packed with and without a dictionary, and the stale last event.
TEST(EnterWorld, PlaysUntilTheNextRequestClosesIt)
{
    using namespace session_event;
    const auto dictionary = protocol::new_dictionary({ 'h', 'e', 'l', 'l', 'o' });
    const std::vector<protocol::ServerMessage> first { error_text("one") };
    const std::vector<protocol::ServerMessage> second { error_text("two"), error_text("three") };
    // The first frame is encoded without the dictionary and the second with it; the client knows
    // the dictionary and must read both. Each frame arrives as one ServerMessages event, even when
    // it holds two messages.
    Fixture fixture = start({ answering(protocol::reply::Accepted { "Quill", { "Ana" }, {}, 0 },
        { step::ReadCharacter {}, step::SendFrame { protocol::encode_frame(first, {}, nullptr) },
            step::SendFrame { protocol::encode_frame(second, {}, dictionary.get()) }, step::ReadUntilClosed {} }) });
    fixture.network.settings.dictionary = dictionary;

    send_command(fixture.network, say("dropped: no connection yet"));
    // The connection reaches the test server whatever 0x01020304 and 9999 in the request say: the
    // host and port come from the settings.
    spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "Elsewhere", 0x01020304, 9999, 1, "pw", 42 });
    // Queued before the connection is ready: goes out once the loop runs.
    send_command(fixture.network, say("early"));

    std::vector<SessionEvent> events;
    while (events.size() < 3)
        if (auto event = fixture.network.events.receive_for(3s))
            events.push_back(std::move(*event));
        else
            break;
    EXPECT_EQ(kinds(events), connected_then({ ServerMessages { first }, ServerMessages { second } })) << describe_all(events);
    send_command(fixture.network, say("late"));
    // Both commands must have arrived before the disconnect below, which closes the connection at
    // once and could cut off a command still on its way.
    ASSERT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return record.commands.size() == 2; }, 2s));

    // A new request closes this connection at once: the server sees it end,
    // and the old connection's last event is stale.
    spawn_network_thread(fixture.network, request::Disconnect {});
    EXPECT_EQ(fixture.network.connection, 2u);
    EXPECT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return record.client_ends == 1; }, 2s));
    send_command(fixture.network, say("dropped: disconnected"));
    const auto rest = events_until_disconnected(fixture.network);
    ASSERT_EQ(rest.size(), 1u) << describe_all(rest);
    EXPECT_TRUE(std::holds_alternative<Disconnected>(rest[0].kind));
    // The event carries number 1 while the counter is at 2. The game can tell by this that it is
    // about a connection it has already left.
    EXPECT_FALSE(is_current_event(fixture.network, rest[0]));

    const auto record = fixture.server->record();
    EXPECT_EQ(record.characters, std::vector<std::string> { "Ana" });
    // Only the two commands sent while a connection existed are there, in order. Those from before
    // and after were dropped and not kept for a later connection.
    EXPECT_EQ(record.commands, (std::vector<protocol::ClientCommand> { say("early"), say("late") }));
    EXPECT_EQ(record.connections, 1u);
}

// The thread may leave only batches_in_flight batches waiting for the game loop; after that it
// stops reading. The queue therefore stays bounded however fast the server sends, and the rest
// waits in the socket.
TEST(EnterWorld, AServerFasterThanTheGameLoopIsHeldBack)
{
    using namespace session_event;
    // Frames back to back, more than the game loop takes while it looks away.
    const std::vector<protocol::ServerMessage> batch { error_text("flood") };
    Fixture fixture = start({ answering(protocol::reply::Accepted { "Quill", { "Ana" }, {}, 0 },
        { step::ReadCharacter {}, step::SendFor { { protocol::encode_frame(batch, {}, nullptr) }, 0ms, 5s }, step::ReadUntilClosed {} }) });
    spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "Elsewhere", 0x01020304, 9999, 1, "pw", 42 });
    // A hundred frames sent proves that the flood is under way; the pause after it gives the
    // thread time to overfill the queue if nothing held it back.
    ASSERT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return record.frames_sent >= 100; }, 3s));
    std::this_thread::sleep_for(300ms);
    // Connected, then the batches the thread may leave waiting.
    EXPECT_LE(fixture.network.events.size(), 1 + batches_in_flight);
    // Taking them lets the thread read on.
    std::size_t batches = 0;
    // Connected is among the events and adds 0, so 50 means fifty real batches, which shows that
    // reading goes on once there is room.
    while (batches < 50)
        if (auto event = fixture.network.events.receive_for(3s))
            batches += std::holds_alternative<ServerMessages>(event->kind);
        else
            break;
    EXPECT_EQ(batches, 50u);
    spawn_network_thread(fixture.network, request::Disconnect {});
}

// Holding back the reading must not stop the writing. A thread that waited for room in the event
// queue would leave the player's command unsent until the game loop took something.
TEST(EnterWorld, CommandsGoOutWhileReadingIsHeldBack)
{
    using namespace session_event;
    // More frames than may wait, all in the socket before the server reads.
    const std::vector<protocol::ServerMessage> batch { error_text("flood") };
    std::vector<script::Step> steps { step::ReadCharacter {} };
    // Five times what may wait, so most frames are still unread when the command is sent.
    constexpr std::size_t frames = 5 * batches_in_flight;
    for (std::size_t index = 0; index < frames; ++index)
        steps.push_back(step::SendFrame { protocol::encode_frame(batch, {}, nullptr) });
    steps.push_back(step::ReadCommands { 1 });
    steps.push_back(step::Hold {});
    Fixture fixture = start({ answering(protocol::reply::Accepted { "Quill", { "Ana" }, {}, 0 }, std::move(steps)) });
    spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "Elsewhere", 0x01020304, 9999, 1, "pw", 42 });
    // Waits up to 3 s, 300 times 10 ms, for the queue to fill.
    for (int attempt = 0; attempt < 300 && fixture.network.events.size() < batches_in_flight; ++attempt)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(fixture.network.events.size(), batches_in_flight);
    // Nothing is taken, yet the player's command is written.
    send_command(fixture.network, say("still here"));
    EXPECT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return !record.commands.empty(); }, 3s));
    // The command went out without the thread reading past its limit.
    EXPECT_LE(fixture.network.events.size(), 1 + batches_in_flight);
    std::size_t batches = 0;
    while (batches < frames)
        if (auto event = fixture.network.events.receive_for(3s))
            batches += std::holds_alternative<ServerMessages>(event->kind);
        else
            break;
    // Every frame arrives in the end: holding back delays batches but loses none.
    EXPECT_EQ(batches, frames);
    spawn_network_thread(fixture.network, request::Disconnect {});
}

// The server stops reading, so the socket fills up first and the queue of commands after it. Three
// times the limit, at 1000 bytes a command, is meant to overflow both. The session then ends
// instead of dropping single commands.
TEST(EnterWorld, AQueueOfCommandsThatOverflowsEndsTheSession)
{
    using namespace session_event;
    // The server takes nothing: the commands pile up in the queue.
    Fixture fixture = start({ answering(protocol::reply::Accepted { "Quill", { "Ana" }, {}, 0 },
        { step::ReadCharacter {}, step::Pause { 20s } }) });
    spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "Elsewhere", 0x01020304, 9999, 1, "pw", 42 });
    // Waits until the character has been read, so the commands meet a running session and not one
    // still connecting.
    ASSERT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return !record.characters.empty(); }, 3s));
    for (std::size_t index = 0; index < 3 * protocol::outgoing_command_limit; ++index)
        send_command(fixture.network, say(std::string(1000, 'x')));
    const auto events = events_until_disconnected(fixture.network);
    EXPECT_EQ(kinds(events), connected_then({ Disconnected {} })) << describe_all(events);
    ASSERT_FALSE(events.empty());
    // No newer request replaced this connection, so the event is current and the game learns that
    // its own session is over.
    EXPECT_TRUE(is_current_event(fixture.network, events.back()));
}

// A refused log-in gives a login reply, but here the same refusal arrives as an ordinary error
// text among the server's messages. No character name is sent after it.
TEST(EnterWorld, RefusalIsAServerMessage)
{
    using namespace session_event;
    Fixture fixture = start({ answering(protocol::reply::Refused { "World full." }) });
    spawn_network_thread(fixture.network, request::EnterWorld { "Ana", "", 0, 0, 0, "pw", 1 });
    EXPECT_EQ(kinds(events_until_disconnected(fixture.network)),
        connected_then({ ServerMessages { { error_text("World full.") } }, Disconnected {} }));
    EXPECT_TRUE(fixture.server->record().characters.empty());
}

// With nothing connected, a disconnect still raises the counter and changes the slot, so anything
// left from before counts as old.
TEST(Disconnect, RaisesTheCounterAndReportsNothing)
{
    Fixture fixture = start({});
    // Holds on to the old slot, so its closed flag can be read after the network has moved to a
    // new one.
    const auto first_slot = fixture.network.socket;
    spawn_network_thread(fixture.network, request::Disconnect {});
    EXPECT_EQ(fixture.network.connection, 1u);
    EXPECT_TRUE(first_slot->closed);
    EXPECT_NE(fixture.network.socket, first_slot);
    EXPECT_FALSE(fixture.network.commands);
    EXPECT_FALSE(fixture.network.events.receive_for(100ms));
}

// A missing port becomes 7174, and a given one must be a plain number from 1 to 65535. An address
// with several colons, such as ::1, is taken whole as a host; brackets are needed to give it a
// port. An empty host, an empty port or an unclosed bracket is refused.
TEST(ServerAddress, Parsing)
{
    const struct {
        const char* text;
        std::optional<std::pair<std::string, std::uint16_t>> expected;
    } cases[] = {
        { "example.org", { { "example.org", 7174 } } },
        { "example.org:7000", { { "example.org", 7000 } } },
        { "127.0.0.1:1", { { "127.0.0.1", 1 } } },
        { "[::1]:7175", { { "::1", 7175 } } },
        { "[::1]", { { "::1", 7174 } } },
        { "::1", { { "::1", 7174 } } },
        { "host:", std::nullopt },
        { "host:0", std::nullopt },
        { "host:65536", std::nullopt },
        { "host:7x", std::nullopt },
        { ":7000", std::nullopt },
        { "", std::nullopt },
        { "[::1", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto parsed = parse_server_address(c.text);
        // Stops at the first case where only one side has a value, since the comparison below
        // reads both.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.expected->first) << c.text;
            EXPECT_EQ(parsed->port, c.expected->second) << c.text;
        }
    }
}

// Runs the real program three times. The server's scripts are used up in order, so the log-in has
// to come before the message of the day.
TEST(ProbeTool, PrintsEachEventOnALine)
{
    Fixture fixture = start({
        answering(protocol::reply::Accepted { "Quill", { "Ana", "Bo" }, { { true } }, 4 }),
        answering(protocol::reply::Motd { "3\nWelcome to \"Quill\"." }),
    });
    // The process number keeps test programs that run at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("qm-probe-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto ca = folder / "ca.pem";
    ASSERT_TRUE(script::write_text_file(ca, fixture.keys.authority.certificate_pem));
    int status = -1;
    // Joins standard error to the output, and leaves the exit status of the latest run in status,
    // so each check of it belongs to the run just before.
    const auto run = [&](const std::string& arguments) {
        const std::string command = std::string(QM_QMTOOL) + " probe --server 127.0.0.1:" + std::to_string(fixture.server->port())
            + " --ca " + ca.string() + " " + arguments + " 2>&1";
        std::string output;
        if (FILE* pipe = ::popen(qm::types::testing::with_time_limit(command).c_str(), "r")) {
            char buffer[4096];
            while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, count);
            status = ::pclose(pipe);
        }
        return output;
    };
    const std::string login = run("login 300 hunter2");
    // One flag was sent for two names, which is why Ana shows "flag yes" and Bo "flag none".
    EXPECT_EQ(login,
        "Connected\n"
        "LoginServerReply CharacterList premium_days 4 [\"Ana\" world \"Quill\" address 0 port 0 flag yes, "
        "\"Bo\" world \"Quill\" address 0 port 0 flag none]\n"
        "Disconnected\n");
    EXPECT_EQ(status, 0);
    // The password was given on the command line and must not be repeated in what the tool prints.
    EXPECT_EQ(login.find("hunter2"), std::string::npos);
    EXPECT_EQ(run("motd"), "ServerText \"3\\nWelcome to \\\"Quill\\\".\"\n");
    EXPECT_EQ(status, 0);

    // The account is not a number, so the tool stops at its arguments with exit code 2. It needs
    // no script from the server.
    const auto usage = run("login notanumber pw");
    EXPECT_NE(usage.find("usage: qmtool probe"), std::string::npos) << usage;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::filesystem::remove_all(folder);
}

namespace {

// What one run of the tool left behind, with its two streams apart. The exit code stays -1 when
// the tool did not end by itself, for example when a signal stopped it.
struct ToolRun {
    int exit_code = -1;
    std::string output; // Standard output.
    std::string errors; // Standard error.
};

// Gives an empty text when the file cannot be opened. It reads in binary mode, so line ends come
// through unchanged.
std::string read_whole(const std::filesystem::path& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file))
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

// Runs qmtool probe against a port with the fixture's authority, feeding
// `input` to its standard input.
ToolRun run_probe(const Fixture& fixture, std::uint16_t port, const std::string& arguments, const std::string& input = "")
{
    const auto folder = std::filesystem::temp_directory_path() / ("qm-probe-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(script::write_text_file(folder / "ca.pem", fixture.keys.authority.certificate_pem));
    EXPECT_TRUE(script::write_text_file(folder / "input", input));
    const std::string command = std::string(QM_QMTOOL) + " probe --server 127.0.0.1:" + std::to_string(port) + " --ca "
        + (folder / "ca.pem").string() + " " + arguments + " <" + (folder / "input").string() + " >"
        + (folder / "output").string() + " 2>" + (folder / "errors").string();
    ToolRun run;
    const int status = std::system(qm::types::testing::with_time_limit(command).c_str());
    // WEXITSTATUS means something only after a normal exit, so the other outcomes become -1.
    run.exit_code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = read_whole(folder / "output");
    run.errors = read_whole(folder / "errors");
    std::filesystem::remove_all(folder);
    return run;
}

} // namespace

// Standard output gets the event line with its number, and standard error gets the reason with the
// address tried. A script can thus read the one and a person the other; the exit code is 1 for
// each of the three commands.
TEST(ProbeTool, FailedConnectionSaysWhyAndExitsOne)
{
    Fixture fixture = start({});
    const std::uint16_t port = script::unused_loopback_port();
    const std::string peer = "127.0.0.1:" + std::to_string(port);
    for (const std::string arguments : { "login 1 pw", "enter 1 pw Ana" }) {
        const ToolRun run = run_probe(fixture, port, arguments);
        EXPECT_EQ(run.exit_code, 1) << arguments;
        EXPECT_EQ(run.output, "Failed 10061: connection refused\n") << arguments;
        EXPECT_EQ(run.errors, "qmtool probe: " + peer + ": connection refused\n") << arguments;
    }
    // The message of the day used to print nothing at all here.
    const ToolRun motd = run_probe(fixture, port, "motd");
    EXPECT_EQ(motd.exit_code, 1);
    EXPECT_EQ(motd.output, "Failed 10061: connection refused\n");
    EXPECT_EQ(motd.errors, "qmtool probe: " + peer + ": connection refused\n");
}

// A dash keeps the password off the command line; it is then read as the first line of standard
// input.
TEST(ProbeTool, ReadsAPasswordOfDashFromStandardInput)
{
    Fixture fixture = start({
        answering(protocol::reply::Refused { "no" }),
        answering(protocol::reply::Refused { "no" }),
    });
    const ToolRun run = run_probe(fixture, fixture.server->port(), "login 300 -", "hunter2\n");
    // A refusal still counts as success for the tool: it connected and printed the server's
    // answer.
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, "Connected\nLoginServerReply Error \"no\"\nDisconnected\n");
    // A line ended by CR LF, as a Windows editor writes it, is the same password.
    EXPECT_EQ(run_probe(fixture, fixture.server->port(), "login 300 -", "hunter2\r\n").exit_code, 0);
    // Both runs must have reached the server before their hellos are compared. Each has to carry
    // the bare password, without the CR or LF that ended the line.
    ASSERT_TRUE(fixture.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() == 2; }, 2s));
    for (const auto& hello : fixture.server->record().hellos) {
        const auto* login = std::get_if<protocol::hello::Login>(&hello);
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->password, "hunter2");
    }
    // Nothing on standard input is a failure, not an empty password.
    const ToolRun empty = run_probe(fixture, fixture.server->port(), "login 300 -");
    // The tool gives up before connecting, so it prints no event and needs no third script.
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_EQ(empty.output, "");
    EXPECT_EQ(empty.errors, "qmtool probe: no password on standard input\n");
}
