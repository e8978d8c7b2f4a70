/*
 * Checks which addresses count as openable, and that the opener is found through PATH and handed
 * the address as one unaltered argument. The launch tests change PATH for the whole process, so
 * each copies the old value first and restores it before asserting; a failed ASSERT returns at
 * once and would otherwise leave later tests with the wrong PATH.
 */
#include "client/shell/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace qm::client {
namespace {

namespace fs = std::filesystem;

TEST(OpenUrl, OnlyPlainWebAddresses)
{
    struct Case {
        std::string address;
        bool openable;
    };
    const Case cases[] = {
        { "https://example.org/", true },
        { "http://example.org", true },
        { "https://example.org/a?b=c#d", true },
        { "HTTPS://example.org", false },
        { "https://", false },
        { "https:///etc/passwd", false },
        { "file:///etc/passwd", false },
        { "--help", false },
        { "https://example.org/a b", false },
        { "https://example.org/\"", false },
        { "https://example.org/'", false },
        { "https://example.org/\n", false },
        { "https://example.org/" + std::string(2028, 'a'), true },
        { "https://example.org/" + std::string(2029, 'a'), false },
    };
    for (const Case& each : cases)
        EXPECT_EQ(is_openable_web_address(each.address), each.openable) << each.address.substr(0, 40);
    EXPECT_EQ(printable_text("a\nb\x7f"), "a?b?");
}

// The opener is found on PATH: a script in a folder of the test's own
// stands in for the desktop's.
TEST(OpenUrl, StartsTheOpenerWithTheAddressAlone)
{
    const fs::path folder = fs::temp_directory_path() / fmt::format("qm-open-url-{}", getpid());
    fs::create_directories(folder);
    const fs::path script = folder / "xdg-open";
    const fs::path output = folder / "opened";
    // The temporary stream closes when this statement ends, so the script is complete before it
    // runs. The script writes to a .part name and then renames it, so the output is whole once it
    // exists.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << output.string() << ".part\nmv "
                          << output.string() << ".part " << output.string() << "\n";
    fs::permissions(script, fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The old folders stay on PATH because the script needs to find mv.
    setenv("PATH", (folder.string() + ":" + old_path).c_str(), 1);
    const Status started = start_url_opener("https://example.org/x;$(touch y)");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(started) << started.error().text();
    // Polls for at most 500 waits of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(output); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(output);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading 1 is the argument count; a shell parsing the address would have cut it at the
    // semicolon.
    EXPECT_EQ(text, "1|https://example.org/x;$(touch y)");
    EXPECT_FALSE(fs::exists(folder / "y"));
    fs::remove_all(folder);
}

TEST(OpenUrl, MissingOpenerIsAnError)
{
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent-folder", 1);
    const Status started = start_url_opener("https://example.org/");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_FALSE(started);
}

} // namespace
} // namespace qm::client
