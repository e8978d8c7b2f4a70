#include "client/shell/app.h"

#include "client/console/console_layout.h"
#include "client/frame/frame_build.h"
#include "client/frame/tooltip.h"
#include "client/input/help_mode.h"
#include "client/input/keyboard_input.h"
#include "client/input/mouse_input.h"
#include "client/input/panel_actions.h"
#include "client/panels/battle.h"
#include "client/panels/sidebar.h"
#include "client/panels/trade.h"
#include "client/present/gpu_surface.h"
#include "client/screen/screen_settings.h"
#include "client/session/login_flow.h"
#include "client/shell/cpu_present.h"
#include "client/shell/cursors.h"
#include "client/shell/open_url.h"
#include "client/shell/tick.h"
#include "types/panic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qm::client {
namespace {

using namespace std::chrono_literals;

std::int32_t saturate_to_int32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

std::uint32_t ceil_to_uint32(double value)
{
    const double rounded = std::ceil(value);
    if (!(rounded >= 0))
        return 0;
    if (rounded >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(rounded);
}

void count_window_event(App& app, bool mouse_move)
{
    if (!app.stats)
        return;
    ++app.stats->window_events;
    if (mouse_move)
        ++app.stats->mouse_moves;
}

void set_min_window_size(App& app)
{
    if (!app.window)
        return;
    const double scale = presentation_scale(app);
    SDL_SetWindowMinimumSize(app.window.get(), int(std::min<std::uint32_t>(ceil_to_uint32(640 * scale), 1u << 30)),
        int(std::min<std::uint32_t>(ceil_to_uint32(480 * scale), 1u << 30)));
}

// A scale too large for the monitor is lowered where the settings in force
// live (the shown screen's, which the options show, and the App's), so
// that the next turn's comparison of the two does not undo it.
void fit_scale_to_monitor(App& app)
{
    if (!app.graphics.scale)
        return;
    const std::optional<MonitorSize> monitor = monitor_size();
    if (!monitor)
        return;
    const std::optional<double> fitting = scale_that_fits(*app.graphics.scale, *monitor);
    if (!fitting)
        return;
    std::fprintf(stderr, "the scale %g needs a window of at least %ux%u, larger than the %dx%d screen: the scale is %g\n",
        *app.graphics.scale, ceil_to_uint32(640 * *app.graphics.scale), ceil_to_uint32(480 * *app.graphics.scale),
        monitor->width, monitor->height, *fitting);
    app.graphics.scale = fitting;
    shown_screen(app).graphics.scale = fitting;
}

void store_window_placement(App& app)
{
    SDL_Window* window = app.window.get();
    if (window == nullptr || is_maximised(window) || is_fullscreen(window, app.fullscreen))
        return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    const auto [frame_width, frame_height] = frame_size(window);
    if (!on_wayland()) {
        app.placement.kind = RememberedPlacement::Kind::PositionAndSize;
        app.placement.x = x;
        app.placement.y = y;
    } else {
        app.placement.kind = RememberedPlacement::Kind::SizeOnly;
    }
    app.placement.width = std::uint32_t(std::max(width + frame_width, 0));
    app.placement.height = std::uint32_t(std::max(height + frame_height, 0));
}

// The custom cursors follow the presentation scale.
void make_cursors(App& app)
{
    if (!app.window || !app.cursors)
        return;
    if (!app.cursors->make_custom(cursor_factor(presentation_scale(app))))
        return;
    app.cursor_in_force = 255;
    apply_cursor(app);
}

// After input: the game screen's clipboard text goes to the system
// clipboard unless it is what was just pasted.
void sync_clipboard(App& app, std::optional<std::string> saved)
{
    GameScreen& screen = shown_screen(app);
    if (!screen.outbox.clipboard_text) {
        screen.outbox.clipboard_text = std::move(saved);
        app.clipboard_read.reset();
        return;
    }
    if (!app.clipboard_read || *app.clipboard_read != *screen.outbox.clipboard_text)
        write_clipboard(text_for_clipboard(*screen.outbox.clipboard_text));
    app.clipboard_read.reset();
}

void paste(App& app, const std::optional<std::string>& saved)
{
    auto text = read_clipboard();
    GameScreen& screen = shown_screen(app);
    if (!text) {
        screen.outbox.clipboard_text = saved;
        return;
    }
    screen.outbox.clipboard_text = text_from_clipboard(*text);
    app.clipboard_read = screen.outbox.clipboard_text;
}

bool mouse_ignored(const App& app)
{
    return playing_view_only(app);
}

void end_of_input(App& app)
{
    flush_requests(app);
    if (app.screen.login.quit_requested)
        quit_app(app);
    request_input_redraw(app);
}

// With Alt held a played recording takes its control keys first; whether
// it took the key.
bool handle_playback_key(App& app, const KeyEvent& key)
{
    if (!app.replay || !app.modifiers.alt)
        return false;
    const ReplayKeyResult result = handle_replay_key(*app.replay, key, app.modifiers.shift);
    if (result == ReplayKeyResult::Leave) {
        // The viewer's graphics choices made during the playback stay.
        app.screen.graphics = app.replay->screen.graphics;
        app.replay.reset();
    }
    return result != ReplayKeyResult::NotHandled;
}

void note_held_key(App& app, const KeyEvent& key, Instant now)
{
    const GameScreen& screen = shown_screen(app);
    std::optional<std::uint32_t> repeat;
    if (screen.keyboard.held_walk_key)
        repeat = screen.keyboard.held_walk_key->key;
    note_key_press(app.held, key.physical, key.repeat, repeat, now);
}

void handle_key_press(App& app, const KeyEvent& key, Instant now)
{
    shown_screen(app).keyboard.held_walk_key.reset();
    if (handle_playback_key(app, key)) {
        request_input_redraw(app);
        note_held_key(app, key, now);
        return;
    }
    GameScreen& screen = shown_screen(app);
    const render::Assets& assets = shown_assets(app);
    std::vector<std::uint32_t> codes;
    if (!on_keyboard_input(screen, assets, app.layout, key_letter(key), modifier_bits(app.modifiers)))
        codes = key_codes(key, app.modifiers);
    std::optional<std::string> saved = std::move(screen.outbox.clipboard_text);
    screen.outbox.clipboard_text.reset();
    for (const std::uint32_t code : codes) {
        if (code == 0x310 || code == 0x476)
            paste(app, saved);
        on_key_press(screen, assets, app.layout, code);
    }
    sync_clipboard(app, std::move(saved));
    flush_requests(app);
    if (app.window && screen.outbox.fullscreen != is_fullscreen(app.window.get(), app.fullscreen))
        set_fullscreen(app.window.get(), app.fullscreen, screen.outbox.fullscreen);
    if (app.screen.login.quit_requested)
        quit_app(app);
    request_input_redraw(app);
    note_held_key(app, key, now);
}

void handle_mouse_button(App& app, const SDL_MouseButtonEvent& button)
{
    if (mouse_ignored(app))
        return;
    GameScreen& screen = shown_screen(app);
    const render::Assets& assets = shown_assets(app);
    const bool pressed = button.type == SDL_MOUSEBUTTONDOWN;
    if (button.button == SDL_BUTTON_LEFT) {
        std::optional<std::string> saved = std::move(screen.outbox.clipboard_text);
        screen.outbox.clipboard_text.reset();
        if (pressed)
            on_left_press(screen, assets, app.layout, app.pointer_x, app.pointer_y);
        else
            on_left_release(screen, assets, app.layout, app.pointer_x, app.pointer_y);
        sync_clipboard(app, std::move(saved));
        end_of_input(app);
    } else if (button.button == SDL_BUTTON_RIGHT) {
        if (pressed)
            on_right_press(screen);
        else
            on_right_release(screen, assets, app.layout, app.pointer_x, app.pointer_y);
        flush_requests(app);
        request_input_redraw(app);
    }
}

void handle_pointer_moved(App& app, std::int32_t x, std::int32_t y)
{
    if (mouse_ignored(app))
        return;
    const double scale = presentation_scale(app);
    app.pointer_x = saturate_to_int32(std::floor(double(x) * window_scale_factor(app.window.get()) / scale));
    app.pointer_y = saturate_to_int32(std::floor(double(y) * window_scale_factor(app.window.get()) / scale));
    on_cursor_moved(shown_screen(app), shown_assets(app), app.layout, app.pointer_x, app.pointer_y);
    if (app.window)
        app.layout = current_layout(app);
    app.pacing.pointer_moved = true;
}

void handle_wheel(App& app, const SDL_MouseWheelEvent& wheel)
{
    if (mouse_ignored(app))
        return;
    double lines = wheel.preciseY;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        lines = -lines;
    const std::int32_t steps = take_wheel_steps(app.wheel_remainder, wheel_amount_of_lines(lines));
    if (steps == 0)
        return;
    on_wheel(shown_screen(app), shown_assets(app), app.layout, app.pointer_x, app.pointer_y, steps);
    request_input_redraw(app);
}

void close_requested(App& app)
{
    GameScreen& screen = app.screen;
    if (!app.replay && screen.session_phase == SessionPhase::InGame) {
        if (!screen.dialogs.open)
            open_dialog(screen.dialogs, Dialog { dialog::CloseWarning {} });
        request_input_redraw(app);
        return;
    }
    quit_app(app);
}

// The modifiers as they stood when the key came, not as they stand now:
// SDL takes in every event waiting at once, so a quick Ctrl+V whose keys
// all wait together would otherwise read as a plain "v", the Ctrl already
// let go.
void update_modifiers(App& app, std::uint16_t sdl_modifiers)
{
    app.modifiers = modifiers_from_sdl(sdl_modifiers);
    set_held_modifiers(app.screen, modifier_bits(app.modifiers));
    if (app.replay)
        set_held_modifiers(app.replay->screen, modifier_bits(app.modifiers));
}

void handle_window_event(App& app, const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        store_window_placement(app);
        request_input_redraw(app);
        break;
    case SDL_WINDOWEVENT_MOVED:
        store_window_placement(app);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        close_requested(app);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        forget_held_keys(app.held);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // The window system lost the picture: present even an equal frame.
        request_input_redraw(app);
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        set_min_window_size(app);
        request_input_redraw(app);
        break;
    default:
        break;
    }
}

// The held key's timed repeat, every 40 ms while the screen asks for it.
void repeat_held_key(App& app, Instant now)
{
    HeldKeys& held = app.held;
    if (!held.repeat_at)
        return;
    if (held.stack.empty()) {
        held.repeat_at.reset();
        return;
    }
    if (now < *held.repeat_at)
        return;
    const std::uint32_t code = held.stack.back().code;
    held.repeat_at = now + key_repeat_interval;
    if (app.modifiers.shift || app.modifiers.control || app.modifiers.alt)
        return;
    GameScreen& screen = shown_screen(app);
    const bool free = !screen.dialogs.open && !screen.popup_menu && !help_mode_on(screen);
    if (free) {
        screen.keyboard.held_walk_key.reset();
        on_key_press(screen, shown_assets(app), app.layout, code);
        if (screen.keyboard.held_walk_key) {
            flush_requests(app);
            request_input_redraw(app);
            return;
        }
    }
    held.stack.pop_back();
    if (held.stack.empty())
        held.repeat_at.reset();
}


// The window is made again, for GL, where it was, as large and as
// maximised or full screen as it was: SDL gives a window its GL side only
// when it is made. A window that cannot be had for GL is made plain again,
// and the drawer then falls back to the CPU.
void remake_window_for_gl(App& app)
{
    SDL_Window* old = app.window.get();
    const bool fullscreen = is_fullscreen(old, app.fullscreen);
    if (fullscreen)
        set_fullscreen(old, app.fullscreen, false);
    InitialPlacement placement;
    int x = 0, y = 0;
    SDL_GetWindowPosition(old, &x, &y);
    SDL_GetWindowSize(old, &placement.width, &placement.height);
    placement.position = std::pair { x, y };
    placement.maximised = is_maximised(old);
    placement.restored = true;
    app.window.reset();
    auto created = create_window(app.window_title, placement, prepare_gl_window());
    if (!created)
        created = create_window(app.window_title, placement);
    if (!created)
        QM_PANIC("{}", created.error().text());
    app.window = std::move(*created);
    set_window_icon(app.window.get(), window_icon());
    if (fullscreen)
        set_fullscreen(app.window.get(), app.fullscreen, true);
}

// A window made for the CPU has not asked the machine for its renderers,
// since that loads GL: they are asked once the Graphics Options dialog,
// which offers them, is shown.
void list_renderers_when_offered(App& app)
{
    if (app.renderers_listed || !app.window)
        return;
    const GameScreen& shown = shown_screen(app);
    if (!shown.dialogs.open || !std::holds_alternative<dialog::GraphicsOptions>(*shown.dialogs.open))
        return;
    app.renderers_listed = true;
    app.screen.dialogs.offered_renderers = available_renderers(app.window.get());
    if (app.replay)
        app.replay->screen.dialogs.offered_renderers = app.screen.dialogs.offered_renderers;
}

// The drawer follows a change of renderer, present mode or filter; any
// change of the graphics settings may move the smallest window size.
void follow_graphics_settings(App& app)
{
    const GraphicsSettings& wanted = shown_screen(app).graphics;
    if (wanted == app.graphics)
        return;
    const bool new_drawer = wanted.renderer != app.graphics.renderer || wanted.present_mode != app.graphics.present_mode
        || wanted.filter != app.graphics.filter;
    app.graphics = wanted;
    if (app.window)
        fit_scale_to_monitor(app);
    if (new_drawer && app.window) {
        // The old GPU drawer holds the window's context: it goes first.
        app.drawer = std::monostate {};
        if (app.graphics.renderer != RendererChoice::Cpu && !is_gl_window(app.window.get()))
            remake_window_for_gl(app);
        app.drawer = make_drawer(app.window.get(), app.start.assets, app.graphics);
        app.previous_frame.reset();
        app.layout = current_layout(app);
    }
    set_min_window_size(app);
}

// The automap keeps the sectors around what the mini-map shows loaded.
void load_automap_around_player(GameScreen& screen)
{
    const std::optional<Position>& player = screen.world.player_position;
    if (!player)
        return;
    const Position centre = screen.automap_view.follow ? *player : screen.automap_view.centre;
    load_map_sectors_around(screen.automap, centre);
    unload_far_sectors(screen.automap, *player, centre);
}

// The content heights of the Skills, Battle and VIP windows, kept for the
// next time each opens.
void remember_side_window_heights(GameScreen& screen)
{
    for (const SideWindow& window : screen.panels.side_windows.windows) {
        std::int32_t key = 0;
        switch (window.kind) {
        case SideWindowKind::Skills: key = 6; break;
        case SideWindowKind::Battle: key = 7; break;
        case SideWindowKind::Vip: key = 9; break;
        default: continue;
        }
        const std::int32_t height = window.saved_height.value_or(window.height) - minimised_side_window_height;
        const auto entry = std::ranges::find(screen.panels.column_windows, key, &std::pair<std::int32_t, std::int32_t>::first);
        if (entry != screen.panels.column_windows.end())
            entry->second = height;
        else
            screen.panels.column_windows.emplace_back(key, height);
    }
}

} // namespace

