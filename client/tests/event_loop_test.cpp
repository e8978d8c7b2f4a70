// The program's window driven as a player would: started on the test
// display, looked at through screenshots, resized, and closed with the
// window manager's close message.

#include "client/automap/automap.h"
#include "client/settings/settings_file.h"
#include "client/shell/event_loop.h"
#include "client/tests/player_window.h"
#include "client/tests/screen_support.h"
#include "content/format/pictures.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the built program as a child process and judges it from outside, by its window's pixels,
// its standard error, its processor time and its exit status. start_program gives the process id,
// find_window turns that into a window id, and the helpers below work from these two. A Program
// holds the child, and its destructor kills whatever still runs, so code that reaps the child must
// also set pid to -1. The tests of stored settings and of key texts start no child and call the
// client's functions directly. The window tests work in a fresh temporary folder that is also the
// child's HOME.
extern char** environ;

namespace qm::client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::read_whole_file;

// Owns one child process, so that a test left early by a failed assertion leaves none behind. A
// pid of -1 means there is no child, or that it has already been reaped.
struct Program {
    pid_t pid = -1;
    ~Program()
    {
        // The check matters: kill with -1 would signal every process the user may signal, and with
        // 0 the whole process group.
        if (pid > 0) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends, and it removes the zombie
            // entry.
            waitpid(pid, nullptr, 0);
        }
    }
};

// Returns the child's process id, or -1 when it could not be spawned. The first argument must be
// the program's path, since posix_spawn does not search PATH, and the list must not be empty. The
// caller has to reap the child, usually by storing the id in a Program.
pid_t start_program(const std::vector<std::string>& arguments, const fs::path& error_file, const fs::path& home,
    const std::vector<std::string>& further_environment = {})
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Variables set below are dropped here first, or the child would get two entries of one
        // name. The XDG folders are dropped without a replacement, so the caller's own do not
        // reach the child. The last prefix has no equals sign and so matches a whole family of
        // names; a test brings back the ones it wants through further_environment.
        if (!text.starts_with("SDL_VIDEODRIVER=") && !text.starts_with("KORVA_STATS=") && !text.starts_with("HOME=")
            && !text.starts_with("XDG_CONFIG_HOME=") && !text.starts_with("XDG_CACHE_HOME=") && !text.starts_with("QUILLMERE_GL_"))
            environment.emplace_back(text);
    }
    environment.push_back("SDL_VIDEODRIVER=x11");
    environment.push_back("KORVA_STATS=1");
    environment.push_back("HOME=" + home.string());
    environment.insert(environment.end(), further_environment.begin(), further_environment.end());
    // These pointers lead into the strings of the vector above, so nothing may be added to it from
    // here until the spawn: growing would move the strings and leave the pointers dangling.
    std::vector<char*> environment_pointers;
    for (std::string& entry : environment)
        environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    // posix_spawn takes pointers to non-const characters, so the const arguments are copied into
    // strings that can give them.
    std::vector<std::string> argument_texts = arguments;
    std::vector<char*> argument_pointers;
    for (std::string& argument : argument_texts)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The file is emptied at each start and written by the child directly, so a test can read it
    // while the program is still running.
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argument_pointers[0], &actions, nullptr, argument_pointers.data(), environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, and the pid it leaves after a
    // failure is not to be relied on.
    return error == 0 ? pid : -1;
}

constexpr std::chrono::seconds command_time(qm::types::testing::command_seconds);

// Asks again for up to 10 seconds, because the window appears some time after the process starts.
// Empty when no visible window came.
std::optional<unsigned long> find_window(pid_t pid)
{
    std::optional<unsigned long> window;
    testing::wait_until(
        [&] {
            const std::string found
                = testing::run_program({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid) }, {}, command_time, testing::ErrorOutput::Dropped)
                      .output;
            // xdotool prints one id to a line and nothing when it finds none, which stoul would
            // throw on. With several lines stoul stops at the first line's end, so the first
            // window is taken.
            if (!found.empty())
                window = std::stoul(found);
            return window.has_value();
        },
        10s);
    return window;
}

// Gives 0 for a side that xdotool did not report, for example when the window is gone.
std::pair<int, int> window_size(unsigned long window)
{
    const std::string geometry = testing::run_program({ "xdotool", "getwindowgeometry", "--shell", std::to_string(window) }, {}, command_time).output;
    int width = 0, height = 0;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        // The output has one NAME=value pair to a line. The substr offsets are the lengths of the
        // names with their equals signs: "WIDTH=900" from 6 gives 900, "HEIGHT=700" from 7 gives
        // 700.
        if (line.starts_with("WIDTH="))
            width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT="))
            height = std::stoi(line.substr(7));
    }
    return { width, height };
}

