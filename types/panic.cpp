/*
 * Sends failures to one reporter for the whole process, held in an atomic so that one thread can
 * replace it while others report. A panic reports first and throws afterwards, so the report is
 * out before the stack unwinds.
 */
#include "types/panic.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qm {

namespace {

void report_on_standard_error(const std::source_location& place, std::string_view message) noexcept
{
    try {
        const std::string line
            = fmt::format("panic at {}:{}:{}: {}\n", place.file_name(), place.line(), place.column(), message);
        std::string_view rest = line;
        while (!rest.empty()) {
            const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
            // A signal that came before anything was written is no failure: try again.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            // write may take only part of the line; the loop sends the rest.
            rest.remove_prefix(size_t(written));
        }
    } catch (...) {
        // Out of memory while formatting: the failure goes on unreported.
    }
}

std::atomic<PanicReporter> reporter { report_on_standard_error };

} // namespace

void set_panic_reporter(PanicReporter installed)
{
    // The stored pointer is never null, so report_failure calls it unchecked.
    reporter.store(installed ? installed : report_on_standard_error);
}

void report_failure(const std::source_location& place, std::string_view message) noexcept
{
    reporter.load()(place, message);
}

void panic(const std::source_location& place, std::string message)
{
    report_failure(place, message);
    throw Panic(std::move(message));
}

void check_failed(const std::source_location& place, const char* condition)
{
    panic(place, fmt::format("the invariant {} does not hold", condition));
}

} // namespace qm
