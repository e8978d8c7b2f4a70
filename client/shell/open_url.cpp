/*
 * Checks a web address, starts the desktop's opener for it as a separate process, and reports
 * failures on stderr with control characters masked.
 */
#include "client/shell/open_url.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qm::client {

std::string printable_text(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative where char is
        // signed, and would be replaced too.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return result;
}

// Does not check the address itself; `open_url` does that first. Success means the opener was
// started, not that a page was shown.
Status start_url_opener(std::string_view address)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int stream : { 0, 1, 2 })
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument(address);
    char* arguments[] = { program.data(), argument.data(), nullptr };
    pid_t child = 0;
    const int error = posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly instead of setting errno.
    if (error != 0)
        return fail(std::strerror(error));
    std::thread([child] {
        // A signal can interrupt the wait, so it is tried again until the child is reaped.
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

void open_url(std::string_view address)
{
    if (!is_openable_web_address(address)) {
        // A refused address can be of any length, so the message shows only its start.
        std::fprintf(stderr, "can't open %s: not an http or https address\n",
            printable_text(address.substr(0, web_address_limit)).c_str());
        return;
    }
    if (auto started = start_url_opener(address); !started)
        std::fprintf(stderr, "can't open %s: %s\n", printable_text(address).c_str(), started.error().text().c_str());
}

} // namespace qm::client
