// practice-server: a small game world on this machine, for trying the client
// and for the end-to-end tests.
//
//     practice-server --state DIR [--files CONTENT] [--port PORT] [--idle-seconds N] [--seed N] [--ping-ms N]
//     practice-server --help | --version
//
// It listens on 127.0.0.1 only, prints "listening on 127.0.0.1:PORT" and
// writes the port into DIR/port; the client trusts it with "--ca DIR/ca.pem".
// It stops on SIGINT or SIGTERM, or after N idle seconds (600 unless given).
// Every player is pinged each 5 seconds, or each N milliseconds (100 to
// 60000) with --ping-ms: tests that watch the link use short pings.

#include "tools/practice-server/server.h"
#include "types/version.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace {

std::atomic<bool> stop_requested { false };

extern "C" void request_stop(int)
{
    stop_requested = true;
}

template<typename Number>
bool parse_number(std::string_view text, Number& value, Number least, Number most)
{
    Number parsed {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < least || parsed > most)
        return false;
    value = parsed;
    return true;
}

constexpr const char* usage_text = "usage: practice-server --state DIR [--files CONTENT] [--port PORT] [--idle-seconds N] [--seed N] [--ping-ms N]\n";

// A wrong command line: the usage on standard error.
int usage()
{
    std::fputs(usage_text, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    qm::practice::ServerOptions options;
    options.content = QM_DEFAULT_CONTENT;
    bool have_state = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view option = argv[index];
        if (option == "-h" || option == "--help") {
            std::fputs(usage_text, stdout);
            std::fputs("A practice game world on 127.0.0.1 for the client: any account number and password log in.\n"
                       "The authority to trust is written to DIR/ca.pem, the port to DIR/port, what clients sent and what they were answered to DIR/received.log.\n",
                stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("practice-server %.*s\n", int(qm::program_version().size()), qm::program_version().data());
            return 0;
        }
        if (index + 1 >= argc)
            return usage();
        const std::string_view value = argv[++index];
        long long seconds = 0;
        if (option == "--state") {
            options.state = std::string(value);
            have_state = !value.empty();
        } else if (option == "--files") {
            options.content = std::string(value);
        } else if (option == "--port") {
            if (!parse_number<uint16_t>(value, options.port, 0, 65535))
                return usage();
        } else if (option == "--idle-seconds") {
            if (!parse_number<long long>(value, seconds, 1, 7 * 24 * 3600))
                return usage();
            options.idle = std::chrono::seconds(seconds);
        } else if (option == "--ping-ms") {
            long long milliseconds = 0;
            if (!parse_number<long long>(value, milliseconds, 100, 60'000))
                return usage();
            options.ping_interval = std::chrono::milliseconds(milliseconds);
        } else if (option == "--seed") {
            if (!parse_number<uint32_t>(value, options.seed, 0, UINT32_MAX))
                return usage();
        } else {
            return usage();
        }
    }
    if (!have_state)
        return usage();

    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    auto server = qm::practice::PracticeServer::start(std::move(options));
    if (!server) {
        std::fprintf(stderr, "practice-server: %s\n", server.error().text().c_str());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned((*server)->port()));
    std::fflush(stdout);
    (*server)->run(stop_requested);
    return 0;
}
