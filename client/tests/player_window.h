#pragma once
// The program as a player meets it, for the tests that drive its real
// window: started on a display server of its own (a private Xvfb, or a
// private headless Wayland compositor, so that tests running side by side
// never click into each other's windows or move each other's pointer),
// with a folder of its own files and a server to talk to; clicked and
// typed at through xdotool (X11) or our wayland-input (Wayland), looked at
// through ImageMagick's import (X11) or grim (Wayland), and killed with its
// display when the test ends however it ends.

#include "content/format/pictures.h"
#include "render/geometry.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace qm::client::testing {

// The size every picture of these tests is drawn at.
inline constexpr int player_window_width = 1012;
inline constexpr int player_window_height = 730;

// The desktop the program's window is shown on.
enum class Desktop {
    X11,     // Xvfb, no window manager.
    Wayland, // sway's headless back end, the window floating.
};

// How the program is started.
struct PlayerStart {
    Desktop desktop = Desktop::X11;
    std::string renderer = "cpu";         // The --renderer option.
    std::vector<std::string> environment; // Further NAME=VALUE entries.
};

// What a program run to its end gave.
struct ProgramRun {
    int status = -1;    // Its exit status; 124 when its time ran out, as with timeout(1).
    std::string output; // Its standard output.
};

// Where the standard error of a program run by `run_program` goes.
enum class ErrorOutput {
    Shown,   // The test's own, so that a tool's complaint is in its log.
    Dropped, // /dev/null.
};

// Runs a program and waits for it: `words` are the program and its
// arguments (no shell), its environment this process's with `variables`
// ("NAME=value") in place of those of the same names. It is killed, with
// everything it started, once `limit` has passed (not scaled).
ProgramRun run_program(const std::vector<std::string>& words, const std::vector<std::string>& variables, std::chrono::seconds limit,
    ErrorOutput errors = ErrorOutput::Shown);

class PlayerWindow {
public:
    // Starts the program against 127.0.0.1:`port` with the certificate
    // authority `ca`, its settings and recordings in `folder`, and sizes its
    // window to the size above.
    PlayerWindow(const std::filesystem::path& folder, std::uint16_t port, const std::filesystem::path& ca, const PlayerStart& start = {});
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // The folder of its settings and of the test's files.
    const std::filesystem::path& folder() const { return m_folder; }
    // The window is shown and has the size the tests' pictures are drawn at.
    bool ready() const { return !m_window.empty() && m_sized; }
    std::filesystem::path error_file() const { return m_folder / "stderr.txt"; }
    std::string errors() const;
    std::pair<int, int> size() const;
    // The program's process; -1 once it was stopped or never started.
    pid_t pid() const { return m_pid; }
    // The program has not ended (an ended one is left for `stop` to reap).
    bool running() const;

    // A left or right click with a modifier key held ("ctrl", "shift"), or none.
    void click(int x, int y, std::string_view modifier = {}) const;
    void right_click(int x, int y, std::string_view modifier = {}) const;
    void drag(int from_x, int from_y, int to_x, int to_y) const;
    void type(std::string_view text) const;
    void key(std::string_view name) const;
    // Puts `text` on the desktop's clipboard, as another program would.
    void copy(std::string_view text) const;
    content::Picture screenshot(const std::string& name) const;
    // Waits until the window shows a picture (not the black of a window
    // not drawn yet) that two shots in a row agree on, all over or within
    // `area`, at most `limit`; the last shot.
    content::Picture settled_screenshot(
        const std::string& name, std::chrono::milliseconds limit, std::optional<render::Rect> area = std::nullopt) const;

    // Ends the program as a signal does (the settings are written); its
    // exit status, or -1.
    int stop();

