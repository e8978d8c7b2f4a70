/*
 * Turns session events into one line of text each. `describe_session_event` picks the form by the
 * event's type and hands login replies to `describe_reply`; texts from the server go through
 * `quoted`, and server messages through the protocol's own describer. Nothing is kept between
 * calls.
 */
#include "client/net/session_types.h"

#include "protocol/wire_text.h"

#include <fmt/format.h>

namespace qm::client {

namespace {

// `describe_text` appends to its target, so it starts from an empty string here.
std::string quoted(const std::string& text)
{
    std::string out;
    protocol::detail::describe_text(out, text);
    return out;
}

std::string describe_reply(const LoginReply& reply)
{
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, login_reply::Error>)
                return "Error " + quoted(value.text);
            else if constexpr (std::is_same_v<T, login_reply::Information>)
                return "Information " + quoted(value.text);
            else if constexpr (std::is_same_v<T, login_reply::MessageOfTheDay>)
                return "MessageOfTheDay " + quoted(value.text);
            else {
                // The branch for whatever is none of the three text replies. An empty list gives
                // "CharacterList premium_days 0 []".
                std::string out = fmt::format("CharacterList premium_days {} [", value.premium_days);
                for (std::size_t index = 0; index < value.characters.size(); ++index) {
                    const CharacterEntry& entry = value.characters[index];
                    // The flag has three states, so "none" for a missing flag stays distinct from
                    // "no". The comma goes before each entry but the first.
                    out += fmt::format("{}{} world {} address {} port {} flag {}", index ? ", " : "", quoted(entry.name),
                        quoted(entry.world), entry.address, entry.port,
                        entry.flag ? (*entry.flag ? "yes" : "no") : "none");
                }
                return out + "]";
            }
        },
        reply);
}

} // namespace

// Takes the kind alone, so the event's time and connection number are not in the text.
std::string describe_session_event(const SessionEventKind& kind)
{
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, session_event::Connected>) {
                return "Connected";
            } else if constexpr (std::is_same_v<T, session_event::LoginServerReply>) {
                std::string out = "LoginServerReply";
                // Each reply brings its own leading space, so an event without replies is the bare
                // name.
                for (const LoginReply& reply : value.replies)
                    out += " " + describe_reply(reply);
                return out;
            } else if constexpr (std::is_same_v<T, session_event::ServerMessages>) {
                std::string out = fmt::format("ServerMessages {}", value.messages.size());
                // The first message follows a colon and later ones a semicolon: two give
                // "ServerMessages 2: A; B", none gives "ServerMessages 0".
                for (std::size_t index = 0; index < value.messages.size(); ++index)
                    out += (index ? "; " : ": ") + protocol::describe_server_message(value.messages[index]);
                return out;
            } else if constexpr (std::is_same_v<T, session_event::ServerText>) {
                return "ServerText " + quoted(value.text);
            } else if constexpr (std::is_same_v<T, session_event::Failed>) {
                return fmt::format("Failed {}", value.error);
            } else {
                // Catches every kind not named above, so a newly added one would read as
                // "Disconnected" until it gets a branch.
                return "Disconnected";
            }
        },
        kind);
}

} // namespace qm::client
