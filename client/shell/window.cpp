/*
 * Puts SDL behind a small set of functions: a video session that can be started once per process,
 * and the window, cursors, software buffer and clipboard used while it lives. SDL and libX11 read
 * their settings from the environment at set moments, so prepare_window_environment must run
 * before VideoSession::start. Another thread can stir the event loop through a Wake, which shares
 * a locked WakeState with the session and falls silent when the session ends. Placement, scaling,
 * wheel steps and text conversion are plain calculations that need no SDL.
 */
#include "client/shell/window.h"

#include "client/shell/program_icon.h"
#include "types/latin1.h"
#include "types/utf8.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::client {
namespace {

// The event loop is the program's one: SDL is started once per process.
std::atomic<bool> session_made = false;

// Must be called straight after the failed call, as SDL keeps one current error text that a later
// SDL call may overwrite.
Error sdl_error(std::string_view what)
{
    return Error { SDL_GetError(), { std::string(what) } };
}

// The surface borrows the picture's pixels, at size * 4 bytes a row, and the cursor gets its own
// copy, so the surface can go at once. The caller owns the cursor; null means that it could not be
// made.
SDL_Cursor* custom_cursor(const CursorPicture& picture)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.pixels.data()),
        int(picture.size), int(picture.size), 32, int(picture.size * 4), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, int(picture.hot_x), int(picture.hot_y));
    SDL_FreeSurface(surface);
    return cursor;
}

// A real directory of ours, closed to others.
bool is_private_folder(const std::filesystem::path& folder)
{
    // lstat does not follow a symbolic link, so a link to a folder fails the directory test. The
    // mask 077 covers the rights of group and others: mode 0700 passes, 0750 does not.
    struct stat status {};
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid()
        && (status.st_mode & 077) == 0;
}

} // namespace

// The closure shares ownership of the state, so it can be called after the session is gone. The
// lock is held through the push; otherwise the session could end between the look at alive and the
// push.
Wake make_wake(std::shared_ptr<WakeState> state)
{
    return [state = std::move(state)] {
        const std::lock_guard lock(state->mutex);
        if (!state->alive)
            return;
        SDL_Event event {};
        event.type = state->event_type;
        // A full queue loses the wake-up; the loop is busy then anyway.
        SDL_PushEvent(&event);
    };
}

std::optional<MadeCacheFolder> prepare_window_environment(const std::optional<std::filesystem::path>& compose_cache)
{
    // Read by SDL only from the environment, and only at SDL_Init.
    setenv("SDL_VIDEO_X11_WMCLASS", std::string(application_id).c_str(), 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", std::string(application_id).c_str(), 1);
    if (!compose_cache)
        return std::nullopt;
    // Finds the topmost folder that does not exist yet, and must do so before private_cache_folder
    // creates any. With /a present and /a/b/c wanted, the loop notes /a/b/c, then /a/b, and stops
    // at /a.
    std::optional<std::filesystem::path> outermost;
    std::error_code error;
    for (std::filesystem::path missing = *compose_cache; !missing.empty() && !std::filesystem::exists(missing, error) && !error;
         missing = missing.parent_path()) {
        outermost = missing;
        // A root is its own parent, so without this the loop would not end there.
        if (missing == missing.parent_path())
            break;
    }
    // Read by libX11 when SDL opens the input method; without a usable
    // folder every start parses the compose table anew, as it always did.
    const auto folder = private_cache_folder(*compose_cache);
    if (folder)
        setenv("XCOMPOSECACHE", folder->c_str(), 1);
    // With nothing missing beforehand, no folder was made here and the caller gets none to remove.
    if (!outermost)
        return std::nullopt;
    return MadeCacheFolder { *compose_cache, *outermost };
}

void remove_made_cache_folder(const MadeCacheFolder& made)
{
    std::error_code error;
    std::filesystem::remove_all(made.folder, error);
    // The folders above, up to the outermost made, are removed only while
    // empty: another program may have put something in one since.
    for (std::filesystem::path above = made.folder; above != made.outermost;) {
        above = above.parent_path();
        if (!std::filesystem::remove(above, error))
            return;
    }
}

bool holds_compose_cache(const std::filesystem::path& folder)
{
    if (!is_private_folder(folder))
        return false;
    std::error_code error;
    // With an error code given, a folder that cannot be opened yields an end iterator, so the
    // answer is then false.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            return true;
    return false;
}

std::optional<std::filesystem::path> private_cache_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // mkdir sets the closed mode in the act of creation, so the folder is at no moment open to
    // others. One that already exists is accepted here and must pass the same check below. If the
    // parents could not be made, this call fails too, which is why their error is not looked at.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!is_private_folder(folder))
        return std::nullopt;
    return folder;
}

