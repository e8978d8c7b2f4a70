/*
 * Checks how the TLS client reads its trust anchors from PEM text and files, and which servers
 * connect_tls then accepts or refuses. Certificates are made during the test: pki() gives an
 * authority and a server key, and config_for turns a certificate into the client's configuration.
 * Most tests start a scripted TestServer and pass its port to connect_to, which opens the socket
 * and runs the handshake. The last test repeats the certificate and version checks against an
 * `openssl s_server` child process, so a mistake shared by the client and the scripted server
 * would still show.
 */
#include "protocol/testing/test_certificates.h"
#include "protocol/testing/test_server.h"
#include "protocol/tls.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

using namespace qm;
using namespace qm::protocol;
using namespace qm::protocol::testing;
using namespace std::chrono_literals;

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that the child
// gets the test's own environment.
extern char** environ;

namespace {

// The process id keeps test processes that run at the same time apart, and remove_all clears what
// an earlier process with the same id may have left. The caller removes the folder when done.
std::filesystem::path fresh_folder(const std::string& name)
{
    const auto folder = std::filesystem::temp_directory_path() / ("qm-tls-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TlsConfig config_for(const CertifiedKey& authority)
{
    auto config = tls_config_from_pem(std::string_view(authority.certificate_pem));
    // The streamed message is evaluated only when the check fails, so error() is not asked of a
    // result that holds a value.
    EXPECT_TRUE(config) << config.error().text();
    return *config;
}

TestPki pki()
{
    auto made = make_test_pki();
    EXPECT_TRUE(made) << made.error().text();
    return *made;
}

// The descriptor is handed to connect_tls and not closed here, whatever the result.
// SilentServerTimesOutAndTheSocketIsClosed checks that a failed handshake closes it.
IoResult<TlsStream> connect_to(std::uint16_t port, const TlsConfig& config, std::chrono::milliseconds limit = 5s)
{
    const int fd = connect_loopback(port);
    EXPECT_GE(fd, 0);
    return connect_tls(fd, config, limit);
}

} // namespace

TEST(TlsConfig, ReadsCertificateSectionsOnly)
{
    const TestPki keys = pki();
    auto other = make_test_authority("Other");
    ASSERT_TRUE(other);
    // Sections other than certificates are skipped: a key before a certificate does no harm, and a
    // key alone counts as no certificate. "AAAA" is valid base64 for three zero bytes, so it gets
    // past the decoding and fails as a certificate, with a different message from the `*` case.
    const struct {
        const char* what;
        std::string pem;
        std::string message_start; // Empty: accepted.
    } cases[] = {
        { "a key before the certificate", keys.authority.key_pem + keys.authority.certificate_pem, "" },
        { "two certificates", keys.authority.certificate_pem + other->certificate_pem, "" },
        { "empty", "", "unexpected error: no certificate" },
        { "a key alone", keys.authority.key_pem, "unexpected error: no certificate" },
        { "bad base64", "-----BEGIN CERTIFICATE-----\nMII*\n-----END CERTIFICATE-----\n", "unexpected error: a bad certificate: " },
        { "no end", "-----BEGIN CERTIFICATE-----\nMIIB\n", "unexpected error: a bad certificate: " },
        { "not X.509", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", "invalid certificate: " },
    };
    for (const auto& c : cases) {
        auto config = tls_config_from_pem(std::string_view(c.pem));
        if (c.message_start.empty()) {
            EXPECT_TRUE(config) << c.what << ": " << config.error().text();
        } else {
            ASSERT_FALSE(config) << c.what;
            // Just the start is compared, which leaves the detail after the colon free to vary.
            EXPECT_EQ(config.error().text().substr(0, c.message_start.size()), c.message_start) << c.what << ": " << config.error().text();
        }
    }
}

TEST(TlsConfig, FileErrorsNameThePath)
{
    const auto folder = fresh_folder("files");
    const auto missing = folder / "missing.pem";
    auto absent = tls_config_from_file(missing);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().text(), "unexpected error: reading " + missing.string() + ": No such file or directory");

    const auto empty = folder / "empty.pem";
    ASSERT_TRUE(write_text_file(empty, ""));
    auto nothing = tls_config_from_file(empty);
    ASSERT_FALSE(nothing);
    // The inner error keeps its own "unexpected error: " when the path is put in front, so the
    // words appear twice.
    EXPECT_EQ(nothing.error().text(), "unexpected error: " + empty.string() + ": unexpected error: no certificate");
    std::filesystem::remove_all(folder);
}

TEST(TlsConfig, TrustsEveryCertificateOfTheFile)
{
    const TestPki first = pki();
    auto second_authority = make_test_authority("Second");
    ASSERT_TRUE(second_authority);
    auto second_server = issue_test_certificate(*second_authority, {});
    ASSERT_TRUE(second_server);
    // Both authorities go into one text. A reader that stopped after the first section would fail
    // on the second server below.
    auto config = tls_config_from_pem(std::string_view(first.authority.certificate_pem + second_authority->certificate_pem));
    ASSERT_TRUE(config);
    // The braced list needs a single element type: `first` is const and `second_server` is not,
    // hence the cast to a const pointer.
    for (const CertifiedKey* server : { &first.server, static_cast<const CertifiedKey*>(&*second_server) }) {
        auto peer = TestServer::start(*server, { ConnectionScript { .steps = { step::Hold {} } } });
        ASSERT_TRUE(peer);
        auto stream = connect_to((*peer)->port(), *config);
        EXPECT_TRUE(stream) << io_error_text(stream.error());
    }
}

TEST(TlsConfig, AServerCertificateItselfIsAnAnchor)
{
    const TestPki keys = pki();
    auto peer = TestServer::start(keys.server, { ConnectionScript { .steps = { step::Hold {} } } });
    ASSERT_TRUE(peer);
    // The anchor here is the server's own certificate and not its authority's, so the chain has to
    // be accepted without reaching the issuer.
    auto stream = connect_to((*peer)->port(), config_for(keys.server));
    EXPECT_TRUE(stream) << io_error_text(stream.error());
}

TEST(ConnectTls, RefusesServersThatAreNotTheOneExpected)
{
    const TestPki keys = pki();
    auto stranger = make_test_authority("Stranger");
    ASSERT_TRUE(stranger);
    // These names match the address the test really connects to, and the certificate is still
    // refused: the client checks for its own expected name, not for the host it dialled.
    auto wrong_name = issue_test_certificate(keys.authority, { "127.0.0.1", { "localhost", "127.0.0.1" } });
    // Here the expected name is in the subject and the list of alternative names is empty; the
    // subject alone must not be enough.
    auto name_in_subject_only = issue_test_certificate(keys.authority, { "quillmere", {} });
    auto foreign = issue_test_certificate(*stranger, {});
    ASSERT_TRUE(wrong_name && name_in_subject_only && foreign);

    const struct {
        const char* what;
        ConnectionScript script;
        IoErrorKind kind;
        std::string text_part;
    } cases[] = {
        { "another name", { .certificate = *wrong_name }, IoErrorKind::Tls, "hostname mismatch" },
        { "name only in the subject", { .certificate = *name_in_subject_only }, IoErrorKind::Tls, "hostname mismatch" },
        { "another authority", { .certificate = *foreign }, IoErrorKind::Tls, "certificate verify failed" },
        { "TLS 1.2 only", { .tls = TlsOffer::Tls12Only }, IoErrorKind::Tls, "" },
        { "closed mid-handshake", { .before = BeforeTls::CloseMidHandshake }, IoErrorKind::Tls, "eof" },
        { "reset mid-handshake", { .before = BeforeTls::ResetMidHandshake }, IoErrorKind::Os, "reset" },
    };
    const TlsConfig config = config_for(keys.authority);
    for (const auto& c : cases) {
        // Copied because the table is const. Cases that set no certificate use the one the server
        // was started with, so their version or broken handshake is the one thing wrong.
        ConnectionScript script = c.script;
        script.steps = { step::Hold {} };
        auto peer = TestServer::start(keys.server, { script });
        ASSERT_TRUE(peer);
        auto stream = connect_to((*peer)->port(), config);
        ASSERT_FALSE(stream) << c.what;
        EXPECT_EQ(stream.error().kind, c.kind) << c.what << ": " << io_error_text(stream.error());
        // An empty text_part is found in any string, so the TLS 1.2 case passes here whatever the
        // wording; the next check still requires some text.
        EXPECT_NE(stream.error().text.find(c.text_part), std::string::npos) << c.what << ": " << io_error_text(stream.error());
        EXPECT_FALSE(stream.error().text.empty()) << c.what;
        if (c.kind == IoErrorKind::Os) {
            EXPECT_EQ(stream.error().os_error, ECONNRESET) << c.what;
        }
    }
}

TEST(ConnectTls, SilentServerTimesOutAndTheSocketIsClosed)
{
    const TestPki keys = pki();
    auto peer = TestServer::start(keys.server, { ConnectionScript { .before = BeforeTls::Silent } });
    ASSERT_TRUE(peer);
    const auto start = std::chrono::steady_clock::now();
    auto stream = connect_to((*peer)->port(), config_for(keys.authority), 150ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().kind, IoErrorKind::TimedOut);
    // The lower bound shows that the limit was waited out, and that the failure was not an early
    // error reported as a timeout.
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 2s);
    // The server sees the end of the connection at once, not at some later request.
    EXPECT_TRUE((*peer)->wait_for([](const ServerRecord& record) { return record.client_ends == 1; }, 2s));
}

// The same checks against an independent TLS 1.3 server.
namespace {

// Runs one `openssl s_server` process for the lifetime of the object. The process accepts a single
// connection, so each handshake needs an object of its own.
class OpensslServer {
public:
    OpensslServer(const std::filesystem::path& folder, const CertifiedKey& certificate, const char* version)
    {
        const auto certificate_file = folder / "server.pem";
        const auto key_file = folder / "server.key";
        EXPECT_TRUE(write_text_file(certificate_file, certificate.certificate_pem));
        EXPECT_TRUE(write_text_file(key_file, certificate.key_pem));
        // The child's output goes to /dev/null, so it could not report a port of its own choice;
        // the number is picked first and passed on the command line.
        m_port = unused_loopback_port();
        // The argument array below holds pointers into these strings, so they must be named
        // variables that live until the spawn call returns.
        const std::string accept = "127.0.0.1:" + std::to_string(m_port);
        const std::string cert = certificate_file.string();
        const std::string key = key_file.string();
        // Under a time limit, so that a test that never gets to end it
        // (halted by a sanitizer) leaves no server behind; `timeout` passes
        // the destructor's SIGTERM on to it.
        const char* arguments[] = { "timeout", "60", "openssl", "s_server", "-quiet", version, "-naccept", "1", "-accept",
            accept.c_str(), "-cert", cert.c_str(), "-key", key.c_str(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawnp returns an error number instead of setting errno. On failure the pid is set
        // back to -1, which makes connect() give up at once and the destructor do nothing.
        if (posix_spawnp(&m_pid, "timeout", &actions, nullptr, const_cast<char**>(arguments), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~OpensslServer()
    {
        // The guard matters because kill with a pid of -1 signals every process the user may
        // signal. Waiting afterwards reaps the child, so it is gone before the next case rewrites
        // the same certificate files.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // A connected socket once the server listens, within two seconds.
    int connect()
    {
        // The child starts listening some time after the spawn, so refused attempts are expected:
        // 200 attempts with 10ms between them make the two seconds.
        for (int attempt = 0; attempt < 200 && m_pid > 0; ++attempt) {
            const int fd = connect_loopback(m_port);
            // The socket that got through is the one to use. A trial connection closed and opened
            // again would use up the single connection that `-naccept 1` allows.
            if (fd >= 0)
                return fd;
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    // -1 means that no process is running.
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

} // namespace

TEST(ConnectTls, AgainstOpensslServer)
{
    const TestPki keys = pki();
    auto stranger = make_test_authority("Stranger");
    ASSERT_TRUE(stranger);
    auto wrong_name = issue_test_certificate(keys.authority, { "localhost", { "localhost" } });
    auto name_in_subject_only = issue_test_certificate(keys.authority, { "quillmere", {} });
    auto foreign = issue_test_certificate(*stranger, {});
    ASSERT_TRUE(wrong_name && name_in_subject_only && foreign);
    // The certificates are held by pointer, so the keys and issued certificates above must outlive
    // the table.
    const struct {
        const char* what;
        const CertifiedKey* certificate;
        const char* version;
        bool accepted;
    } cases[] = {
        { "a quillmere certificate", &keys.server, "-tls1_3", true },
        { "another name", &*wrong_name, "-tls1_3", false },
        { "another authority", &*foreign, "-tls1_3", false },
        { "name only in the subject", &*name_in_subject_only, "-tls1_3", false },
        { "TLS 1.2 only", &keys.server, "-tls1_2", false },
    };
    const auto folder = fresh_folder("s_server");
    const TlsConfig config = config_for(keys.authority);
    for (const auto& c : cases) {
        // Each server writes its certificate and key over those of the previous one in the shared
        // folder, which works because the previous object is destroyed at the end of its round.
        OpensslServer server(folder, *c.certificate, c.version);
        const int fd = server.connect();
        ASSERT_GE(fd, 0) << c.what << ": openssl s_server did not start";
        auto stream = connect_tls(fd, config, 5s);
        // This check can also fail with a stream present, when a server that should be refused is
        // accepted; the conditional then avoids asking that stream for an error.
        EXPECT_EQ(bool(stream), c.accepted) << c.what << ": " << (stream ? "" : io_error_text(stream.error()));
        if (!stream) {
            EXPECT_EQ(stream.error().kind, IoErrorKind::Tls) << c.what;
        }
    }
    std::filesystem::remove_all(folder);
}
