#pragma once
// "manifest.kdl": the content's files with their BLAKE3 digests, and the
// content identity derived from it.
//
// The identity is the BLAKE3 digest of the manifest's canonical text, so two
// manifests that list the same files with the same digests give the same
// identity however they are laid out (order, spacing, comments, quoting,
// digit case). It is sent in every log-in hello and written into every log
// header. The listed digests serve the identity only; files are not checked
// against them.

#include "content/blake3.h"
#include "content/format/document.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qm::content {

// The manifest format number this program reads.
inline constexpr uint32_t manifest_schema = 1;

struct Manifest {
    uint32_t schema = manifest_schema;              // The format number; only 1 is read.
    std::map<std::string, Blake3Digest> files;      // Each file's path inside the content and its digest, by path bytes.
};

using ContentIdentity = Blake3Digest;

[[nodiscard]] ContentResult<Manifest> parse_manifest(const Source&);

// "schema 1" and one `file` line per entry in path order, each line ended by
// a single line feed.
std::string format_manifest(const Manifest&);

ContentIdentity manifest_identity(const Manifest&);

// Not empty, not absolute, no backslash, and no part between slashes empty,
// "." or "..".
bool is_path_inside_content(std::string_view path);

} // namespace qm::content
