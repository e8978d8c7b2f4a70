/*
 * Tests reading files under a size limit, writing sizes as text and replacing files. The tests
 * that touch the disk work in fresh temporary folders, so the links, FIFOs and leftovers they
 * plant stay apart from other tests. Read errors are compared by their exact text, so a change of
 * wording in the reader shows up here.
 */
#include "types/files.h"

#include "types/tests/fifo_writer.h"
#include "types/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using qm::types::testing::FifoWriter;

namespace {

using qm::types::testing::TempFolder;

} // namespace

TEST(FileRead, RefusesWhatIsNotARegularFileWithinItsLimit)
{
    const TempFolder folder;
    std::ofstream(folder / "small") << "twelve bytes";
    std::ofstream(folder / "large") << std::string(5000, 'x');
    // A device like this never ends and reports no useful size, so a check of the size alone would
    // not refuse it.
    std::filesystem::create_symlink("/dev/zero", folder / "zeros");
    std::filesystem::create_symlink(folder / "small", folder / "link");
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // Declared after `folder`, so it is destroyed first: its thread is joined before the FIFO is
    // removed.
    const FifoWriter writer(folder / "fifo");

    // The small file holds exactly 12 bytes: a limit of 12 reads it and 11 refuses it, so the
    // limit itself is still allowed. The link shows that a symlink to a regular file is followed.
    const struct {
        const char* name;
        uint64_t limit;
        const char* error; // Nothing for a file that reads.
    } cases[] = {
        { "small", 12, nullptr },
        { "link", 12, nullptr },
        { "small", 11, "larger than 11 bytes" },
        { "large", 4096, "larger than 4 KiB" },
        { "zeros", default_file_limit, "not a regular file" },
        { "fifo", default_file_limit, "not a regular file" },
        { "folder", default_file_limit, "a folder, not a file" },
        { "missing", default_file_limit, "No such file or directory" },
    };
    for (const auto& c : cases) {
        const auto bytes = read_file_bytes(folder / c.name, c.limit);
        if (!c.error) {
            ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().text();
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "twelve bytes") << c.name;
            continue;
        }
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_EQ(bytes.error().text(), c.error) << c.name;
        // Opening alone must refuse the same files, with the same words, as reading does.
        const auto opened = open_regular_file(folder / c.name, c.limit);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().text(), c.error) << c.name;
    }
}

TEST(FileRead, EmptyFileReadsEmpty)
{
    const TempFolder folder;
    std::ofstream(folder / "empty").flush();
    // A limit of 0 still lets a file of 0 bytes through.
    const auto bytes = read_file_bytes(folder / "empty", 0);
    ASSERT_TRUE(bytes) << bytes.error().text();
    EXPECT_TRUE(bytes->empty());
}

TEST(FileRead, SizesAreWrittenInTheLargestWholeUnit)
{
    EXPECT_EQ(size_text(uint64_t(1) << 30), "1 GiB");
    EXPECT_EQ(size_text(uint64_t(16) << 20), "16 MiB");
    // One and a half KiB is no whole number of KiB, so the size stays in bytes.
    EXPECT_EQ(size_text(1536), "1536 bytes");
    EXPECT_EQ(size_text(0), "0 bytes");
}

TEST(FileWrite, ReplacingNeverWritesThroughWhatLiesBesideTheFile)
{
    const TempFolder folder;
    const TempFolder outside;
    const auto text_of = [](const std::filesystem::path& path) {
        const auto bytes = read_file_bytes(path);
        // A failed read becomes text as well, so a failed comparison shows the reason.
        return bytes ? std::string(bytes->begin(), bytes->end()) : "unreadable: " + bytes.error().text();
    };
    // The span only points into the string, so the string must outlive it; the loop below keeps
    // its text in a named variable for that.
    const auto span_of = [](const std::string& text) {
        return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    std::ofstream(outside / "victim") << "keep me";
    // The names a temporary might be given, taken beforehand: a link to a
    // file outside, a dangling link and a file of its own.
    std::filesystem::create_symlink(outside / "victim", folder / "config.kdl.part");
    // Writing through this link would create its target in the other folder, where the check after
    // the loop looks for it.
    std::filesystem::create_symlink(outside / "made-by-the-write", folder / "sector.map.part");
    std::ofstream(folder / "notes.txt.part") << "planted";

    for (const char* name : { "config.kdl", "sector.map", "notes.txt" }) {
        const std::string text = std::string("written as ") + name;
        ASSERT_TRUE(write_file_replacing(folder / name, span_of(text))) << name;
        EXPECT_EQ(text_of(folder / name), text) << name;
        // symlink_status does not follow links, so a link standing in for the written file fails
        // here.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / name))) << name;
    }
    EXPECT_EQ(text_of(outside / "victim"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside / "made-by-the-write")));
    EXPECT_EQ(text_of(folder / "notes.txt.part"), "planted");
    // Nothing but the three files and what was planted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / ""), {}), 6);
}

TEST(FileWrite, ReplacedFileTakesTheModeItIsGiven)
{
    const TempFolder folder;
    // The umask belongs to the whole process. Fixing it at 022 makes the expected modes
    // independent of the environment the tests run in.
    const mode_t saved_mask = ::umask(022);
    const std::string text = "private";
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_TRUE(write_file_replacing(folder / "default", bytes));
    ASSERT_TRUE(write_file_replacing(folder / "private", bytes, 0600));
    ASSERT_TRUE(write_file_replacing(folder / "program", bytes, 0777));
    ::umask(saved_mask);
    const auto mode_of = [&](const char* name) {
        struct stat status {};
        ::stat((folder / name).c_str(), &status);
        // st_mode also holds the file's type, so only the permission bits are kept.
        return status.st_mode & 0777;
    };
    EXPECT_EQ(mode_of("default"), 0644u);
    EXPECT_EQ(mode_of("private"), 0600u);
    // The given mode still passes through the umask: 0777 without 022 is 0755, while 0600 has no
    // bits to lose.
    EXPECT_EQ(mode_of("program"), 0755u);
}