void fit_side_windows(SideWindowColumn& column, std::int32_t available)
{
    // The column's own fitting, which shrinks a Trade window but never drops
    // it: a layout step does not end a trade.
    fit_side_window_column(column, available);
}

App::~App()
{
    if (stats) {
        const std::string line = peak_memory_line();
        if (!line.empty())
            std::fputs(line.c_str(), stderr);
    }
}

App new_app(StartState start, GameScreen screen, std::uint32_t wake_event)
{
    App app;
    app.no_stretching = start.choices.no_stretching_option || start.no_stretching_setting;
    app.start = std::move(start);
    app.screen = std::move(screen);
    app.graphics = app.screen.graphics;
    app.wake_event = wake_event;
    app.pacing.next_turn = Clock::now();
    if (statistics_enabled(std::getenv("KORVA_STATS")))
        app.stats = LoopStats {};
    app.pacing.last_turn = Clock::now();
    app.pacing.fps_window_start = Clock::now();
    app.layout = compute_screen_layout(1012, 730, 0, Stretching::Off);
    return app;
}

GameScreen& shown_screen(App& app)
{
    return app.replay ? app.replay->screen : app.screen;
}

const GameScreen& shown_screen(const App& app)
{
    return app.replay ? app.replay->screen : app.screen;
}

