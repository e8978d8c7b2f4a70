#include "client/tests/player_window.h"
#include "types/tests/commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::client::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How often a wait looks for what it waits for: the things waited for
// (a line in a log, a process's end, a tool's answer) come within a few
// milliseconds of each other, and a look costs little.
constexpr auto poll_interval = 10ms;

std::string read_whole_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

namespace {

// The argument or environment vector posix_spawn takes, pointing into `words`.
std::vector<char*> spawn_vector(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& words, const std::vector<std::string>& variables, std::chrono::seconds limit,
    ErrorOutput errors)
{
    // Spawned straight from here, with the time limit kept by the test:
    // through timeout(1) and a shell or two a tool of a few milliseconds
    // cost five process starts, each about 10 ms and more on a loaded
    // machine, and a window test runs hundreds of them.
    std::vector<std::string> arguments = words;
    std::vector<std::string> environment;
    for (const std::string& entry : current_environment()) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(variables.begin(), variables.end(), [&](const std::string& variable) { return variable.starts_with(name); }))
            environment.push_back(entry);
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    const std::vector<char*> argument_pointers = spawn_vector(arguments);
    const std::vector<char*> environment_pointers = spawn_vector(environment);
    ProgramRun result;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (errors == ErrorOutput::Dropped)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that whatever it started ends with it when
    // its time runs out.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argument_pointers[0], &actions, &attributes, argument_pointers.data(), environment_pointers.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (pid <= 0) {
        close(output[0]);
        return result;
    }
    // A descriptor that polls readable once the program has ended (through
    // syscall: this C library's header lacks C linkage for it).
    const int ended = int(syscall(SYS_pidfd_open, pid, 0));
    const auto until = std::chrono::steady_clock::now() + limit;
    bool reading = true;
    bool exited = false;
    while (reading || !exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched[2] = { { reading ? output[0] : -1, POLLIN, 0 }, { exited ? -1 : ended, POLLIN, 0 } };
        // Without a pidfd the exit is looked for every few milliseconds.
        const int timeout = ended < 0 && !exited ? 5 : int(std::min<long long>(left.count(), 1000));
        if (poll(watched, 2, timeout) < 0 && errno != EINTR)
            break;
        if (reading && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[65536];
            const ssize_t count = read(output[0], buffer, sizeof buffer);
            if (count > 0)
                result.output.append(buffer, std::size_t(count));
            else if (count == 0 || errno != EINTR)
                reading = false;
        }
        if (!exited && (ended < 0 || (watched[1].revents & POLLIN) != 0)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
    }
    if (!exited) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        result.status = 124;
    } else if (reading) {
        // Something it left behind holds its output open.
        kill(-pid, SIGKILL);
        result.status = 124;
    }
    if (ended >= 0)
        close(ended);
    close(output[0]);
    return result;
}

std::string command_output(const std::string& command)
{
    return run_program({ "sh", "-c", command }, {}, std::chrono::seconds(qm::types::testing::command_seconds)).output;
}

