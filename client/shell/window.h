#pragma once
// The window layer over SDL2: the video session, the wake-up from other
// threads, the window with its placement, icon, cursors and software
// buffer, the clipboard, and the wheel's remainder.
//
// SDL is started once per process by `VideoSession`, which asks for
// software presentation through X11 shared memory rather than a GL texture
// (ten times cheaper a frame). What SDL and libX11 read only from the
// environment is set earlier, by `prepare_window_environment`, while no
// other thread reads it. A second session in the same process is
// refused, as the loop it stands for is the program's one.
//
// Threads that outlive the loop (network, updater) hold a wake-up closure;
// it pushes an SDL user event only while the session is alive, under the
// same lock that the session's end takes before SDL_Quit, so nothing calls
// SDL after it has quit.

#include "client/net/session_types.h"
#include "client/shell/cursors.h"
#include "content/format/pictures.h"
#include "types/error.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::client {

inline constexpr std::string_view application_id = "quillmere";

struct WakeState {
    std::mutex mutex;
    bool alive = true;             // Cleared before SDL quits.
    std::uint32_t event_type = 0;  // The registered user event.
};

// The compose cache's folder as `prepare_window_environment` made it: the
// folder, and the outermost folder of its path that was not there before.
struct MadeCacheFolder {
    std::filesystem::path folder;
    std::filesystem::path outermost;
};

// Sets what SDL and libX11 read from the environment when the window
// system starts: the X11 class and the Wayland application id
// ("quillmere"), and XCOMPOSECACHE when `compose_cache` is, or can be made,
// a private folder of ours. Parsing the locale's compose table is some 40 %
// of the processor's work before the first picture; with a cache folder
// libX11 parses it once and reads its cache on later starts (it writes none
// as root). Call it while no other thread reads the environment: setenv is
// not safe beside another thread's getenv. Returns the folder when this
// call made it.
std::optional<MadeCacheFolder> prepare_window_environment(const std::optional<std::filesystem::path>& compose_cache);

// Takes back what `prepare_window_environment` made, for a start that then
// failed: the cache folder with what libX11 wrote in it, and the folders
// made above it as far as they are empty.
void remove_made_cache_folder(const MadeCacheFolder&);

// Whether the folder is one `prepare_window_environment` would give libX11
// and holds a compose cache it wrote (any file: libX11 names its caches
// by the locale's table), so that the next start reads the cache instead of
// parsing the table. Makes nothing.
bool holds_compose_cache(const std::filesystem::path& folder);

// The folder, made with access for its owner alone when missing; none when
// it cannot be made or is not a real directory of ours closed to others
// (libX11 refuses a cache others can write, and a link could lead anywhere).
std::optional<std::filesystem::path> private_cache_folder(const std::filesystem::path&);

// Pushes one empty user event while the state is alive; never blocks on
// the loop.
Wake make_wake(std::shared_ptr<WakeState>);

class VideoSession {
public:
    // Starts SDL's video and events; the error when SDL cannot, or when a
    // session has been made before in this process.
    [[nodiscard]] static Result<std::unique_ptr<VideoSession>> start();
    ~VideoSession();

    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;

    const std::shared_ptr<WakeState>& wake_state() const { return m_wake; }
    std::uint32_t wake_event() const { return m_wake->event_type; }

private:
    VideoSession() = default;
    std::shared_ptr<WakeState> m_wake = std::make_shared<WakeState>();
};

struct MonitorSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The primary monitor's size, else the first listed; none without one.
std::optional<MonitorSize> monitor_size();

// The window's smallest size is 640 x 480 times the presentation scale. A
// scale whose smallest window is larger than the monitor would put the
// sidebar out of reach: this is the largest whole scale below it whose
// window fits (at least 1), or none when the scale fits as it is.
std::optional<double> scale_that_fits(double scale, MonitorSize);

// Whether a window of this outer size fits on the monitor; an unknown
// monitor takes any size.
bool size_fits(std::int64_t width, std::int64_t height, std::optional<MonitorSize>);

// What the settings remember of the window.
struct SavedPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;  // Outer size, physical pixels.
    std::int32_t height = 0;
    bool maximised = false;
};

struct InitialPlacement {
    std::int32_t width = 1012; // Inner size asked for, physical pixels.
    std::int32_t height = 730;
    std::optional<std::pair<std::int32_t, std::int32_t>> position; // Outer position, when restored.
    bool maximised = false;
    bool restored = false; // The saved placement was valid and is used.
};

// Without a settings file the default size; otherwise the saved placement
// when it lies on the monitor, else 600 x 450.
InitialPlacement initial_placement(const SavedPlacement&, bool has_settings_path, std::optional<MonitorSize>);