const render::Assets& shown_assets(const App& app)
{
    return app.replay && app.replay->assets ? *app.replay->assets : *app.start.assets;
}

bool playing_view_only(const App& app)
{
    return app.replay && app.replay->view_only;
}

double presentation_scale(const App& app)
{
    if (!app.window)
        return 1.0;
    double scale = app.graphics.scale ? *app.graphics.scale : window_scale_factor(app.window.get());
    if (std::holds_alternative<CpuDrawer>(app.drawer))
        scale = std::floor(scale);
    return std::max(scale, 1.0);
}

void request_input_redraw(App& app)
{
    app.redraw_pending = true;
    app.redraw_for_change = false;
}

void request_change_redraw(App& app)
{
    if (!app.redraw_pending)
        app.redraw_for_change = true;
    app.redraw_pending = true;
}

ScreenLayout current_layout(const App& app)
{
    const auto [width, height] = inner_size(app.window.get());
    const double scale = presentation_scale(app);
    const auto logical = [&](std::uint32_t pixels) {
        return std::int32_t(std::min<double>(std::floor(double(pixels) / scale), double(std::numeric_limits<std::int32_t>::max())));
    };
    return compute_screen_layout(logical(width), logical(height), shown_screen(app).console.wanted_height,
        app.no_stretching ? Stretching::Off : Stretching::Allowed);
}

