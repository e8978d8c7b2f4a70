// Parsing speed of a 10 MB document of item-like nodes: the shape of
// "items.kdl" and "appearances.kdl", which are read at every start.

#include "content/format/kdl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>

#include <fmt/format.h>
#include <malloc.h>

namespace {

// Time this thread spent on a core, in seconds: on a busy machine wall time
// would count the waits for a core as well.
double thread_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string generate_items(std::size_t size)
{
    std::string text = "// Generated item list.\n";
    static const char* const names[] = { "a sword", "a \\\"rusty\\\" helmet", "gold coin", "a torch", "a backpack" };
    for (unsigned id = 100; text.size() < size; ++id) {
        text += fmt::format("item {} name=\"{}\" weight={} price=0x{:x} {{\n", id, names[id % 5], id * 37 % 10000, id);
        text += "    flags take multi-use \"force-use\" #true\n";
        text += fmt::format("    attributes capacity={} light-color={} speed=(f32){}.5\n", id % 40, id % 216, id % 9);
        text += fmt::format("    appearance frames=1 {{ sprite {}; sprite {} }} // sprites\n", id * 4, id * 4 + 1);
        text += "}\n";
    }
    return text;
}

} // namespace

// An optional argument gives the document's size in bytes, so that a smaller
// one can be run under an instruction counter.
int main(int argc, char** argv)
{
    const std::size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const std::string text = generate_items(size);
    const double megabytes = double(text.size()) / 1e6;
    double first = 0;
    double best = 1e9;
    std::size_t nodes = 0;
    for (int round = 0; round < 10; ++round) {
        const double start = thread_seconds();
        auto document = qm::content::kdl::parse(text);
        const double seconds = thread_seconds() - start;
        if (!document) {
            std::fprintf(stderr, "kdl_parse: the generated document does not parse: %s\n",
                document.error().diagnostics.at(0).message.c_str());
            return 1;
        }
        nodes = document->nodes.size();
        if (round == 0) {
            first = seconds;
            // From now on freed pages stay with the process, so that the
            // later rounds time the parser rather than the kernel handing
            // out fresh pages.
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            mallopt(M_MMAP_THRESHOLD, 32 << 20);
        } else {
            best = std::min(best, seconds);
        }
    }
    // The first parse also pays for the pages the document takes from the
    // system, as the program does at start-up.
    std::printf("kdl parse %.1f MB (%zu items): %.0f MB/s first parse, %.0f MB/s on a warm heap (best of 9), per second on one core\n",
        megabytes, nodes, megabytes / first, megabytes / best);
    return 0;
}
