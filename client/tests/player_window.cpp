#include "client/tests/player_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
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

std::string read_whole_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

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

namespace {


void run(const std::string& command)
{
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

pid_t spawn(const std::vector<std::string>& words, const std::vector<std::string>& environment, const fs::path& errors)
{
    std::vector<std::string> arguments = words;
    std::vector<std::string> variables = environment;
    std::vector<char*> argument_pointers;
    for (std::string& argument : arguments)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);
    std::vector<char*> environment_pointers;
    for (std::string& entry : variables)
        environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argument_pointers[0], &actions, nullptr, argument_pointers.data(), environment_pointers.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::vector<std::string> current_environment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

void end_process(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts Xvfb on a display number it picks itself among the free ones
// (-displayfd: it writes the number once it listens), so that tests
// starting side by side never race for one.
std::optional<std::pair<pid_t, std::string>> start_display_server(const fs::path& folder)
{
    const fs::path number_file = folder / "xvfb-display.txt";
    fs::remove(number_file);
    std::vector<std::string> arguments = { "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp" };
    std::vector<char*> argument_pointers;
    for (std::string& argument : arguments)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "xvfb.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 3, number_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argument_pointers[0], &actions, nullptr, argument_pointers.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0)
        return std::nullopt;
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::this_thread::sleep_for(50ms);
        const std::string number = read_whole_file(number_file);
        if (!number.empty() && number.back() == '\n')
            return std::pair { pid, ":" + number.substr(0, number.size() - 1) };
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return std::nullopt;
    }
    end_process(pid);
    return std::nullopt;
}

} // namespace


PlayerWindow::PlayerWindow(const fs::path& folder, std::uint16_t port, const fs::path& ca)
    : m_folder(folder)
{
    const auto display = start_display_server(folder);
    if (!display)
        return;
    m_display_server = display->first;
    m_display = display->second;
    // The program's home is the test's folder, so nothing of the machine's
    // own settings reaches it and nothing of it stays behind.
    std::vector<std::string> environment;
    for (const std::string& entry : current_environment())
        if (!entry.starts_with("SDL_VIDEODRIVER=") && !entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=")
            && !entry.starts_with("DISPLAY="))
            environment.push_back(entry);
    environment.push_back("SDL_VIDEODRIVER=x11");
    environment.push_back("HOME=" + folder.string());
    environment.push_back("DISPLAY=" + m_display);
    m_pid = spawn({ QM_QUILLMERE, "--renderer", "cpu", "--server", "127.0.0.1:" + std::to_string(port), "--ca", ca.string(),
                      "--files", std::string(QM_BINARY_DIR) + "/content", "--cfg", (folder / "config.kdl").string() },
        environment, error_file());
    // Generous limits: a loaded machine (a CI runner building beside us)
    // may take many seconds to start the program; one that has ended stops
    // the wait at once.
    const auto shown_by = std::chrono::steady_clock::now() + 30s;
    while (m_pid > 0 && m_window.empty() && std::chrono::steady_clock::now() < shown_by) {
        std::this_thread::sleep_for(50ms);
        const std::string found = command_output(on_display("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " 2>/dev/null"));
        if (!found.empty())
            m_window = found.substr(0, found.find('\n'));
        else if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
    }
    // A fresh settings file gives the smallest window: make it the size
    // the tests' pictures are drawn at.
    if (!m_window.empty()) {
        // A loaded machine may take seconds to pass the resize on. The
        // program may also undo a resize that came while it was still
        // starting (setting its smallest size sets the size it last knew),
        // so the resize is asked again each second until it holds.
        const std::string resize = on_display(fmt::format("xdotool windowsize {} {} {}", m_window, player_window_width, player_window_height));
        const auto sized_by = std::chrono::steady_clock::now() + 30s;
        auto asked_at = std::chrono::steady_clock::time_point {};
        while (size() != std::pair { player_window_width, player_window_height } && std::chrono::steady_clock::now() < sized_by) {
            if (std::chrono::steady_clock::now() - asked_at >= 1s) {
                run(resize);
                asked_at = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(50ms);
        }
        m_sized = size() == std::pair { player_window_width, player_window_height };
    }
}

PlayerWindow::~PlayerWindow()
{
    end_process(m_pid);
    end_process(m_display_server);
}

std::string PlayerWindow::on_display(std::string_view command) const
{
    return fmt::format("DISPLAY={} {}", m_display, command);
}

std::string PlayerWindow::errors() const
{
    return read_whole_file(error_file());
}

std::pair<int, int> PlayerWindow::size() const
{
    const std::string geometry = command_output(on_display("xdotool getwindowgeometry " + m_window + " 2>/dev/null"));
    int width = 0, height = 0;
    const std::size_t at = geometry.find("Geometry: ");
    if (at != std::string::npos)
        std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
    return { width, height };
}

void PlayerWindow::click(int x, int y, std::string_view modifier) const
{
    if (modifier.empty())
        run(on_display(fmt::format("xdotool mousemove --window {} {} {} click 1", m_window, x, y)));
    else
        run(on_display(fmt::format("xdotool mousemove --window {0} {1} {2} keydown {3} click 1 keyup {3}", m_window, x, y, modifier)));
}

void PlayerWindow::right_click(int x, int y, std::string_view modifier) const
{
    if (modifier.empty())
        run(on_display(fmt::format("xdotool mousemove --window {} {} {} click 3", m_window, x, y)));
    else
        run(on_display(fmt::format("xdotool mousemove --window {0} {1} {2} keydown {3} click 3 keyup {3}", m_window, x, y, modifier)));
}

void PlayerWindow::drag(int from_x, int from_y, int to_x, int to_y) const
{
    // In steps, so the program sees the pointer travel past the drag threshold.
    run(on_display(fmt::format("xdotool mousemove --window {0} {1} {2} mousedown 1 sleep 0.1 mousemove --window {0} {3} {4} sleep 0.1 "
                               "mousemove --window {0} {5} {6} sleep 0.1 mouseup 1",
        m_window, from_x, from_y, (from_x + to_x) / 2, (from_y + to_y) / 2, to_x, to_y)));
}

void PlayerWindow::type(std::string_view text) const
{
    run(on_display(fmt::format("xdotool type --window {} --delay 30 '{}'", m_window, text)));
}

void PlayerWindow::key(std::string_view name) const
{
    run(on_display(fmt::format("xdotool key --window {} {}", m_window, name)));
}

content::Picture PlayerWindow::screenshot(const std::string& name) const
{
    const fs::path shot = m_folder / (name + ".png");
    std::system(on_display(fmt::format("import -window {} png:{} 2>/dev/null", m_window, shot.string())).c_str());
    const std::string bytes = read_whole_file(shot);
    auto picture = content::decode_png(shot.string(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return picture ? *picture : content::Picture {};
}

content::Picture PlayerWindow::settled_screenshot(const std::string& name, std::chrono::milliseconds limit) const
{
    const auto drawn = [](const content::Picture& picture) {
        for (size_t i = 0; i + 2 < picture.pixels.size(); i += 4)
            if (picture.pixels[i] != 0 || picture.pixels[i + 1] != 0 || picture.pixels[i + 2] != 0)
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + limit;
    content::Picture last = screenshot(name);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(200ms);
        content::Picture next = screenshot(name);
        const bool same = next.width == last.width && next.height == last.height && next.pixels == last.pixels;
        last = std::move(next);
        if (same && drawn(last))
            break;
    }
    return last;
}

int PlayerWindow::stop()
{
    // No program (it never started, ended early, or was stopped already):
    // kill(-1) would signal every process there is.
    if (m_pid <= 0)
        return -1;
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
    // Pictures of different sizes, or an area reaching past them (a window
    // shot before its resize came through), cannot be compared.
    const auto holds_area = [&](const content::Picture& picture) {
        return picture.pixels.size() >= std::size_t(picture.width) * picture.height * 4;
    };
    if (a.width != b.width || a.height != b.height || a.width == 0 || !holds_area(a) || !holds_area(b))
        return -1;
    if (area.x < 0 || area.y < 0 || area.w < 0 || area.h < 0 || std::int64_t(area.x) + area.w > std::int64_t(a.width)
        || std::int64_t(area.y) + area.h > std::int64_t(a.height))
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
