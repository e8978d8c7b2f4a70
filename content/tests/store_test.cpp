/*
 * These tests check that content reads the same from a plain directory and from a packed file, and
 * that damaged or hostile packs are refused with an exact message. Most pack tests either let the
 * real qmtool program build a pack from a small folder on disk, or build one in memory by encoding
 * a file table, sealing it and handing it to decode_pack. Reads then go through open_content and
 * the read functions, whose errors begin with a label made from the path or pack name. Frames that
 * a normal compressor would not produce are written byte by byte, so that their headers can
 * disagree with their data.
 */
#include "content/store.h"
#include "content/tests/support.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace qm::content;
using namespace qm::content::testing;

namespace {

// Only the two byte vectors are ready on construction; both paths stay empty until prepare() has
// run. The temporary folder is a member, so the files on disk last as long as this object, and a
// test must keep it alive while it reads from them.
struct PackedContent {
    TempFolder folder;
    std::filesystem::path directory;
    std::filesystem::path pack;
    std::vector<uint8_t> picture = pseudo_random_bytes(70000, 3);
    // 0xFF occurs nowhere in valid UTF-8, so reading this as text has to fail on the first byte,
    // while reading it as bytes must still work.
    std::vector<uint8_t> not_text = { 0xFF, 0xFE, 0x00, 0x80 };
};

// A small content directory and the pack that qmtool makes of it.
void prepare(PackedContent& content)
{
    content.directory = content.folder / "content";
    content.pack = content.folder / "quillmere.dat";
    // write_file does not create parent folders, so these must exist before the picture is
    // written. The empty folder made next is there to show that a folder without files leaves no
    // entry in the pack.
    std::filesystem::create_directories(content.directory / "pictures");
    std::filesystem::create_directories(content.directory / "sprites" / "empty-folder");
    write_file(content.directory / "items.kdl", std::string_view("item 100 \"stone\"\n"));
    write_file(content.directory / "pictures" / "3.png", content.picture);
    write_file(content.directory / "wire.dict", content.not_text);
    write_file(content.directory / "empty.txt", std::string_view());
    // ASSERT macros need a function that returns void, which is why the content is filled through
    // a reference. A failure here leaves prepare() only; the calling test carries on.
    ASSERT_EQ(run_command(std::string(QM_QMTOOL) + " pack " + quoted(content.directory) + " " + quoted(content.pack))
                  .exit_code,
        0);
}

std::string error_text(const ContentError& error)
{
    return describe_content_error(error);
}

// Encodes the count and then each name with its data, in the order given. A vector of pairs,
// unlike a map, keeps duplicates and unsorted names, which TableEdgeCases depends on. The result
// is the bare table: seal_pack must still turn it into a pack.
qm::protocol::Bytes table_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    qm::protocol::WireWriter writer;
    writer.write_count(entries.size());
    for (const auto& [name, data] : entries) {
        writer.write_string(name);
        writer.write_bytes(data);
    }
    return writer.take_bytes();
}

} // namespace

TEST(ContentStore, PackAndDirectoryReadTheSame)
{
    PackedContent files;
    prepare(files);
    // Both stores go through the same checks, so a difference in behaviour fails with the path
    // shown in the trace.
    for (const auto& path : { files.pack, files.directory }) {
        SCOPED_TRACE(path.string());
        const auto content = open_content(path);
        ASSERT_TRUE(content) << error_text(content.error());
        EXPECT_EQ(std::holds_alternative<Content::Pack>(content->store), path == files.pack);

        const auto picture = read_content_file(*content, "pictures/3.png");
        ASSERT_TRUE(picture) << error_text(picture.error());
        EXPECT_EQ(std::vector<uint8_t>(picture->bytes().begin(), picture->bytes().end()), files.picture);
        const auto empty = read_content_file(*content, "empty.txt");
        ASSERT_TRUE(empty);
        // An empty file is a successful read of zero bytes, not an error, and the packing tool
        // must keep its entry.
        EXPECT_EQ(empty->size(), 0u);

        const auto items = read_content_text(*content, "items.kdl");
        ASSERT_TRUE(items) << error_text(items.error());
        EXPECT_EQ(items->text, "item 100 \"stone\"\n");
        EXPECT_EQ(items->name, content_file_label(*content, "items.kdl"));

        // Bytes that are not text read as bytes, but not as text.
        EXPECT_TRUE(read_content_file(*content, "wire.dict"));
        const auto dictionary = read_content_text(*content, "wire.dict");
        ASSERT_FALSE(dictionary);
        EXPECT_EQ(error_text(dictionary.error()), content_file_label(*content, "wire.dict") + ": not UTF-8");

        EXPECT_TRUE(has_content_file(*content, "items.kdl"));
        EXPECT_TRUE(has_content_file(*content, "pictures/3.png"));
        // The first three exist on disk as folders; only files count as content, so the directory
        // store must answer as the pack does.
        for (const char* absent : { "pictures", "sprites/empty-folder", "sprites", "absent.kdl" })
            EXPECT_FALSE(has_content_file(*content, absent)) << absent;
    }
    const auto pack = open_content(files.pack);
    ASSERT_TRUE(pack);
    EXPECT_EQ(content_file_label(*pack, "items.kdl"), files.pack.string() + ":items.kdl");
    EXPECT_EQ(content_file_label(open_content(files.directory).value(), "items.kdl"),
        (files.directory / "items.kdl").string());
    // The four are items.kdl, pictures/3.png, wire.dict and empty.txt.
    EXPECT_EQ(std::get<Content::Pack>(pack->store).files.size(), 4u);
}

