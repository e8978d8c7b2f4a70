// The command-line programs behave alike: help on standard output with exit
// code 0, a usage error on standard error with 2, a failure as one line on
// standard error naming the file with 1. These run the real programs.

#include "types/tests/commands.h"
#include "types/tests/temp_folder.h"
#include "types/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the built programs through the shell in a temporary folder and checks their exit codes and
// both output streams. Every run goes through run(), which captures the streams in files, reads
// them into this struct and deletes them, so that the folder afterwards holds only what the
// program left there. The qmtool tests use a thin wrapper around it, and one of them takes the
// subcommands to try from the program's own help text.
struct ProgramRun {
    // Stays -1 when there is no exit code to report, which none of the expected values 0, 1 and 2
    // can match.
    int exit_code = -1;
    std::string output; // Standard output.
    std::string errors; // Standard error.
};

using qm::types::testing::TempFolder;

// A file that can't be opened reads as empty text, so a run that never got as far as creating its
// capture files shows empty streams and is told apart by its exit code.
std::string read_whole(const std::filesystem::path& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        // fread returns 0 at the end of the file and on an error alike, so either ends the loop.
        while (const size_t count = std::fread(buffer, 1, sizeof buffer, file))
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

// Runs PROGRAM ARGUMENTS (shell words) in `folder`, input from /dev/null.
// The shell execs the program rather than waiting for it: one process
// start less for each of the many runs here.
ProgramRun run(const std::filesystem::path& folder, const std::string& program, const std::string& arguments)
{
    // The redirections take effect after the cd, so the capture files land in `folder`. The
    // arguments are not quoted: "kdl a b" becomes three words, and a path passed in them must hold
    // no blanks or shell characters.
    const std::string command = "cd '" + folder.string() + "' && exec " + program + " " + arguments
        + " </dev/null >.stdout 2>.stderr";
    const int status = std::system(qm::types::testing::with_time_limit(command).c_str());
    ProgramRun result;
    // system() returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
    // and WEXITSTATUS extracts the 2. A process ended by a signal has no exit code and gives -1.
    result.exit_code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = read_whole(folder / ".stdout");
    result.errors = read_whole(folder / ".stderr");
    // Tests look at the folder's contents after a run, for instance that it is still empty, so the
    // captures must not stay behind.
    std::filesystem::remove(folder / ".stdout");
    std::filesystem::remove(folder / ".stderr");
    return result;
}

ProgramRun qmtool(const TempFolder& scratch, const std::string& arguments)
{
    return run(scratch.path(), QM_QMTOOL, arguments);
}

// The subcommand names from the program's own list, so a new subcommand is
// covered without an edit here.
std::vector<std::string> subcommands(const TempFolder& scratch)
{
    std::vector<std::string> names;
    std::istringstream lines(qmtool(scratch, "--help").output);
    std::string line;
    // Indented lines count only after the "commands:" line, so earlier parts of the help text
    // can't be taken for subcommands.
    bool listing = false;
    while (std::getline(lines, line)) {
        if (line == "commands:")
            listing = true;
        else if (listing && line.starts_with("  ") && !line.starts_with("   "))
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

// Counts newlines, so a message that lacks its final newline counts as 0 lines and fails a check
// for one.
size_t line_count(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(Qmtool, HelpGoesToStandardOutput)
{
    const TempFolder scratch;
    for (const char* asking : { "--help", "-h", "help" }) {
        const ProgramRun help = qmtool(scratch, asking);
        EXPECT_EQ(help.exit_code, 0) << asking;
        EXPECT_TRUE(help.output.starts_with("usage: qmtool COMMAND")) << asking << ": " << help.output;
        EXPECT_EQ(help.errors, "") << asking;
    }
    // With nothing to do, the same usage is a usage error.
    const ProgramRun bare = qmtool(scratch, "");
    EXPECT_EQ(bare.exit_code, 2);
    EXPECT_EQ(bare.output, "");
    // The two texts must be identical; only the stream and the exit code differ.
    EXPECT_EQ(bare.errors, qmtool(scratch, "--help").output);
}

TEST(Qmtool, EverySubcommandHasHelp)
{
    const TempFolder scratch;
    const std::vector<std::string> names = subcommands(scratch);
    // Without a lower bound, a change in the help's layout that left the list empty would let the
    // loop below pass without checking anything.
    ASSERT_GE(names.size(), 13u);
    for (const std::string& name : names) {
        // The last form puts a stray argument first: a request for help must win over whatever
        // else is on the line.
        for (const std::string asking : { " --help", " -h", " x --help" }) {
            const ProgramRun help = qmtool(scratch, name + asking);
            EXPECT_EQ(help.exit_code, 0) << name << asking;
            // The space after the name makes sure the whole name was printed, not just the start
            // of a longer one.
            EXPECT_TRUE(help.output.starts_with("usage: qmtool " + name + " ")) << name << asking << ": " << help.output;
            EXPECT_EQ(help.errors, "") << name << asking;
        }
        EXPECT_EQ(qmtool(scratch, "help " + name).output, qmtool(scratch, name + " --help").output) << name;
    }
}

TEST(Qmtool, UsageErrorsGoToStandardErrorWithExitTwo)
{
    const TempFolder scratch;
    // `errors` is only the beginning of the expected text, as more help may follow the usage line.
    const struct {
        const char* arguments;
        const char* errors;
    } cases[] = {
        { "no-such-command", "qmtool: unknown command `no-such-command`\n" },
        { "--no-such-option", "qmtool: unknown option `--no-such-option`\n" },
        { "kdl", "usage: qmtool kdl FILE\n" },
        { "kdl a b", "usage: qmtool kdl FILE\n" },
        { "rec-list", "usage: qmtool rec-list DIR\n" },
        { "apply-patch - a notanumber b", "usage: qmtool apply-patch OLD|- PATCH LIMIT OUT\n" },
        { "verify-release a b 12", "the key must be 64 hexadecimal digits\nusage: qmtool verify-release LIST SIG KEYHEX\n" },
        { "render --bogus a b", "usage: qmtool render [--content DIR] LIST OUT.png\n" },
    };
    for (const auto& c : cases) {
        const ProgramRun run = qmtool(scratch, c.arguments);
        EXPECT_EQ(run.exit_code, 2) << c.arguments;
        EXPECT_EQ(run.output, "") << c.arguments;
        // In the verify-release case neither `a` nor `b` exists, yet the complaint is about the
        // key: "12" is one byte instead of 32, and the key is checked before any file is opened.
        EXPECT_TRUE(run.errors.starts_with(c.errors)) << c.arguments << ": " << run.errors;
    }
}

// Each subcommand given a file or folder that isn't there: exit 1, nothing
// on standard output, one line on standard error that names it.
TEST(Qmtool, FailuresNameTheFileOnOneLine)
{
    const TempFolder scratch;
    const std::string missing = (scratch.path() / "missing").string();
    // 64 hexadecimal digits pass the key's length check, so verify-release gets as far as reading
    // the missing list.
    const std::string key(64, 'a');
    const std::string cases[] = {
        "kdl " + missing,
        "blake3 " + missing,
        "content-info " + missing,
        "world " + missing,
        "rec-dump " + missing,
        "rec-list " + missing,
        "verify-release " + missing + " " + missing + " " + key,
        "render " + missing + " out.png",
        "apply-patch - " + missing + " 100 out",
        "pack " + missing + " out.dat",
        "replay " + missing + " --at 0 out.png",
    };
    for (const std::string& arguments : cases) {
        const ProgramRun run = qmtool(scratch, arguments);
        EXPECT_EQ(run.exit_code, 1) << arguments;
        EXPECT_EQ(run.output, "") << arguments;
        EXPECT_EQ(line_count(run.errors), 1u) << arguments << ": " << run.errors;
        // The full path has to appear in the message, exactly as it was given.
        EXPECT_NE(run.errors.find(missing), std::string::npos) << arguments << ": " << run.errors;
    }
}

TEST(Qmtool, EmptyRecordingFolderListsNothing)
{
    const TempFolder scratch;
    // The capture files of this very run lie in the listed folder, so the empty output also shows
    // that files other than recordings are left out.
    const ProgramRun run = qmtool(scratch, "rec-list .");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

TEST(CommandLine, VersionOnStandardOutput)
{
    const TempFolder scratch;
    const std::string version(qm::program_version());
    // The version may hold only digits and dots.
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    const ProgramRun tool = qmtool(scratch, "--version");
    EXPECT_EQ(tool.exit_code, 0);
    EXPECT_EQ(tool.output, "qmtool " + version + "\n");
    const ProgramRun generator = run(scratch.path(), QM_MAKE_CONTENT, "--version");
    EXPECT_EQ(generator.exit_code, 0);
    EXPECT_EQ(generator.output, "make-content " + version + "\n");
    const ProgramRun server = run(scratch.path(), QM_PRACTICE_SERVER, "--version");
    EXPECT_EQ(server.exit_code, 0);
    EXPECT_EQ(server.output, "practice-server " + version + "\n");
    EXPECT_EQ(server.errors, "");
}

TEST(MakeContent, RefusesOptionsItDoesNotKnow)
{
    const TempFolder scratch;
    const ProgramRun help = run(scratch.path(), QM_MAKE_CONTENT, "--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.output.starts_with("usage: make-content ")) << help.output;
    EXPECT_EQ(help.errors, "");
    // The empty string runs the program with no arguments at all, and a lone "--" ends the options
    // without naming a folder; both are refused, as are two folders.
    for (const char* arguments : { "--bogus", "-x", "", "a b", "--" }) {
        const ProgramRun refused = run(scratch.path(), QM_MAKE_CONTENT, arguments);
        EXPECT_EQ(refused.exit_code, 2) << arguments;
        EXPECT_EQ(refused.output, "") << arguments;
        // Searched for anywhere in the text, since a message about the argument may come before
        // the usage.
        EXPECT_NE(refused.errors.find("usage: make-content"), std::string::npos) << arguments;
    }
    // Nothing was written under any of those names.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    // "--" lets a folder's name start with a dash.
    const ProgramRun dashed = run(scratch.path(), QM_MAKE_CONTENT, "-- -content");
    EXPECT_EQ(dashed.exit_code, 0) << dashed.errors;
    // The manifest shows that the content was really written to the folder with the dash, beyond
    // the program exiting with 0.
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "-content" / "manifest.kdl"));
}
