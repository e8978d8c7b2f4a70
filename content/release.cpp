/*
 * Turns a release list into records, checks a detached signature over the list's bytes, and
 * unpacks compressed data under an output limit. The three jobs share no state and do not call one
 * another: `parse_release` checks no signature, so the caller has to run
 * `verify_release_signature` on the raw bytes first. Parsing goes down from the document to its
 * `file` nodes and from each of those to its patches, and the first fault ends it. Sizes and
 * digests are only stored here; `apply_patch` takes its limit as an argument, not from the parsed
 * list.
 */
#include "content/release.h"

#include "content/format/reading.h"
#include "content/hex.h"
#include "content/zstd_stream.h"
#include "types/utf8.h"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <memory>

namespace qm::content {

namespace {

// Characters with the Unicode White_Space property.
bool is_white_space(uint32_t code_point)
{
    // The highest of these, U+3000, takes three bytes in UTF-8, which is why the trimming tries
    // lengths 1 to 3 only.
    return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20 || code_point == 0x85
        || code_point == 0xA0 || code_point == 0x1680 || (code_point >= 0x2000 && code_point <= 0x200A)
        || code_point == 0x2028 || code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F
        || code_point == 0x3000;
}

// Whether a well-formed character of exactly `length` bytes that is white
// space starts at `start`. Only the short forms white space takes matter;
// anything malformed is left in the text.
bool white_space_at(std::string_view text, size_t start, size_t length)
{
    const Utf8Character character = decode_utf8(text, start);
    return character.valid && character.size == length && is_white_space(character.code);
}

// Strips one character per pass, first from the front and then from the back, until a pass finds
// none. The result is a view into the caller's text, and is empty when the text is all white
// space.
std::string_view trim_white_space(std::string_view text)
{
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (size_t length = 1; length <= 3; ++length) {
            if (white_space_at(text, 0, length)) {
                text.remove_prefix(length);
                trimmed = true;
                break;
            }
        }
    }
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        // The second bound keeps `text.size() - length` from wrapping below zero on a short text.
        // For a text ending in E2 80 89 (U+2009), lengths 1 and 2 start on continuation bytes and
        // fail; length 3 decodes the character and removes it whole.
        for (size_t length = 1; length <= 3 && length <= text.size(); ++length) {
            if (white_space_at(text, text.size() - length, length)) {
                text.remove_suffix(length);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

// With these deleters the OpenSSL objects are freed on every early return of the signature check.
struct PublicKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

ContentResult<ReleasePatch> read_patch_node(const Source& source, kdl::Node node)
{
    NodeReader reader(source, node);
    if (node.name() != "patch")
        return fault_at_node(reader, fmt::format("unknown `{}`", node.name()));
    ReleasePatch patch;
    TRY_ASSIGN(const SourceEntry from, require_property(reader, "from"));
    TRY_ASSIGN(patch.from, expect_blake3(from));
    TRY_ASSIGN(const SourceEntry size, require_property(reader, "size"));
    TRY_ASSIGN(patch.size, expect_integer<uint64_t>(size));
    TRY(finish_leaf_node(reader));
    return patch;
}

// `files` holds the files read so far, to find a name given twice.
ContentResult<ReleaseFile> read_file_node(const Source& source, kdl::Node node, const std::vector<ReleaseFile>& files)
{
    NodeReader reader(source, node);
    ReleaseFile file;
    TRY_ASSIGN(const SourceEntry name, next_argument(reader));
    TRY_ASSIGN(file.name, expect_string(name));
    if (!is_plain_file_name(file.name))
        return fault_at_entry(name, "not a plain file name");
    // The properties are looked up in this order, which decides which
    // missing one is reported first.
    TRY_ASSIGN(const auto system, find_property(reader, "system"));
    if (system) {
        TRY_ASSIGN(file.system, expect_string(*system));
    }
    TRY_ASSIGN(const SourceEntry size, require_property(reader, "size"));
    TRY_ASSIGN(file.size, expect_integer<uint64_t>(size));
    TRY_ASSIGN(const SourceEntry digest, require_property(reader, "blake3"));
    TRY_ASSIGN(file.blake3, expect_blake3(digest));
    TRY_ASSIGN(const SourceEntry zstd, require_property(reader, "zstd"));
    TRY_ASSIGN(file.zstd, expect_integer<uint64_t>(zstd));
    // Only names are compared, so two entries for different systems cannot share one either. This
    // runs after the properties are read, so a missing property is reported before a repeated
    // name.
    for (const ReleaseFile& earlier : files)
        if (earlier.name == file.name)
            return fault_at_entry(name, fmt::format("`{}` given twice", file.name));
    for (const kdl::Node child : node.children()) {
        TRY_ASSIGN(ReleasePatch patch, read_patch_node(source, child));
        file.patches.push_back(patch);
    }
    TRY(finish_node(reader));
    return file;
}

} // namespace

bool is_plain_file_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Where `char` is signed, a byte such as 0xC3 would be negative and fall under the 0x20
        // test, refusing every non-ASCII name.
        const uint8_t byte = uint8_t(name[i]);
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == ':' || byte == '\\')
            return false;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < name.size() && uint8_t(name[i + 1]) <= 0x9F)
            return false;
    }
    return true;
}

