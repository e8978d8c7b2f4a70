/*
 * Moves through a recording in time and keeps its screen in step. Frame ticks, the arrow keys and
 * the playback bar's seeks all meet in `replay_seek`, which applies entries in order from `next`
 * up to the new time and calls `restart_replay` first when the time goes back. The bar is reached
 * through the screen's recording controls: its requests are taken from there, and `publish` writes
 * the resulting state back. A rebuild replaces the whole screen, controls included, so what must
 * outlast it is held in the replay and published again afterwards.
 */
#include "client/shell/replay.h"

#include "client/applier/applier.h"
#include "client/input/panel_actions.h"
#include "client/input/walking.h"
#include "client/panels/recording_controls.h"
#include "client/shell/app.h"
#include "render/assets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::client {

namespace {

void publish(Replay& replay)
{
    auto& controls = replay.screen.recordings.controls;
    if (!controls)
        return;
    PlaybackState state;
    const double time = std::max(replay.time, 0.0);
    // Converting a double beyond the range of uint64_t is undefined, so anything from 1.8e19, a
    // little below 2^64, becomes the largest value instead.
    state.time_ms = time >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : uint64_t(time);
    state.length_ms = replay_length_ms(replay);
    state.speed = replay.speed;
    state.paused = replay.paused;
    controls->played_length_ms = state.length_ms;
    controls->playback = state;
}

void change_speed(Replay& replay, double factor)
{
    // At the limits a further step changes nothing: doubling 64 gives 64. The lower limit also
    // keeps the speed above zero, because `replay_wait_time` divides by it.
    replay.speed = std::clamp(replay.speed * factor, slowest_replay_speed, fastest_replay_speed);
}

std::chrono::nanoseconds milliseconds_of(double ms)
{
    // The cap keeps the product within int64_t: 9.2e12 ms is 9.2e18 ns, and the type ends near
    // 9.22e18. An infinite input is cut to the same value.
    return std::chrono::nanoseconds(int64_t(std::min(ms, 9.2e12) * 1e6));
}

} // namespace

uint64_t replay_length_ms(const Replay& replay)
{
    return replay.entries.empty() ? 0 : uint64_t(std::max(replay.entries.back().time, 0));
}

Replay new_replay(std::shared_ptr<const render::Assets> assets, std::string name, std::vector<state::RecordedEntry> entries,
    double speed, ReplayScreenPreparation prepare)
{
    // The initializers run in member order, so the screen reads `assets` before the later move
    // empties it.
    Replay replay { .screen = new_game_screen(assets->appearances),
        .name = std::move(name),
        .entries = std::move(entries),
        .remembered_windows = {},
        .last_tick = std::chrono::steady_clock::now(),
        .assets = std::move(assets),
        .prepare_screen = std::move(prepare),
        .speed = std::clamp(speed, slowest_replay_speed, fastest_replay_speed) };
    // The restart prepares the screen and sets the time to 0; the seek then applies the entries
    // recorded at 0, which the restart leaves alone.
    restart_replay(replay);
    replay_seek(replay, 0);
    return replay;
}

void restart_replay(Replay& replay)
{
    replay.screen = new_game_screen(replay.assets->appearances);
    if (replay.prepare_screen)
        replay.prepare_screen(replay.screen);
    fit_side_windows(replay.screen.panels.side_windows, replay.column_height);
    // This is a toggle, so a window listed twice would open and close again.
    // `remember_open_windows` checks the list before it adds one.
    for (const RememberedWindow& window : replay.remembered_windows)
        toggle_side_window(replay.screen, window.kind, window.container_id);
    replay.next = 0;
    replay.time = 0;
    publish(replay);
}

void replay_seek(Replay& replay, double target_ms)
{
    // Comparisons with NaN are false and std::max would pass it on, which would leave the replay
    // with a time that no entry can reach.
    if (std::isnan(target_ms))
        target_ms = 0;
    // From 10000 to 5000, the restart sets `next` and `time` to 0 and the loop below applies the
    // entries up to 5000. A negative target also rebuilds, then is raised to 0.
    if (target_ms < replay.time)
        restart_replay(replay);
    replay.time = std::max(target_ms, 0.0);
    // An entry due exactly at the new time is applied too. The loop stops at the first later
    // entry, which relies on the times never decreasing.
    while (replay.next < replay.entries.size() && double(replay.entries[replay.next].time) <= replay.time) {
        const state::RecordedEntry& entry = replay.entries[replay.next];
        apply_server_messages(replay.screen, entry.messages, entry.time, replay.assets->appearances);
        ++replay.next;
    }
    // The clock is set after the entries, to whole milliseconds. `time` keeps its fraction, so
    // slow playback still adds up: 8 ms at speed 1/16 is 0.5 ms a frame.
    set_clock(replay.screen, milliseconds_of(std::floor(replay.time)));
    // Walking follows the new clock as in the live game: a step whose time
    // is over lets the next one start.
    walk_tick(replay.screen, replay.assets->appearances);
    publish(replay);
}

