#include "client/shell/event_loop.h"

#include "client/screen/screen_settings.h"
#include "client/settings/settings_file.h"
#include "client/shell/app.h"
#include "client/shell/window.h"

#include <SDL2/SDL.h>

#include <iterator>

namespace qm::client {
namespace {

void dispatch(App& app, const SDL_Event& event)
{
    std::optional<std::string> text;
    if (event.type == SDL_KEYDOWN)
        text = take_paired_text();
    handle_event(app, event, text);
}

// Milliseconds until the instant, rounded up so that the loop never wakes
// just before it; 0 when it has passed.
int wait_milliseconds(Instant until, Instant now)
{
    if (until <= now)
        return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return int(std::min<std::int64_t>(wait, 1 << 30));
}

} // namespace

std::optional<std::string> take_paired_text()
{
    // SDL queues a key's text right after its press, from this thread; only
    // another thread's event (the network side's wake-up) can come in
    // between, and must not cost the key its text.
    SDL_Event ahead[8];
    const int count = SDL_PeepEvents(ahead, int(std::size(ahead)), SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) {
        if (ahead[i].type == SDL_TEXTINPUT) {
            SDL_Event text;
            if (SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) != 1)
                return std::nullopt;
            return std::string(text.text.text);
        }
        if (ahead[i].type < SDL_USEREVENT)
            return std::nullopt;
    }
    return std::nullopt;
}

Result<GameScreen> prepare_screen(StartState& state)
{
    GameScreen screen = new_game_screen(state.assets->appearances);
    screen.session_phase = SessionPhase::Idle;
    screen.screen_active = false;
    const std::filesystem::path& path = state.choices.settings;
    LoadedSettings loaded = load_settings(path);
    // The record keeps its own flag; the command line only adds to it.
    state.no_stretching_setting = loaded.settings.options.no_stretching;
    apply_settings(screen, loaded.settings);
    // Sector files of older versions lay beside the settings file; they
    // move into "maps" there before the automap reads anything.
    if (path.has_parent_path())
        set_automap_folder(screen.automap, move_map_files(path.parent_path()));
    else
        set_automap_folder(screen.automap, std::nullopt);
    screen.settings_path = path;
    TRY_ASSIGN(screen.graphics, parse_graphics_options(loaded.graphics, state.choices.arguments));
    screen.recordings.folder = recordings_folder(path);
    screen.outbox.connection_requests.emplace_back(std::in_place_type<request::FetchMotd>);
    return screen;
}

Status run_event_loop(StartState start, GameScreen screen, std::unique_ptr<VideoSession> session)
{
    // SDL would turn the window's close into a quit event of its own; the
    // close button is the game screen's to answer.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    start.network->wake = make_wake(session->wake_state());
    if (start.update)
        set_update_waker(*start.update, make_wake(session->wake_state()));
    App app = new_app(std::move(start), std::move(screen), session->wake_event());
    resumed(app);
    while (!app.exit_requested) {
        const std::optional<Instant> wake_at = about_to_wait(app, Clock::now());
        if (app.exit_requested)
            break;
        const int timeout = app.redraw_pending ? 0 : wake_at ? wait_milliseconds(*wake_at, Clock::now()) : -1;
        SDL_Event event;
        const bool got = timeout < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout) == 1;
        if (got) {
            dispatch(app, event);
            // The rest of the burst, then one redraw for all of it.
            for (int burst = 0; burst < 1000 && !app.exit_requested && SDL_PollEvent(&event) == 1; ++burst)
                dispatch(app, event);
        }
        if (!app.exit_requested && app.redraw_pending)
            redraw(app);
    }
    return {};
}

} // namespace qm::client
