// Parsing speed of a 10 MB document of item-like nodes: the shape of
// "items.kdl" and "appearances.kdl", which are read at every start.

#include "content/format/kdl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <time.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <malloc.h>

// The heap this program holds, counted at the allocator itself, so that the
// document's own blocks are measured whichever way the parser allocates them
// (operator new, or the C allocator directly).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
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

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    void* const block = __libc_memalign(alignment, size);
    count_allocation(block);
    return block;
}

extern "C" void* memalign(std::size_t alignment, std::size_t size)
{
    return aligned_alloc(alignment, size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* const block = aligned_alloc(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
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

// One process's measurements.
struct Run {
    double first_seconds = 0;  // The first parse, on the fresh process's heap.
    double warm_seconds = 0;   // The best of the later parses.
    long long retained = 0;    // Heap the first document keeps.
    long long peak = 0;        // Heap at the peak of the first parse.
    long faults = 0;           // Page faults taken during the first parse.
    std::size_t nodes = 0;
    std::size_t text_size = 0;
};

long thread_page_faults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Parses the text ten times in this process: the first parse pays for the
// pages the document takes from the system, as the program does at
// start-up; the later ones find them in the heap.
bool measure(std::size_t size, Run& run)
{
    const std::string text = generate_items(size);
    run.text_size = text.size();
    run.warm_seconds = 1e9;
    for (int round = 0; round < 10; ++round) {
        const long long before = live_bytes;
        peak_bytes = live_bytes;
        const long faults_before = thread_page_faults();
        const double start = thread_seconds();
        auto document = qm::content::kdl::parse(text);
        const double seconds = thread_seconds() - start;
        if (round == 0) {
            run.faults = thread_page_faults() - faults_before;
            run.retained = live_bytes - before;
            run.peak = peak_bytes - before;
        }
        if (!document) {
            std::fprintf(stderr, "kdl_parse: the generated document does not parse: %s\n",
                document.error().diagnostics.at(0).message.c_str());
            return false;
        }
        run.nodes = document->nodes().size();
        if (round == 0) {
            run.first_seconds = seconds;
            // From now on freed pages stay with the process, so that the
            // later rounds time the parser rather than the kernel handing
            // out fresh pages.
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            mallopt(M_MMAP_THRESHOLD, 32 << 20);
        } else {
            run.warm_seconds = std::min(run.warm_seconds, seconds);
        }
    }
    return true;
}

constexpr const char* fresh_flag = "--fresh-process";
constexpr int fresh_processes = 7;

// Runs this program again as a fresh process that measures once and
// writes its figures to a pipe: only a fresh process shows what start-up
// pays for its first parse.
bool measure_in_fresh_process(std::size_t size, Run& run)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    const std::string size_text = std::to_string(size);
    char* const arguments[] = { const_cast<char*>("bench_kdl_parse"), const_cast<char*>(size_text.c_str()),
        const_cast<char*>(fresh_flag), nullptr };
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(got));
    close(pipe_ends[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(output.c_str(), "%lf %lf %lld %lld %ld %zu %zu", &run.first_seconds, &run.warm_seconds,
               &run.retained, &run.peak, &run.faults, &run.nodes, &run.text_size)
        == 7;
}

template<typename Field>
auto median(std::vector<Run> runs, Field field)
{
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
}

} // namespace

// An optional argument gives the document's size in bytes, so that a smaller
// one can be run under an instruction counter. Each figure is the median of
// several fresh processes, each of which runs the ten parses; a second
// argument `--fresh-process` is how this program runs one of them.
int main(int argc, char** argv)
{
    const std::size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    if (argc > 2 && std::string_view(argv[2]) == fresh_flag) {
        Run run;
        if (!measure(size, run))
            return 1;
        std::printf("%.9f %.9f %lld %lld %ld %zu %zu\n", run.first_seconds, run.warm_seconds, run.retained, run.peak,
            run.faults, run.nodes, run.text_size);
        return 0;
    }
    std::vector<Run> runs(fresh_processes);
    for (Run& run : runs) {
        if (!measure_in_fresh_process(size, run)) {
            std::fprintf(stderr, "kdl_parse: a measuring process failed\n");
            return 1;
        }
    }
    const double megabytes = double(runs[0].text_size) / 1e6;
    const double first = median(runs, &Run::first_seconds);
    const double warm = median(runs, &Run::warm_seconds);
    const long long retained = median(runs, &Run::retained);
    const long long peak = median(runs, &Run::peak);
    std::printf("kdl parse %.1f MB (%zu items): %.0f MB/s first parse, %.0f MB/s on a warm heap (best of 9), per second on one core;"
                " medians of %d fresh processes\n",
        megabytes, runs[0].nodes, megabytes / first, megabytes / warm, fresh_processes);
    std::printf("kdl document heap: %.1f MB kept (%.2f x the text), %.1f MB at the peak of the first parse;"
                " %ld page faults in the first parse\n",
        double(retained) / 1e6, double(retained) / double(runs[0].text_size), double(peak) / 1e6,
        median(runs, &Run::faults));
    return 0;
}
