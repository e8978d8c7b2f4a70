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

// The heap this program holds, counted at the allocator itself, so that the
// document's own blocks are measured whichever way the parser allocates them
// (operator new, or the C allocator directly).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

long long live_bytes = 0;
long long peak_bytes = 0;

void count_allocation(void* block)
{
    if (!block)
        return;
    live_bytes += static_cast<long long>(malloc_usable_size(block));
    peak_bytes = std::max(peak_bytes, live_bytes);
}

void count_release(void* block)
{
    if (block)
        live_bytes -= static_cast<long long>(malloc_usable_size(block));
}

} // namespace

extern "C" void* malloc(std::size_t size)
{
    void* const block = __libc_malloc(size);
    count_allocation(block);
    return block;
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    void* const block = __libc_calloc(count, size);
    count_allocation(block);
    return block;
}

extern "C" void* realloc(void* old, std::size_t size)
{
    count_release(old);
    void* const block = __libc_realloc(old, size);
    // A failed realloc keeps the old block.
    count_allocation(block ? block : (size ? old : nullptr));
    return block;
}

extern "C" void free(void* block)
{
    count_release(block);
    __libc_free(block);
}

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
    long long retained = 0;
    long long peak = 0;
    for (int round = 0; round < 10; ++round) {
        const long long before = live_bytes;
        peak_bytes = live_bytes;
        const double start = thread_seconds();
        auto document = qm::content::kdl::parse(text);
        const double seconds = thread_seconds() - start;
        if (round == 0) {
            retained = live_bytes - before;
            peak = peak_bytes - before;
        }
        if (!document) {
            std::fprintf(stderr, "kdl_parse: the generated document does not parse: %s\n",
                document.error().diagnostics.at(0).message.c_str());
            return 1;
        }
        nodes = document->nodes().size();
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
    std::printf("kdl document heap: %.1f MB kept (%.2f x the text), %.1f MB at the peak of the first parse\n",
        double(retained) / 1e6, double(retained) / double(text.size()), double(peak) / 1e6);
    return 0;
}
