#pragma once
// The program as a player meets it, for the tests that drive its real
// window: started on a display server of its own (a private Xvfb, so that
// tests running side by side never click into each other's windows or
// move each other's pointer), with a folder of its own files and a server
// to talk to; clicked and typed at through xdotool, looked at through
// ImageMagick's import, and killed with its display when the test ends
// however it ends.

#include "content/format/pictures.h"
#include "render/geometry.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace qm::client::testing {

// The size every picture of these tests is drawn at.
inline constexpr int player_window_width = 1012;
inline constexpr int player_window_height = 730;

class PlayerWindow {
public:
    // Starts the program against 127.0.0.1:`port` with the certificate
    // authority `ca`, its settings and recordings in `folder`, and sizes its
    // window to the size above.
    PlayerWindow(const std::filesystem::path& folder, std::uint16_t port, const std::filesystem::path& ca);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // The window is shown and has the size the tests' pictures are drawn at.
    bool ready() const { return !m_window.empty() && m_sized; }
    std::filesystem::path error_file() const { return m_folder / "stderr.txt"; }
    std::string errors() const;
    std::pair<int, int> size() const;

    // A left or right click with a modifier key held ("ctrl", "shift"), or none.
    void click(int x, int y, std::string_view modifier = {}) const;
    void right_click(int x, int y, std::string_view modifier = {}) const;
    void drag(int from_x, int from_y, int to_x, int to_y) const;
    void type(std::string_view text) const;
    void key(std::string_view name) const;
    content::Picture screenshot(const std::string& name) const;
    // Waits until the window shows a picture (not the black of a window
    // not drawn yet) that two shots in a row agree on, at most `limit`;
    // the last shot.
    content::Picture settled_screenshot(const std::string& name, std::chrono::milliseconds limit) const;

    // Ends the program as a signal does (the settings are written); its
    // exit status, or -1.
    int stop();

private:
    // A command line run against the private display.
    std::string on_display(std::string_view command) const;

    std::filesystem::path m_folder;
    pid_t m_display_server = -1;
    std::string m_display;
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

// Runs a command line through the shell; its standard output.
std::string command_output(const std::string& command);

// The pixels of `area` whose colour differs; -1 when the sizes differ.
long differing_pixels(const content::Picture&, const content::Picture&, const render::Rect& area);

// Waits for `condition`, checking every 50 ms, at most `limit`.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

} // namespace qm::client::testing