// The position that centres an outer size on the monitor.
std::pair<std::int32_t, std::int32_t> centred_position(MonitorSize, std::int32_t outer_width, std::int32_t outer_height);

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;

// A resizable window of the placement, at least 640 x 480, not yet shown
// in full screen, with the window layer's further flags (those of a GL
// window); the error is SDL's.
//
// Only a window for the GPU is made for GL: on X11 the GL flag alone opens
// EGL and Mesa's driver (with LLVM) to choose the window's visual, half of
// the program's memory and a sixth of its start-up, which the CPU renderer
// never uses. A window switched to the GPU later is made again for GL.
[[nodiscard]] Result<WindowHandle> create_window(
    const std::string& title, const InitialPlacement&, std::uint32_t further_flags = 0);

// Whether the window was made for GL (and can carry a GL context).
bool is_gl_window(SDL_Window*);

// The size the window takes on the screen, in physical pixels.
std::pair<std::uint32_t, std::uint32_t> inner_size(SDL_Window*);

// The frame around the inner area, each side summed (0 without a window manager).
std::pair<std::int32_t, std::int32_t> frame_size(SDL_Window*);

// Whether the windows are Wayland's (SDL's Wayland back end). Wayland tells
// a window neither where it stands (SDL answers the position it last asked
// for, no place to restore the window at) nor gives it a software buffer of
// its own.
bool on_wayland();

// The window system's factor between logical and physical pixels.
double window_scale_factor(SDL_Window*);

bool is_maximised(SDL_Window*);

// Full screen is borderless on the monitor the window is on. Where a
// window manager frames the window (and on Wayland), it is the window's
// full-screen state, which the manager carries out. A bare X server has no
// manager to do that: the state would change only the window layer's idea
// of the size, and the screen would be laid out for the monitor inside the
// old window. There the window itself is moved over the monitor, and back
// again.
struct FullscreenState {
    bool moved_over_monitor = false; // On, by moving the window itself.
    std::int32_t x = 0;              // Where the window was before (moved only).
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

bool is_fullscreen(SDL_Window*, const FullscreenState&);
void set_fullscreen(SDL_Window*, FullscreenState&, bool on);

// The window icon of an RGBA picture; nothing for an empty one.
void set_window_icon(SDL_Window*, const content::Picture&);

// The program's 32 x 32 icon; empty when it cannot be decoded.
content::Picture window_icon();

// The system and custom cursors of the window. A custom cursor that SDL
// refuses is absent and the system cursor named for it is used instead.
class CursorSet {
public:
    CursorSet();
    ~CursorSet();
    CursorSet(const CursorSet&) = delete;
    CursorSet& operator=(const CursorSet&) = delete;

    // Remakes the custom cursors at the whole factor; false when the factor
    // is the one they were made at.
    bool make_custom(std::uint32_t factor);
    std::uint32_t factor() const { return m_factor; }

    // The SDL cursor that shows the choice.
    SDL_Cursor* cursor_for(PointerCursor) const;

private:
    void free_custom();

    std::uint32_t m_factor = 0;
    SDL_Cursor* m_arrow = nullptr;
    SDL_Cursor* m_resize = nullptr;
    SDL_Cursor* m_crosshair = nullptr;
    SDL_Cursor* m_cross = nullptr;
    SDL_Cursor* m_lens = nullptr;
    SDL_Cursor* m_grabbing = nullptr;
};

// The window's software buffer at its current size; the error is SDL's.
struct SoftwareBuffer {
    std::uint32_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0; // Pixels from one row to the next.
};

[[nodiscard]] Result<SoftwareBuffer> window_software_buffer(SDL_Window*);
[[nodiscard]] Status present_software_buffer(SDL_Window*);

// The system clipboard's text as UTF-8; an error when there is none or it
// cannot be read.
[[nodiscard]] Result<std::string> read_clipboard();
void write_clipboard(const std::string& utf8);

// The game screen keeps its texts as UTF-8 within the game's character set
// (Latin-1, the characters 0 to 255); the system clipboard speaks UTF-8 of
// any character. A paste loses its carriage returns, and every character
// past 255 or byte that is not UTF-8 becomes "?".
std::string text_from_clipboard(std::string_view system_text);
// A copy: the screen's UTF-8 as it is; bytes that are not UTF-8 (a text
// kept one byte a character) are taken as Latin-1, so the clipboard always
// gets valid UTF-8 with the characters the player saw.
std::string text_for_clipboard(std::string_view screen_text);

// The wheel: vertical lines count 120 each; what does not make a whole
// step of 120 is kept for the next movement. Positive steps are away from
// the player.
std::int32_t wheel_amount_of_lines(double lines);
std::int32_t take_wheel_steps(std::int32_t& remainder, std::int32_t amount);

} // namespace qm::client