TEST(ContentStore, PackLooksNamesUpExactly)
{
    PackedContent files;
    prepare(files);
    const auto content = open_content(files.pack);
    ASSERT_TRUE(content) << error_text(content.error());
    // On a file system several of these, such as "./items.kdl" and "pictures//3.png", could reach
    // the real file. The pack does no path clean-up or case folding, so a name must match byte for
    // byte.
    for (const char* name : { "Items.kdl", "./items.kdl", "/items.kdl", "items.kdl ", "pictures//3.png", "pictures\\3.png" }) {
        EXPECT_FALSE(has_content_file(*content, name)) << name;
        const auto read = read_content_file(*content, name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(error_text(read.error()), files.pack.string() + ":" + name + ": not in the pack");
    }
    // The view points into the pack: reading twice gives the same bytes.
    const auto first = read_content_file(*content, "pictures/3.png");
    const auto second = read_content_file(*content, "pictures/3.png");
    ASSERT_TRUE(first && second);
    // This compares addresses, not contents: a read that copied the data would fail here even with
    // equal bytes.
    EXPECT_EQ(first->data(), second->data());
}

TEST(ContentStore, MissingPathIsADirectoryThatFailsOnRead)
{
    const TempFolder folder;
    const auto missing = folder / "no-such-content";
    const auto content = open_content(missing);
    // Opening succeeds even though nothing is there, so a caller learns of a wrong path only from
    // the first read.
    ASSERT_TRUE(content);
    ASSERT_TRUE(std::holds_alternative<Content::Directory>(content->store));
    EXPECT_FALSE(has_content_file(*content, "items.kdl"));
    const auto read = read_content_text(*content, "items.kdl");
    ASSERT_FALSE(read);
    EXPECT_EQ(error_text(read.error()), (missing / "items.kdl").string() + ": " + std::strerror(ENOENT));
    // The file could not be opened, so there is no place in its text for the error to point to.
    EXPECT_FALSE(read.error().position);
}

TEST(ContentStore, DamagedPacksGiveTheirError)
{
    const std::vector<uint8_t> magic(pack_magic.begin(), pack_magic.end());
    // Puts the magic in front of a body as it stands. Unlike seal_pack it neither compresses nor
    // scrambles, so the caller must have scrambled the body already.
    const auto with_magic = [&](std::vector<uint8_t> body) {
        std::vector<uint8_t> pack = magic;
        pack.insert(pack.end(), body.begin(), body.end());
        return pack;
    };
    std::vector<uint8_t> scrambled_garbage = bytes_of("certainly not a zstd stream");
    scramble_pack_body(scrambled_garbage);
    std::vector<uint8_t> other_beginning = seal_pack(table_of({}));
    // One bit changes in the eighth byte, still within the magic. The rest remains a well-formed
    // pack, so only the comparison of the magic can refuse it.
    other_beginning[7] ^= 1;
    std::vector<uint8_t> unscrambled = seal_pack(table_of({ { "a", { 1 } } }));
    // The body goes through the scrambling again after seal_pack has applied it. The magic is left
    // out of the span, so the pack passes that check and fails in zstd instead.
    scramble_pack_body(std::span(unscrambled).subspan(pack_magic.size()));

    const std::string end_of_input = "Hit the end of buffer, expected more data";
    // In the hand-written tables a count comes first, then a name length, the name, a data length
    // and the data. With 02 01 'a' 01 07 one entry is complete, but the count promises two, so the
    // reader runs out at the second. The huge count decodes to 1000000000 and must fail for lack
    // of input. Nine 0xFF bytes fill 63 bits, so a tenth byte of 2 no longer fits in 64. 0xC3
    // needs a continuation byte, which 0x28 is not.
    const struct {
        const char* what;
        std::vector<uint8_t> pack;
        std::string message;
    } cases[] = {
        { "seven bytes", std::vector<uint8_t>(magic.begin(), magic.begin() + 7), "not the client's pack" },
        { "another beginning", other_beginning, "not the client's pack" },
        { "nothing after the magic", magic, "the compressed data ends inside a frame" },
        { "not zstd", with_magic(scrambled_garbage), "Unknown frame descriptor" },
        { "zstd but not scrambled", unscrambled, "Unknown frame descriptor" },
        { "count past the entries", seal_pack(std::vector<uint8_t> { 0x02, 0x01, 'a', 0x01, 0x07 }), end_of_input },
        { "data past the end", seal_pack(std::vector<uint8_t> { 0x01, 0x01, 'a', 0x05, 0x07 }), end_of_input },
        { "name past the end", seal_pack(std::vector<uint8_t> { 0x01, 0x09, 'a' }), end_of_input },
        { "huge count", seal_pack(std::vector<uint8_t> { 0x80, 0x94, 0xEB, 0xDC, 0x03, 0x00 }), end_of_input },
        { "varint past ten bytes",
            seal_pack(std::vector<uint8_t> { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02 }),
            std::string(qm::protocol::wire_error_text(qm::protocol::WireError::BadVarint)) },
        { "name not UTF-8", seal_pack(std::vector<uint8_t> { 0x01, 0x02, 0xC3, 0x28, 0x00 }), "Tried to parse invalid utf-8" },
    };
    for (const auto& c : cases) {
        const auto files = decode_pack("test.dat", c.pack);
        ASSERT_FALSE(files) << c.what;
        EXPECT_EQ(error_text(files.error()), "test.dat: " + c.message) << c.what;
    }
}

TEST(ContentStore, TableEdgeCases)
{
    // A table with a count of zero is a valid pack, unlike a pack with nothing after its magic.
    const auto empty = decode_pack("empty.dat", seal_pack(table_of({})));
    ASSERT_TRUE(empty) << error_text(empty.error());
    EXPECT_TRUE(empty->empty());
    const Content content { Content::Pack { "empty.dat", *empty } };
    EXPECT_FALSE(has_content_file(content, "items.kdl"));
    const auto read = read_content_file(content, "items.kdl");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "not in the pack");

    // Of two entries with one name the later wins, and bytes after the
    // table are ignored.
    qm::protocol::Bytes table = table_of({ { "b", { 1 } }, { "a", { 9 } }, { "b", { 2 } } });
    // The extra bytes are added before sealing, so they are compressed along with the table and
    // reach the table reader. Added after sealing they would test the zstd frame instead.
    table.insert(table.end(), { 0xFF, 0xFF, 0x13 });
    const auto files = decode_pack("twice.dat", seal_pack(table));
    ASSERT_TRUE(files) << error_text(files.error());
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ(files->at("b"), std::vector<uint8_t> { 2 });
    // "a" comes first although it was written second: the decoded files are sorted by name, not
    // kept in table order.
    EXPECT_EQ(files->begin()->first, "a");

    // Names are ordered by their bytes: upper case before lower case, and
    // non-ASCII after both.
    const auto ordered = decode_pack("order.dat", seal_pack(table_of({ { "\xc3\xa9", {} }, { "b", {} }, { "B", {} } })));
    ASSERT_TRUE(ordered);
    std::vector<std::string> names;
    for (const auto& [name, data] : *ordered)
        names.push_back(name);
    // The first bytes are 0x42, 0x62 and 0xC3. std::string compares them as unsigned, so 0xC3
    // sorts last even where char is signed.
    EXPECT_EQ(names, (std::vector<std::string> { "B", "b", "\xc3\xa9" }));
}

