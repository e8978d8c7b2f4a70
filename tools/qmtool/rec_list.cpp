// qmtool rec-list DIR: the recordings of a folder as the recordings dialog
// lists them, newest first: modification time (UTC), size in bytes, name,
// and for a damaged recording how many of its bytes play. A folder that
// isn't there or can't be read is a failure (exit 1); an empty folder lists
// nothing (exit 0).

#include "client-state/recording/file.h"
#include "tools/qmtool/command.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace {

int run_rec_list(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("rec-list");
    const std::filesystem::path folder(arguments[0]);
    // The listing itself treats an unreadable folder as empty, as the
    // recordings dialog wants; here the user named a folder, so say why.
    std::error_code error;
    std::filesystem::directory_iterator check(folder, error);
    if (error)
        return qmtool::failure("reading {}: {}", folder.string(), error.message());
    for (const qm::state::RecordingListEntry& entry : qm::state::list_recordings(folder)) {
        const std::time_t modified = std::time_t(entry.modified);
        if (entry.readable_size)
            fmt::print("{:%Y-%m-%d %H:%M:%S}\t{}\t{}\tdamaged: {} bytes play\n", fmt::gmtime(modified), entry.size,
                entry.name, *entry.readable_size);
        else
            fmt::print("{:%Y-%m-%d %H:%M:%S}\t{}\t{}\n", fmt::gmtime(modified), entry.size, entry.name);
    }
    return 0;
}

const bool registered_rec_list = qmtool::register_command(
    { "rec-list", "DIR", "list the recordings of a folder, newest first", run_rec_list });

} // namespace