void resumed(App& app)
{
    if (!std::holds_alternative<std::monostate>(app.drawer))
        return;
    GameScreen& screen = app.screen;
    const bool has_settings_path = screen.settings_path.has_value();
    const WindowPlacement& saved = screen.settings.window;
    const std::optional<MonitorSize> monitor = monitor_size();
    const InitialPlacement placement = initial_placement(
        SavedPlacement { saved.x, saved.y, saved.width, saved.height, saved.maximised }, has_settings_path, monitor);
    app.window_title = window_title(app);
    // A window made for GL can draw on the GPU and on the CPU alike; where
    // GL cannot be had at all, a plain window draws on the CPU. The CPU
    // renderer's window is a plain one from the start (see create_window).
    const bool for_gpu = app.graphics.renderer != RendererChoice::Cpu;
    auto created = for_gpu ? create_window(app.window_title, placement, prepare_gl_window())
                           : create_window(app.window_title, placement);
    if (!created && for_gpu)
        created = create_window(app.window_title, placement);
    // After start-up nothing is left that the player could mend: the
    // failure is reported as an internal one, in the crash log too.
    if (!created)
        QM_PANIC("{}", created.error().text());
    app.window = std::move(*created);
    SDL_Window* window = app.window.get();
    set_window_icon(window, window_icon());
    if (has_settings_path) {
        const auto [frame_width, frame_height] = frame_size(window);
        if (placement.restored && (frame_width != 0 || frame_height != 0))
            SDL_SetWindowSize(window, std::max(saved.width - frame_width, 0), std::max(saved.height - frame_height, 0));
        if (!placement.restored && monitor) {
            const auto [x, y] = centred_position(*monitor, placement.width + frame_width, placement.height + frame_height);
            SDL_SetWindowPosition(window, x, y);
        }
    }
    if (for_gpu) {
        screen.dialogs.offered_renderers = available_renderers(window);
        app.renderers_listed = true;
    }
    fit_scale_to_monitor(app);
    app.drawer = make_drawer(window, app.start.assets, app.graphics);
    app.cursors = std::make_unique<CursorSet>();
    make_cursors(app);
    set_min_window_size(app);
    const double scale = presentation_scale(app);
    if (!has_settings_path && scale != 1.0) {
        // As large as the monitor allows, and never below the smallest size.
        std::uint32_t width = ceil_to_uint32(1012 * scale);
        std::uint32_t height = ceil_to_uint32(730 * scale);
        if (monitor) {
            width = std::max(std::min<std::uint32_t>(width, std::uint32_t(std::max(monitor->width, 0))), ceil_to_uint32(640 * scale));
            height = std::max(std::min<std::uint32_t>(height, std::uint32_t(std::max(monitor->height, 0))), ceil_to_uint32(480 * scale));
        }
        SDL_SetWindowSize(window, int(std::min<std::uint32_t>(width, 1u << 30)), int(std::min<std::uint32_t>(height, 1u << 30)));
    }
    app.layout = current_layout(app);
    request_input_redraw(app);
}

