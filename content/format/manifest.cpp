/*
 * Reads the manifest text into a map from path to digest and writes that map back in one fixed
 * layout, whose BLAKE3 digest is the content identity. Because the identity hashes the rewritten
 * text and not the source, layout differences vanish in parsing. Any change to what
 * format_manifest writes therefore changes the identities.
 */
#include "content/format/manifest.h"

#include "content/format/reading.h"
#include "content/hex.h"

#include <fmt/format.h>

namespace qm::content {

bool is_path_inside_content(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // A path ending in a slash leaves an empty last part, which is refused like the one in
        // a//b. For a/../b the second part is refused.
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

ContentResult<Manifest> parse_manifest(const Source& source)
{
    TRY_ASSIGN(const kdl::Document document, parse_source(source));
    Manifest manifest;
    // Needed because manifest.schema starts out as the supported number, so a missing node would
    // otherwise pass the final check.
    bool schema_seen = false;
    for (const kdl::Node node : document.nodes()) {
        NodeReader reader(source, node);
        if (node.name() == "schema") {
            if (schema_seen)
                return fault_at_node(reader, "`schema` given twice");
            TRY_ASSIGN(const SourceEntry argument, next_argument(reader));
            TRY_ASSIGN(manifest.schema, expect_integer<uint32_t>(argument));
            schema_seen = true;
        } else if (node.name() == "file") {
            TRY_ASSIGN(const SourceEntry path_entry, next_argument(reader));
            TRY_ASSIGN(std::string path, expect_string(path_entry));
            if (!is_path_inside_content(path))
                return fault_at_entry(path_entry, "not a path inside the content");
            TRY_ASSIGN(const SourceEntry digest_entry, require_property(reader, "blake3"));
            TRY_ASSIGN(const Blake3Digest digest, expect_blake3(digest_entry));
            // Checked before emplace, which would silently keep the first digest, and before the
            // path is moved from.
            if (manifest.files.contains(path))
                return fault_at_entry(path_entry, fmt::format("`{}` given twice", path));
            manifest.files.emplace(std::move(path), digest);
        } else {
            return fault_at_node(reader, fmt::format("unknown `{}`", node.name()));
        }
        TRY(finish_leaf_node(reader));
    }
    if (!schema_seen)
        return std::unexpected(error_in(source, "no `schema`"));
    // Checked after the loop, so the schema node may stand anywhere among the file nodes.
    if (manifest.schema != manifest_schema)
        return std::unexpected(error_in(source, fmt::format("schema {}, this reads {}", manifest.schema, manifest_schema)));
    return manifest;
}

std::string format_manifest(const Manifest& manifest)
{
    std::string text = fmt::format("schema {}\n", manifest.schema);
    // The map iterates in byte order of the paths, which makes the text independent of the order
    // files were listed in.
    for (const auto& [path, digest] : manifest.files)
        text += fmt::format("file {} blake3={}\n", quote_string(path), quote_string(hex_text(digest)));
    return text;
}

ContentIdentity manifest_identity(const Manifest& manifest)
{
    return blake3(format_manifest(manifest));
}

} // namespace qm::content