content::Picture load_png(const fs::path& path)
{
    const std::string bytes = read_whole_file(path);
    auto picture = content::decode_png(path.string(),
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // A failed decode marks the test as failed but does not stop it; the caller goes on with an
    // empty picture.
    EXPECT_TRUE(picture) << path;
    return picture ? *picture : content::Picture {};
}

// The number of pixels whose colour differs; -1 when the sizes differ.
long differing_pixels(const content::Picture& a, const content::Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    long count = 0;
    // Pixels are four bytes each, and the fourth is left out of the comparison. A pixel counts
    // once however many of its three colour bytes differ.
    for (std::size_t i = 0; i < std::size_t(a.width) * a.height; ++i)
        count += a.pixels[i * 4] != b.pixels[i * 4] || a.pixels[i * 4 + 1] != b.pixels[i * 4 + 1] || a.pixels[i * 4 + 2] != b.pixels[i * 4 + 2];
    return count;
}

// The window's picture equals the screen drawn by qmtool at its size, with
// the recordings folder that start-up always sets. The first frames may
// still be coming, so the window is looked at until it shows the screen;
// the screen is drawn again only when the window's size changed.
void expect_window_shows_the_screen(unsigned long window, const fs::path& folder, const std::string& name)
{
    const fs::path shot = folder / (name + "-window.ppm");
    const fs::path expected_file = folder / (name + "-expected.png");
    // Stays -2 when no comparison was ever made, which a failure message thus tells apart from -1
    // for unequal sizes.
    long differences = -2;
    std::pair<int, int> size;
    std::optional<std::pair<int, int>> drawn_size;
    content::Picture expected;
    testing::wait_until(
        [&] {
            size = window_size(window);
            // An empty drawn_size equals no size, so the first look always draws the expected
            // screen.
            if (size != drawn_size) {
                // Removing the old file first makes the exists check below prove that this run
                // wrote it. The same is done for the screenshot.
                fs::remove(expected_file);
                testing::run_program({ QM_QMTOOL, "screen", "--recordings", "--content", std::string(QM_BINARY_DIR) + "/content", "--size",
                                         fmt::format("{}x{}", size.first, size.second), expected_file.string() },
                    {}, command_time);
                // drawn_size is still the old value here, so the next look tries the drawing
                // again.
                if (!fs::exists(expected_file))
                    return false;
                expected = load_png(expected_file);
                drawn_size = size;
            }
            fs::remove(shot);
            testing::run_program(testing::window_shot_words(std::to_string(window), shot), {}, 30s, testing::ErrorOutput::Dropped);
            if (!fs::exists(shot))
                return false;
            // The size was read before the screenshot, so a resize between the two gives -1 here,
            // and the next look starts over with the new size.
            differences = differing_pixels(testing::read_window_shot(shot), expected);
            return differences == 0;
        },
        20s);
    EXPECT_EQ(differences, 0) << name << " at " << size.first << "x" << size.second;
}

// The close button: the window manager's WM_DELETE_WINDOW message.
void send_close(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    // A failed assertion leaves only this function; the caller goes on and then sees that the
    // program did not end.
    ASSERT_NE(display, nullptr);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // With format 32, Xlib takes the data as longs, and the protocol's atom belongs in the first
    // of them.
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, which is the program under test.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// The process's own processor time, in clock ticks.
long processor_ticks(pid_t pid)
{
    const std::string stat = read_whole_file(fs::path("/proc") / std::to_string(pid) / "stat");
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so counting starts after the last closing one.
    const std::size_t end_of_name = stat.rfind(')');
    std::istringstream fields(stat.substr(end_of_name + 2));
    std::string field;
    long user = 0, system = 0;
    // Skipping the parenthesis and the space leaves the third field, the state, as the first one
    // read. Fields 14 and 15 are the user and system time.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stol(field);
        if (index == 15) {
            system = std::stol(field);
            break;
        }
    }
    return user + system;
}

TEST(EventLoop, StartUpReadsTheSettingsAndMovesTheOlderAutomap)
{
    const fs::path folder = fs::temp_directory_path() / fmt::format("qm-start-settings-{}", getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / "config.kdl";
    Settings stored = settings_file_defaults();
    stored.console_height = 180;
    stored.options.no_stretching = true;
    stored.wasd = false;
    GraphicsSettings graphics;
    graphics.frame_cap = 30;
    graphics.renderer = RendererChoice::Integrated;
    ASSERT_TRUE(write_settings_file(path, stored, graphics));
    // A sector file where older versions kept them, beside the settings.
    const std::string sector = sector_file_name(SectorKey { 125, 125, 7 });
    // An empty file is enough, since only its place is checked afterwards.
    std::ofstream(folder / sector, std::ios::binary) << "";

    StartState start;
    // The aliasing constructor with an empty owner gives a pointer that counts no references and
    // deletes nothing, since the assets belong to generated_assets.
    start.assets = std::shared_ptr<const render::Assets>(std::shared_ptr<void> {}, &testing::generated_assets());
    start.choices.settings = path;
    start.choices.arguments = { "--renderer", "cpu" };
    auto screen = prepare_screen(start);
    ASSERT_TRUE(screen) << screen.error().text();
    EXPECT_EQ(screen->console.wanted_height, 180);
    EXPECT_FALSE(screen->key_map);
    EXPECT_TRUE(start.no_stretching_setting);
    EXPECT_EQ(screen->settings, stored);
    // The command line's renderer over the file's graphics.
    EXPECT_EQ(screen->graphics.frame_cap, 30u);
    EXPECT_EQ(screen->graphics.renderer, RendererChoice::Cpu);
    EXPECT_EQ(screen->settings_path, path);
    EXPECT_EQ(screen->automap.folder, folder / "maps");
    EXPECT_TRUE(fs::exists(folder / "maps" / sector));
    EXPECT_FALSE(fs::exists(folder / sector));
    EXPECT_EQ(screen->recordings.folder, folder / "recordings");
    fs::remove_all(folder);
}

// An event of SDL's queue as a test puts it there: a key press or release,
// a text input, or another thread's wake-up (a user event).
struct QueuedEvent {
    std::uint32_t type = 0;
    std::string text;

    friend bool operator==(const QueuedEvent&, const QueuedEvent&) = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to print the events of a
    // failed comparison.
    friend void PrintTo(const QueuedEvent& event, std::ostream* out) { *out << event.type << " \"" << event.text << "\""; }
};

TEST(EventLoop, AKeyTakesItsTextPastAnotherThreadsWakeUp)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    const std::uint32_t wake = SDL_RegisterEvents(1);
    const QueuedEvent release { SDL_KEYUP, "" };
    const QueuedEvent next_press { SDL_KEYDOWN, "" };
    const QueuedEvent woken { wake, "" };
    const QueuedEvent o { SDL_TEXTINPUT, "o" };
    struct Case {
        std::vector<QueuedEvent> queued; // What follows the press just taken.
        std::optional<std::string> text;
        std::vector<QueuedEvent> left;
    };
    const Case cases[] = {
        { { o, release, next_press }, "o", { release, next_press } },
        // The network side woke the loop between the press and its text.
        { { woken, o, release }, "o", { woken, release } },
        { { woken, woken, o }, "o", { woken, woken } },
        // A key without text (Return, an arrow): the next key's text is not its own.
        { { release, next_press, o }, std::nullopt, { release, next_press, o } },
        { { woken, next_press, o }, std::nullopt, { woken, next_press, o } },
        { {}, std::nullopt, {} },
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        // Clears what SDL's start or the case before left in the queue, so that each case sees
        // only its own events.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (const QueuedEvent& queued : c.queued) {
            SDL_Event event {};
            event.type = queued.type;
            if (queued.type == SDL_TEXTINPUT)
                std::snprintf(event.text.text, sizeof event.text.text, "%s", queued.text.c_str());
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        EXPECT_EQ(take_paired_text(), c.text) << "case " << index;
        std::vector<QueuedEvent> left;
        // Takes out what remains, in order. SDL_PeepEvents does not pump, so this loop draws in no
        // new events from the system.
        for (SDL_Event event; SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;)
            left.push_back({ event.type, event.type == SDL_TEXTINPUT ? event.text.text : "" });
        EXPECT_EQ(left, c.left) << "case " << index;
    }
    SDL_Quit();
}

void resize_window(unsigned long window, int width, int height)
{
    testing::run_program({ "xdotool", "windowsize", std::to_string(window), std::to_string(width), std::to_string(height) }, {}, 30s);
    // The wait's result is not passed on: a size not reached within 2 seconds has to be noticed by
    // the caller.
    testing::wait_until([&] { return window_size(window) == std::pair { width, height }; }, 2s);
}

TEST(EventLoop, WindowShowsTheScreenIdlesAndCloses)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/run-tests.sh, which starts Xvfb";
    const fs::path folder = fs::temp_directory_path() / fmt::format("qm-event-loop-{}", getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path settings = folder / "config.kdl";
    const fs::path errors = folder / "stderr.txt";

    Program program;
    program.pid = start_program({ QM_QUILLMERE, "--renderer", "cpu", "--files", std::string(QM_BINARY_DIR) + "/content",
                                    "--cfg", settings.string(), "--server", "127.0.0.1:1" },
        errors, folder);
    ASSERT_GT(program.pid, 0);
    const auto window = find_window(program.pid);
    ASSERT_TRUE(window) << read_whole_file(errors);

    expect_window_shows_the_screen(*window, folder, "first");

    resize_window(*window, 900, 700);
    EXPECT_EQ(window_size(*window), (std::pair { 900, 700 }));
    expect_window_shows_the_screen(*window, folder, "resized");

    // An idle login screen is not drawn again: under 2 % of one core.
    std::this_thread::sleep_for(500ms);
    // Two readings are subtracted so that start-up and the earlier drawing do not count. At 100
    // ticks a second, 5 seconds are 500 ticks and the limit is 10, so 9 would pass and 10 would
    // fail.
    const long before = processor_ticks(program.pid);
    std::this_thread::sleep_for(5s);
    const long used = processor_ticks(program.pid) - before;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    EXPECT_LT(double(used) / double(ticks_per_second), 0.02 * 5) << used << " ticks";

    send_close(*window);
    int status = -1;
    testing::wait_until(
        [&] {
            // WNOHANG makes waitpid return 0 at once while the program runs, so the wait can give
            // up after 10 seconds.
            if (waitpid(program.pid, &status, WNOHANG) != program.pid)
                return false;
            // The child is reaped and its id may be given to another process, so Program's
            // destructor must not signal it any more.
            program.pid = -1;
            return true;
        },
        10s);
    ASSERT_EQ(program.pid, -1) << "the close button did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_whole_file(errors);

    const std::string error_text = read_whole_file(errors);
    EXPECT_NE(error_text.find("stats: "), std::string::npos) << error_text;
    EXPECT_NE(error_text.find("turns/s"), std::string::npos) << error_text;
    EXPECT_NE(error_text.find("stats: peak memory "), std::string::npos) << error_text;
    // The idle turns found the frame unchanged and presented nothing.
    const std::size_t skipped_at = error_text.find(" skipped as the same)");
    ASSERT_NE(skipped_at, std::string::npos) << error_text;
    // Searching backwards finds the "(+" nearest before the words. In "(+12.5 skipped as the
    // same)" the substring starts two characters after it and has the length of "12.5".
    const std::size_t plus = error_text.rfind("(+", skipped_at);
    ASSERT_NE(plus, std::string::npos);
    EXPECT_GT(std::stod(error_text.substr(plus + 2, skipped_at - plus - 2)), 1.0) << error_text;

    // The close wrote the settings back, with the window's last size.
    const LoadedSettings saved = load_settings(settings);
    EXPECT_EQ(saved.origin, SettingsOrigin::File);
    EXPECT_EQ(saved.settings.window.width, 900);
    EXPECT_EQ(saved.settings.window.height, 700);
    fs::remove_all(folder);
}

// Sends the close and waits for the program to end; its exit status.
std::optional<int> close_and_wait(Program& program, unsigned long window)
{
    send_close(window);
    int status = -1;
    const bool ended = testing::wait_until(
        [&] {
            if (waitpid(program.pid, &status, WNOHANG) != program.pid)
                return false;
            program.pid = -1;
            return true;
        },
        10s);
    // Empty both when the program outlived the wait and when a signal ended it. In the first case
    // pid is still set, and Program's destructor kills the child.
    return ended && WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}


// Filled in through a reference and not returned, because GoogleTest's fatal assertions work only
// in functions that return void.
struct GpuRun {
    fs::path folder;
    fs::path errors;
    Program program;
    std::optional<unsigned long> window;
};

// The program on the GPU path, drawing through llvmpipe, which only a
// named software adapter may do.
void start_on_the_gpu(GpuRun& run, const std::string& name, std::vector<std::string> environment)
{
    run.folder = fs::temp_directory_path() / fmt::format("qm-{}-{}", name, getpid());
    fs::remove_all(run.folder);
    fs::create_directories(run.folder);
    run.errors = run.folder / "stderr.txt";
    // start_program drops inherited variables of this family, so the adapter comes from here and
    // not from the caller's environment.
    environment.push_back("QUILLMERE_GL_ADAPTER=llvmpipe");
    run.program.pid = start_program({ QM_QUILLMERE, "--renderer", "discrete", "--files",
                                        std::string(QM_BINARY_DIR) + "/content", "--cfg",
                                        (run.folder / "config.kdl").string(), "--server", "127.0.0.1:1" },
        run.errors, run.folder, environment);
    ASSERT_GT(run.program.pid, 0);
    run.window = find_window(run.program.pid);
    ASSERT_TRUE(run.window) << read_whole_file(run.errors);
}

TEST(EventLoop, TheGpuShowsTheCpusPicture)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/run-tests.sh, which starts Xvfb";
    GpuRun run;
    // A fatal failure inside the helper returns only from the helper. Without this wrapper the
    // test would go on and dereference an empty window.
    ASSERT_NO_FATAL_FAILURE(start_on_the_gpu(run, "gpu-window", {}));
    expect_window_shows_the_screen(*run.window, run.folder, "gpu-first");
    resize_window(*run.window, 900, 700);
    expect_window_shows_the_screen(*run.window, run.folder, "gpu-resized");
    EXPECT_EQ(close_and_wait(run.program, *run.window), std::optional<int>(0)) << read_whole_file(run.errors);
    const std::string error_text = read_whole_file(run.errors);
    // Equal pixels alone would not show which path drew them, since the CPU gives the same
    // picture. The messages settle it: the adapter is named and the switch to the CPU is absent.
    EXPECT_NE(error_text.find("drawing on llvmpipe"), std::string::npos) << error_text;
    EXPECT_NE(error_text.find("(Gl), Fifo\n"), std::string::npos) << error_text;
    EXPECT_EQ(error_text.find("drawing on the CPU"), std::string::npos) << error_text;
    fs::remove_all(run.folder);
}