void apply_cursor(App& app)
{
    if (!app.window || !app.cursors)
        return;
    const PointerCursor choice = choose_cursor(cursor_inputs(shown_screen(app)));
    if (std::uint8_t(choice) == app.cursor_in_force)
        return;
    SDL_SetCursor(app.cursors->cursor_for(choice));
    app.cursor_in_force = std::uint8_t(choice);
}

void handle_event(App& app, const SDL_Event& event, const std::optional<std::string>& paired_text)
{
    if (event.type == app.wake_event) {
        app.pacing.woken = true;
        return;
    }
    const Instant now = Clock::now();
    switch (event.type) {
    case SDL_QUIT:
        // A signal to end: the settings are saved as on the close button.
        quit_app(app);
        return;
    case SDL_WINDOWEVENT:
        count_window_event(app, false);
        make_cursors(app);
        handle_window_event(app, event.window);
        return;
    case SDL_KEYDOWN:
        count_window_event(app, false);
        make_cursors(app);
        update_modifiers(app, event.key.keysym.mod);
        handle_key_press(app, key_event_from_sdl(event.key, paired_text.value_or("")), now);
        return;
    case SDL_KEYUP:
        count_window_event(app, false);
        make_cursors(app);
        update_modifiers(app, event.key.keysym.mod);
        note_key_release(app.held, std::int32_t(event.key.keysym.scancode), now);
        return;
    case SDL_MOUSEMOTION:
        count_window_event(app, true);
        make_cursors(app);
        handle_pointer_moved(app, event.motion.x, event.motion.y);
        return;
    case SDL_MOUSEWHEEL:
        count_window_event(app, false);
        make_cursors(app);
        handle_wheel(app, event.wheel);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        count_window_event(app, false);
        make_cursors(app);
        handle_mouse_button(app, event.button);
        return;
    default:
        return;
    }
}

