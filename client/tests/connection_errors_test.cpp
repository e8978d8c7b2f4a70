/*
 * Checks the messages shown when a connection fails, from the error number to the full text. One
 * function turns the number into a reason, and the other sets that reason between an opening that
 * names the target and a fixed closing sentence. A refused connection adds one more paragraph,
 * worded differently for game and login servers.
 */
#include "client/session/connection_errors.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

constexpr std::string_view final_sentence = "\n\nFor more information take a look at the \ninfo page at quillmere.test/info.";

TEST(ConnectionErrors, ReasonsAsATable)
{
    // The last three rows have no sentence of their own, so their reason is the number in decimal
    // digits: 10054 reads "Error: 10054", and 0 gets no special wording either.
    const std::pair<uint32_t, std::string_view> cases[] = {
        { 10050, "Network is unreachable." },
        { 10051, "Network is unreachable." },
        { 10060, "Connection timeout." },
        { 10061, "Connection refused." },
        { 10065, "Server is unreachable." },
        { 11001, "Server name does not exist." },
        { 11002, "Could not resolve server name." },
        { 11004, "Error while resolving the server name." },
        { 200001, "Login server is overloaded. Please try again later." },
        { 200002, "Disconnected from server." },
        { 12345, "12345" },
        { 0, "0" },
        { 10054, "10054" },
    };
    for (const auto& [error, reason] : cases) {
        EXPECT_EQ(connection_error_reason(error), reason) << error;
        EXPECT_EQ(connection_error_text(error, ConnectionTarget::GameServer),
            "Cannot connect to the game server.\n\nError: " + std::string(reason)
                + (error == 10061 ? "\n\nThe game server is offline. Check quillmere.test\nfor more information." : "")
                + std::string(final_sentence))
            << error;
    }
}

TEST(ConnectionErrors, RefusedLoginNamesTheOfflineServers)
{
    EXPECT_EQ(connection_error_text(10061, ConnectionTarget::LoginServer),
        "Cannot connect to a login server.\n\nError: Connection refused.\n\nAll login server are offline. Check "
        "quillmere.test\nfor more information."
            + std::string(final_sentence));
    // Error 200002 is not a refusal, so the paragraph about offline servers stays out here.
    EXPECT_EQ(connection_error_text(200002, ConnectionTarget::LoginServer),
        "Cannot connect to a login server.\n\nError: Disconnected from server." + std::string(final_sentence));
}

} // namespace
} // namespace qm::client