pid_t spawn_program(const std::vector<std::string>& words, const std::vector<std::string>& environment, const fs::path& errors)
{
    std::vector<std::string> arguments = words;
    std::vector<std::string> variables = environment;
    const std::vector<char*> argument_pointers = spawn_vector(arguments);
    const std::vector<char*> environment_pointers = spawn_vector(variables);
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
// starting side by side never race for one. Without -noreset the server
// resets whenever its last client leaves, and drops every connection that
// arrives meanwhile: a program starting just as the readiness check below
// or a search for its window ended would find no display ("x11 not
// available").
std::optional<std::pair<pid_t, std::string>> start_display_server(
    const fs::path& folder, std::string_view screen, std::chrono::seconds limit)
{
    const fs::path number_file = folder / "xvfb-display.txt";
    fs::remove(number_file);
    std::vector<std::string> arguments = { "Xvfb", "-displayfd", "3", "-screen", "0", std::string(screen), "-nolisten", "tcp", "-noreset" };
    if (limit.count() > 0)
        arguments.insert(arguments.begin(), { "timeout", std::to_string(limit.count()) });
    const std::vector<char*> argument_pointers = spawn_vector(arguments);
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
    // Up to 30 s: a server of a large screen is slow to come up on a busy machine.
    const auto numbered_by = deadline_after(30s);
    while (std::chrono::steady_clock::now() < numbered_by) {
        std::this_thread::sleep_for(poll_interval);
        const std::string number = read_whole_file(number_file);
        if (!number.empty() && number.back() == '\n') {
            // The number comes once the server listens; the server is
            // asked until it answers all the same, up to 100 times.
            const std::string display = ":" + number.substr(0, number.size() - 1);
            for (int answer = 0; answer < 100; ++answer) {
                if (run_program({ "xdpyinfo", "-display", display }, {}, 10s, ErrorOutput::Dropped).status == 0)
                    return std::pair { pid, display };
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    return std::nullopt;
                std::this_thread::sleep_for(100ms);
            }
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return std::nullopt;
    }
    end_process(pid);
    return std::nullopt;
}

namespace {

struct Compositor {
    pid_t pid = -1;
    fs::path runtime; // Its XDG_RUNTIME_DIR.
    std::string socket;
    fs::path ipc;
};

// The first entry of `folder` whose name starts with `prefix` and does not
// end in `unwanted`.
std::optional<fs::path> entry_named(const fs::path& folder, std::string_view prefix, std::string_view unwanted)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && !name.ends_with(unwanted))
            return entry.path();
    }
    return std::nullopt;
}

// Starts sway on its headless back end (no screen, no input devices, the
// pixman renderer: nothing of the machine is needed) in a runtime folder
// of its own. sway refuses to run as root, so as root it runs as nobody;
// the folder is then nobody's, and root's programs reach its socket all
// the same.
std::optional<Compositor> start_compositor(const fs::path& folder)
{
    Compositor compositor;
    compositor.runtime = folder / "wayland-runtime";
    fs::create_directories(compositor.runtime);
    fs::permissions(compositor.runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path configuration = compositor.runtime / "sway.conf";
    std::ofstream(configuration) << "xwayland disable\n"
                                    "output HEADLESS-1 resolution 1280x1024 position 0 0\n"
                                    "default_border none\n"
                                    "default_floating_border none\n"
                                    "for_window [app_id=\".*\"] floating enable\n";
    std::vector<std::string> words = { "sway", "-c", configuration.string() };
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || chown(compositor.runtime.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return std::nullopt;
        words.insert(words.begin(),
            { "setpriv", fmt::format("--reuid={}", nobody->pw_uid), fmt::format("--regid={}", nobody->pw_gid), "--clear-groups" });
    }
    const char* path = std::getenv("PATH");
    const std::vector<std::string> environment = { std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
        "XDG_RUNTIME_DIR=" + compositor.runtime.string(), "HOME=" + compositor.runtime.string(), "WLR_BACKENDS=headless",
        "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman" };
    compositor.pid = spawn_program(words, environment, folder / "sway.txt");
    if (compositor.pid <= 0)
        return std::nullopt;
    const auto until = deadline_after(30s);
    while (std::chrono::steady_clock::now() < until) {
        const auto socket = entry_named(compositor.runtime, "wayland-", ".lock");
        const auto ipc = entry_named(compositor.runtime, "sway-ipc.", ".lock");
        if (socket && ipc) {
            compositor.socket = socket->filename().string();
            compositor.ipc = *ipc;
            return compositor;
        }
        if (waitpid(compositor.pid, nullptr, WNOHANG) == compositor.pid)
            return std::nullopt;
        std::this_thread::sleep_for(poll_interval);
    }
    end_process(compositor.pid);
    return std::nullopt;
}

// One line from `fd` without its line feed, waiting at most `limit`; empty
// when none came.
std::string read_line(int fd, std::chrono::milliseconds limit)
{
    std::string line;
    const auto until = deadline_after(limit);
    while (std::chrono::steady_clock::now() < until) {
        pollfd watched { fd, POLLIN, 0 };
        if (poll(&watched, 1, 100) <= 0)
            continue;
        char letter = 0;
        if (read(fd, &letter, 1) != 1)
            break;
        if (letter == '\n')
            return line;
        line += letter;
    }
    return {};
}

struct InputProgram {
    pid_t pid = -1;
    int commands = -1; // Written by the test.
    int answers = -1;  // Read by the test.
};

// Starts wayland-input on the compositor, with pipes for its commands and
// answers, and waits for its "ready".
std::optional<InputProgram> start_input(const fs::path& runtime, const std::string& socket, const fs::path& folder)
{
    int commands[2], answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0)
        return std::nullopt;
    if (pipe2(answers, O_CLOEXEC) != 0) {
        close(commands[0]);
        close(commands[1]);
        return std::nullopt;
    }
    std::vector<std::string> environment = current_environment();
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    environment.push_back("WAYLAND_DISPLAY=" + socket);
    // wayland-input is built beside the program.
    std::vector<std::string> arguments = { (fs::path(QM_QUILLMERE).parent_path() / "wayland-input").string(), "1280", "1024" };
    const std::vector<char*> argument_pointers = spawn_vector(arguments);
    const std::vector<char*> environment_pointers = spawn_vector(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 0);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "wayland-input.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    InputProgram input;
    if (posix_spawn(&input.pid, argument_pointers[0], &actions, nullptr, argument_pointers.data(), environment_pointers.data()) != 0)
        input.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(commands[0]);
    close(answers[1]);
    input.commands = commands[1];
    input.answers = answers[0];
    if (input.pid <= 0 || read_line(input.answers, 30s) != "ready") {
        close(input.commands);
        close(input.answers);
        end_process(input.pid);
        return std::nullopt;
    }
    return input;
}

