#include "content/store.h"

#include "content/files.h"
#include "protocol/wire.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

namespace qm::content {

namespace {

ContentError content_error(std::string name, std::string message)
{
    return ContentError { std::move(name), std::nullopt, std::move(message) };
}

// A table entry before it is copied into the map.
struct TableEntry {
    std::string name;              // The file's path inside the content.
    std::span<const uint8_t> data; // Its bytes, inside the unpacked table.
};

// A pack file is its magic and the table compressed, which zstd keeps within
// this bound even for bytes that do not compress.
constexpr uint64_t pack_file_limit = pack_magic.size() + ZSTD_COMPRESSBOUND(pack_table_limit);

// No file of a content directory may be larger than a pack's whole table.
constexpr uint64_t content_file_limit = pack_table_limit;

// The most entries reserved ahead of the data: 1 MiB of 48-byte entries.
constexpr size_t table_reserve_limit = 21845;

protocol::WireResult<std::vector<TableEntry>> read_table(protocol::WireReader& reader)
{
    auto count = reader.read_count();
    if (!count)
        return std::unexpected(count.error());
    std::vector<TableEntry> entries;
    if (*count <= reader.remaining())
        entries.reserve(size_t(std::min<uint64_t>(*count, table_reserve_limit)));
    for (uint64_t i = 0; i < *count; ++i) {
        auto name = reader.read_string();
        if (!name)
            return std::unexpected(name.error());
        auto length = reader.read_count();
        if (!length)
            return std::unexpected(length.error());
        if (*length > reader.remaining())
            return std::unexpected(protocol::WireError::EndOfInput);
        auto data = reader.read_raw(size_t(*length));
        if (!data)
            return std::unexpected(data.error());
        entries.push_back({ std::move(*name), *data });
    }
    return entries;
}

// How many times its own size a zstd frame can unpack to at most.
constexpr uint64_t largest_expansion = (128 * 1024) / 4;

// The unpacked size the zstd frames of a pack body declare, all together;
// refused when a frame leaves it out, when it passes the cap, or when the
// frames do not read as frames.
Result<uint64_t> declared_table_size(std::span<const uint8_t> body)
{
    if (body.empty())
        return fail("the compressed data ends inside a frame");
    uint64_t declared = 0;
    for (size_t offset = 0; offset < body.size();) {
        const std::span<const uint8_t> rest = body.subspan(offset);
        const size_t frame_size = ZSTD_findFrameCompressedSize(rest.data(), rest.size());
        if (ZSTD_isError(frame_size)) {
            if (ZSTD_getErrorCode(frame_size) == ZSTD_error_srcSize_wrong)
                return fail("the compressed data ends inside a frame");
            return fail("{}", ZSTD_getErrorName(frame_size));
        }
        const unsigned long long size = ZSTD_getFrameContentSize(rest.data(), rest.size());
        if (size == ZSTD_CONTENTSIZE_UNKNOWN)
            return fail("the file table's size is not declared");
        if (size == ZSTD_CONTENTSIZE_ERROR)
            return fail("Unknown frame descriptor");
        // A block of a frame is at least four bytes and unpacks to at most
        // 128 KiB, so no real frame declares more than 32 Ki times its own
        // size; one that does would have us set aside memory for nothing.
        if (size / largest_expansion > frame_size)
            return fail("a zstd frame declares {} bytes, more than its {} bytes can hold", size, frame_size);
        // A skippable frame declares nothing and unpacks to nothing.
        if (size > pack_table_limit - declared)
            return fail("a file table of more than {}", size_text(pack_table_limit));
        declared += size;
        offset += frame_size;
    }
    return declared;
}

} // namespace

ContentBytes ContentBytes::view_of(std::span<const uint8_t> bytes)
{
    ContentBytes result;
    result.m_view = bytes;
    return result;
}

ContentBytes ContentBytes::owning(std::vector<uint8_t> bytes)
{
    ContentBytes result;
    result.m_owned = std::move(bytes);
    result.m_view = result.m_owned;
    return result;
}

void scramble_pack_body(std::span<uint8_t> body)
{
    // A keystream of splitmix64 words over the byte offset, XORed in: cheap,
    // its own inverse, and different at every position, so that the zstd
    // frame magic and the file names are not visible in the pack. It hides
    // the content from a casual look and nothing more.
    constexpr uint64_t seed = 0x51A7C0DEB0B5EEDull;
    const auto keystream_word = [](uint64_t index) {
        uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const size_t whole_words = body.size() / 8;
    for (size_t word = 0; word < whole_words; ++word) {
        const uint64_t key = keystream_word(word);
        uint8_t* bytes = body.data() + word * 8;
        for (size_t byte = 0; byte < 8; ++byte)
            bytes[byte] ^= uint8_t(key >> (8 * byte));
    }
    const uint64_t last_key = keystream_word(whole_words);
    for (size_t byte = 0; byte < body.size() % 8; ++byte)
        body[whole_words * 8 + byte] ^= uint8_t(last_key >> (8 * byte));
}

ContentResult<PackFiles> decode_pack(const std::string& label, std::span<const uint8_t> pack)
{
    if (pack.size() < pack_magic.size() || !std::equal(pack_magic.begin(), pack_magic.end(), pack.begin()))
        return std::unexpected(content_error(label, "not the client's pack"));
    std::vector<uint8_t> body(pack.begin() + pack_magic.size(), pack.end());
    scramble_pack_body(body);

    // The table is unpacked into one buffer of exactly the size its frames
    // declare, so a pack can never make us set aside more than it says, nor
    // more than the cap: a frame that does not declare its size is refused
    // before anything is allocated.
    const auto declared = declared_table_size(body);
    if (!declared)
        return std::unexpected(content_error(label, declared.error().text()));
    std::vector<uint8_t> table;
    try {
        table.resize(size_t(*declared));
    } catch (const std::bad_alloc&) {
        return std::unexpected(content_error(label, fmt::format("not enough memory for {} bytes", *declared)));
    }
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context)
        return std::unexpected(content_error(label, "can't make a zstd decompression context"));
    // The decompressor checks each frame's content checksum where the frame
    // has one, and that each frame unpacks to the size it declared.
    const size_t unpacked = ZSTD_decompressDCtx(context.get(), table.data(), table.size(), body.data(), body.size());
    if (ZSTD_isError(unpacked))
        return std::unexpected(content_error(label, ZSTD_getErrorName(unpacked)));
    if (unpacked != table.size())
        return std::unexpected(content_error(label, "the file table is shorter than its frames declare"));
    body = {};

    protocol::WireReader reader(table);
    auto entries = read_table(reader);
    if (!entries)
        return std::unexpected(content_error(label, std::string(protocol::wire_error_text(entries.error()))));
    // Bytes after the last entry are not part of the table.

    // In table order, so that of two entries with one name the later wins.
    PackFiles files;
    for (TableEntry& entry : *entries)
        files.insert_or_assign(std::move(entry.name), std::vector<uint8_t>(entry.data.begin(), entry.data.end()));
    return files;
}

std::vector<uint8_t> seal_pack(std::span<const uint8_t> table, int compression_level)
{
    std::vector<uint8_t> pack(pack_magic.begin(), pack_magic.end());
    pack.resize(pack_magic.size() + ZSTD_compressBound(table.size()));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, compression_level);
    // The frame declares its unpacked size (the reader refuses a table that
    // does not) and carries a checksum of it, so that a damaged pack is
    // refused instead of loading changed bytes.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    // High levels are slow on sprite sheets that are already compressed;
    // worker threads help where the library has them (an error otherwise,
    // and then it compresses alone).
    ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, 4);
    const size_t compressed = ZSTD_compress2(
        context, pack.data() + pack_magic.size(), pack.size() - pack_magic.size(), table.data(), table.size());
    ZSTD_freeCCtx(context);
    // The bound makes room for any input, so compression cannot fail.
    pack.resize(pack_magic.size() + compressed);
    scramble_pack_body(std::span(pack).subspan(pack_magic.size()));
    return pack;
}