Result<std::unique_ptr<VideoSession>> VideoSession::start()
{
    // The exchange tests and sets in one step, so of two callers only one gets through. The flag
    // is not cleared again, so a start that fails further down cannot be repeated either.
    if (session_made.exchange(true))
        return fail("the window's event loop can be made only once in a process");
    // By default SDL holds back the screen saver and swallows the click that gives the window
    // focus; these hints turn off both.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return std::unexpected(sdl_error("starting the window system"));
    // On X11 the software buffer goes to the window through shared memory
    // instead of a GL texture, many times faster. SDL's Wayland back end has
    // no buffer of its own: there the texture is the only way, and refusing
    // it leaves the window with no software buffer at all.
    if (!on_wayland())
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::unique_ptr<VideoSession> session(new VideoSession());
    const Uint32 event_type = SDL_RegisterEvents(1);
    if (event_type == Uint32(-1)) {
        SDL_Quit();
        return fail("the window system has no user event left");
    }
    // A Wake copies this number into its events, so it must be in place before the session is
    // handed out.
    session->m_wake->event_type = event_type;
    SDL_StartTextInput();
    return session;
}

VideoSession::~VideoSession()
{
    {
        // Clearing alive under the lock waits for a push in progress and turns later wakes into
        // no-ops before SDL shuts down. The inner block releases the lock ahead of SDL_Quit.
        const std::lock_guard lock(m_wake->mutex);
        m_wake->alive = false;
    }
    SDL_Quit();
}

// Measures display 0, whichever one the window is on. None means the size is unknown, which
// size_fits takes as no limit.
std::optional<MonitorSize> monitor_size()
{
    if (SDL_GetNumVideoDisplays() < 1)
        return std::nullopt;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0)
        return std::nullopt;
    return MonitorSize { bounds.w, bounds.h };
}

std::optional<double> scale_that_fits(double scale, MonitorSize monitor)
{
    if (size_fits(std::int64_t(std::ceil(640 * scale)), std::int64_t(std::ceil(480 * scale)), monitor))
        return std::nullopt;
    // Integer division gives the whole scales that fit. At scale 2.5 a 1920 x 1080 monitor is too
    // low for 1200 lines; 1920 / 640 is 3 and 1080 / 480 is 2, so the result is 2. The floor of 1
    // keeps a tiny monitor from giving 0.
    const double whole = std::max<double>(std::min(monitor.width / 640, monitor.height / 480), 1);
    if (whole >= scale)
        return std::nullopt;
    return whole;
}

bool size_fits(std::int64_t width, std::int64_t height, std::optional<MonitorSize> monitor)
{
    return !monitor || (width <= monitor->width && height <= monitor->height);
}

// Has three outcomes: the default placement without a settings path, a fixed size without a
// position when the saved one is unusable, and otherwise the saved placement, marked as restored.
InitialPlacement initial_placement(const SavedPlacement& saved, bool has_settings_path, std::optional<MonitorSize> monitor)
{
    InitialPlacement placement;
    if (!has_settings_path)
        return placement;
    bool valid = saved.x >= 0 && saved.y >= 0 && saved.width > 0 && saved.height > 0;
    // The sums are made in 64 bits so that large saved values cannot overflow. A window at x 1500
    // with width 600 ends at 2100 and is rejected on a monitor 1920 wide.
    if (valid && monitor)
        valid = std::int64_t(saved.x) + saved.width <= monitor->width
            && std::int64_t(saved.y) + saved.height <= monitor->height;
    if (!valid) {
        placement.width = 600;
        placement.height = 450;
        return placement;
    }
    placement.width = saved.width;
    placement.height = saved.height;
    placement.position = std::pair { saved.x, saved.y };
    placement.maximised = saved.maximised;
    placement.restored = true;
    return placement;
}

// A window larger than the monitor gets a negative position and sticks out equally on both sides:
// 2000 on 1920 gives -40.
std::pair<std::int32_t, std::int32_t> centred_position(MonitorSize monitor, std::int32_t outer_width, std::int32_t outer_height)
{
    return { (monitor.width - outer_width) / 2, (monitor.height - outer_height) / 2 };
}

Result<WindowHandle> create_window(const std::string& title, const InitialPlacement& placement, std::uint32_t further_flags)
{
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | further_flags;
    if (placement.maximised)
        flags |= SDL_WINDOW_MAXIMIZED;
    // Without a saved position the choice is left to the window system.
    const int x = placement.position ? placement.position->first : int(SDL_WINDOWPOS_UNDEFINED);
    const int y = placement.position ? placement.position->second : int(SDL_WINDOWPOS_UNDEFINED);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, placement.width, placement.height, flags);
    if (window == nullptr)
        return std::unexpected(sdl_error("creating the window"));
    SDL_SetWindowMinimumSize(window, 640, 480);
    return WindowHandle(window);
}

