// qmtool probe: runs one connection as the client would and prints each
// session event on a line of its own until the connection is over.

#include "client/net/native.h"
#include "tools/qmtool/command.h"

#include <charconv>
#include <cstdio>

using namespace qm;
using namespace qm::client;

namespace {

std::optional<std::uint32_t> parse_account(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

int run_probe(qmtool::Arguments arguments)
{
    std::optional<ServerAddress> server;
    std::string ca;
    std::size_t index = 0;
    for (; index + 1 < arguments.size() && arguments[index].starts_with("--"); index += 2) {
        if (arguments[index] == "--server")
            server = parse_server_address(arguments[index + 1]);
        else if (arguments[index] == "--ca")
            ca = std::string(arguments[index + 1]);
        else
            return qmtool::usage_error("probe");
    }
    const auto rest = arguments.subspan(index);
    if (!server || ca.empty() || rest.empty())
        return qmtool::usage_error("probe");

    std::optional<ConnectionRequest> request;
    if (rest[0] == "motd" && rest.size() == 1) {
        request = request::FetchMotd {};
    } else if (rest[0] == "login" && rest.size() == 3) {
        if (auto account = parse_account(rest[1]))
            request = request::LogIn { *account, std::string(rest[2]) };
    } else if (rest[0] == "enter" && rest.size() == 4) {
        if (auto account = parse_account(rest[1])) {
            request::EnterWorld enter;
            enter.account = *account;
            enter.password = std::string(rest[2]);
            enter.character = std::string(rest[3]);
            request = std::move(enter);
        }
    }
    if (!request)
        return qmtool::usage_error("probe");

    auto tls = with_context(protocol::tls_config_from_file(ca), "the CA in " + ca);
    if (!tls) {
        std::fprintf(stderr, "qmtool probe: %s\n", tls.error().text().c_str());
        return 1;
    }
    ConnectionSettings settings;
    settings.host = server->host;
    settings.port = server->port;
    settings.tls = *tls;
    Network network = new_network(std::move(settings));
    spawn_network_thread(network, std::move(*request));
    // Only the thread sends from here on: the channel closes when it ends.
    network.event_sender = {};
    while (true) {
        auto event = network.events.receive_for(std::chrono::milliseconds(500));
        if (!event) {
            if (network.events.closed())
                return 0;
            continue;
        }
        std::printf("%s\n", describe_session_event(event->kind).c_str());
        std::fflush(stdout);
        if (std::holds_alternative<session_event::Disconnected>(event->kind))
            return 0;
    }
}

const bool registered = qmtool::register_command({ "probe",
    "--server HOST[:PORT] --ca FILE (motd | login ACCOUNT PASSWORD | enter ACCOUNT PASSWORD CHARACTER)",
    "run one connection and print its session events", run_probe });

} // namespace
