// qmtool rec-list DIR: the recordings of a folder as the recordings dialog
// lists them, newest first: modification time (UTC), size in bytes, name.

#include "client-state/recording/file.h"
#include "tools/qmtool/command.h"

#include <cstdio>
#include <ctime>
#include <string>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace {

int run_rec_list(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("rec-list");
    for (const qm::state::RecordingListEntry& entry : qm::state::list_recordings(std::string(arguments[0]))) {
        const std::time_t modified = std::time_t(entry.modified);
        fmt::print("{:%Y-%m-%d %H:%M:%S}\t{}\t{}\n", fmt::gmtime(modified), entry.size, entry.name);
    }
    return 0;
}

const bool registered = qmtool::register_command(
    { "rec-list", "DIR", "list the recordings of a folder, newest first", run_rec_list });

} // namespace
