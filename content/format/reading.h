#pragma once
// Small helpers shared by the readers of the manifest, the release list and
// the configuration file, on top of the document toolkit: faults placed at a
// node's name or at an entry, and digests written as 64 hexadecimal digits.

#include "content/blake3.h"
#include "content/format/document.h"

#include <string>

namespace qm::content {

// A fault at the node's name.
std::unexpected<ContentError> fault_at_node(const NodeReader&, std::string message);

// A fault at the entry.
std::unexpected<ContentError> fault_at_entry(const SourceEntry&, std::string message);

// The entry's value as a digest: a string ("a string expected, not …") of
// exactly 64 hexadecimal digits ("not a blake3 hash").
[[nodiscard]] ContentResult<Blake3Digest> expect_blake3(const SourceEntry&);

// The property `key` as required by the reader: "`node` needs `key=`" at the
// node's name when it is absent.
[[nodiscard]] ContentResult<SourceEntry> require_property(NodeReader&, std::string_view key);

} // namespace qm::content