std::optional<Instant> about_to_wait(App& app, Instant now)
{
    // A paused playback changes only when the viewer acts: no turn, no
    // statistics, and a redraw only for the pointer.
    if (app.replay && app.replay->paused) {
        app.pacing.woken = false;
        if (app.pacing.pointer_moved) {
            app.pacing.pointer_moved = false;
            request_change_redraw(app);
        }
        return std::nullopt;
    }
    if (app.stats) {
        const auto take_gpu = [&app]() -> std::optional<GpuFrameStats> {
            auto* gpu = std::get_if<GpuDrawer>(&app.drawer);
            if (!gpu)
                return std::nullopt;
            const RenderThreadCounts counts = take_gpu_counts(gpu->rendering);
            return GpuFrameStats { counts.frames, counts.longest_us };
        };
        if (auto line = count_wake(*app.stats, now, take_gpu))
            std::fputs(line->c_str(), stderr);
    }
    const std::chrono::nanoseconds interval = frame_interval(app.graphics.frame_cap);
    if (auto rate = take_frame_rate(app.pacing, now))
        shown_screen(app).fps = *rate;
    repeat_held_key(app, now);
    if (turn_due(app.pacing, now, interval)) {
        const bool moved = app.pacing.pointer_moved;
        app.pacing.pointer_moved = false;
        const bool changed = frame_update(app);
        const std::optional<RedrawKey> key = redraw_key(shown_screen(app), shown_assets(app));
        if (changed || moved || !key || !app.previous_key || *key != *app.previous_key)
            request_change_redraw(app);
        TurnOutlook outlook;
        outlook.animating = !key.has_value();
        if (key) {
            const std::int32_t wait = next_wakeup(shown_screen(app));
            if (app.replay)
                outlook.replay_wait = replay_wait_time(*app.replay, wait);
            else
                outlook.wait_ms = std::max(wait, 0);
        }
        outlook.framerate_shown = app.graphics.framerate;
        schedule_next_turn(app.pacing, now, interval, outlook);
    }
    return wake_instant(app.pacing);
}