// The number that follows the key "`name`" first after `from` in a JSON
// text, as sway writes it.
std::optional<int> json_number(std::string_view json, std::size_t from, std::string_view name)
{
    const std::size_t at = json.find(fmt::format("\"{}\"", name), from);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t digits = json.find_first_not_of(" :", at + name.size() + 2);
    if (digits == std::string_view::npos)
        return std::nullopt;
    return std::atoi(std::string(json.substr(digits, 12)).c_str());
}

std::optional<std::string> json_text(std::string_view json, std::string_view name)
{
    const std::size_t at = json.find(fmt::format("\"{}\"", name));
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t open = json.find('"', at + name.size() + 2);
    const std::size_t close = open == std::string_view::npos ? open : json.find('"', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(json.substr(open + 1, close - open - 1));
}

struct TreeNode {
    std::size_t rect = 0; // Where the node's "rect" starts.
    std::size_t end = 0;  // Where the next node's "rect" starts.
};

// The window of process `pid` in sway's tree: every node lists its "rect"
// first and a window's "pid" after it, before any other node's "rect".
std::optional<TreeNode> window_node(std::string_view tree, pid_t pid)
{
    for (std::size_t at = tree.find("\"pid\""); at != std::string_view::npos; at = tree.find("\"pid\"", at + 1)) {
        if (json_number(tree, at, "pid") != pid)
            continue;
        const std::size_t rect = tree.rfind("\"rect\"", at);
        if (rect == std::string_view::npos)
            return std::nullopt;
        const std::size_t next = tree.find("\"rect\"", at);
        return TreeNode { rect, next == std::string_view::npos ? tree.size() : next };
    }
    return std::nullopt;
}

} // namespace