namespace {

// A pack whose body is one zstd frame of run-length blocks of 128 KiB of
// zeros, four bytes each, declaring `declared` bytes (nothing when absent).
std::vector<uint8_t> pack_of_zero_blocks(size_t blocks, std::optional<uint64_t> declared)
{
    // The frame opens with the zstd magic, least significant byte first. With a declared size and
    // one block it is 4 + 1 + 8 + 4 = 17 bytes long, the length quoted in one of the messages
    // expected below.
    std::vector<uint8_t> frame = { 0x28, 0xB5, 0x2F, 0xFD };
    if (declared) {
        // One segment, an eight-byte content size.
        frame.push_back(0xE0);
        // The size is stored least significant byte first, as zstd requires.
        for (int byte = 0; byte < 8; ++byte)
            frame.push_back(uint8_t(*declared >> (8 * byte)));
    } else {
        // No content size, a window of 128 KiB.
        frame.insert(frame.end(), { 0x00, 0x38 });
    }
    for (size_t block = 0; block < blocks; ++block) {
        // A block header is 24 bits: the size from bit 3 up, the type in bits 1 and 2 (1 is
        // run-length) and the last-block flag in bit 0. For 131072 bytes that gives 0x100002, or
        // 0x100003 for the last block, written as 02 00 10 or 03 00 10 and followed by the byte to
        // repeat. At least one block is needed, or none carries the last-block flag.
        const uint32_t header = (128 * 1024) << 3 | 1 << 1 | (block + 1 == blocks ? 1 : 0);
        frame.insert(frame.end(), { uint8_t(header), uint8_t(header >> 8), uint8_t(header >> 16), 0x00 });
    }
    // Only the frame is scrambled; the magic must go in front afterwards, in the clear.
    scramble_pack_body(frame);
    std::vector<uint8_t> pack(pack_magic.begin(), pack_magic.end());
    pack.insert(pack.end(), frame.begin(), frame.end());
    return pack;
}

} // namespace

