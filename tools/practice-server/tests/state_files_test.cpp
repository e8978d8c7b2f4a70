#include "tools/practice-server/server.h"
#include "tools/practice-server/tests/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm::practice;
using namespace qm::practice::testing;
using namespace std::chrono_literals;

namespace {

struct StateFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("qm-practice-state-" + std::to_string(::getpid()));
    StateFolder()
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "state");
    }
    ~StateFolder() { std::filesystem::remove_all(path); }
};

} // namespace

// What lies in the state folder is the player's machine's, not ours: a FIFO
// in place of a certificate must not hold start-up, and a link planted
// beside a file must not carry its replacement elsewhere.
TEST(PracticeState, PlantedFifosAndLinksNeitherHoldNorRedirectTheCertificates)
{
    StateFolder folder;
    const std::filesystem::path state = folder.path / "state";
    ASSERT_EQ(::mkfifo((state / "ca.pem").c_str(), 0600), 0);
    {
        std::ofstream(folder.path / "outside") << "keep";
        std::ofstream(state / "server.pem") << "not a certificate";
        std::ofstream(state / "server-key.pem") << "not a key";
    }
    for (const char* name : { "ca.pem.new", "server.pem.new", "server-key.pem.new" })
        std::filesystem::create_symlink(folder.path / "outside", state / name);

    auto made = std::async(std::launch::async, [&] { return load_or_make_certificates(state); });
    if (made.wait_for(20s) != std::future_status::ready) {
        // Let the blocked open go so that the test can end.
        const int writer = ::open((state / "ca.pem").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        FAIL() << "reading a FIFO held the certificates";
    }
    const auto certificates = made.get();
    ASSERT_TRUE(certificates) << certificates.error().text();
    EXPECT_EQ(read_text(folder.path / "outside"), "keep");
    for (const char* name : { "ca.pem", "server.pem", "server-key.pem" }) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(state / name))) << name;
        EXPECT_NE(read_text(state / name).find("-----BEGIN"), std::string::npos) << name;
    }
    struct stat key {};
    ASSERT_EQ(::stat((state / "server-key.pem").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0077, 0u) << "the key is the owner's alone";

    // Read back as they were written, whatever else lies beside them.
    const auto again = load_or_make_certificates(state);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->certificate_pem, certificates->certificate_pem);
}
