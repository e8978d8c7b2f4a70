#pragma once
// The program entry: start-up from the command line to the window's event
// loop, and the report of a start-up failure.
//
// `run_program` ignores SIGPIPE (a peer that closes its socket must give an
// error value, not end the program), finds out whether the install is
// portable, runs `start`, and turns a failure into "Error: " and the
// error's long form on standard error, the same text in
// "quillmere-error.txt" beside a portable executable, and status 1.

#include "client/shell/startup.h"
#include "types/error.h"

#include <string>
#include <vector>

namespace qm::client {

// Everything from the command line to the end of the event loop.
[[nodiscard]] Status start(std::vector<std::string> command_line, const std::optional<PortableInstall>&);

// The whole program; returns the exit status.
int run_program(int argc, char** argv);

} // namespace qm::client
