/*
 * Runs the built program as a separate process with arguments that end its start, and checks the
 * exit status, the exact error text and what is left on disk. One helper builds the shell command
 * and collects standard error; the tests give it arguments and, where the home folder matters, an
 * environment prefix. Tests that need files work in a temporary folder named after the process id
 * and remove it at the end.
 */
#include "client/shell/startup.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::client {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    // Stays -1 when the pipe could not be opened or the command did not exit normally, so it
    // cannot pass for the expected 1.
    int status = -1;
    std::string error_output;
};

// Runs the program with standard error captured; the arguments are put in
// single quotes, and none of the tests' arguments holds one.
Outcome run_program_with(const std::string& program, const std::vector<std::string>& arguments, const std::string& environment = "")
{
    std::string command = environment + " '" + program + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    // The order matters: standard error goes to the pipe first, and only then is standard output
    // dropped. The other way round both would be lost.
    command += " 2>&1 >/dev/null";
    Outcome outcome;
    FILE* pipe = popen(qm::types::testing::with_time_limit(command).c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    // Reads to the end of the output before pclose, which waits for the command; a long message
    // may take several rounds.
    std::array<char, 4096> buffer;
    std::size_t count;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        outcome.error_output.append(buffer.data(), count);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

const std::string content_folder = std::string(QM_BINARY_DIR) + "/content";

TEST(Program, HelpIsTheUsageAsAnError)
{
    const Outcome outcome = run_program_with(QM_QUILLMERE, { "--server", "x", "--help" });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error_output, "Error: " + std::string(usage_text) + "\n");
}

TEST(Program, BadValuesEndStartUp)
{
    const fs::path folder = fs::temp_directory_path() / fmt::format("qm-program-{}", getpid());
    fs::create_directories(folder);
    const std::string cfg = (folder / "config.kdl").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // An empty error marks the case whose message is checked only by its beginning, because the
    // cause that follows is not spelled out here.
    const Case cases[] = {
        { { "--scale", "9" }, "Error: --scale takes auto or a number from 1 to 8\n" },
        { { "--renderer", "fast" }, "Error: --renderer takes cpu, integrated or discrete\n" },
        { { "--server", "h:" }, "Error: --server's port\n\nCaused by:\n    an empty number\n" },
        { { "--key", "proxy_key.json" }, "Error: " + std::string(key_refusal) + "\n" },
        { { "--ca", (folder / "missing.pem").string() }, "" },
    };
    for (const Case& each : cases) {
        std::vector<std::string> arguments = { "--files", content_folder, "--cfg", cfg };
        // The case's arguments come after a valid content folder, so the value under test is what
        // ends the start.
        arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
        // A start that fails leaves nothing in the player's home.
        const Outcome outcome
            = run_program_with(QM_QUILLMERE, arguments, "env -u XDG_CACHE_HOME -u XCOMPOSECACHE HOME='" + folder.string() + "'");
        EXPECT_EQ(outcome.status, 1) << each.arguments.back();
        // With the two cache variables unset and HOME pointing here, a cache folder left behind
        // would show up as .cache in this folder.
        EXPECT_FALSE(fs::exists(folder / ".cache")) << each.arguments.back();
        if (!each.error.empty())
            EXPECT_EQ(outcome.error_output, each.error);
        else
            EXPECT_TRUE(outcome.error_output.starts_with("Error: the CA in " + (folder / "missing.pem").string() + "\n"))
                << outcome.error_output;
    }
    fs::remove_all(folder);
}

TEST(Program, ContentErrorShowsBeforeTheKeyRefusal)
{
    const fs::path folder = fs::temp_directory_path() / fmt::format("qm-program-empty-{}", getpid());
    fs::create_directories(folder);
    // Two faults at once: a content folder with nothing in it and a key option. Only the content
    // fault may be told.
    const Outcome outcome = run_program_with(QM_QUILLMERE, { "--files", folder.string(), "--key", "k.json" });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.error_output.starts_with("Error: ")) << outcome.error_output;
    EXPECT_EQ(outcome.error_output.find("no CA to trust"), std::string::npos) << outcome.error_output;
    fs::remove_all(folder);
}

// The content loads while the window system starts: a content fault is
// still told before the options' and the trust's, and a start it ends
// takes back the cache folder it made for the window.
TEST(Program, ContentErrorEndsTheStartAndLeavesNothing)
{
    const fs::path folder = fs::temp_directory_path() / fmt::format("qm-program-no-content-{}", getpid());
    const fs::path content = folder / "content";
    fs::create_directories(content);
    // The same content error is expected alone, with a bad scale and with a key, which shows that
    // it is told ahead of both.
    const std::vector<std::string> extras[] = { {}, { "--scale", "9" }, { "--key", "k.json" } };
    for (const std::vector<std::string>& extra : extras) {
        std::vector<std::string> arguments = { "--files", content.string(), "--cfg", (folder / "config.kdl").string() };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const Outcome outcome
            = run_program_with(QM_QUILLMERE, arguments, "env -u XDG_CACHE_HOME -u XCOMPOSECACHE HOME='" + folder.string() + "'");
        EXPECT_EQ(outcome.status, 1);
        // The folder exists but is empty, so the message has to name the items.kdl inside it.
        EXPECT_TRUE(outcome.error_output.starts_with("Error: " + (content / "items.kdl").string() + ": ")) << outcome.error_output;
        EXPECT_FALSE(fs::exists(folder / ".cache"));
        EXPECT_FALSE(fs::exists(folder / "config.kdl"));
    }
    fs::remove_all(folder);
}

// A portable install writes its start-up error beside the program too.
TEST(Program, PortableInstallWritesTheErrorFile)
{
    const fs::path folder = fs::temp_directory_path() / fmt::format("qm-portable-{}", getpid());
    fs::create_directories(folder / "content");
    // The program is copied next to a content folder and started from there, so the error file is
    // looked for in the temporary folder and not in the build's.
    fs::copy_file(QM_QUILLMERE, folder / "quillmere");
    const Outcome outcome = run_program_with((folder / "quillmere").string(), { "--help" });
    EXPECT_EQ(outcome.status, 1);
    std::ifstream file(folder / "quillmere-error.txt");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file holds the bare message, without the "Error: " that standard error puts in front. A
    // file that was not written reads as empty text and fails here.
    EXPECT_EQ(text, std::string(usage_text) + "\n");
    fs::remove_all(folder);
}

} // namespace
} // namespace qm::client