bool is_gl_window(SDL_Window* window)
{
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0;
}

std::pair<std::uint32_t, std::uint32_t> inner_size(SDL_Window* window)
{
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    // Clamped before the cast, since a negative size would turn into a huge unsigned one.
    return { std::uint32_t(std::max(width, 0)), std::uint32_t(std::max(height, 0)) };
}

std::pair<std::int32_t, std::int32_t> frame_size(SDL_Window* window)
{
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL fails here when it cannot tell the borders. The zeros then read as no frame, which
    // set_fullscreen takes as one sign of a missing window manager.
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        return { 0, 0 };
    return { std::max(left + right, 0), std::max(top + bottom, 0) };
}

bool on_wayland()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::string_view(driver) == "wayland";
}

double window_scale_factor(SDL_Window* window)
{
    int points = 0, pixels = 0, unused = 0;
    SDL_GetWindowSize(window, &points, &unused);
    SDL_GetWindowSizeInPixels(window, &pixels, &unused);
    // A size that cannot be measured counts as unscaled; otherwise 1600 pixels over 800 points
    // give 2.0.
    if (points <= 0 || pixels <= 0)
        return 1.0;
    return double(pixels) / double(points);
}

bool is_maximised(SDL_Window* window)
{
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
}

// A window that was merely moved over the monitor has no full-screen flag in SDL, so the state has
// to be asked as well.
bool is_fullscreen(SDL_Window* window, const FullscreenState& state)
{
    return state.moved_over_monitor
        || (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

// Full screen is reached in one of two ways, and moved_over_monitor remembers which, because
// leaving must undo the same one. The saved position and size have meaning only while that flag is
// set. Asking for the present state does nothing, so they are not overwritten by the full-screen
// size.
void set_fullscreen(SDL_Window* window, FullscreenState& state, bool on)
{
    if (on == is_fullscreen(window, state))
        return;
    if (!on) {
        if (!state.moved_over_monitor) {
            SDL_SetWindowFullscreen(window, 0);
            return;
        }
        state.moved_over_monitor = false;
        SDL_SetWindowPosition(window, state.x, state.y);
        SDL_SetWindowSize(window, state.width, state.height);
        return;
    }
    // A window manager's frame tells that one is there to carry out the
    // full-screen state; the mode stays the desktop's. Only X11 lets a
    // window place itself, and only a bare X server lacks a manager.
    const auto [frame_width, frame_height] = frame_size(window);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (frame_width != 0 || frame_height != 0 || driver == nullptr || std::string_view(driver) != "x11") {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect monitor;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayBounds(display, &monitor) != 0)
        return;
    // The old place must be read before the window moves, or leaving full screen would have
    // nothing to go back to.
    SDL_GetWindowPosition(window, &state.x, &state.y);
    SDL_GetWindowSize(window, &state.width, &state.height);
    state.moved_over_monitor = true;
    SDL_SetWindowPosition(window, monitor.x, monitor.y);
    SDL_SetWindowSize(window, monitor.w, monitor.h);
}

void set_window_icon(SDL_Window* window, const content::Picture& picture)
{
    // Rejects a picture with fewer bytes than its size calls for, as SDL would read past its end.
    // The empty picture that window_icon gives on failure stops here too, and the window keeps its
    // icon.
    if (picture.width == 0 || picture.height == 0 || picture.pixels.size() < std::size_t(picture.width) * picture.height * 4)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.pixels.data()),
        int(picture.width), int(picture.height), 32, int(picture.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

content::Picture window_icon()
{
    auto picture = content::decode_png("the program's icon", program_icon_32.png);
    if (!picture || picture->width != 32 || picture->height != 32)
        return {};
    return std::move(*picture);
}

CursorSet::CursorSet()
    : m_arrow(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW))
    , m_resize(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS))
    , m_crosshair(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR))
{
}

CursorSet::~CursorSet()
{
    // Comes first because free_custom may have to switch to m_arrow, which must still exist then.
    free_custom();
    for (SDL_Cursor* cursor : { m_arrow, m_resize, m_crosshair })
        if (cursor != nullptr)
            SDL_FreeCursor(cursor);
}

void CursorSet::free_custom()
{
    // The cursor in use is never freed under SDL: set the arrow first.
    SDL_Cursor* current = SDL_GetCursor();
    for (SDL_Cursor* cursor : { m_cross, m_lens, m_grabbing })
        if (cursor != nullptr && cursor == current && m_arrow != nullptr)
            SDL_SetCursor(m_arrow);
    // Goes through the members' addresses so that each is set to null, which lets this run again
    // without freeing a cursor twice.
    for (SDL_Cursor** cursor : { &m_cross, &m_lens, &m_grabbing }) {
        if (*cursor != nullptr)
            SDL_FreeCursor(*cursor);
        *cursor = nullptr;
    }
}