PlayerWindow::PlayerWindow(const fs::path& folder, std::uint16_t port, const fs::path& ca, const PlayerStart& start)
    : m_folder(folder)
    , m_desktop(start.desktop)
{
    // The program's home is the test's folder, so nothing of the machine's
    // own settings reaches it and nothing of it stays behind.
    std::vector<std::string> environment;
    for (const std::string& entry : current_environment())
        if (!entry.starts_with("SDL_VIDEODRIVER=") && !entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with("XDG_CACHE_HOME=")
            && !entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") && !entry.starts_with("XDG_RUNTIME_DIR="))
            environment.push_back(entry);
    environment.push_back("HOME=" + folder.string());
    environment.insert(environment.end(), start.environment.begin(), start.environment.end());
    const std::vector<std::string> words = { QM_QUILLMERE, "--renderer", start.renderer, "--server", "127.0.0.1:" + std::to_string(port),
        "--ca", ca.string(), "--files", std::string(QM_BINARY_DIR) + "/content", "--cfg", (folder / "config.kdl").string() };
    if (m_desktop == Desktop::Wayland)
        start_on_wayland(words, std::move(environment));
    else
        start_on_x11(words, std::move(environment));
}

void PlayerWindow::start_on_x11(const std::vector<std::string>& words, std::vector<std::string> environment)
{
    const auto display = start_display_server(m_folder);
    if (!display)
        return;
    m_display_server = display->first;
    m_display = display->second;
    environment.push_back("SDL_VIDEODRIVER=x11");
    environment.push_back("DISPLAY=" + m_display);
    m_pid = spawn_program(words, environment, error_file());
    // Generous limits: a loaded machine (a CI runner building beside us)
    // may take many seconds to start the program; one that has ended stops
    // the wait at once.
    const auto shown_by = deadline_after(30s);
    while (m_pid > 0 && m_window.empty() && std::chrono::steady_clock::now() < shown_by) {
        std::this_thread::sleep_for(poll_interval);
        const std::string found = on_display({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_pid) }, ErrorOutput::Dropped).output;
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
        const std::vector<std::string> resize
            = { "xdotool", "windowsize", m_window, std::to_string(player_window_width), std::to_string(player_window_height) };
        const auto sized_by = deadline_after(30s);
        auto asked_at = std::chrono::steady_clock::time_point {};
        while (size() != std::pair { player_window_width, player_window_height } && std::chrono::steady_clock::now() < sized_by) {
            if (std::chrono::steady_clock::now() - asked_at >= 1s) {
                run_on_display(resize);
                asked_at = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(poll_interval);
        }
        m_sized = size() == std::pair { player_window_width, player_window_height };
    }
}

void PlayerWindow::start_on_wayland(const std::vector<std::string>& words, std::vector<std::string> environment)
{
    const auto compositor = start_compositor(m_folder);
    if (!compositor)
        return;
    m_display_server = compositor->pid;
    m_runtime = compositor->runtime;
    m_wayland_socket = compositor->socket;
    m_ipc_socket = compositor->ipc;
    // The virtual pointer and keyboard come first and stay, so that the
    // seat has both before the window is shown.
    const auto input = start_input(m_runtime, m_wayland_socket, m_folder);
    if (!input)
        return;
    m_input = input->pid;
    m_input_commands = input->commands;
    m_input_answers = input->answers;
    environment.push_back("SDL_VIDEODRIVER=wayland");
    environment.push_back("XDG_RUNTIME_DIR=" + m_runtime.string());
    environment.push_back("WAYLAND_DISPLAY=" + m_wayland_socket);
    m_pid = spawn_program(words, environment, error_file());
    const auto shown_by = deadline_after(30s);
    while (m_pid > 0 && m_window.empty() && std::chrono::steady_clock::now() < shown_by) {
        std::this_thread::sleep_for(poll_interval);
        if (wayland_window().w > 0)
            m_window = fmt::format("[pid={}]", m_pid);
        else if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = -1;
    }
    if (!m_window.empty()) {
        // The compositor sizes a floating window as asked; the program may
        // undo a resize that came while it was starting, as on X11.
        const std::vector<std::string> resize
            = { "swaymsg", fmt::format("{} resize set width {} px height {} px", m_window, player_window_width, player_window_height) };
        const auto sized_by = deadline_after(30s);
        auto asked_at = std::chrono::steady_clock::time_point {};
        while (size() != std::pair { player_window_width, player_window_height } && std::chrono::steady_clock::now() < sized_by) {
            if (std::chrono::steady_clock::now() - asked_at >= 1s) {
                EXPECT_EQ(on_display(resize, ErrorOutput::Dropped).status, 0) << joined(resize);
                asked_at = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(poll_interval);
        }
        m_sized = size() == std::pair { player_window_width, player_window_height };
    }
}

PlayerWindow::~PlayerWindow()
{
    end_process(m_pid);
    if (m_input_commands >= 0)
        close(m_input_commands);
    if (m_input_answers >= 0)
        close(m_input_answers);
    end_process(m_input);
    end_process(m_display_server);
}

ProgramRun PlayerWindow::on_display(const std::vector<std::string>& words, ErrorOutput errors) const
{
    // Every command is bounded: a program under test that has stopped
    // must never leave a test waiting on its display for ever.
    if (m_desktop == Desktop::Wayland)
        return run_program(words,
            { "XDG_RUNTIME_DIR=" + m_runtime.string(), "WAYLAND_DISPLAY=" + m_wayland_socket, "SWAYSOCK=" + m_ipc_socket.string() }, 20s,
            errors);
    return run_program(words, { "DISPLAY=" + m_display }, 20s, errors);
}

void PlayerWindow::run_on_display(const std::vector<std::string>& words) const
{
    EXPECT_EQ(on_display(words).status, 0) << joined(words);
}

void PlayerWindow::send_input(std::string_view command) const
{
    const std::string line = std::string(command) + "\n";
    ASSERT_EQ(write(m_input_commands, line.data(), line.size()), ssize_t(line.size())) << command;
    EXPECT_EQ(read_line(m_input_answers, 20s), "ok") << command;
}

render::Rect PlayerWindow::wayland_window() const
{
    if (m_pid <= 0)
        return {};
    const std::string tree = on_display({ "swaymsg", "-r", "-t", "get_tree" }, ErrorOutput::Dropped).output;
    const auto node = window_node(tree, m_pid);
    if (!node)
        return {};
    const auto field = [&](std::string_view name) { return json_number(tree, node->rect, name).value_or(0); };
    return { field("x"), field("y"), field("width"), field("height") };
}

std::string PlayerWindow::application_id() const
{
    const std::string tree = on_display({ "swaymsg", "-r", "-t", "get_tree" }, ErrorOutput::Dropped).output;
    const auto node = window_node(tree, m_pid);
    return node ? json_text(tree.substr(node->rect, node->end - node->rect), "app_id").value_or("") : "";
}

void PlayerWindow::request_close() const
{
    ASSERT_EQ(m_desktop, Desktop::Wayland) << "the X11 window tests send the close message themselves";
    EXPECT_EQ(on_display({ "swaymsg", m_window + " kill" }).status, 0) << "swaymsg " << m_window << " kill";
}

int PlayerWindow::wait_for_exit(std::chrono::milliseconds limit)
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    const auto until = deadline_after(limit);
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return -1;
}

std::string PlayerWindow::errors() const
{
    return read_whole_file(error_file());
}

std::pair<int, int> PlayerWindow::size() const
{
    if (m_desktop == Desktop::Wayland) {
        const render::Rect window = wayland_window();
        return { window.w, window.h };
    }
    const std::string geometry = on_display({ "xdotool", "getwindowgeometry", m_window }, ErrorOutput::Dropped).output;
    int width = 0, height = 0;
    const std::size_t at = geometry.find("Geometry: ");
    if (at != std::string::npos)
        std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
    return { width, height };
}

bool PlayerWindow::running() const
{
    if (m_pid <= 0)
        return false;
    siginfo_t info {};
    if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

void PlayerWindow::press_at(int x, int y, int button, std::string_view modifier) const
{
    const render::Rect window = wayland_window();
    send_input(fmt::format("move {} {}", window.x + x, window.y + y));
    if (!modifier.empty())
        send_input(fmt::format("keydown {}", modifier == "ctrl" ? "Control_L" : modifier == "shift" ? "Shift_L" : modifier));
    send_input(fmt::format("press {}", button));
    send_input(fmt::format("release {}", button));
    if (!modifier.empty())
        send_input(fmt::format("keyup {}", modifier == "ctrl" ? "Control_L" : modifier == "shift" ? "Shift_L" : modifier));
}

void PlayerWindow::press_on_x11(int x, int y, int button, std::string_view modifier) const
{
    std::vector<std::string> words = { "xdotool", "mousemove", "--window", m_window, std::to_string(x), std::to_string(y) };
    if (!modifier.empty())
        words.insert(words.end(), { "keydown", std::string(modifier) });
    words.insert(words.end(), { "click", std::to_string(button) });
    if (!modifier.empty())
        words.insert(words.end(), { "keyup", std::string(modifier) });
    run_on_display(words);
}

void PlayerWindow::click(int x, int y, std::string_view modifier) const
{
    if (m_desktop == Desktop::Wayland)
        press_at(x, y, 1, modifier);
    else
        press_on_x11(x, y, 1, modifier);
}

void PlayerWindow::right_click(int x, int y, std::string_view modifier) const
{
    if (m_desktop == Desktop::Wayland)
        press_at(x, y, 3, modifier);
    else
        press_on_x11(x, y, 3, modifier);
}

void PlayerWindow::drag(int from_x, int from_y, int to_x, int to_y) const
{
    // In steps, so the program sees the pointer travel past the drag threshold.
    if (m_desktop == Desktop::Wayland) {
        const render::Rect window = wayland_window();
        send_input(fmt::format("move {} {}", window.x + from_x, window.y + from_y));
        send_input("press 1");
        for (const auto& [x, y] : { std::pair { (from_x + to_x) / 2, (from_y + to_y) / 2 }, std::pair { to_x, to_y } }) {
            std::this_thread::sleep_for(100ms);
            send_input(fmt::format("move {} {}", window.x + x, window.y + y));
        }
        std::this_thread::sleep_for(100ms);
        send_input("release 1");
        return;
    }
    run_on_display({ "xdotool", "mousemove", "--window", m_window, std::to_string(from_x), std::to_string(from_y), "mousedown", "1", "sleep",
        "0.1", "mousemove", "--window", m_window, std::to_string((from_x + to_x) / 2), std::to_string((from_y + to_y) / 2), "sleep", "0.1",
        "mousemove", "--window", m_window, std::to_string(to_x), std::to_string(to_y), "sleep", "0.1", "mouseup", "1" });
}

void PlayerWindow::type(std::string_view text) const
{
    if (m_desktop == Desktop::Wayland)
        send_input(fmt::format("type {}", text));
    else
        run_on_display({ "xdotool", "type", "--window", m_window, "--delay", "30", std::string(text) });
}

void PlayerWindow::key(std::string_view name) const
{
    if (m_desktop == Desktop::Wayland)
        send_input(fmt::format("key {}", name));
    else
        run_on_display({ "xdotool", "key", "--window", m_window, std::string(name) });
}

void PlayerWindow::copy(std::string_view text) const
{
    if (m_desktop == Desktop::Wayland)
        send_input(fmt::format("copy {}", text));
    else
        // xclip stays to hand the text over, after the shell has returned.
        run_on_display({ "sh", "-c", fmt::format("printf %s \"{}\" | xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &", text) });
}

content::Picture PlayerWindow::screenshot(const std::string& name) const
{
    const fs::path shot = m_folder / (name + (m_desktop == Desktop::Wayland ? ".png" : ".ppm"));
    fs::remove(shot);
    if (m_desktop == Desktop::Wayland) {
        const render::Rect window = wayland_window();
        on_display({ "grim", "-l", "1", "-g", fmt::format("{},{} {}x{}", window.x, window.y, window.w, window.h), shot.string() },
            ErrorOutput::Dropped);
    } else {
        on_display(window_shot_words(m_window, shot), ErrorOutput::Dropped);
    }
    return read_window_shot(shot);
}

content::Picture PlayerWindow::settled_screenshot(const std::string& name, std::chrono::milliseconds limit, std::optional<render::Rect> area) const
{
    const auto drawn = [](const content::Picture& picture) {
        for (size_t i = 0; i + 2 < picture.pixels.size(); i += 4)
            if (picture.pixels[i] != 0 || picture.pixels[i + 1] != 0 || picture.pixels[i + 2] != 0)
                return true;
        return false;
    };
    return settled_picture([&] { return screenshot(name); }, drawn, limit, area);
}

int PlayerWindow::stop()
{
    // No program (it never started, ended early, or was stopped already):
    // kill(-1) would signal every process there is.
    if (m_pid <= 0)
        return -1;
    kill(m_pid, SIGTERM);
    int status = 0;
    const auto until = deadline_after(10s);
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(poll_interval);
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

int test_time_scale()
{
    static const int scale = [] {
        const char* text = std::getenv("QM_TEST_TIME_SCALE");
        const int value = text != nullptr ? std::atoi(text) : 1;
        return value >= 1 && value <= 20 ? value : 1;
    }();
    return scale;
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds limit)
{
    return std::chrono::steady_clock::now() + limit * test_time_scale();
}

content::Picture settled_picture(const std::function<content::Picture()>& take, const std::function<bool(const content::Picture&)>& ready,
    std::chrono::milliseconds limit, std::optional<render::Rect> area)
{
    const auto until = deadline_after(limit);
    content::Picture last = take();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(200ms);
        content::Picture next = take();
        const bool same = area ? differing_pixels(next, last, *area) == 0
                               : next.width == last.width && next.height == last.height && next.pixels == last.pixels;
        last = std::move(next);
        if (same && ready(last))
            break;
    }
    return last;
}

std::vector<std::string> window_shot_words(std::string_view window, const std::filesystem::path& file)
{
    // The pictures are read once and thrown away, so they are not
    // compressed: a PNG shot of the game view took import about twice the
    // processor time of the same shot as a PPM, even at zlib's fastest level.
    return { "import", "-window", std::string(window), "-depth", "8", "ppm:" + file.string() };
}

content::Picture read_window_shot(const std::filesystem::path& file)
{
    const std::string bytes = read_whole_file(file);
    if (!bytes.starts_with("P6")) {
        auto picture = content::decode_png(file.string(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return picture ? *picture : content::Picture {};
    }
    // "P6", then the width, the height and the largest value, each after
    // white space, and one white space character before the pixels.
    std::istringstream header(bytes.substr(0, 64));
    std::string magic;
    std::uint32_t width = 0, height = 0, largest = 0;
    header >> magic >> width >> height >> largest;
    const std::streamoff header_end = header.tellg();
    if (!header || header_end < 0 || largest != 255 || width > 1 << 14 || height > 1 << 14)
        return {};
    const auto start = std::size_t(header_end) + 1;
    if (bytes.size() < start + std::size_t(width) * height * 3)
        return {};
    content::Picture picture { width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255) };
    for (std::size_t pixel = 0; pixel < std::size_t(width) * height; ++pixel)
        std::memcpy(&picture.pixels[pixel * 4], &bytes[start + pixel * 3], 3);
    return picture;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto until = deadline_after(limit);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(poll_interval);
    }
    return condition();
}

} // namespace qm::client::testing
