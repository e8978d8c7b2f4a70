// The program's own window on a display server of the test's own, looked
// at as the player sees it: drawn on the GPU path (Mesa's software GL,
// named by QUILLMERE_GL_ADAPTER) it shows exactly what the CPU renderer
// shows of the same start, also after the window grew or was resized and
// after a frame the GPU failed; a scale too large for the screen is
// lowered; full screen follows Alt+Return, with a window manager and
// without one; started on the CPU it maps no GL library, and a switch to
// the GPU in the options still shows the same picture. Every command run
// here has a time limit, and the programs and servers it starts end by
// themselves too.

#include "client/dialogs/dialog_draw.h"
#include "client/screen/game_screen.h"
#include "client/session/login_screen.h"
#include "client/tests/dialog_support.h"
#include "client/tests/player_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <regex>
#include <span>
#include <thread>

#include <sys/wait.h>

namespace qm::client::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a shell command line may take here before timeout(1) ends it.
constexpr int command_seconds = 20;

// Waits for the process to end, at most `limit`; its wait status, or none.
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = deadline_after(limit);
    int status = 0;
    do {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

// Ends a process started under timeout(1): SIGTERM, which timeout passes
// on, then SIGKILL when it is still there after five seconds.
void stop_limited(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!wait_for_end(pid, 5s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// A command line run under a time limit; its standard output (and its
// standard error, with `with_errors`).
std::string run_limited(std::string_view command, bool with_errors = false)
{
    return command_output(fmt::format("timeout {} {} {}", command_seconds, command, with_errors ? "2>&1" : "2>/dev/null"));
}

// A private Xvfb of one screen size.
class Display {
public:
    Display(const fs::path& folder, std::string_view screen)
    {
        fs::create_directories(folder);
        if (auto started = start_display_server(folder, screen, 600s)) {
            m_pid = started->first;
            m_name = started->second;
        }
    }
    ~Display() { stop_limited(m_pid); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool running() const { return m_pid > 0; }
    const std::string& name() const { return m_name; }

    // A tool run against this display under a time limit; its standard output.
    std::string run(const std::vector<std::string>& words) const
    {
        return run_program(words, { "DISPLAY=" + m_name }, std::chrono::seconds(command_seconds), ErrorOutput::Dropped).output;
    }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Debian's small window manager on the display, for as long as it lives.
class WindowManager {
public:
    WindowManager(const Display& display, const fs::path& folder)
    {
        std::vector<std::string> environment;
        for (const std::string& entry : current_environment())
            if (!entry.starts_with("DISPLAY=") && !entry.starts_with("HOME="))
                environment.push_back(entry);
        environment.push_back("DISPLAY=" + display.name());
        environment.push_back("HOME=" + folder.string());
        m_pid = spawn_program({ "timeout", "600", "openbox", "--sm-disable" }, environment, folder / "openbox.txt");
        // Running once it owns the screen's window-manager selection.
        const bool ready = wait_until(
            [&] { return display.run({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).find("window id") != std::string::npos; }, 20s);
        if (!ready)
            stop_limited(m_pid);
    }
    ~WindowManager() { stop_limited(m_pid); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// The share of the pixels in a quarter of the picture that are not black.
double lit_share(const content::Picture& picture, int quarter)
{
    const std::uint32_t left = quarter % 2 == 0 ? 0 : picture.width / 2;
    const std::uint32_t top = quarter / 2 == 0 ? 0 : picture.height / 2;
    std::size_t lit = 0;
    std::size_t all = 0;
    for (std::uint32_t y = top; y < top + picture.height / 2; ++y)
        for (std::uint32_t x = left; x < left + picture.width / 2; ++x) {
            const std::uint8_t* pixel = picture.pixels.data() + (std::size_t(y) * picture.width + x) * 4;
            lit += pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
            ++all;
        }
    return all == 0 ? 0.0 : double(lit) / double(all);
}

// Every quarter of the picture mostly lit: the login screen's background,
// laid out for the whole window, reaches every corner.
bool lit_all_over(const content::Picture& picture)
{
    for (int quarter = 0; quarter < 4; ++quarter)
        if (lit_share(picture, quarter) <= 0.5)
            return false;
    return true;
}

// The program on the display with a fresh settings file of its own in
// `folder`, against a server that is not there: it stays on the login
// screen.
class Program {
public:
    Program(const Display& display, const fs::path& folder, const std::vector<std::string>& options,
        const std::vector<std::string>& variables = {})
        : m_display(display)
        , m_folder(folder)
    {
        fs::create_directories(folder);
        std::vector<std::string> environment;
        for (const std::string& entry : current_environment())
            if (!entry.starts_with("SDL_VIDEODRIVER=") && !entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with("XDG_CACHE_HOME=")
                && !entry.starts_with("DISPLAY=") && !entry.starts_with("QUILLMERE_GL_") && !entry.starts_with("KORVA_"))
                environment.push_back(entry);
        environment.push_back("SDL_VIDEODRIVER=x11");
        environment.push_back("HOME=" + folder.string());
        environment.push_back("DISPLAY=" + display.name());
        environment.insert(environment.end(), variables.begin(), variables.end());
        std::vector<std::string> words = { "timeout", "120", QM_QUILLMERE, "--server", "127.0.0.1:1", "--files",
            std::string(QM_BINARY_DIR) + "/content", "--cfg", settings_file().string() };
        words.insert(words.end(), options.begin(), options.end());
        m_pid = spawn_program(words, environment, folder / "stderr.txt");
        // A loaded machine may take many seconds to start the program.
        wait_until(
            [&] {
                if (m_pid <= 0)
                    return true;
                if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = -1;
                    return true;
                }
                const std::string found = m_display.run({ "xdotool", "search", "--onlyvisible", "--class", "quillmere" });
                if (!found.empty())
                    m_window = found.substr(0, found.find('\n'));
                return !m_window.empty();
            },
            30s);
    }
    ~Program() { stop_limited(m_pid); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool shown() const { return !m_window.empty(); }
    fs::path settings_file() const { return m_folder / "config.kdl"; }
    std::string errors() const { return read_whole_file(m_folder / "stderr.txt"); }

    // The inner size, as the window system has it.
    std::pair<int, int> size() const
    {
        const std::string geometry = m_display.run({ "xdotool", "getwindowgeometry", m_window });
        int width = 0, height = 0;
        const std::size_t at = geometry.find("Geometry: ");
        if (at != std::string::npos)
            std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
        return { width, height };
    }

    // The inner area's place on the screen.
    std::pair<int, int> position() const
    {
        const std::string geometry = m_display.run({ "xdotool", "getwindowgeometry", m_window });
        int x = 0, y = 0;
        const std::size_t at = geometry.find("Position: ");
        if (at != std::string::npos)
            std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y);
        return { x, y };
    }

    // Waits until the size has not changed for a second, at most `limit`.
    std::pair<int, int> settled_size(std::chrono::milliseconds limit) const
    {
        std::pair<int, int> last = size();
        auto since = std::chrono::steady_clock::now();
        const auto until = since + limit;
        while (std::chrono::steady_clock::now() < until && std::chrono::steady_clock::now() - since < 1s) {
            std::this_thread::sleep_for(100ms);
            const std::pair<int, int> now = size();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
        }
        return last;
    }

    void resize(int width, int height) const
    {
        m_display.run({ "xdotool", "windowsize", m_window, std::to_string(width), std::to_string(height) });
    }
    void move_pointer(int x, int y) const { m_display.run({ "xdotool", "mousemove", "--window", m_window, std::to_string(x), std::to_string(y) }); }
    void click(render::Point at) const
    {
        m_display.run({ "xdotool", "mousemove", "--window", m_window, std::to_string(at.x), std::to_string(at.y), "click", "1" });
    }
    void key(std::string_view name) const { m_display.run({ "xdotool", "key", "--window", m_window, std::string(name) }); }

    // The window's picture as `name`.ppm in the folder.
    fs::path shot(const std::string& name) const
    {
        const fs::path file = m_folder / (name + ".ppm");
        m_display.run(window_shot_words(m_window, file));
        return file;
    }
    content::Picture picture(const std::string& name) const { return read_window_shot(shot(name)); }

    // Shots as `name`.ppm until the window has stopped changing and is lit
    // all over, at most 10 s: once nothing is left to draw. The last one.
    fs::path settled_shot(const std::string& name) const
    {
        settled_picture([&] { return picture(name); }, lit_all_over, 10s);
        return m_folder / (name + ".ppm");
    }

    // The program's window once more, after it was made again: the one
    // window of the program on the screen now. Whether there is one.
    bool find_window_again()
    {
        return wait_until(
            [&] {
                const std::string found = m_display.run({ "xdotool", "search", "--onlyvisible", "--class", "quillmere" });
                if (found.empty() || found.find('\n') + 1 != found.size())
                    return false;
                m_window = found.substr(0, found.size() - 1);
                return true;
            },
            20s);
    }

    // The shared objects mapped into the program (not into timeout(1),
    // which started it), one path a line.
    std::string mapped_libraries() const
    {
        const std::string children = read_whole_file(fmt::format("/proc/{}/task/{}/children", m_pid, m_pid));
        const int program = std::atoi(children.c_str());
        if (program <= 0)
            return {};
        return run_limited(fmt::format("awk '$6 ~ /[.]so/ && !seen[$6]++ {{ print $6 }}' /proc/{}/maps", program));
    }

    // Ends the program as a signal does, which saves the settings; whether
    // it ended.
    bool stop()
    {
        if (m_pid <= 0)
            return false;
        kill(m_pid, SIGTERM);
        const bool ended = wait_for_end(m_pid, 10s).has_value();
        if (ended)
            m_pid = -1;
        return ended;
    }

private:
    const Display& m_display;
    fs::path m_folder;
    pid_t m_pid = -1;
    std::string m_window;
};

// ImageMagick's count of the pixels in which two pictures differ; -1 when
// it cannot compare them (sizes differ, a file is missing).
long pixels_apart(const fs::path& a, const fs::path& b)
{
    const std::string said = run_limited(fmt::format("compare -metric AE {} {} null:", a.string(), b.string()), true);
    long count = -1;
    if (std::sscanf(said.c_str(), "%ld", &count) != 1 || said.find("error") != std::string::npos)
        return -1;
    return count;
}

const std::vector<std::string> gpu_variables = { "QUILLMERE_GL_ADAPTER=llvmpipe" };

// One start of the program seen three ways: after start-up with no
// input; after the window was resized to 1300 x 1000; after the pointer
// moved over it. Each picture is taken once the window has stopped
// changing after the last action, when nothing is left to draw.
struct Views {
    fs::path started;
    fs::path resized;
    fs::path pointed;
    std::string errors;
};

Views look_at(const fs::path& folder, const std::string& renderer, const std::vector<std::string>& variables)
{
    Views views;
    // Room for the resized window: a shot shows only what is on the screen.
    const Display display(folder, "1600x1200x24");
    EXPECT_TRUE(display.running());
    Program program(display, folder / "program", { "--renderer", renderer, "--scale", "2" }, variables);
    EXPECT_TRUE(program.shown()) << program.errors();
    if (!program.shown())
        return views;
    // Fresh settings at scale 2: the window grows to 1280 x 960 right after start-up.
    EXPECT_TRUE(wait_until([&] { return program.size() == std::pair { 1280, 960 }; }, 30s)) << program.size().first;
    views.started = program.settled_shot("started");
    // Two moves apart, so that the program sees the pointer arrive and move.
    program.move_pointer(300, 200);
    std::this_thread::sleep_for(200ms);
    program.move_pointer(310, 210);
    views.pointed = program.settled_shot("pointed");
    program.resize(1300, 1000);
    EXPECT_TRUE(wait_until([&] { return program.size() == std::pair { 1300, 1000 }; }, 20s));
    views.resized = program.settled_shot("resized");
    views.errors = program.errors();
    return views;
}

TEST(ProgramWindow, TheGpuShowsTheCpuPictureAtScaleTwo)
{
    const Scratch scratch("gpu-window");
    // Both at once, each on a display of its own.
    Views cpu;
    std::thread cpu_side([&] { cpu = look_at(scratch.path / "cpu", "cpu", {}); });
    const Views gpu = look_at(scratch.path / "gpu", "discrete", gpu_variables);
    cpu_side.join();
    ASSERT_NE(gpu.errors.find("drawing on llvmpipe"), std::string::npos) << gpu.errors;
    EXPECT_EQ(pixels_apart(cpu.started, gpu.started), 0);
    EXPECT_EQ(pixels_apart(cpu.pointed, gpu.pointed), 0);
    EXPECT_EQ(pixels_apart(cpu.resized, gpu.resized), 0);
    // What is compared is the login screen, not two black windows.
    EXPECT_GT(lit_share(read_window_shot(gpu.started), 3), 0.5);
}

TEST(ProgramWindow, AFrameTheGpuFailedIsDrawnAgainOnThePointersMove)
{
    const Scratch scratch("gpu-failed-frame");
    Views cpu;
    std::thread cpu_side([&] { cpu = look_at(scratch.path / "cpu", "cpu", {}); });
    std::vector<std::string> variables = gpu_variables;
    variables.push_back("QUILLMERE_GL_FAIL_FRAMES=1");
    const Views gpu = look_at(scratch.path / "gpu", "discrete", variables);
    cpu_side.join();
    ASSERT_NE(gpu.errors.find("drawing a GPU frame"), std::string::npos) << gpu.errors; // The frame did fail.
    EXPECT_EQ(pixels_apart(cpu.pointed, gpu.pointed), 0);
    EXPECT_EQ(pixels_apart(cpu.resized, gpu.resized), 0);
}

// The GL, EGL and GLES libraries and Mesa's drivers (llvmpipe lives in the
// software driver, with LLVM) among the mapped libraries, one a line.
std::string gl_libraries(const std::string& mapped)
{
    std::string found;
    std::size_t start = 0;
    while (start < mapped.size()) {
        const std::size_t end = std::min(mapped.find('\n', start), mapped.size());
        const std::string_view line(mapped.data() + start, end - start);
        for (const std::string_view part : { "/libGL", "/libEGL", "/libGLES", "_dri.so", "/libgallium", "/libLLVM" })
            if (line.find(part) != std::string_view::npos) {
                found += std::string(line) + "\n";
                break;
            }
        start = end + 1;
    }
    return found;
}

// The middle of the open dialog's button, in a window of the size, laid
// out by the program's own code.
render::Point button_middle(const GameScreen& screen, std::string_view label, std::int32_t width, std::int32_t height)
{
    const DialogLayout layout = open_layout(screen);
    const render::Point at = dialog_position(layout, screen.dialogs.input, width, height);
    for (const auto& [name, rect] : layout_buttons(layout))
        if (name == label)
            return { at.x + rect.x + rect.w / 2, at.y + rect.y + rect.h / 2 };
    ADD_FAILURE() << "no button " << label;
    return {};
}

TEST(ProgramWindow, StartedOnTheCpuItMapsNoGlAndSwitchedToTheGpuShowsTheSamePicture)
{
    const Scratch scratch("cpu-then-gpu");
    const Display display(scratch.path, "1280x1024x24");
    ASSERT_TRUE(display.running());
    Program program(display, scratch.path / "program", { "--renderer", "cpu" }, gpu_variables);
    ASSERT_TRUE(program.shown()) << program.errors();
    constexpr std::int32_t width = 1012;
    constexpr std::int32_t height = 730;
    program.resize(width, height);
    ASSERT_TRUE(wait_until([&] { return program.size() == std::pair { width, height }; }, 20s));
    // Over the background, away from every button.
    const render::Point aside { 600, 120 };
    program.move_pointer(aside.x, aside.y);
    const fs::path on_cpu = program.settled_shot("cpu");
    const content::Picture login = read_window_shot(on_cpu);
    const std::string mapped = program.mapped_libraries();
    ASSERT_NE(mapped.find("libSDL2"), std::string::npos) << "the program's maps were read: " << mapped;
    EXPECT_EQ(gl_libraries(mapped), "");
    // Nor the updater's libcurl, with its two dozen libraries.
    EXPECT_EQ(mapped.find("/libcurl"), std::string::npos) << mapped;

    // Options, Graphics, Discrete, Ok, and the options menu closed, as the
    // player clicks them.
    GameScreen mirror = new_game_screen(content::AppearanceTable {});
    mirror.recordings.folder = scratch.path; // The program has one beside its settings: six buttons.
    const LoginMenuPlaces menu = login_menu_places(mirror, height);
    const auto options = std::find_if(menu.items.begin(), menu.items.begin() + menu.count,
        [](const LoginMenuButtonPlace& place) { return place.label == "Options"; });
    ASSERT_NE(options, menu.items.begin() + menu.count);
    // Each click waits for the window to show what it opened or changed.
    const render::Rect whole { 0, 0, width, height };
    const auto click_and_wait = [&](render::Point at, const content::Picture& before, const std::string& name) {
        program.click(at);
        content::Picture after;
        const bool changed = wait_until([&] { return differing_pixels(before, after = program.picture(name), whole) > 0; }, 10s);
        EXPECT_TRUE(changed) << name;
        return after;
    };
    const content::Picture options_shown
        = click_and_wait({ options->rect.x + options->rect.w / 2, options->rect.y + options->rect.h / 2 }, login, "options");
    open_dialog(mirror.dialogs, dialog::Options {});
    const content::Picture graphics_shown = click_and_wait(button_middle(mirror, "Graphics", width, height), options_shown, "graphics");
    GameScreen graphics = screen_with_dialog(dialog::GraphicsOptions {});
    graphics.dialogs.offered_renderers = { RendererChoice::Cpu, RendererChoice::Integrated, RendererChoice::Discrete };
    click_and_wait(button_middle(graphics, "Discrete", width, height), graphics_shown, "discrete");
    program.click(button_middle(graphics, "Ok", width, height));
    ASSERT_TRUE(wait_until([&] { return program.errors().find("drawing on llvmpipe") != std::string::npos; }, 30s))
        << program.errors();
    // The window made anew for GL, drawn, shows the options menu.
    ASSERT_TRUE(program.find_window_again());
    program.settled_shot("gpu-options");
    program.click(button_middle(mirror, "Ok", width, height));
    program.move_pointer(aside.x, aside.y);
    // The menu closes; what is left is the login screen as the CPU drew it.
    fs::path on_gpu;
    wait_until([&] { return pixels_apart(on_cpu, on_gpu = program.shot("gpu")) == 0; }, 10s);
    EXPECT_NE(gl_libraries(program.mapped_libraries()), "") << "the GPU draws through GL";
    EXPECT_EQ(pixels_apart(on_cpu, on_gpu), 0);
    EXPECT_GT(lit_share(read_window_shot(on_gpu), 3), 0.5);
}

TEST(ProgramWindow, AFractionalScaleOnTheGpuFillsTheWholeWindow)
{
    const Scratch scratch("gpu-fraction");
    const Display display(scratch.path, "1280x1024x24");
    ASSERT_TRUE(display.running());
    Program program(display, scratch.path / "program", { "--renderer", "discrete", "--scale", "1.5" }, gpu_variables);
    ASSERT_TRUE(program.shown()) << program.errors();
    EXPECT_TRUE(wait_until([&] { return program.size() == std::pair { 960, 720 }; }, 30s)) << program.size().first;
    const content::Picture shown = read_window_shot(program.settled_shot("started"));
    ASSERT_EQ(shown.width, 960u);
    for (int quarter = 0; quarter < 4; ++quarter)
        EXPECT_GT(lit_share(shown, quarter), 0.5) << "quarter " << quarter;
}

TEST(ProgramWindow, AScaleTooLargeForTheScreenIsLowered)
{
    const Scratch scratch("scale-fit");
    const Display display(scratch.path, "1920x1080x24");
    ASSERT_TRUE(display.running());
    Program program(display, scratch.path / "program", { "--renderer", "cpu", "--scale", "3" });
    ASSERT_TRUE(program.shown()) << program.errors();
    // The smallest window at scale 2, which it stays at.
    EXPECT_TRUE(wait_until([&] { return program.size() == std::pair { 1280, 960 }; }, 30s)) << program.size().first;
    const auto [width, height] = program.settled_size(10s);
    EXPECT_LE(width, 1920);
    EXPECT_LE(height, 1080);
    ASSERT_TRUE(program.stop());
    EXPECT_NE(program.errors().find("the scale 3 needs a window of at least 1920x1440, larger than the 1920x1080 screen: "
                                    "the scale is 2\n"),
        std::string::npos)
        << program.errors();
    const std::string settings = read_whole_file(program.settings_file());
    std::smatch match;
    ASSERT_TRUE(std::regex_search(settings, match, std::regex("window x=-?\\d+ y=-?\\d+ width=(\\d+) height=(\\d+)")))
        << settings;
    EXPECT_GT(std::stoi(match[1]), 0);
    EXPECT_LE(std::stoi(match[1]), 1920);
    EXPECT_GT(std::stoi(match[2]), 0);
    EXPECT_LE(std::stoi(match[2]), 1080);
}

// Alt+Return puts the window over the whole screen, laid out and drawn
// for that size, and a second Alt+Return brings it back where it was.
void toggle_full_screen(const fs::path& folder, bool with_window_manager)
{
    const Display display(folder, "1280x1024x24");
    ASSERT_TRUE(display.running());
    std::optional<WindowManager> manager;
    if (with_window_manager) {
        manager.emplace(display, folder);
        ASSERT_TRUE(manager->running()) << read_whole_file(folder / "openbox.txt");
    }
    Program program(display, folder / "program", { "--renderer", "cpu" });
    ASSERT_TRUE(program.shown()) << program.errors();
    program.resize(1012, 730);
    ASSERT_TRUE(wait_until([&] { return program.size() == std::pair { 1012, 730 }; }, 20s));
    const std::pair<int, int> place = program.position();
    const std::pair<int, int> windowed = program.settled_size(10s);

    program.key("alt+Return");
    EXPECT_TRUE(wait_until([&] { return program.size() == std::pair { 1280, 1024 }; }, 20s)) << program.size().first;
    EXPECT_EQ(program.position(), (std::pair { 0, 0 }));
    const content::Picture full = read_window_shot(program.settled_shot("full-screen"));
    ASSERT_EQ(full.width, 1280u);
    ASSERT_EQ(full.height, 1024u);
    // The login screen's background reaches every corner: laid out for
    // the whole screen, not for the old window inside it.
    for (int quarter = 0; quarter < 4; ++quarter)
        EXPECT_GT(lit_share(full, quarter), 0.5) << "quarter " << quarter;

    program.key("alt+Return");
    EXPECT_TRUE(wait_until([&] { return program.size() == windowed; }, 20s)) << program.size().first;
    EXPECT_TRUE(wait_until([&] { return program.position() == place; }, 10s)) << program.position().first;
}

// A server that reset when its last client left would drop what the
// client set, and with it every connection that came meanwhile, such as a
// program's first while a test looks for its window.
TEST(ProgramWindow, TheDisplayKeepsItsStateWhenItsLastClientLeaves)
{
    const Scratch scratch("display-kept");
    const Display display(scratch.path, "640x480x24");
    ASSERT_TRUE(display.running());
    display.run({ "xprop", "-root", "-f", "QM_MARK", "8s", "-set", "QM_MARK", "kept" });
    EXPECT_NE(display.run({ "xprop", "-root", "QM_MARK" }).find("\"kept\""), std::string::npos);
}

TEST(ProgramWindow, FullScreenWithoutAWindowManager)
{
    const Scratch scratch("full-screen-bare");
    toggle_full_screen(scratch.path, false);
}

TEST(ProgramWindow, FullScreenUnderAWindowManager)
{
    const Scratch scratch("full-screen-managed");
    toggle_full_screen(scratch.path, true);
}

} // namespace
} // namespace qm::client::testing
