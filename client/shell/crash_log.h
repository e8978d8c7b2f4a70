#pragma once
// The panic hook: how an internal failure (a broken invariant of our own)
// is reported, on any thread.
//
// `QM_PANIC("…", args…)` reports the failure and then throws `Panic`, which
// unwinds the thread like any exception: a thread that catches it goes on,
// one that does not ends the program through `std::terminate`. The report
// carries the local time, the thread's name, the source place and the
// message; the first report of a place also carries the call stack. A place
// that fails again is counted, and reported again only when its count
// reaches a power of two (2, 4, 8, ...), so that a failure in the per-frame
// path cannot flood the log.
//
// Reports go to standard error and are appended to the crash log, whose
// path start-up sets once it knows where the settings file lives. Before
// that, reports go to standard error only. The report state is one per
// process (a panic can come from any thread and from code that holds no
// reference to the shell), behind a mutex, so two reports never interleave
// and the counts stay exact.
//
// `set_crash_log` also puts a terminate handler in place: an exception that
// nobody catches is reported the same way before the program aborts.
// Programs that want the call stacks readable link with -rdynamic.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qm::client {

// What `QM_PANIC` throws once the report is out.
class Panic : public std::exception {
public:
    explicit Panic(std::string message)
        : m_message(std::move(message))
    {
    }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Sets where reports are appended ("quillmere-crash.log" beside the settings
// file); none keeps them on standard error only. Also installs the
// terminate handler and clears the repeat counts. Called once by start-up.
void set_crash_log(std::optional<std::filesystem::path> path);

// Reports a failure at `place` (the report itself: counting, time stamp,
// stack, standard error and the crash log). Never throws.
void report_panic(const std::source_location& place, std::string_view message) noexcept;

// Reports, then throws `Panic` with the message.
[[noreturn]] void panic(const std::source_location& place, std::string message);

// The name reports give the calling thread: its own name, "main" for the
// main thread, "?" for a thread that was never named.
std::string current_thread_name();

} // namespace qm::client

// QM_PANIC("format", args...): reports an internal failure here and throws.
#define QM_PANIC(...) ::qm::client::panic(std::source_location::current(), fmt::format(__VA_ARGS__))