bool verify_release_signature(
    const Ed25519PublicKey& public_key, std::span<const uint8_t> list, std::string_view signature_text)
{
    const auto signature = bytes_from_hex(trim_white_space(signature_text));
    // An Ed25519 signature is 64 bytes, so 128 digits; text that is not hexadecimal or has another
    // length ends here, before OpenSSL is called.
    if (!signature || signature->size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, PublicKeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    if (!key)
        return false;
    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context)
        return false;
    // Ed25519 hashes the message itself: no digest is named, and the whole
    // message goes in one call.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 0 for a mismatch and may return a negative value for other errors; comparing
    // with 1 makes both false.
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(), list.data(), list.size()) == 1;
}

ContentResult<Release> parse_release(const Source& source)
{
    TRY_ASSIGN(const kdl::Document document, parse_source(source));
    Release release;
    // A flag is needed because an empty version and a stamp of 0 can both come from a node that
    // was read. Nodes may come in any order, so its absence is only known after the loop.
    bool release_seen = false;
    for (const kdl::Node node : document.nodes()) {
        if (node.name() == "release") {
            NodeReader reader(source, node);
            if (release_seen)
                return fault_at_node(reader, "`release` given twice");
            TRY_ASSIGN(const SourceEntry version, next_argument(reader));
            TRY_ASSIGN(release.version, expect_string(version));
            TRY_ASSIGN(const SourceEntry built, require_property(reader, "built"));
            TRY_ASSIGN(release.built, expect_integer<int64_t>(built));
            TRY(finish_leaf_node(reader));
            release_seen = true;
        } else if (node.name() == "file") {
            TRY_ASSIGN(ReleaseFile file, read_file_node(source, node, release.files));
            release.files.push_back(std::move(file));
        } else {
            return fault_at_node(NodeReader(source, node), fmt::format("unknown `{}`", node.name()));
        }
    }
    if (!release_seen)
        return std::unexpected(error_in(source, "no `release`"));
    return release;
}

Result<std::vector<uint8_t>> apply_patch(
    std::optional<std::span<const uint8_t>> reference, std::span<const uint8_t> compressed, uint64_t limit)
{
    // 2^28 is 256 MiB; zstd's decoder by default refuses windows above 2^27. The limit is only an
    // upper bound: output shorter than it is not reported as an error here.
    TRY_ASSIGN(Decompressed output, decompress_stream(compressed, reference, { .output_cap = limit, .window_log_max = 28 }));
    if (output.over_cap)
        return fail("a patch making more than {} bytes", limit);
    // A member of a local is not moved implicitly on return, so without `std::move` the whole
    // buffer would be copied.
    return std::move(output.bytes);
}

} // namespace qm::content
