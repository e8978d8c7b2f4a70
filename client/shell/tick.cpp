/*
 * Does one turn of the client's work, against the live connection or against a replay, whichever
 * app.replay selects. A live turn takes the waiting network events first, then time-outs, walking
 * and update messages, then empties the outbox, and only then starts or ends a recording or opens
 * a chosen one. All steps work on the shared App, so their order decides what is sent and recorded
 * in the same turn. The outbox can also be emptied outside a turn, through flush_requests.
 */
#include "client/shell/tick.h"

#include "client/applier/session_events.h"
#include "client/input/walking.h"
#include "client/session/login_flow.h"
#include "client/shell/app.h"
#include "client/shell/replay.h"
#include "client/update/updater.h"
#include "render/assets.h"

#include <fmt/format.h>

#include <cstdio>

namespace qm::client {

namespace {

// Whole milliseconds of a duration since start-up, 0 when negative.
ScreenMs milliseconds_since(Instant origin, Instant instant)
{
    const auto since = std::max<std::chrono::nanoseconds>(instant - origin, std::chrono::nanoseconds(0));
    return clock_milliseconds(game_clock_from(since));
}

// Text from the server is written to standard error with its control
// characters replaced, so that it cannot move the terminal's cursor or
// forge lines of its own.
std::string printable(std::string_view text)
{
    std::string out(text);
    // The cast makes bytes from 128 up compare as large numbers; as a signed char they would be
    // negative and be replaced along with the control characters.
    for (char& c : out)
        if (uint8_t(c) < 32 || c == 127)
            c = '?';
    return out;
}

void print_error(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
}

// The error's own message: the outermost of its chain.
const std::string& outermost_message(const Error& error)
{
    return error.context.empty() ? error.message : error.context.back();
}

// Reports a failure twice: the full text goes to standard error, the outermost message into a
// message box that takes the place of an open dialog. It reads app.start.update unchecked, so
// callers must have an updater.
void update_failed(App& app, const Error& error)
{
    GameScreen& screen = app.screen;
    if (screen.dialogs.open)
        close_dialog(screen.dialogs, dialog_focus(screen));
    print_error(fmt::format("updating: {}\n", error.text()));
    open_dialog(screen.dialogs, dialog::MessageBox { "Update failed",
        fmt::format("The update failed: {}\nDownload the new version from\n{}", outermost_message(error),
            app.start.update->config.web_base) });
}

// The update thread's messages, the offer and the start of the download.
bool run_update_steps(App& app)
{
    if (!app.start.update)
        return false;
    UpdateState& update = *app.start.update;
    GameScreen& screen = app.screen;
    bool changed = false;
    while (auto message = update.messages.try_receive()) {
        changed = true;
        if (auto* plan = std::get_if<update_message::Plan>(&*message)) {
            update.plan = std::move(plan->plan);
        } else if (const auto* progress = std::get_if<update_message::Progress>(&*message)) {
            // Progress has a place only in an open offer dialog; with another dialog open, or
            // none, the number is dropped.
            if (screen.dialogs.open)
                if (auto* offer = std::get_if<dialog::UpdateOffer>(&*screen.dialogs.open))
                    offer->progress = progress->bytes;
        } else if (auto* finished = std::get_if<update_message::Finished>(&*message)) {
            if (!finished->result) {
                update_failed(app, finished->result.error());
                continue;
            }
            // Installing needs the plan, so a finished download without one is passed over.
            if (!update.plan)
                continue;
            const InstallReport report = install_and_relaunch(update.config, *update.plan, app.start.choices.arguments);
            switch (report.outcome) {
            case InstallOutcome::Relaunched:
                if (screen.dialogs.open)
                    close_dialog(screen.dialogs, dialog_focus(screen));
                // The relaunched program takes over from here, so this one asks to quit.
                screen.login.quit_requested = true;
                break;
            case InstallOutcome::InstalledNoLaunch:
                // The new version is in place; only starting it failed.
                if (screen.dialogs.open)
                    close_dialog(screen.dialogs, dialog_focus(screen));
                if (report.error)
                    print_error(fmt::format("updating: {}\n", report.error->text()));
                open_dialog(screen.dialogs, dialog::MessageBox { "Update installed",
                    "The update is installed.\nPlease start the program again." });
                break;
            case InstallOutcome::Failed:
                update_failed(app, report.error.value_or(Error { "the install failed", {} }));
                break;
            }
        }
    }
    // A plan that arrives during a game, or while a dialog is open, waits in update.plan until
    // neither is the case. offer_shown is not cleared in this function, so closing the offer does
    // not bring it back on the next turn.
    if (update.plan && !update.offer_shown && !screen.screen_active && !screen.dialogs.open) {
        update.offer_shown = true;
        open_dialog(screen.dialogs, dialog::UpdateOffer { std::nullopt, update.plan->version, update.plan->download_size() });
        changed = true;
    }
    // The request is taken and cleared even when there is no plan, so an early one is dropped and
    // does not start a download later.
    const bool requested = screen.outbox.update_requested;
    screen.outbox.update_requested = false;
    if (requested && update.plan)
        spawn_update_download(update, *update.plan);
    return changed;
}

// Brings the recorder into line with controls->wanted: wanted without a recorder starts one, a
// recorder no longer wanted is ended, and the other two cases change nothing. Without a recordings
// folder the whole step is skipped.
void run_recording_steps(App& app, Instant now)
{
    GameScreen& screen = app.screen;
    if (!screen.recordings.folder)
        return;
    auto& controls = screen.recordings.controls;
    if (!controls)
        controls = RecordingControls {};
    // Leaving the game withdraws the wish, so the last branch below ends a running recording in
    // this same turn.
    if (!screen.screen_active)
        controls->wanted = false;
    if (controls->wanted && !app.recorder) {
        // Stays empty when the player's id is unknown, when the creature is not in the world or
        // when it has no name; the recording is created all the same.
        std::optional<std::string> name;
        if (screen.world.player_id)
            if (const auto found = screen.world.creatures.find(*screen.world.player_id);
                found != screen.world.creatures.end() && !found->second.name.empty())
                name = found->second.name;
        const state::LogIdentity identity = render::read_manifest(*app.start.assets).value_or(state::LogIdentity {});
        auto created = state::create_recording(*screen.recordings.folder, name, identity);
        if (!created) {
            // Withdrawing the wish keeps the next turn from trying again and printing the same
            // error every time.
            controls->wanted = false;
            print_error(fmt::format("can't record in {}: {}\n", screen.recordings.folder->string(), created.error().text()));
            return;
        }
        app.recorder.emplace(std::move(*created));
        // The world as it stands goes in too, since a recording can begin in the middle of a game.
        state::start_recording(*app.recorder, now, screen.world);
        controls->recording_name = app.recorder->path.string();
    } else if (!controls->wanted && app.recorder) {
        end_recording(app, now);
    }
}

// The preparation of every screen a replay builds: the live screen's
// options and what the machine offers, and a recording state of its own.
ReplayScreenPreparation replay_preparation(const GameScreen& live)
{
    // The values are captured by value and not through the live screen, because the closure
    // outlives this call and runs for screens built later.
    return [options = live.settings.options, graphics = live.graphics, offered_renderers = live.dialogs.offered_renderers,
               folder = live.recordings.folder](GameScreen& screen) {
        screen.settings.options = options;
        screen.graphics = graphics;
        screen.dialogs.offered_renderers = offered_renderers;
        // Clears the whole recording state first; the folder and the controls must be set after
        // this line or they would be lost.
        screen.recordings = Recordings {};
        screen.recordings.folder = folder;
        screen.recordings.controls = RecordingControls {};
        screen.recordings.controls->mode = RecordingMode::Playing;
    };
}

// Consumes the chosen recording and returns true only when a replay was set up from it; tick takes
// the playback path from the next turn on.
bool start_chosen_playback(App& app)
{
    GameScreen& screen = app.screen;
    if (!screen.recordings.folder || !screen.recordings.chosen)
        return false;
    const std::filesystem::path path = std::move(*screen.recordings.chosen);
    // Moving from the path leaves the optional engaged, so it is reset here. This comes before the
    // reading, so that an unreadable file brings up one message box and not another on each turn.
    screen.recordings.chosen.reset();
    auto session = state::read_recording(path);
    if (!session) {
        open_dialog(screen.dialogs, dialog::MessageBox { "Recordings", fmt::format("Can't read the recording:\n{}", session.error().text()) });
        return false;
    }
    if (session->entries.empty()) {
        open_dialog(screen.dialogs, dialog::MessageBox { "Recordings", "This recording has no game in it." });
        return false;
    }
    app.replay = new_replay(app.start.assets, path.filename().string(), std::move(session->entries), 1.0,
        replay_preparation(screen));
    return true;
}

bool tick_live(App& app)
{
    GameScreen& screen = app.screen;
    const Instant now = Clock::now();
    // The clock moves before anything else, since now_ms and the steps below read their time from
    // it.
    set_clock(screen, std::max<std::chrono::nanoseconds>(now - app.start.started, std::chrono::nanoseconds(0)));
    const ScreenMs now_ms = clock_ms(screen);
    Network& network = *app.start.network;
    bool changed = false;
    // The handlers may rebuild the screen, so it is looked up again for
    // every event. Only the events already there are taken: a server that
    // keeps sending must not hold the turn, and its drawing, for ever.
    for (std::size_t waiting = network.events.size(); waiting > 0; --waiting) {
        auto event = network.events.try_receive();
        if (!event)
            break;
        // Events of an earlier connection are left out before they can count as a change, be
        // recorded or reach the screen.
        if (!is_current_event(network, *event))
            continue;
        changed = true;
        // An event can arrive after `now` was taken and would then lie ahead of the screen's
        // clock. With the clock at 1000 ms, one stamped 1005 ms counts as arrived at 1000.
        const ScreenMs arrival_ms = std::min(milliseconds_since(app.start.started, event->time), now_ms);
        if (const auto* batch = std::get_if<session_event::ServerMessages>(&event->kind)) {
            if (app.start.effects_log)
                if (const std::string line = effects_log_line(batch->messages, arrival_ms, now_ms); !line.empty())
                    print_error(line);
            // Recording comes before handling, so record_messages gets the world as it was before
            // this batch.
            if (app.recorder)
                state::record_messages(*app.recorder, batch->messages, app.screen.world, event->time);
        }
        handle_session_event(app.screen, event->kind, arrival_ms, *app.start.assets);
    }
    if (check_connection_alive(app.screen, now_ms))
        changed = true;
    if (run_dialog_time_outs(app.screen.dialogs, dialog_focus(app.screen), app.screen.session_phase, clock_ms(app.screen)) == DialogTimeOut::RetryConnection)
        connect_game_world(session_parts(app.screen));
    // Walking belongs to the game world: on the login screen a path left
    // from the last session must not go on stepping.
    if (app.screen.screen_active)
        walk_tick(app.screen, app.start.assets->appearances);
    if (run_update_steps(app))
        changed = true;
    // Placed after the event handlers, time-outs and walking, so that what they queue leaves in
    // this turn and not in the next.
    dispatch_requests(app);
    // Follows the dispatch: a recording that ends in this turn still holds the commands just sent,
    // and one that starts now does not.
    run_recording_steps(app, now);
    if (start_chosen_playback(app))
        changed = true;
    forget_unused_password(session_parts(app.screen));
    return changed;
}

bool tick_playback(App& app)
{
    // Needs app.replay to be set, which tick checks. The reference dies with the reset below, so
    // anything to be kept must be copied out before it.
    Replay& replay = *app.replay;
    bool changed = advance_replay(replay, Clock::now());
    if (handle_replay_controls(replay)) {
        // The viewer's graphics changes outlive the playback.
        app.screen.graphics = replay.screen.graphics;
        app.replay.reset();
        changed = true;
    }
    return changed;
}

} // namespace

void end_recording(App& app, Instant now)
{
    if (!app.recorder)
        return;
    // Stopping comes before the look at last_error, because writing the last block can itself
    // fail. The path is needed for the message, so the recorder is destroyed only afterwards.
    // controls->wanted is left alone: if it is still set, the next live turn in a game starts a
    // new recording.
    state::stop_recording(*app.recorder, now);
    if (app.recorder->last_error)
        print_error(fmt::format("recording {}: {}\n", app.recorder->path.string(), *app.recorder->last_error));
    app.recorder.reset();
    if (auto& controls = app.screen.recordings.controls)
        controls->recording_name.reset();
}

bool tick(App& app)
{
    if (app.replay)
        return tick_playback(app);
    return tick_live(app);
}

void dispatch_requests(App& app)
{
    GameScreen& screen = app.screen;
    Network& network = *app.start.network;
    // The requests are moved into a local list, and the clear is needed because a moved-from
    // vector has no specified content.
    std::vector<ConnectionRequest> requests = std::move(screen.outbox.connection_requests);
    screen.outbox.connection_requests.clear();
    for (ConnectionRequest& request : requests)
        spawn_network_thread(network, std::move(request));
    // One instant is taken for the whole batch, so commands that leave together are recorded with
    // the same time.
    const Instant now = Clock::now();
    for (const protocol::ClientCommand& command : take_commands(screen.outbox, screen.link_monitor, screen.world, clock_ms(screen))) {
        if (app.recorder)
            state::record_command(*app.recorder, command, now);
        send_command(network, command);
    }
}

void flush_requests(App& app)
{
    if (!app.replay) {
        dispatch_requests(app);
        return;
    }
    remember_open_windows(*app.replay);
    GameScreen& screen = app.replay->screen;
    // Only these two queues are emptied; the other fields of the replay screen's outbox keep their
    // values.
    screen.outbox.commands.clear();
    screen.outbox.connection_requests.clear();
}

std::string window_title(const App& app)
{
    if (app.replay)
        return fmt::format("Quillmere - {}", replay_status_line(*app.replay));
    return "Quillmere";
}

std::string effects_log_line(std::span<const protocol::ServerMessage> messages, ScreenMs arrival_ms, ScreenMs now_ms)
{
    // Collects one text for each matching message, in the order of the batch. An animated text "7"
    // followed by a newline, arrived at 1000 and taken at 1016, gives "effects: arrived 1000 ms,
    // taken 1016 ms: text 7?".
    std::vector<std::string> texts;
    for (const protocol::ServerMessage& message : messages) {
        if (const auto* effect = std::get_if<protocol::server::MagicEffect>(&message))
            texts.push_back(fmt::format("effect {}", effect->effect));
        else if (const auto* text = std::get_if<protocol::server::AnimatedText>(&message))
            texts.push_back(fmt::format("text {}", printable(text->text)));
        else if (const auto* missile = std::get_if<protocol::server::Missile>(&message))
            texts.push_back(fmt::format("missile {}", missile->missile));
    }
    if (texts.empty())
        return {};
    return fmt::format("effects: arrived {} ms, taken {} ms: {}\n", arrival_ms, now_ms, fmt::join(texts, ", "));
}

} // namespace qm::client
