// qmtool blake3 FILE: the file's BLAKE3 digest in hexadecimal.

#include "content/blake3.h"
#include "content/hex.h"
#include "tools/qmtool/command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int run_blake3(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("blake3");
    const std::string path(arguments[0]);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "can't open %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    qm::content::Blake3Hasher hasher;
    std::vector<uint8_t> buffer(1 << 20);
    size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        hasher.update(std::span(buffer.data(), count));
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "reading %s: read error\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", qm::content::hex_text(hasher.finalize()).c_str());
    return 0;
}

const bool registered = qmtool::register_command({ "blake3", "FILE", "print the file's BLAKE3 digest", run_blake3 });

} // namespace
