/*
 * Makes panics and uncaught exceptions happen in forked children and checks the text they leave on
 * standard error and in the crash log. A test names a log in a temporary folder, forks a child
 * that calls set_crash_log before it fails, and reads the files once the child has been waited
 * for. The fork lets a test end in an abort, and keeps the log setting and the redirected standard
 * error out of the test process. Reports are matched by regular expressions built on one timestamp
 * pattern.
 */
#include "client/shell/crash_log.h"
#include "content/tests/support.h"
#include "render/scaling.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace qm::client;
using qm::content::testing::TempFolder;

// Outside the anonymous namespace, so that the exported symbol shows in the
// reported call stack by name.
[[gnu::noinline]] void crash_log_test_fail_at_one_place(int round)
{
    // All calls panic at this one source position while the message changes with the round, so the
    // rounds count as repeats by place and not by text.
    QM_PANIC("broken {} of 10", round);
}

namespace {

// A file that cannot be opened gives an empty string, so a missing log fails the caller's match.
std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs `body` in a child process whose standard error goes to a file; gives
// the child's wait status.
int run_in_child(const std::filesystem::path& standard_error, const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // O_TRUNC is needed where a test runs two children on the same path, or text of the first
        // could pass for the second's.
        const int descriptor = ::open(standard_error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(descriptor, STDERR_FILENO);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Runs `body` on a new thread, named when a name is given, and catches
// its panic there.
void run_on_thread(const char* name, const std::function<void()>& body)
{
    std::thread worker([&] {
        if (name)
            ::pthread_setname_np(::pthread_self(), name);
        // Only Panic stops here; another exception would leave the thread function and end the
        // child through std::terminate.
        try {
            body();
        } catch (const Panic&) {
        }
    });
    worker.join();
}

const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])";

} // namespace