TEST(ContentStore, TableUnpackingPastOneGibibyteIsRefused)
{
    // 8193 blocks unpack to 1 GiB and 128 KiB, as the frame declares.
    const auto files = decode_pack("huge.dat", pack_of_zero_blocks(8193, (uint64_t(1) << 30) + 128 * 1024));
    // 8192 blocks would be exactly 1 GiB, so this is one block over. The frame really holds what
    // it declares, which leaves the limit as the only reason to refuse it.
    ASSERT_FALSE(files);
    EXPECT_EQ(error_text(files.error()), "huge.dat: a file table of more than 1 GiB");
}

TEST(ContentStore, PackBombsAreRefusedBeforeUnpacking)
{
    // Each of these would have the reader set aside (or unpack into) far
    // more memory than the pack is worth; the frame header alone refuses them.
    const struct {
        // The first frame unpacks to exactly 1 GiB, so its missing size is what refuses it, not
        // the limit. In the last two, two blocks hold 262144 bytes: 1000 is too few and 300000 too
        // many, and the messages are zstd's own.
        const char* what;
        std::vector<uint8_t> pack;
        std::string message;
    } cases[] = {
        { "no declared size (1 GiB of zeros in 32 KiB)", pack_of_zero_blocks(8192, std::nullopt),
            "the file table's size is not declared" },
        { "a few bytes declaring 256 MiB", pack_of_zero_blocks(1, uint64_t(256) << 20),
            "a zstd frame declares 268435456 bytes, more than its 17 bytes can hold" },
        { "declaring less than it holds", pack_of_zero_blocks(2, 1000), "Destination buffer is too small" },
        { "declaring more than it holds", pack_of_zero_blocks(2, 300000), "Data corruption detected" },
    };
    for (const auto& c : cases) {
        const auto files = decode_pack("bomb.dat", c.pack);
        ASSERT_FALSE(files) << c.what;
        EXPECT_EQ(error_text(files.error()), "bomb.dat: " + c.message) << c.what;
    }
}

TEST(ContentStore, NoSingleBitFlipLoadsChangedBytes)
{
    const qm::protocol::Bytes table = table_of({ { "items.kdl", bytes_of("item 100 \"stone\"\nitem 101 \"moss\"\n") },
        { "wire.dict", pseudo_random_bytes(40, 5) } });
    const std::vector<uint8_t> pack = seal_pack(table);
    const auto original = decode_pack("good.dat", pack);
    ASSERT_TRUE(original) << error_text(original.error());
    int refused = 0;
    // The loop starts after the magic, which DamagedPacksGiveTheirError covers, and flips each
    // remaining bit once in a fresh copy. A body of n bytes gives 8n flips, of which at most eight
    // may load, and those must decode to the original files.
    for (size_t bit = pack_magic.size() * 8; bit < pack.size() * 8; ++bit) {
        std::vector<uint8_t> damaged = pack;
        damaged[bit / 8] ^= uint8_t(1 << (bit % 8));
        const auto files = decode_pack("damaged.dat", damaged);
        if (files)
            EXPECT_EQ(*files, *original) << "bit " << bit;
        else
            ++refused;
    }
    // A flip may only land where nothing is read (none such in a frame
    // with a checksum), so nearly every one is refused.
    EXPECT_GE(refused, int(pack.size() - pack_magic.size()) * 8 - 8);
}

