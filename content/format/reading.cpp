/*
 * Places errors for the readers above the document toolkit: the two fault functions wrap a message
 * so a caller can return it directly, and the two checked readers end in them when their own test
 * fails.
 */
#include "content/format/reading.h"

#include <fmt/format.h>

namespace qm::content {

std::unexpected<ContentError> fault_at_node(const NodeReader& reader, std::string message)
{
    return std::unexpected(error_at(*reader.source, reader.node.name_offset(), std::move(message)));
}

std::unexpected<ContentError> fault_at_entry(const SourceEntry& entry, std::string message)
{
    return std::unexpected(error_at(*entry.source, entry.entry.offset(), std::move(message)));
}

ContentResult<Blake3Digest> expect_blake3(const SourceEntry& entry)
{
    TRY_ASSIGN(const std::string digits, expect_string(entry));
    const auto digest = digest_from_hex(digits);
    if (!digest)
        return fault_at_entry(entry, "not a blake3 hash");
    return *digest;
}

ContentResult<SourceEntry> require_property(NodeReader& reader, std::string_view key)
{
    // A failed lookup leaves here; an absent property is an empty optional, handled next.
    TRY_ASSIGN(const auto property, find_property(reader, key));
    if (!property)
        return fault_at_node(reader, fmt::format("`{}` needs `{}=`", reader.node.name(), key));
    return *property;
}

} // namespace qm::content
