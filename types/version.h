#pragma once
// The program's version, one text for every program of the project (the
// client, qmtool, make-content), so that `--version` and crash logs agree.
// It comes from the version in the top-level CMakeLists.txt.

#include <string_view>

namespace qm {

// "MAJOR.MINOR.PATCH", as CMake's project version has it.
std::string_view program_version();

} // namespace qm
