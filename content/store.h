#pragma once
// The content store: the game content as a directory of files or as one
// pack file, read through one interface.
//
// Every reader asks for a file by its path inside the content ("items.kdl",
// "pictures/3.png") and gets its bytes or its text, or a `ContentError` that
// names the file. A `Content` is opened once at start-up and never changed
// after, so it may be read from several threads at once. A directory is
// read file by file on each request; a pack is held in memory whole and its
// reads are lookups that copy nothing.
//
// A pack is the eight magic bytes, then a scrambled zstd stream whose
// unpacked bytes are the file table in the compact wire encoding: a
// sequence of (string name, bytes data). Each zstd frame declares its
// unpacked size and carries a checksum: the table is refused unread when
// the declared size is missing, over 1 GiB or more than the frames can
// hold, is unpacked into one buffer of that size, and is refused when a
// checksum does not match, so neither a hostile nor a damaged pack costs
// more memory than it declares or loads changed bytes.

#include "content/format/document.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::content {

inline constexpr std::array<uint8_t, 8> pack_magic = { 0x9E, 0x57, 0xD1, 0x0B, 0x6C, 0xA2, 0x3F, 0x01 };

// The most a pack's file table may unpack to.
inline constexpr uint64_t pack_table_limit = uint64_t(1) << 30;

// A pack's files by name, ordered by the names' bytes.
using PackFiles = std::map<std::string, std::vector<uint8_t>, std::less<>>;

struct Content {
    struct Directory {
        std::filesystem::path path; // Each file's path inside the content is joined to it.
    };
    struct Pack {
        std::filesystem::path path; // The pack file, for error labels.
        PackFiles files;            // Every file of the pack.
    };

    std::variant<Directory, Pack> store;
};

// A file's bytes: a view of a pack's copy, or a buffer of its own for a file
// read from a directory. Move-only, so the view can never point into a
// buffer that another copy owns.
class ContentBytes {
public:
    static ContentBytes view_of(std::span<const uint8_t> bytes);
    static ContentBytes owning(std::vector<uint8_t> bytes);

    ContentBytes(ContentBytes&&) = default;
    ContentBytes& operator=(ContentBytes&&) = default;
    ContentBytes(const ContentBytes&) = delete;
    ContentBytes& operator=(const ContentBytes&) = delete;

    std::span<const uint8_t> bytes() const { return m_view; }
    const uint8_t* data() const { return m_view.data(); }
    size_t size() const { return m_view.size(); }
    operator std::span<const uint8_t>() const { return m_view; }

private:
    ContentBytes() = default;

    std::vector<uint8_t> m_owned;      // Empty for a view.
    std::span<const uint8_t> m_view;   // The bytes, in `m_owned` or in the pack.
};

// A regular file is opened as a pack; anything else, a path that does not
// exist included, is a directory (reads from it fail later).
[[nodiscard]] ContentResult<Content> open_content(const std::filesystem::path&);

// The files of a pack file's bytes; `label` names the pack in errors.
[[nodiscard]] ContentResult<PackFiles> decode_pack(const std::string& label, std::span<const uint8_t> pack);

// The whole pack file for a file table already in the wire encoding: the
// magic, then the table compressed and scrambled. Only tools make packs.
std::vector<uint8_t> seal_pack(std::span<const uint8_t> table, int compression_level = 15);

// The pack body's scrambling. It is its own inverse: applying it twice gives
// the bytes back.
void scramble_pack_body(std::span<uint8_t> body);

// True for a regular file of a directory, or a file of a pack.
bool has_content_file(const Content&, std::string_view name);

// How the file is named in errors: the joined path, or "pack:name".
std::string content_file_label(const Content&, std::string_view name);

[[nodiscard]] ContentResult<ContentBytes> read_content_file(const Content&, std::string_view name);

// The file as UTF-8 text, named by its label.
[[nodiscard]] ContentResult<Source> read_content_text(const Content&, std::string_view name);

} // namespace qm::content
