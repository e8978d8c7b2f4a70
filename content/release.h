#pragma once
// The updater's release list, its signature, and the unpacking of patches
// and compressed whole files.
//
// "release.kdl" names the release with its build stamp, and every file of
// it with its size, BLAKE3 digest, compressed size and the patches that turn
// older versions of the file into this one:
//
//     release "2.1" built=20260101
//     file "quillmere" system=linux size=123 blake3="…" zstd=45 {
//         patch from="…" size=6
//     }
//
// The update site publishes "release.kdl" with a detached Ed25519
// signature, "release.sig". The signature is checked over the list's bytes
// exactly as fetched, before anything of the list is parsed. Files of a
// release come as zstd patches against the older file or as whole zstd
// files; both are unpacked by `apply_patch`, which never produces more than
// the listed size plus one byte.

#include "content/blake3.h"
#include "content/format/document.h"
#include "types/error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::content {

struct ReleasePatch {
    Blake3Digest from;  // Digest of the older file the patch applies to.
    uint64_t size = 0;  // The patch's size in bytes.
};

struct ReleaseFile {
    std::string name;                   // A plain file name, no folders.
    std::optional<std::string> system;  // The operating system the file is for; absent for every system.
    uint64_t size = 0;                  // The file's size in bytes; unpacking may not make more.
    Blake3Digest blake3 {};             // Digest of the file's contents.
    uint64_t zstd = 0;                  // Size in bytes of the whole file compressed with zstd.
    std::vector<ReleasePatch> patches;  // Patches to this file, in list order.
};

struct Release {
    std::string version;            // The release's name as the list gives it.
    int64_t built = 0;              // Build stamp; newer releases have greater stamps.
    std::vector<ReleaseFile> files; // In list order.
};

[[nodiscard]] ContentResult<Release> parse_release(const Source&);

// Not empty, not "." or "..", and without "/", ":", "\\" or control
// characters (C0, DEL and C1).
bool is_plain_file_name(std::string_view name);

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
