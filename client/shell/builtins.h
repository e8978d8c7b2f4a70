#pragma once
// The server address and CA certificate built into the program.
//
// Both are public data, kept scrambled only so that they do not stand in
// the executable as plain strings: byte block i (8 bytes, the last one
// shorter) is XORed with the little-endian bytes of the SplitMix64
// finaliser of (seed + i x 0x9E3779B97F4A7C15). Nothing secret may ever be
// put behind this scrambling. The scrambling runs at compile time, so the
// plain texts exist only in this module's source.
//
// The built-in certificate is a self-signed authority whose private key was
// destroyed when it was made: until a release is built with its operator's
// own authority, it trusts no server, and players reach a server with
// "--ca".

#include "types/error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

constexpr std::uint64_t splitmix64_finalise(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Scrambling and unscrambling are the same XOR.
constexpr void scramble_in_place(std::span<std::uint8_t> bytes, std::uint64_t seed)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t block = i / 8;
        const std::uint64_t mask = splitmix64_finalise(seed + block * 0x9E3779B97F4A7C15ull);
        bytes[i] ^= std::uint8_t(mask >> (8 * (i % 8)));
    }
}

std::vector<std::uint8_t> unscramble(std::span<const std::uint8_t> scrambled, std::uint64_t seed);

// The built-in "HOST[:PORT]"; an error when it is not valid UTF-8.
[[nodiscard]] Result<std::string> builtin_server_address();

// The built-in CA certificate in PEM form.
std::string builtin_ca_pem();

} // namespace qm::client
