#pragma once
// External commands that tests run always end. A command left waiting (a
// tool blocked on a display server that a stopped program holds, a
// program under test halted by a sanitizer) would hold its test, and every
// test behind it, until the suite's own limit; under `with_time_limit` it
// is killed, with everything it started, and counts as failed.

#include <fmt/format.h>

#include <string>

namespace qm::types::testing {

// Enough for any of our tools under a sanitizer on a loaded machine.
inline constexpr int command_seconds = 120;

// `text` as one word of a POSIX shell.
inline std::string shell_word(const std::string& text)
{
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

// The shell command line `command` (redirections, pipes and variable
// assignments included), killed after `seconds` with its whole process
// group: its exit status is then 124, or 137 when it ignored the first
// signal.
inline std::string with_time_limit(const std::string& command, int seconds = command_seconds)
{
    // exec: the shell that system(3) or popen(3) starts becomes timeout(1)
    // instead of waiting for it, one process start less a command.
    return fmt::format("exec timeout -k 5 {} sh -c {}", seconds, shell_word(command));
}

} // namespace qm::types::testing