    // Wayland only: the compositor asks the window to close, as its close
    // button or a key of the desktop would; and the application id the
    // compositor knows the window by.
    void request_close() const;
    std::string application_id() const;
    // Waits at most `limit` for the program to end; its exit status, or -1.
    int wait_for_exit(std::chrono::milliseconds limit);

private:
    // A tool run against the private display.
    ProgramRun on_display(const std::vector<std::string>& words, ErrorOutput errors = ErrorOutput::Shown) const;
    // The same, expected to succeed.
    void run_on_display(const std::vector<std::string>& words) const;
    void start_on_x11(const std::vector<std::string>& words, std::vector<std::string> environment);
    void start_on_wayland(const std::vector<std::string>& words, std::vector<std::string> environment);
    // Wayland: one command to wayland-input, answered "ok".
    void send_input(std::string_view command) const;
    // Wayland: the window's place and size on the output, from the
    // compositor's tree; all 0 when it shows no window of the program.
    render::Rect wayland_window() const;
    void press_at(int x, int y, int button, std::string_view modifier) const;
    void press_on_x11(int x, int y, int button, std::string_view modifier) const;

    std::filesystem::path m_folder;
    Desktop m_desktop = Desktop::X11;
    pid_t m_display_server = -1;
    std::string m_display;           // X11: the display's name.
    std::filesystem::path m_runtime; // Wayland: the compositor's runtime folder.
    std::string m_wayland_socket;    // Wayland: the compositor's socket, in m_runtime.
    std::filesystem::path m_ipc_socket;
    pid_t m_input = -1; // Wayland: wayland-input, fed through m_input_commands.
    int m_input_commands = -1;
    int m_input_answers = -1;
    pid_t m_pid = -1;
    std::string m_window;
    bool m_sized = false;
};

// A folder of its own for one test, removed afterwards (unless
// QM_KEEP_TEST_FILES is set).
struct Scratch {
    explicit Scratch(std::string_view name);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::filesystem::path path;
};

std::string read_whole_file(const std::filesystem::path&);

// A private Xvfb with one screen of `screen` ("1280x1024x24": width,
// height, depth), its log in `folder`: the server's process and display
// name, or none when it did not start. With a limit the server runs under
// timeout(1) and ends by itself then; stop it with SIGTERM, which timeout
// passes on.
std::optional<std::pair<pid_t, std::string>> start_display_server(const std::filesystem::path& folder,
    std::string_view screen = "1280x1024x24", std::chrono::seconds limit = std::chrono::seconds(0));

// Starts a program with this environment, its standard output to
// /dev/null and its standard error into `errors`; -1 when it cannot start.
pid_t spawn_program(
    const std::vector<std::string>& words, const std::vector<std::string>& environment, const std::filesystem::path& errors);

// This process's environment, one "NAME=value" an entry.
std::vector<std::string> current_environment();

// Kills the process and waits for it; nothing for -1.
void end_process(pid_t&);

// Runs a command line through the shell, at most 120 s; its standard output.
std::string command_output(const std::string& command);

// The command that writes the X window `window`'s picture into `file` with
// ImageMagick's import, as a binary PPM (8 bits a channel).
std::vector<std::string> window_shot_words(std::string_view window, const std::filesystem::path& file);

// A window's picture from a shot's file: a binary PPM as import writes it,
// or a PNG (grim's); empty when the file is missing or neither.
content::Picture read_window_shot(const std::filesystem::path& file);

// The pixels of `area` whose colour differs; -1 when the sizes differ.
long differing_pixels(const content::Picture&, const content::Picture&, const render::Rect& area);

// How many times longer the window tests wait than their limits say:
// QM_TEST_TIME_SCALE, a whole number from 1 to 20, for builds that run the
// program many times slower (the thread sanitizer's); 1 when it is unset or
// out of range. What a test checks stays the same; only how long it waits
// for it grows.
int test_time_scale();

// The time `limit` from now, stretched by the time scale.
std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds limit);

// Takes pictures with `take`, 200 ms apart, until two in a row agree (all
// over, or within `area`) and the last is `ready`, at most `limit`
// (scaled); the last picture.
content::Picture settled_picture(const std::function<content::Picture()>& take, const std::function<bool(const content::Picture&)>& ready,
    std::chrono::milliseconds limit, std::optional<render::Rect> area = std::nullopt);

// Waits for `condition`, checking every 10 ms, at most `limit` (scaled).
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

} // namespace qm::client::testing
