#pragma once
// Internal failures: a broken invariant of our own code, on any thread.
//
// `QM_CHECK(condition)` guards an invariant in every build (unlike
// `assert`, which the optimised builds compile out, so that the program
// the player runs would go on with corrupt state and report nothing).
// `QM_PANIC("format", args...)` reports a failure that needs no condition:
// a thread that cannot start, a window that cannot be made. Both report
// the failure and then throw `Panic`, which unwinds the thread like any
// exception: a thread that catches it goes on (the render thread drops
// the frame), one that does not ends the program through
// `std::terminate`.
//
// The report itself belongs to the program: its shell installs a reporter
// (the crash log's, which adds the time, the thread and the stack and
// appends to the crash log). Until one is installed, and in programs that
// install none (the tools, the library tests), a failure is one line on
// standard error.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qm {

// What `QM_CHECK` and `QM_PANIC` throw once the report is out.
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

// Reports one failure at a place; must not throw.
using PanicReporter = void (*)(const std::source_location& place, std::string_view message) noexcept;

// Replaces the reporter for every thread; none puts back the one line on
// standard error.
void set_panic_reporter(PanicReporter);

// Reports through the reporter in force. Never throws.
void report_failure(const std::source_location& place, std::string_view message) noexcept;

// Reports, then throws `Panic` with the message.
[[noreturn]] void panic(const std::source_location& place, std::string message);

// What a failed `QM_CHECK` runs: the message names the condition.
[[noreturn]] void check_failed(const std::source_location& place, const char* condition);

} // namespace qm

// QM_PANIC("format", args...): reports an internal failure here and throws.
#define QM_PANIC(...) ::qm::panic(std::source_location::current(), fmt::format(__VA_ARGS__))

// QM_CHECK(condition): an invariant that holds in every build; when it does
// not, reports the failure here and throws.
#define QM_CHECK(condition)                                                                                            \
    do {                                                                                                               \
        if (!(condition)) [[unlikely]]                                                                                 \
            ::qm::check_failed(std::source_location::current(), #condition);                                           \
    } while (false)
