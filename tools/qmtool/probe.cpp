// qmtool probe: runs one connection as the client would and prints each
// session event on a line of its own until the connection is over. A failed
// connection shows its error number with the reason in words, and ends the
// run with one line naming the peer on standard error and exit code 1.

#include "client/net/native.h"
#include "tools/qmtool/command.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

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

// The error numbers of a failed connection, in words. The network thread
// reports the Windows Sockets numbers the login screen's texts are keyed on,
// or else the system's errno.
std::string error_number_text(std::int32_t number)
{
    switch (number) {
    case 10049:
        return "address not available";
    case 10051:
        return "network unreachable";
    case 10053:
        return "connection aborted";
    case 10054:
        return "connection reset by the server";
    case 10060:
        return "timed out";
    case 10061:
        return "connection refused";
    case 10065:
        return "host unreachable";
    case 11001:
        return "host not found";
    default:
        return std::strerror(number);
    }
}

// A PASSWORD of "-" is read as one line from standard input, so that it
// need not stand in the process list.
std::optional<std::string> password_argument(std::string_view argument)
{
    if (argument != "-")
        return std::string(argument);
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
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
        if (auto account = parse_account(rest[1])) {
            auto password = password_argument(rest[2]);
            if (!password)
                return qmtool::failure("qmtool probe: no password on standard input");
            request = request::LogIn { *account, std::move(*password) };
        }
    } else if (rest[0] == "enter" && rest.size() == 4) {
        if (auto account = parse_account(rest[1])) {
            auto password = password_argument(rest[2]);
            if (!password)
                return qmtool::failure("qmtool probe: no password on standard input");
            request::EnterWorld enter;
            enter.account = *account;
            enter.password = std::move(*password);
            enter.character = std::string(rest[3]);
            request = std::move(enter);
        }
    }
    if (!request)
        return qmtool::usage_error("probe");
    const bool fetches_motd = std::holds_alternative<request::FetchMotd>(*request);
    if (fetches_motd)
        request = request::FetchMotd { MotdFailures::Reported };
    const std::string peer = (server->host.find(':') == std::string::npos ? server->host : "[" + server->host + "]")
        + ":" + std::to_string(server->port);

    auto tls = with_context(protocol::tls_config_from_file(ca), "the CA in " + ca);
    if (!tls)
        return qmtool::failure("qmtool probe: {}", tls.error().text());
    ConnectionSettings settings;
    settings.host = server->host;
    settings.port = server->port;
    settings.tls = ready_tls_config(*tls);
    Network network = new_network(std::move(settings));
    spawn_network_thread(network, std::move(*request));
    // Only the thread sends from here on: the channel closes when it ends.
    network.event_sender = {};
    std::optional<std::int32_t> failed;
    bool got_motd = false;
    while (true) {
        auto event = network.events.receive_for(std::chrono::milliseconds(500));
        if (!event) {
            if (network.events.closed())
                break;
            continue;
        }
        std::string line = describe_session_event(event->kind);
        if (const auto* failure = std::get_if<session_event::Failed>(&event->kind)) {
            failed = failure->error;
            line += ": " + error_number_text(failure->error);
        }
        got_motd = got_motd || std::holds_alternative<session_event::ServerText>(event->kind);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (std::holds_alternative<session_event::Disconnected>(event->kind))
            break;
    }
    if (failed)
        return qmtool::failure("qmtool probe: {}: {}", peer, error_number_text(*failed));
    if (fetches_motd && !got_motd)
        return qmtool::failure("qmtool probe: {}: no message of the day came", peer);
    return qmtool::exit_success;
}

const bool registered_probe = qmtool::register_command({ "probe",
    "--server HOST[:PORT] --ca FILE (motd | login ACCOUNT PASSWORD | enter ACCOUNT PASSWORD CHARACTER)",
    "run one connection and print its session events", run_probe,
    "A PASSWORD of \"-\" is read as one line from standard input, so that it need not\n"
    "stand in the process list. Exit codes: 0 the connection ran its course, 1 it\n"
    "failed (the peer and the reason on standard error), 2 a usage error.\n" });

} // namespace
