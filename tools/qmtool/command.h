#pragma once
// The subcommands of qmtool. Each lives in a file of its own and registers
// itself at start-up, so adding one touches no shared list:
//
//     static const bool registered_kdl = qmtool::register_command({
//         "kdl", "FILE", "print a KDL document in canonical form", run_kdl });
//
// The files compile in groups (tools/CMakeLists.txt), so their file-local
// names carry the subcommand's, as `registered_kdl` does.
//
// A subcommand gets its arguments after its name and returns the exit code.
// Output and exit codes are part of what tests rely on: keep them stable.
//
// Every subcommand behaves alike, and main.cpp does the common part, so a new
// subcommand gets it without a line of its own:
// - `qmtool NAME --help` (or `-h` first) prints the usage, the summary and
//   the details to standard output and exits 0; the subcommand never runs.
// - A usage error (`usage_error`) prints the usage line to standard error
//   and exits 2.
// - A failure (`failure`) prints one line to standard error that names the
//   file or the peer, and exits 1.

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qmtool {

using Arguments = std::span<const std::string_view>;

// The exit codes of every subcommand.
inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1; // The work failed: a file, a peer, a value.
inline constexpr int exit_usage = 2;   // The command line was wrong.

struct Command {
    std::string_view name;         // The word after "qmtool".
    std::string_view usage;        // Its arguments, for the usage text.
    std::string_view summary;      // One line on what it does.
    int (*run)(Arguments);         // Returns the exit code.
    std::string_view details = {}; // More lines for `--help` (options, output, exit codes), each ending in "\n".
};

bool register_command(const Command&);

// Prints "usage: qmtool NAME USAGE" to standard error and returns 2.
int usage_error(std::string_view name);

// The build tree's generated content beside the program's folder (bin/..
// /content), where the drawing subcommands look when no --content is given.
std::filesystem::path default_content_folder();

// Prints the formatted text and a line end to standard error and returns 1.
// The text names what failed ("reading FILE: ...", "HOST:PORT: ...").
template<typename... Values>
int failure(fmt::format_string<Values...> format, Values&&... values)
{
    std::string line = fmt::format(format, std::forward<Values>(values)...);
    line += '\n';
    std::fputs(line.c_str(), stderr);
    return exit_failure;
}

} // namespace qmtool
