#include "client/tests/player_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::client::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string command_output(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    pclose(pipe);
    return output;
}

void run(const std::string& command)
{
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace

std::string read_whole_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

PlayerWindow::PlayerWindow(const fs::path& folder, std::uint16_t port, const fs::path& ca)
    : m_folder(folder)
{
    // The program's home is the test's folder, so nothing of the machine's
    // own settings reaches it and nothing of it stays behind.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("SDL_VIDEODRIVER=") && !text.starts_with("HOME=") && !text.starts_with("XDG_CONFIG_HOME="))
            environment.emplace_back(text);
    }
    environment.push_back("SDL_VIDEODRIVER=x11");
    environment.push_back("HOME=" + folder.string());
    std::vector<std::string> arguments = { QM_QUILLMERE, "--renderer", "cpu", "--server", "127.0.0.1:" + std::to_string(port),
        "--ca", ca.string(), "--files", std::string(QM_BINARY_DIR) + "/content", "--cfg", (folder / "config.kdl").string() };
    std::vector<char*> environment_pointers;
    for (std::string& entry : environment)
        environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    std::vector<char*> argument_pointers;
    for (std::string& argument : arguments)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&m_pid, argument_pointers[0], &actions, nullptr, argument_pointers.data(), environment_pointers.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int attempt = 0; m_pid > 0 && attempt < 200 && m_window.empty(); ++attempt) {
        std::this_thread::sleep_for(50ms);
        const std::string found = command_output("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " 2>/dev/null");
        if (!found.empty())
            m_window = found.substr(0, found.find('\n'));
    }
    // A fresh settings file gives the smallest window: make it the size
    // the tests' pictures are drawn at.
    if (!m_window.empty()) {
        run(fmt::format("xdotool windowsize {} {} {}", m_window, player_window_width, player_window_height));
        for (int attempt = 0; attempt < 40 && size() != std::pair { player_window_width, player_window_height }; ++attempt)
            std::this_thread::sleep_for(50ms);
    }
}

PlayerWindow::~PlayerWindow()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string PlayerWindow::errors() const
{
    return read_whole_file(error_file());
}

std::pair<int, int> PlayerWindow::size() const
{
    const std::string geometry = command_output("xdotool getwindowgeometry " + m_window + " 2>/dev/null");
    int width = 0, height = 0;
    const std::size_t at = geometry.find("Geometry: ");
    if (at != std::string::npos)
        std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
    return { width, height };
}

void PlayerWindow::click(int x, int y) const
{
    run(fmt::format("xdotool mousemove --window {} {} {} click 1", m_window, x, y));
}

void PlayerWindow::right_click(int x, int y, std::string_view modifier) const
{
    if (modifier.empty())
        run(fmt::format("xdotool mousemove --window {} {} {} click 3", m_window, x, y));
    else
        run(fmt::format("xdotool mousemove --window {0} {1} {2} keydown {3} click 3 keyup {3}", m_window, x, y, modifier));
}

void PlayerWindow::drag(int from_x, int from_y, int to_x, int to_y) const
{
    // In steps, so the program sees the pointer travel past the drag threshold.
    run(fmt::format("xdotool mousemove --window {0} {1} {2} mousedown 1 sleep 0.1 mousemove --window {0} {3} {4} sleep 0.1 "
                    "mousemove --window {0} {5} {6} sleep 0.1 mouseup 1",
        m_window, from_x, from_y, (from_x + to_x) / 2, (from_y + to_y) / 2, to_x, to_y));
}

void PlayerWindow::type(std::string_view text) const
{
    run(fmt::format("xdotool type --window {} --delay 30 '{}'", m_window, text));
}

void PlayerWindow::key(std::string_view name) const
{
    run(fmt::format("xdotool key --window {} {}", m_window, name));
}

content::Picture PlayerWindow::screenshot(const std::string& name) const
{
    const fs::path shot = m_folder / (name + ".png");
    std::system(fmt::format("import -window {} png:{} 2>/dev/null", m_window, shot.string()).c_str());
    const std::string bytes = read_whole_file(shot);
    auto picture = content::decode_png(shot.string(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return picture ? *picture : content::Picture {};
}

int PlayerWindow::stop()
{
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

Scratch::Scratch(std::string_view name)
    : path(fs::temp_directory_path() / fmt::format("qm-{}-{}", name, getpid()))
{
    fs::remove_all(path);
    fs::create_directories(path);
}

Scratch::~Scratch()
{
    // QM_KEEP_TEST_FILES keeps the screenshots and the program's files for
    // a look after a failure.
    if (std::getenv("QM_KEEP_TEST_FILES") != nullptr)
        return;
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

long differing_pixels(const content::Picture& a, const content::Picture& b, const render::Rect& area)
{
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return -1;
    long count = 0;
    for (int32_t y = area.y; y < area.y + area.h; ++y)
        for (int32_t x = area.x; x < area.x + area.w; ++x) {
            const std::size_t i = (std::size_t(y) * a.width + std::size_t(x)) * 4;
            count += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2];
        }
    return count;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

} // namespace qm::client::testing