TEST(CrashLog, RepeatsAreReportedAtPowersOfTwoWithTheStackOnlyFirst)
{
    TempFolder folder;
    const auto log = folder.path() / "quillmere-crash.log";
    const auto standard_error = folder.path() / "stderr";
    const int status = run_in_child(standard_error, [&] {
        set_crash_log(log);
        for (int round = 1; round <= 10; ++round) {
            try {
                crash_log_test_fail_at_one_place(round);
            } catch (const Panic& panic) {
                // The child cannot pass a test failure to the parent, so a wrong message becomes
                // exit code 3, which the parent's assertion prints as wait status 3 * 256 = 768.
                if (panic.what() != "broken " + std::to_string(round) + " of 10")
                    ::_exit(3);
            }
        }
        run_on_thread(nullptr, [] { QM_PANIC("on a worker"); });
        run_on_thread("render", [] { QM_PANIC("on the {} thread", "render"); });
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string reports = read_text(standard_error);
    EXPECT_EQ(read_text(log), reports);

    // stamp has no group of its own, so the place is group 1 in all the patterns below.
    const std::string place = R"(([^ ]*crash_log_test\.cpp:\d+:\d+))";
    const std::regex first("^" + stamp + " panic on thread 'main' at " + place
        + ": broken 1 of 10\nstack backtrace:\n( *\\d+: .*\n)+\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(reports, match, first)) << reports;
    const std::string first_place = match[1];
    EXPECT_NE(match.str(0).find("crash_log_test_fail_at_one_place"), std::string::npos) << match.str(0);
    std::string rest = match.suffix();

    // Each pattern is tried on what follows the previous match, so a stack or an extra report
    // between two counts fails the next search.
    for (const int count : { 2, 4, 8 }) {
        const std::regex again("^" + stamp + " the panic at " + place + " again \\(" + std::to_string(count)
            + " times now\\): broken " + std::to_string(count) + " of 10\n");
        ASSERT_TRUE(std::regex_search(rest, match, again)) << rest;
        EXPECT_EQ(match.str(1), first_place);
        // match points into the old rest, so its suffix is turned into a string of its own before
        // rest is replaced.
        rest = match.suffix();
    }

    // Other places count on their own, each starting with the full report.
    const std::regex unnamed("^" + stamp + " panic on thread '\\?' at " + place + ": on a worker\nstack backtrace:\n");
    ASSERT_TRUE(std::regex_search(rest, match, unnamed)) << rest;
    EXPECT_NE(match.str(1), first_place);
    // No ^ here, since the unnamed thread's report still stands in front of this one.
    const std::regex named(stamp + " panic on thread 'render' at " + place + ": on the render thread\n");
    EXPECT_TRUE(std::regex_search(rest, match, named)) << rest;
    // Ten rounds never reach 16, and 3 is no power of two.
    EXPECT_EQ(reports.find("again (16"), std::string::npos);
    EXPECT_EQ(reports.find(" 3 times"), std::string::npos);
}

TEST(CrashLog, ReportsAppendToAnExistingLog)
{
    TempFolder folder;
    const auto log = folder.path() / "quillmere-crash.log";
    // The temporary stream closes at the end of the statement, so the old text is in the file
    // before the fork.
    std::ofstream(log) << "an older report\n";
    const int status = run_in_child(folder.path() / "stderr", [&] {
        set_crash_log(log);
        run_on_thread("draw-1", [] { QM_PANIC("once"); });
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::string text = read_text(log);
    // rfind from position 0 can match only at the very start: the old line is kept and a new stamp
    // follows at once.
    EXPECT_EQ(text.rfind("an older report\n[", 0), 0u) << text;
    EXPECT_NE(text.find("panic on thread 'draw-1'"), std::string::npos) << text;
}

TEST(CrashLog, LogInAMissingFolderLeavesTheReportOnStandardErrorOnly)
{
    TempFolder folder;
    const auto missing = folder.path() / "gone";
    const auto standard_error = folder.path() / "stderr";
    const int status = run_in_child(standard_error, [&] {
        set_crash_log(missing / "quillmere-crash.log");
        run_on_thread(nullptr, [] { QM_PANIC("nowhere to log"); });
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(read_text(standard_error).find("nowhere to log"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Whatever is planted under the log's name, the report reaches standard
// error and nothing else: a link's target is left as it was, and a FIFO
// nobody reads does not hold the report.
TEST(CrashLog, ALinkOrAFifoInPlaceOfTheLogIsNotWrittenThrough)
{
    TempFolder folder;
    const auto outside = folder.path() / "outside";
    std::ofstream(outside) << "keep";
    const auto linked = folder.path() / "linked.log";
    std::filesystem::create_symlink(outside, linked);
    const auto fifo = folder.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& log : { linked, fifo }) {
        const auto standard_error = folder.path() / "stderr";
        // Opening a FIFO for writing may block until a reader comes; the alarm then kills the
        // child after 20 seconds, and the status check fails instead of the test hanging.
        const int status = run_in_child(standard_error, [&] {
            ::alarm(20);
            set_crash_log(log);
            run_on_thread(nullptr, [] { QM_PANIC("planted"); });
        });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log << ": " << status;
        EXPECT_NE(read_text(standard_error).find("planted"), std::string::npos) << log;
    }
    EXPECT_EQ(read_text(outside), "keep");
}

TEST(CrashLog, AnExceptionNobodyCatchesIsReportedBeforeTheAbort)
{
    TempFolder folder;
    const auto log = folder.path() / "quillmere-crash.log";
    const int status = run_in_child(folder.path() / "stderr", [&] {
        set_crash_log(log);
        // The exception leaves the thread function, so std::terminate runs on the worker and join
        // never returns.
        std::thread([] { throw std::runtime_error("out of cheese"); }).join();
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    const std::regex report(
        "^" + stamp + " panic on thread '\\?' at std::terminate: an exception nobody caught: out of cheese\n");
    const std::string text = read_text(log);
    EXPECT_TRUE(std::regex_search(text, report)) << text;
}

TEST(CrashLog, AnUncaughtPanicIsReportedOnce)
{
    TempFolder folder;
    const auto log = folder.path() / "quillmere-crash.log";
    const int status = run_in_child(folder.path() / "stderr", [&] {
        set_crash_log(log);
        // The panic is reported where it is raised and then escapes the thread; the termination
        // that follows must not add a second entry.
        std::thread([] { crash_log_test_fail_at_one_place(1); }).join();
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    const std::string text = read_text(log);
    EXPECT_NE(text.find("broken 1 of 10"), std::string::npos) << text;
    EXPECT_EQ(text.find("std::terminate"), std::string::npos) << text;
}

// A library's invariant holds in the optimised builds too, and its failure
// reaches the crash log through the program's reporter.
TEST(CrashLog, ABrokenInvariantOfALibraryIsReported)
{
    TempFolder folder;
    const auto log = folder.path() / "quillmere-crash.log";
    const int status = run_in_child(folder.path() / "stderr", [&] {
        // noexcept ends the child in std::terminate; otherwise the panic would travel up into the
        // test framework copied by the fork.
        set_crash_log(log);
        // A negative source length, and nobody to catch the panic (as in
        // the program, where no handler waits for it).
        []() noexcept { (void)qm::render::scale_axis_table(-1, 10, 0, 10); }();
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    // Frame 0 may be either of two functions, but not one of the reporter's own.
    const std::regex report("^" + stamp
        + R"( panic on thread 'main' at [^ ]*render/scaling\.cpp:\d+:\d+: the invariant source_length >= 0 does not hold
stack backtrace:
 +0: [^\n]*qm::render::(fill|scale)_axis_table)");
    const std::string text = read_text(log);
    EXPECT_TRUE(std::regex_search(text, report)) << text;
    EXPECT_EQ(text.find("std::terminate"), std::string::npos) << text; // Reported once, where it broke.
}
