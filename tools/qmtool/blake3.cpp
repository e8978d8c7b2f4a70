// qmtool blake3 FILE: the file's BLAKE3 digest in hexadecimal.

#include "content/blake3.h"
#include "content/hex.h"
#include "tools/qmtool/command.h"
#include "types/files.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int run_blake3(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("blake3");
    const std::string path(arguments[0]);
    // The digest is taken as the file streams by, so no size is too large,
    // but only a regular file has an end to reach.
    const auto file = qm::open_regular_file(path, std::numeric_limits<uint64_t>::max());
    if (!file) {
        std::fprintf(stderr, "can't open %s: %s\n", path.c_str(), file.error().text().c_str());
        return 1;
    }
    qm::content::Blake3Hasher hasher;
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(file->descriptor(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            std::fprintf(stderr, "reading %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        if (count == 0)
            break;
        hasher.update(std::span(buffer.data(), size_t(count)));
    }
    std::printf("%s\n", qm::content::hex_text(hasher.finalize()).c_str());
    return 0;
}

const bool registered_blake3 = qmtool::register_command({ "blake3", "FILE", "print the file's BLAKE3 digest", run_blake3 });

} // namespace
