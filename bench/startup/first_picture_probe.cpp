// Loaded into the program with LD_PRELOAD by bench/startup.sh: at the first
// picture the program presents (a software buffer shown, or a GL buffer
// swapped) it writes one line of what start-up cost and, unless
// QM_PROBE_KEEP_RUNNING is set, ends the process there, so that the
// process's own wall time is the time to the first picture.
//
// The line: "first-picture MS resident KIB libraries N threads N gl yes|no
// exec MS". The first time counts from QM_PROBE_START_NS (CLOCK_REALTIME
// nanoseconds, taken by the script just before it starts the program's
// command, wrappers and all); the second from QM_PROBE_EXEC_NS, taken by
// exec_stamp as it becomes the program, so that it is the program's own
// start, its dynamic linking before any of our code runs included ("none"
// without the stamp). The libraries are the
// distinct shared objects mapped; "gl" tells whether any GL, EGL, GLES or
// Mesa driver library is among them.

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

std::atomic<bool> reported = false;

long status_value(const char* key)
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, key, length) == 0) {
            value = std::strtol(line + length, nullptr, 10);
            break;
        }
    std::fclose(file);
    return value;
}

bool is_gl_library(const std::string& path)
{
    for (const char* part : { "libGL", "libEGL", "libGLES", "_dri.so", "libgallium", "libLLVM", "libglapi" })
        if (path.find(part) != std::string::npos)
            return true;
    return false;
}

void report()
{
    if (reported.exchange(true))
        return;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long now_ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    const char* start_text = std::getenv("QM_PROBE_START_NS");
    const long long elapsed = now_ns - (start_text ? std::atoll(start_text) : 0);
    const char* exec_text = std::getenv("QM_PROBE_EXEC_NS");
    char from_exec[32] = "none";
    if (exec_text)
        std::snprintf(from_exec, sizeof from_exec, "%.1f", double(now_ns - std::atoll(exec_text)) / 1e6);

    std::set<std::string> libraries;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, maps)) {
            const char* path = std::strchr(line, '/');
            if (!path || !std::strstr(path, ".so"))
                continue;
            std::string name(path);
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            libraries.insert(name);
        }
        std::fclose(maps);
    }
    bool gl = false;
    for (const std::string& name : libraries)
        gl = gl || is_gl_library(name);

    const char* out_path = std::getenv("QM_PROBE_OUT");
    FILE* out = out_path ? std::fopen(out_path, "a") : stderr;
    if (out) {
        std::fprintf(out, "first-picture %.1f resident %ld libraries %zu threads %ld gl %s exec %s\n", double(elapsed) / 1e6,
            status_value("VmRSS:"), libraries.size(), status_value("Threads:"), gl ? "yes" : "no", from_exec);
        if (out != stderr)
            std::fclose(out);
    }
    if (!std::getenv("QM_PROBE_KEEP_RUNNING"))
        _exit(0);
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

struct SDL_Window;

int SDL_UpdateWindowSurface(SDL_Window* window)
{
    static const auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    report();
    return result;
}

void SDL_GL_SwapWindow(SDL_Window* window)
{
    static const auto real = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    real(window);
    report();
}

}