TEST(EventLoop, ThreeFailedGpuFramesSwitchToTheCpu)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/run-tests.sh, which starts Xvfb";
    GpuRun run;
    ASSERT_NO_FATAL_FAILURE(start_on_the_gpu(run, "gpu-failing", { "QUILLMERE_GL_FAIL_FRAMES=3" }));
    // An idle screen sends no new frame, so new sizes bring the second and
    // third failing ones. A busy render thread keeps only the newest frame
    // waiting, so sizes change until the switch is told.
    const std::string message = "the GPU's drawing failed: drawing on the CPU\n";
    const std::pair<int, int> sizes[] = { { 900, 700 }, { 960, 720 } };
    // The two sizes alternate, so each attempt asks for a size other than the one before. The
    // inner wait ends as soon as the message appears; 120 attempts of 250 ms allow at least 30
    // seconds for it.
    for (int attempt = 0; attempt < 120 && read_whole_file(run.errors).find(message) == std::string::npos; ++attempt) {
        resize_window(*run.window, sizes[attempt % 2].first, sizes[attempt % 2].second);
        testing::wait_until([&] { return read_whole_file(run.errors).find(message) != std::string::npos; }, 250ms);
    }
    // After the switch the window must still show the exact screen at whichever size the loop
    // ended with.
    expect_window_shows_the_screen(*run.window, run.folder, "gpu-failed");
    EXPECT_EQ(close_and_wait(run.program, *run.window), std::optional<int>(0)) << read_whole_file(run.errors);
    const std::string error_text = read_whole_file(run.errors);
    EXPECT_NE(error_text.find("drawing on llvmpipe"), std::string::npos) << error_text;
    const std::size_t failed = error_text.find(message);
    EXPECT_NE(failed, std::string::npos) << error_text;
    // Searching from one character past the first message finds a second one. The shorter text
    // also catches a repeat with a different ending.
    EXPECT_EQ(error_text.find("the GPU's drawing failed", failed + 1), std::string::npos) << "said once: " << error_text;
    fs::remove_all(run.folder);
}

} // namespace
} // namespace qm::client
