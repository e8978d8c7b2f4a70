#pragma once
// The subcommands of qmtool. Each lives in a file of its own and registers
// itself at start-up, so adding one touches no shared list:
//
//     static const bool registered = qmtool::register_command({
//         "kdl", "FILE", "print a KDL document in canonical form", run_kdl });
//
// A subcommand gets its arguments after its name and returns the exit code.
// Output and exit codes are part of what tests rely on: keep them stable.

#include <span>
#include <string_view>

namespace qmtool {

using Arguments = std::span<const std::string_view>;

struct Command {
    std::string_view name;    // The word after "qmtool".
    std::string_view usage;   // Its arguments, for the usage text.
    std::string_view summary; // One line on what it does.
    int (*run)(Arguments);    // Returns the exit code.
};

bool register_command(const Command&);

// Prints "usage: qmtool NAME USAGE" to standard error and returns 2.
int usage_error(std::string_view name);

} // namespace qmtool