bool advance_replay(Replay& replay, std::chrono::steady_clock::time_point now)
{
    // A `now` earlier than the last tick counts as no time passed; a negative step would make the
    // seek rebuild the screen.
    const auto elapsed = std::max(now - replay.last_tick, std::chrono::steady_clock::duration::zero());
    // Updated even while paused, so that the time spent in a pause is not played all at once on
    // resuming.
    replay.last_tick = now;
    if (replay.paused)
        return false;
    const size_t before = replay.next;
    const double elapsed_ms = std::chrono::duration<double, std::milli>(elapsed).count();
    replay_seek(replay, replay.time + elapsed_ms * replay.speed);
    return replay.next != before;
}

bool handle_replay_controls(Replay& replay)
{
    auto& controls = replay.screen.recordings.controls;
    if (!controls)
        return false;
    // The queue is moved out because a backward seek in the loop replaces the screen that owns it.
    // A moved-from deque has unspecified contents, hence the clear.
    std::deque<PlaybackRequest> requests = std::move(controls->playback_requests);
    controls->playback_requests.clear();
    bool leave = false;
    for (const PlaybackRequest& request : requests) {
        switch (request.kind) {
        case PlaybackRequestKind::PauseOrPlay:
            replay.paused = !replay.paused;
            break;
        case PlaybackRequestKind::HalfSpeed:
            change_speed(replay, 0.5);
            break;
        case PlaybackRequestKind::DoubleSpeed:
            change_speed(replay, 2);
            break;
        case PlaybackRequestKind::Seek:
            replay_seek(replay, double(request.value));
            break;
        case PlaybackRequestKind::Stop:
            // Leaving is only noted here; requests queued after it are still carried out.
            leave = true;
            break;
        }
    }
    // A seek rebuilds the screen, and with it the recording state.
    publish(replay);
    return leave;
}

ReplayKeyResult handle_replay_key(Replay& replay, const KeyEvent& key, bool shift_held)
{
    ReplayKeyResult result = ReplayKeyResult::Handled;
    switch (key.named) {
    case NamedKey::ArrowUp:
        change_speed(replay, 2);
        break;
    case NamedKey::ArrowDown:
        change_speed(replay, 0.5);
        break;
    case NamedKey::ArrowLeft:
        replay_seek(replay, replay.time - (shift_held ? 60000 : 5000));
        break;
    case NamedKey::ArrowRight:
        replay_seek(replay, replay.time + (shift_held ? 60000 : 5000));
        break;
    case NamedKey::Home:
        restart_replay(replay);
        break;
    case NamedKey::None: {
        // Only a character of one byte counts.
        const char c = key.character.size() == 1 ? key.character[0] : '\0';
        if (c == ' ')
            replay.paused = !replay.paused;
        else if (c == 'v' || c == 'V')
            replay.view_only = !replay.view_only;
        else if (c == 'q' || c == 'Q')
            return ReplayKeyResult::Leave;
        else if (c == '.') {
            // Steps to the next entry, even while paused, since a seek ignores the pause. With
            // entries at 1300, 1300 and 1450 waiting, one press applies both at 1300.
            if (replay.next < replay.entries.size())
                replay_seek(replay, double(replay.entries[replay.next].time));
        } else
            return ReplayKeyResult::NotHandled;
        break;
    }
    default:
        return ReplayKeyResult::NotHandled;
    }
    // Pause and speed changes do not pass through a seek, so the playback bar learns of them here.
    publish(replay);
    return result;
}

std::string replay_status_line(const Replay& replay)
{
    const uint64_t seconds = replay.time > 0 ? uint64_t(replay.time / 1000) : 0;
    return fmt::format("{} - frame {}/{}{} - {}:{:02} - x{}{}", replay.name, replay.next, replay.entries.size(), "",
        seconds / 60, seconds % 60, speed_text(replay.speed), replay.paused ? " paused" : "");
}

std::chrono::nanoseconds replay_wait_time(const Replay& replay, int32_t cap_ms)
{
    double due = std::numeric_limits<double>::infinity();
    // Rounded up so that the wait does not end just short of the entry. At time 1000.4 with the
    // next entry at 1500, `due` is 500; at speed 2 and a cap of 1000 that is 250 ms of real time.
    // With no entry left, the cap decides.
    if (replay.next < replay.entries.size())
        due = std::ceil(double(replay.entries[replay.next].time) - replay.time);
    const double wait_ms = std::max(std::min(due, double(cap_ms)), 0.0) / replay.speed;
    return milliseconds_of(wait_ms);
}

void remember_open_windows(Replay& replay)
{
    const SideWindowColumn& column = replay.screen.panels.side_windows;
    const auto open = [&](SideWindowKind kind, uint8_t container_id) {
        return std::ranges::any_of(column.windows, [&](const SideWindow& window) {
            return window.kind == kind && (kind != SideWindowKind::Container || window.container_id == container_id);
        });
    };
    // Closed windows are dropped first, so that a rebuild does not bring them back. The container
    // id matters only for containers, which can leave the list here but are not added below.
    std::erase_if(replay.remembered_windows,
        [&](const RememberedWindow& window) { return !open(window.kind, window.container_id); });
    for (const SideWindowKind kind : { SideWindowKind::Skills, SideWindowKind::Battle, SideWindowKind::Vip }) {
        const bool remembered = std::ranges::any_of(
            replay.remembered_windows, [&](const RememberedWindow& window) { return window.kind == kind; });
        if (open(kind, 0) && !remembered)
            replay.remembered_windows.push_back({ kind, 0 });
    }
}

} // namespace qm::client
