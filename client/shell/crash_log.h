#pragma once
// The panic hook: how an internal failure (a broken invariant of our own,
// a thread that cannot start or dies, a window that cannot be made) is
// reported, on any thread.
//
// The failures themselves are raised with `QM_CHECK` and `QM_PANIC`
// (types/panic.h), in every library; `set_crash_log` makes this module
// their reporter. The report carries the local time, the thread's name,
// the source place and the message; the first report of a place also
// carries the call stack. A place that fails again is counted, and
// reported again only when its count reaches a power of two (2, 4, 8,
// ...), so that a failure in the per-frame path cannot flood the log.
//
// Reports go to standard error and are appended to the crash log, whose
// path start-up sets once it knows where the settings file lives. Before
// that, reports go to standard error only. The report state is one per
// process (a panic can come from any thread and from code that holds no
// reference to the shell), behind a mutex, so two reports never interleave
// and the counts stay exact.
//
// `set_crash_log` also puts a terminate handler in place: an exception that
// nobody catches (a thread that dies of it) is reported the same way
// before the program aborts. Programs that want the call stacks readable
// link with -rdynamic.

#include "types/panic.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qm::client {

using qm::Panic;

// Sets where reports are appended ("quillmere-crash.log" beside the settings
// file); none keeps them on standard error only. Also makes `report_panic`
// the reporter of `QM_CHECK` and `QM_PANIC`, installs the terminate
// handler and clears the repeat counts. Called once by start-up.
void set_crash_log(std::optional<std::filesystem::path> path);

// Reports a failure at `place` (the report itself: counting, time stamp,
// stack, standard error and the crash log). Never throws.
void report_panic(const std::source_location& place, std::string_view message) noexcept;

// The name reports give the calling thread: its own name, "main" for the
// main thread, "?" for a thread that was never named.
std::string current_thread_name();

} // namespace qm::client