TEST(ContentStore, ToolPacksNestedFoldersWithSlashes)
{
    PackedContent files;
    prepare(files);
    const auto content = open_content(files.pack);
    ASSERT_TRUE(content) << error_text(content.error());
    std::vector<std::string> names;
    for (const auto& [name, data] : std::get<Content::Pack>(content->store).files)
        names.push_back(name);
    // The order is that of the sorted names. The picture's folder appears only as part of its
    // name, and the empty folder not at all.
    EXPECT_EQ(names, (std::vector<std::string> { "empty.txt", "items.kdl", "pictures/3.png", "wire.dict" }));
    // The body is scrambled: neither a file name nor the zstd magic shows.
    const std::vector<uint8_t> bytes = read_file(files.pack);
    // Building the string from a range keeps zero bytes, so the search covers the whole pack.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("\x28\xb5\x2f\xfd"), std::string::npos);
    // A missing input folder must end in exit code 1; run_command gives -1 when the tool did not
    // exit normally, so a crash would not pass.
    EXPECT_EQ(run_command(std::string(QM_QMTOOL) + " pack " + quoted(files.folder / "absent") + " "
                  + quoted(files.folder / "out.dat") + " 2>/dev/null")
                  .exit_code,
        1);
}

TEST(ContentStore, DirectoryFilesThatAreNotRegularFilesAreRefusedAtOnce)
{
    const TempFolder folder;
    std::filesystem::create_symlink("/dev/zero", folder / "items.kdl");
    std::filesystem::create_symlink("/dev/null", folder / "client.kdl");
    const auto content = open_content(folder.path());
    ASSERT_TRUE(content);
    // /dev/zero would never stop giving bytes and /dev/null would look like an empty file. Both
    // must be refused for what they are, before any reading.
    for (const char* name : { "items.kdl", "client.kdl" }) {
        const auto read = read_content_file(*content, name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(error_text(read.error()), (folder / name).string() + ": not a regular file");
        EXPECT_FALSE(has_content_file(*content, name));
    }
    // A pack path that links to a device is no pack; it is opened as a
    // directory, whose reads then fail.
    std::filesystem::create_symlink("/dev/zero", folder / "quillmere.dat");
    const auto linked = open_content(folder / "quillmere.dat");
    ASSERT_TRUE(linked);
    EXPECT_FALSE(read_content_file(*linked, "items.kdl"));
}

TEST(ContentStore, ToolNeverFollowsFolderLinksAndSaysWhatItSkips)
{
    const TempFolder folder;
    const auto directory = folder / "content";
    std::filesystem::create_directories(directory / "pictures");
    write_file(directory / "items.kdl", std::string_view("item 100 \"stone\"\n"));
    // A link target is relative to the folder holding the link, so both this one and pictures/up
    // lead back to the content folder. Following either would go round in circles.
    std::filesystem::create_directory_symlink(".", directory / "loop");
    std::filesystem::create_directory_symlink("..", directory / "pictures" / "up");
    std::filesystem::create_symlink("/dev/zero", directory / "zeros");
    std::filesystem::create_symlink("items.kdl", directory / "same-items.kdl");
    const auto pack = folder / "out.dat";
    // run_command captures standard output only, so standard error is joined to it for the skip
    // messages to be found wherever they are written.
    const CommandResult run = run_command(
        std::string(QM_QMTOOL) + " pack " + quoted(directory) + " " + quoted(pack) + " 2>&1");
    // Skipping a link is reported but is not a failure, so the tool still exits with zero.
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const auto& [name, kind] : { std::pair { "loop", "a folder" }, std::pair { "pictures/up", "a folder" },
             std::pair { "zeros", "something other than a file" } })
        EXPECT_NE(run.output.find("pack: skipping " + (directory / name).string() + ": a link to " + kind + "\n"),
            std::string::npos)
            << run.output;
    const auto content = open_content(pack);
    ASSERT_TRUE(content) << error_text(content.error());
    std::vector<std::string> names;
    for (const auto& [name, data] : std::get<Content::Pack>(content->store).files)
        names.push_back(name);
    // A link to a regular file is packed under its own name. The pictures folder held nothing but
    // a skipped link and so leaves no entry.
    EXPECT_EQ(names, (std::vector<std::string> { "items.kdl", "same-items.kdl" }));
}
