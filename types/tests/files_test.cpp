#include "types/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "qm-files-XXXXXX").string();
        if (mkdtemp(name.data()))
            m_path = name;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Opens the FIFO for writing again and again until `done`, so that a reader
// whose open blocks is let through at once (it then sees an empty file)
// instead of hanging the test.
class FifoWriter {
public:
    explicit FifoWriter(std::filesystem::path path)
        : m_thread([this, path = std::move(path)] {
            while (!m_done) {
                const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (descriptor >= 0)
                    ::close(descriptor);
                std::this_thread::sleep_for(5ms);
            }
        })
    {
    }
    ~FifoWriter()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

} // namespace

TEST(FileRead, RefusesWhatIsNotARegularFileWithinItsLimit)
{
    const ScratchFolder folder;
    std::ofstream(folder / "small") << "twelve bytes";
    std::ofstream(folder / "large") << std::string(5000, 'x');
    std::filesystem::create_symlink("/dev/zero", folder / "zeros");
    std::filesystem::create_symlink(folder / "small", folder / "link");
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const FifoWriter writer(folder / "fifo");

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
        const auto opened = open_regular_file(folder / c.name, c.limit);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().text(), c.error) << c.name;
    }
}

TEST(FileRead, EmptyFileReadsEmpty)
{
    const ScratchFolder folder;
    std::ofstream(folder / "empty").flush();
    const auto bytes = read_file_bytes(folder / "empty", 0);
    ASSERT_TRUE(bytes) << bytes.error().text();
    EXPECT_TRUE(bytes->empty());
}

TEST(FileRead, SizesAreWrittenInTheLargestWholeUnit)
{
    EXPECT_EQ(size_text(uint64_t(1) << 30), "1 GiB");
    EXPECT_EQ(size_text(uint64_t(16) << 20), "16 MiB");
    EXPECT_EQ(size_text(1536), "1536 bytes");
    EXPECT_EQ(size_text(0), "0 bytes");
}
