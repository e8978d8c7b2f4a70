/*
 * Masks two string literals with an XOR stream while compiling and turns them back into text on
 * each call of an accessor. Both directions run scramble_in_place, so an array reads back
 * correctly only with the seed that made it. The address is checked as UTF-8 before it is
 * returned, while the PEM text is returned as decoded.
 */
#include "client/shell/builtins.h"

#include "protocol/wire.h"

namespace qm::client {
namespace {

constexpr std::uint64_t builtin_seed = 0x5A17C0FFEE0D1CE5ull;

template<std::size_t N>
constexpr std::array<std::uint8_t, N - 1> scrambled(const char (&text)[N])
{
    std::array<std::uint8_t, N - 1> bytes {};
    for (std::size_t i = 0; i + 1 < N; ++i)
        bytes[i] = std::uint8_t(text[i]);
    scramble_in_place(bytes, builtin_seed);
    return bytes;
}

// The practice server's address on this machine: the program is usable
// out of the box only against a local server.
constexpr auto server_address = scrambled("127.0.0.1:7174");

// The pieces join into one literal, so each needs its own "\n" to keep the PEM line breaks.
constexpr auto ca_certificate = scrambled("-----BEGIN CERTIFICATE-----\n"
                                          "MIIBXzCCARGgAwIBAgIUFtWP8PZiadz05fBjDuklyDwHsZAwBQYDK2VwMBwxGjAY\n"
                                          "BgNVBAMMEVF1aWxsbWVyZSBzZXJ2ZXJzMCAXDTI2MTIxNjAyMTI1N1oYDzIxMjYx\n"
                                          "MTIyMDIxMjU3WjAcMRowGAYDVQQDDBFRdWlsbG1lcmUgc2VydmVyczAqMAUGAytl\n"
                                          "cAMhAMY4jrpMM5DY1vLhCUPgn1tLwTVGy09p9PvR4Y5Z0xRJo2MwYTAdBgNVHQ4E\n"
                                          "FgQUd0k6OvBzYHDHLhVMsCsloXOzLv0wHwYDVR0jBBgwFoAUd0k6OvBzYHDHLhVM\n"
                                          "sCsloXOzLv0wDwYDVR0TAQH/BAUwAwEB/zAOBgNVHQ8BAf8EBAMCAgQwBQYDK2Vw\n"
                                          "A0EA0St9qMMn+grAx4YzI4H5PrgBxwKwXJxYi4fKFoNfZNSB66MNn7uW7S5990+J\n"
                                          "3r3xJKRVXh6BH5VClpPKg+tYCg==\n"
                                          "-----END CERTIFICATE-----\n");

std::string as_text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Works on a copy, leaving the constant arrays masked. The mask depends on the byte's index, so
// pass a whole array, not a slice from its middle; a wrong seed yields other bytes, not an error.
std::vector<std::uint8_t> unscramble(std::span<const std::uint8_t> scrambled_bytes, std::uint64_t seed)
{
    std::vector<std::uint8_t> bytes(scrambled_bytes.begin(), scrambled_bytes.end());
    scramble_in_place(bytes, seed);
    return bytes;
}

Result<std::string> builtin_server_address()
{
    std::string text = as_text(unscramble(server_address, builtin_seed));
    if (!protocol::is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        return with_context<std::string>(fail("invalid UTF-8"), "the built-in server");
    return text;
}

std::string builtin_ca_pem()
{
    return as_text(unscramble(ca_certificate, builtin_seed));
}

} // namespace qm::client