bool frame_update(App& app)
{
    const Instant now = Clock::now();
    app.turn_ran = true;
    app.pacing.last_turn = now;
    if (app.stats)
        ++app.stats->turns;
    follow_graphics_settings(app);
    GameScreen& screen = shown_screen(app);
    if (!app.window)
        return false;
    app.layout = current_layout(app);
    // Dialogs of texts from outside are wrapped to the window's width.
    const render::Size ui_area { layout_width(app.layout), layout_height(app.layout) };
    app.screen.ui_area = ui_area;
    if (app.replay)
        app.replay->screen.ui_area = ui_area;
    const std::int32_t column_top = sidebar_top_panel_height(screen.panels.inventory_minimised);
    fit_side_windows(screen.panels.side_windows, app.layout.sidebar.h - column_top);
    cancel_trade_if_closed(screen.panels, screen.outbox);
    if (app.replay)
        app.replay->column_height = app.layout.sidebar.h - column_top;
    std::vector<std::string> links = std::move(screen.outbox.links);
    screen.outbox.links.clear();
    for (const std::string& link : links)
        open_url(link);
    bool changed = tick(app);
    // The tick may have started or ended a playback: `screen` is not to be
    // used past it.
    GameScreen& shown = shown_screen(app);
    const std::int32_t shown_column_top = sidebar_top_panel_height(shown.panels.inventory_minimised);
    repeat_held_scroll(shown, shown_assets(app), app.layout);
    const std::uint32_t tenths = clock_tenths(clock_ms(shown));
    update_tooltip(shown, shown_assets(app), app.layout, tenths);
    hint_tick(shown);
    if (place_console(shown.console, app.layout.console, int32_t(tenths)))
        changed = true;
    // Kept while the Battle window is closed too, so that it shows the
    // creatures around at once when it opens.
    update_battle_list(shown.panels.battle_list, shown.world);
    hover_battle_row(shown, app.layout, shown_column_top);
    load_automap_around_player(shown);
    remember_side_window_heights(shown);
    apply_cursor(app);
    std::string title = window_title(app);
    if (title != app.window_title) {
        SDL_SetWindowTitle(app.window.get(), title.c_str());
        app.window_title = std::move(title);
    }
    return changed;
}

