#pragma once
// The updater's release list, its signature, and the unpacking of patches
// and compressed whole files.
//
// The update site publishes "release.kdl" with a detached Ed25519
// signature, "release.sig". The signature is checked over the list's bytes
// exactly as fetched, before anything of the list is parsed. Files of a
// release come as zstd patches against the older file or as whole zstd
// files; both are unpacked by `apply_patch`, which never produces more than
// the listed size plus one byte.

#include "types/error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm::content {

// The key the update site's release lists are signed with, 32 bytes as
// hexadecimal. Only the public half is ever in the program.
inline constexpr std::string_view release_public_key_hex
    = "10657579b5da5ad01ee22bc76501a80c8f114c2d0d8113bfcd2b719e47910db4";

using Ed25519PublicKey = std::array<uint8_t, 32>;

// True when `signature_text` (128 hexadecimal digits, white space around
// them allowed) is a valid Ed25519 signature of `list` under `public_key`;
// false for every other text, key or list. Never fails.
[[nodiscard]] bool verify_release_signature(
    const Ed25519PublicKey& public_key, std::span<const uint8_t> list, std::string_view signature_text);

// Unpacks a zstd patch made against `reference` (the older file), or a
// whole compressed file when there is no reference. Windows up to 2^28
// bytes are accepted. More than `limit` bytes of output is an error.
[[nodiscard]] Result<std::vector<uint8_t>> apply_patch(
    std::optional<std::span<const uint8_t>> reference, std::span<const uint8_t> compressed, uint64_t limit);

} // namespace qm::content
