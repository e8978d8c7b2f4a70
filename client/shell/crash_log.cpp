#include "client/shell/crash_log.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace qm::client {

namespace {

// One per process: see the header for why this state is not passed around.
struct CrashLogState {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;   // Where reports are appended; none: standard error only.
    std::map<std::string, uint64_t> counts;       // Panics seen per place text ("file:line:column").
    std::string default_thread_name;              // The name a thread has when nobody named it.
};

CrashLogState& crash_log_state()
{
    static CrashLogState state;
    return state;
}

// A new thread inherits the name of the thread that made it, which for an
// unnamed thread is the program's own (what the kernel set from the file
// name at exec). That name, read from the main thread, is therefore what
// "never named" looks like.
std::string read_main_thread_name()
{
    std::ifstream file(fmt::format("/proc/self/task/{}/comm", ::getpid()));
    std::string name;
    std::getline(file, name);
    return name;
}

bool is_main_thread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

std::string time_stamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local {};
    ::localtime_r(&now, &local);
    return fmt::format("[{}-{:02}-{:02} {:02}:{:02}:{:02}]", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec);
}

// "module(mangled+offset) [address]" with the name demangled when it can be.
std::string describe_frame(const char* symbol)
{
    const std::string_view text(symbol);
    const size_t open = text.find('(');
    const size_t plus = text.find('+', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1)
        return std::string(text);
    const std::string mangled(text.substr(open + 1, plus - open - 1));
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !demangled)
        return std::string(text);
    return fmt::format("{} ({}{}", demangled.get(), text.substr(0, open), text.substr(plus));
}

// The reporting functions' own frames, which say nothing of where the
// failure was.
bool is_reporting_frame(std::string_view frame)
{
    for (const std::string_view name : { "report_panic", "qm::report_failure", "qm::panic(", "qm::check_failed" })
        if (frame.find(name) != std::string_view::npos)
            return true;
    return false;
}

// The frames above the reporting functions, one a line.
std::string capture_stack()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::string stack = "stack backtrace:\n";
    int shown = 0;
    // Frame 0 is this function and frame 1 the report, then come the
    // reporter and the raising functions.
    for (int index = 2; index < count; ++index) {
        const std::string frame = symbols ? describe_frame(symbols.get()[index]) : "?";
        if (shown == 0 && is_reporting_frame(frame))
            continue;
        stack += fmt::format("{:>4}: {}\n", shown++, frame);
    }
    return stack;
}

void write_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(size_t(written));
    }
}

bool is_power_of_two(uint64_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

void report(const std::string& place, std::string_view message) noexcept
{
    try {
        CrashLogState& state = crash_log_state();
        const std::lock_guard lock(state.mutex);
        const uint64_t seen = state.counts[place]++;
        std::string text;
        if (seen == 0) {
            text = fmt::format("{} panic on thread '{}' at {}: {}\n{}\n", time_stamp(), current_thread_name(), place,
                message, capture_stack());
        } else if (is_power_of_two(seen + 1)) {
            text = fmt::format("{} the panic at {} again ({} times now): {}\n", time_stamp(), place, seen + 1, message);
        } else {
            return;
        }
        write_all(STDERR_FILENO, text);
        if (state.path) {
            // Never created folders: a crash log whose folder is gone leaves
            // the report on standard error only. Nor followed links, nor
            // waited on FIFOs: the report goes only into a regular file of
            // that name, never into whatever one planted there points at.
            const int descriptor = ::open(state.path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
            if (descriptor >= 0) {
                struct stat opened {};
                if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode))
                    write_all(descriptor, text);
                ::close(descriptor);
            }
        }
    } catch (...) {
        // Out of memory while reporting: there is nothing better to do
        // than to let the failure go on unreported.
    }
}

[[noreturn]] void handle_terminate()
{
    std::string message = "terminate called without an exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const Panic&) {
            // Reported where it was raised.
            std::abort();
        } catch (const std::exception& exception) {
            message = fmt::format("an exception nobody caught: {}", exception.what());
        } catch (...) {
            message = "an exception nobody caught, of an unknown type";
        }
    }
    report("std::terminate", message);
    std::abort();
}

} // namespace

void set_crash_log(std::optional<std::filesystem::path> path)
{
    CrashLogState& state = crash_log_state();
    {
        const std::lock_guard lock(state.mutex);
        state.path = std::move(path);
        state.counts.clear();
        state.default_thread_name = read_main_thread_name();
    }
    set_panic_reporter(report_panic);
    std::set_terminate(handle_terminate);
}

void report_panic(const std::source_location& place, std::string_view message) noexcept
{
    std::string place_text;
    try {
        place_text = fmt::format("{}:{}:{}", place.file_name(), place.line(), place.column());
    } catch (...) {
        return;
    }
    report(place_text, message);
}

std::string current_thread_name()
{
    if (is_main_thread())
        return "main";
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0 || name[0] == '\0')
        return "?";
    // Read without the lock: the default name is written once, at start-up,
    // before other threads exist.
    const std::string& default_name = crash_log_state().default_thread_name;
    if (name == (default_name.empty() ? read_main_thread_name() : default_name))
        return "?";
    return name;
}

} // namespace qm::client
