// Run by bench/startup.sh as the last step before the program: it notes
// the time in QM_PROBE_EXEC_NS (CLOCK_REALTIME nanoseconds) and becomes the
// program through execv, so that the first-picture probe can tell the
// program's own start (from its exec, dynamic linking included) from the
// time the script's wrappers (env, timeout, runuser) took before it. It is
// linked statically, so that its own start adds next to nothing to the
// run's time.
//
//     exec_stamp PROGRAM [ARGUMENT]...

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: exec_stamp PROGRAM [ARGUMENT]...\n", stderr);
        return 2;
    }
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld", now.tv_sec * 1000000000LL + now.tv_nsec);
    setenv("QM_PROBE_EXEC_NS", stamp, 1);
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