ContentResult<Content> open_content(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return Content { Content::Directory { path } };
    const std::string label = path.string();
    auto bytes = read_file_bytes(path, pack_file_limit);
    if (!bytes)
        return std::unexpected(content_error(label, bytes.error().text()));
    TRY_ASSIGN(PackFiles files, decode_pack(label, *bytes));
    return Content { Content::Pack { path, std::move(files) } };
}

bool has_content_file(const Content& content, std::string_view name)
{
    if (const auto* directory = std::get_if<Content::Directory>(&content.store)) {
        std::error_code error;
        return std::filesystem::is_regular_file(directory->path / name, error);
    }
    const auto& pack = std::get<Content::Pack>(content.store);
    return pack.files.find(name) != pack.files.end();
}

std::string content_file_label(const Content& content, std::string_view name)
{
    if (const auto* directory = std::get_if<Content::Directory>(&content.store))
        return (directory->path / name).string();
    const auto& pack = std::get<Content::Pack>(content.store);
    return pack.path.string() + ":" + std::string(name);
}

ContentResult<ContentBytes> read_content_file(const Content& content, std::string_view name)
{
    if (const auto* directory = std::get_if<Content::Directory>(&content.store)) {
        auto bytes = read_file_bytes(directory->path / name, content_file_limit);
        if (!bytes)
            return std::unexpected(content_error(content_file_label(content, name), bytes.error().text()));
        return ContentBytes::owning(std::move(*bytes));
    }
    const auto& pack = std::get<Content::Pack>(content.store);
    const auto found = pack.files.find(name);
    if (found == pack.files.end())
        return std::unexpected(content_error(content_file_label(content, name), "not in the pack"));
    return ContentBytes::view_of(found->second);
}

ContentResult<Source> read_content_text(const Content& content, std::string_view name)
{
    TRY_ASSIGN(const ContentBytes bytes, read_content_file(content, name));
    if (!protocol::is_valid_utf8(bytes))
        return std::unexpected(content_error(content_file_label(content, name), "not UTF-8"));
    return Source { content_file_label(content, name), std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) };
}

} // namespace qm::content