void redraw(App& app)
{
    if (!app.turn_ran)
        frame_update(app);
    app.turn_ran = false;
    list_renderers_when_offered(app);
    const bool change_only = app.redraw_for_change;
    app.redraw_pending = false;
    app.redraw_for_change = false;
    auto* gpu = std::get_if<GpuDrawer>(&app.drawer);
    if (gpu && app.window && take_gpu_failure(gpu->rendering)) {
        // The settings keep their renderer, so that a later change of the
        // graphics options may try the GPU again.
        GraphicsSettings cpu = app.graphics;
        cpu.renderer = RendererChoice::Cpu;
        app.drawer = std::monostate {};
        app.drawer = make_drawer(app.window.get(), app.start.assets, cpu);
        app.previous_frame.reset();
        // The CPU shows whole scales only.
        app.layout = current_layout(app);
    }
    app.previous_key = redraw_key(shown_screen(app), shown_assets(app));
    if (!app.previous_key)
        app.pacing.next_turn = std::min(app.pacing.next_turn, app.pacing.last_turn + frame_interval(app.graphics.frame_cap));
    if (!app.window)
        return;
    const auto [width, height] = inner_size(app.window.get());
    if (width == 0 || height == 0)
        return;
    // A frame the GPU failed to draw is not on screen: the next one is
    // presented even when it is the same.
    if (auto* drawing = std::get_if<GpuDrawer>(&app.drawer); drawing && take_gpu_lost_frame(drawing->rendering))
        app.previous_frame.reset();
    Frame frame = build_frame(shown_screen(app), shown_assets(app), app.layout, width, height, presentation_scale(app),
        playing_view_only(app) ? FrameContent::ViewOnly : FrameContent::WholeScreen);
    const bool same = app.previous_frame && same_frame(frame, *app.previous_frame);
    if (change_only && same) {
        if (app.stats)
            ++app.stats->draws_skipped;
        return;
    }
    if (app.stats)
        ++app.stats->draws;
    ++app.pacing.fps_frames;
    if (auto* cpu = std::get_if<CpuDrawer>(&app.drawer)) {
        // The previous frame is the one the pictures hold only while it was
        // drawn on this drawer: it is reset whenever the drawer is made again.
        const Frame* drawn_before = app.cpu_drawn.valid && app.previous_frame ? &*app.previous_frame : nullptr;
        present_on_cpu(*cpu, shown_assets(app), frame, drawn_before, app.cpu_drawn);
        if (!same)
            app.previous_frame = std::move(frame);
    } else if (auto* shown_on_gpu = std::get_if<GpuDrawer>(&app.drawer)) {
        app.cpu_drawn = {};
        // The render thread takes the frame; the main thread keeps a copy
        // to compare the next one with.
        if (!same)
            app.previous_frame = frame;
        submit_gpu_frame(shown_on_gpu->rendering, std::move(frame));
    }
}

void quit_app(App& app)
{
    store_window_placement(app);
    // During a playback the live screen's settings are saved, never the
    // replay's: the replay's screen holds a recorded session's state.
    GameScreen& screen = app.screen;
    // A window larger than the monitor is never remembered: the next start
    // would open it with part of the screen out of reach again.
    if (app.window && !size_fits(app.placement.width, app.placement.height, monitor_size()))
        app.placement.kind = RememberedPlacement::Kind::Nothing;
    if (app.window) {
        WindowPlacement& placement = screen.settings.window;
        if (app.placement.kind == RememberedPlacement::Kind::PositionAndSize) {
            placement.x = app.placement.x;
            placement.y = app.placement.y;
        }
        if (app.placement.kind != RememberedPlacement::Kind::Nothing) {
            placement.width = std::int32_t(std::min<std::uint32_t>(app.placement.width, std::numeric_limits<std::int32_t>::max()));
            placement.height = std::int32_t(std::min<std::uint32_t>(app.placement.height, std::numeric_limits<std::int32_t>::max()));
        }
        placement.maximised = is_maximised(app.window.get());
    }
    // The graphics half stays as the file holds it: the options dialog
    // saves that half itself when the player changes it.
    save_settings(screen, settings_from_state(screen), std::nullopt);
    save_map_sectors(screen.automap);
    end_recording(app, Clock::now());
    wipe_password(app.screen.login);
    app.exit_requested = true;
}

} // namespace qm::client
