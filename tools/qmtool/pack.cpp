// qmtool pack DIR OUT: builds a content pack from a content directory. Every
// regular file below DIR goes in under its path relative to DIR, with "/"
// between folders; links to folders are not followed, and links to anything
// but a regular file are skipped with a note on standard error.

#include "content/files.h"
#include "content/store.h"
#include "protocol/wire.h"
#include "tools/qmtool/command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

int run_pack(qmtool::Arguments arguments)
{
    if (arguments.size() != 2)
        return qmtool::usage_error("pack");
    const std::filesystem::path folder(arguments[0]);
    const std::filesystem::path output(arguments[1]);

    std::vector<std::pair<std::string, std::filesystem::path>> files;
    std::error_code error;
    // Links to folders are never followed (a link back up would make the
    // walk endless); a link to a regular file goes in as that file. Every
    // other link is left out, and said so.
    for (std::filesystem::recursive_directory_iterator walk(folder, error), end; !error && walk != end;
         walk.increment(error)) {
        std::error_code status_error;
        const bool link = walk->is_symlink(status_error);
        const bool regular_file = walk->is_regular_file(status_error);
        if (!regular_file) {
            if (link)
                std::fprintf(stderr, "pack: skipping %s: a link to %s\n", walk->path().c_str(),
                    walk->is_directory(status_error) ? "a folder" : "something other than a file");
            continue;
        }
        const std::string name = walk->path().lexically_relative(folder).generic_string();
        if (!qm::protocol::is_valid_utf8(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()))) {
            std::fprintf(stderr, "pack: a file name that is not UTF-8: %s\n", name.c_str());
            return 1;
        }
        files.emplace_back(name, walk->path());
    }
    if (error) {
        std::fprintf(stderr, "reading %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());

    qm::protocol::WireWriter table;
    table.write_count(files.size());
    for (const auto& [name, path] : files) {
        const auto bytes = qm::content::read_file_bytes(path);
        if (!bytes) {
            std::fprintf(stderr, "reading %s: %s\n", path.c_str(), bytes.error().text().c_str());
            return 1;
        }
        table.write_string(name);
        table.write_bytes(*bytes);
    }
    const std::vector<uint8_t> pack = qm::content::seal_pack(table.bytes());
    const auto written = qm::content::write_file_replacing(output, pack);
    if (!written) {
        std::fprintf(stderr, "writing %s: %s\n", output.c_str(), written.error().text().c_str());
        return 1;
    }
    return 0;
}

const bool registered_pack
    = qmtool::register_command({ "pack", "DIR OUT", "build a content pack from a content directory", run_pack });

} // namespace
