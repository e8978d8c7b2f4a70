#pragma once
// The practice server as a program, for the tests that meet it over the
// wire: started on a free port with its state in a folder of its own,
// stopped and removed with the test, never left running (it also stops by
// itself once idle).

#include "tools/practice-server/tests/support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::practice::testing {

using namespace std::chrono_literals;

// The program, started with its state in a folder of its own; stopped and
// removed with the test. `more_options` go on its command line after the
// usual ones (such as "--ping-ms", "300").
class RunningServer {
public:
    explicit RunningServer(const std::string& name, int idle_seconds = 60, std::vector<std::string> more_options = {})
    {
        state = std::filesystem::temp_directory_path() / fmt::format("qm-practice-{}-{}", name, ::getpid());
        std::filesystem::remove_all(state);
        std::filesystem::create_directories(state);
        const std::string program = QM_PRACTICE_SERVER;
        const std::string state_text = state.string();
        const std::string content_text = generated_content().string();
        const std::string idle = std::to_string(idle_seconds);
        const std::string output = (state / "stdout.txt").string();
        const std::string errors = (state / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> arguments { const_cast<char*>(program.c_str()), const_cast<char*>("--state"), const_cast<char*>(state_text.c_str()),
            const_cast<char*>("--files"), const_cast<char*>(content_text.c_str()), const_cast<char*>("--idle-seconds"),
            const_cast<char*>(idle.c_str()) };
        for (std::string& option : more_options)
            arguments.push_back(option.data());
        arguments.push_back(nullptr);
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        // The port file appears once the server listens, within a few
        // milliseconds; up to 10 s on a loaded machine.
        const auto listening_by = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(state / "port") && std::chrono::steady_clock::now() < listening_by)
            std::this_thread::sleep_for(2ms);
        port = uint16_t(std::atoi(read_text(state / "port").c_str()));
        EXPECT_NE(port, 0) << read_text(state / "stderr.txt");
    }

    ~RunningServer()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGTERM);
            wait_for_exit(10s);
        }
        std::filesystem::remove_all(state);
    }

    // The exit status once the program ended within `limit`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    std::string log() const { return read_text(state / "received.log"); }
    std::string errors() const { return read_text(state / "stderr.txt"); }

    std::filesystem::path state;
    pid_t pid = -1;
    bool exited = false;
    uint16_t port = 0;
};

} // namespace qm::practice::testing