// Rebuilds the drawn cursors when the scale factor changes. True tells the caller that pointers
// got earlier from cursor_for may be dead and must be fetched anew.
bool CursorSet::make_custom(std::uint32_t factor)
{
    if (factor == m_factor)
        return false;
    // Stored before the cursors are made, so one that fails is not tried again at the same factor;
    // cursor_for then falls back.
    m_factor = factor;
    free_custom();
    m_cross = custom_cursor(scale_cursor(cross_cursor_picture(), factor));
    m_lens = custom_cursor(scale_cursor(lens_cursor_picture(), factor));
    m_grabbing = custom_cursor(scale_cursor(grabbing_cursor_picture(), factor));
    return true;
}

// Gives the nearest cursor that could be made, and null if even the arrow is missing. The set
// keeps ownership.
SDL_Cursor* CursorSet::cursor_for(PointerCursor choice) const
{
    switch (choice) {
    case PointerCursor::Resize:
        return m_resize ? m_resize : m_arrow;
    case PointerCursor::Cross:
        return m_cross ? m_cross : m_crosshair;
    case PointerCursor::Lens:
        // SDL has no help cursor to fall back on.
        return m_lens ? m_lens : m_arrow;
    case PointerCursor::Grabbing:
        return m_grabbing ? m_grabbing : m_arrow;
    case PointerCursor::Default:
        break;
    }
    return m_arrow;
}

// Lends out SDL's own surface: nothing is to be freed, and the buffer must be fetched again after
// a resize. Rows are counted in pixels, so a pitch of 2560 bytes becomes 640.
Result<SoftwareBuffer> window_software_buffer(SDL_Window* window)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr)
        return std::unexpected(sdl_error("the window's software buffer"));
    if (surface->format->BytesPerPixel != 4)
        return fail("the window's software buffer has {} bytes a pixel", int(surface->format->BytesPerPixel));
    return SoftwareBuffer { static_cast<std::uint32_t*>(surface->pixels), std::uint32_t(surface->w),
        std::uint32_t(surface->h), std::uint32_t(surface->pitch / 4) };
}

Status present_software_buffer(SDL_Window* window)
{
    if (SDL_UpdateWindowSurface(window) != 0)
        return std::unexpected(sdl_error("presenting the window"));
    return {};
}

Result<std::string> read_clipboard()
{
    if (!SDL_HasClipboardText())
        return fail("the clipboard holds no text");
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return std::unexpected(sdl_error("reading the clipboard"));
    // The text comes from SDL's allocator, so it is copied and then given back with SDL_free.
    std::string result(text);
    SDL_free(text);
    return result;
}

void write_clipboard(const std::string& utf8)
{
    SDL_SetClipboardText(utf8.c_str());
}

std::string text_from_clipboard(std::string_view system_text)
{
    // Dropping the returns makes a CR LF pair a single newline. The way through Latin-1 and back
    // then limits the text to that character set.
    std::string without_returns;
    without_returns.reserve(system_text.size());
    for (const char c : system_text)
        if (c != '\r')
            without_returns += c;
    return latin1_to_string(string_to_latin1(without_returns));
}

std::string text_for_clipboard(std::string_view screen_text)
{
    // Text that is already UTF-8, plain ASCII included, passes unchanged. A lone byte 0xE9 is not
    // valid UTF-8, so such text is converted from Latin-1.
    if (is_valid_utf8(screen_text))
        return std::string(screen_text);
    return latin1_to_string(Latin1String { std::string(screen_text) });
}

std::int32_t wheel_amount_of_lines(double lines)
{
    // One line is 120 units, and fractions of a unit are cut towards zero: 0.5 lines give 60. NaN
    // and values beyond the range are caught below because casting them to an integer is
    // undefined.
    const double amount = std::trunc(lines * 120.0);
    if (std::isnan(amount))
        return 0;
    if (amount >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (amount <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(amount);
}

std::int32_t take_wheel_steps(std::int32_t& remainder, std::int32_t amount)
{
    // Small movements add up over calls: a remainder of 100 and an amount of 60 give one step and
    // leave 40. Division and remainder both round towards zero, so -100 and -60 give -1 and leave
    // -40. The sum is 64 bits wide because an amount may be at the 32-bit limit.
    const std::int64_t sum = std::int64_t(remainder) + amount;
    remainder = std::int32_t(sum % 120);
    return std::int32_t(sum / 120);
}

} // namespace qm::client
