#pragma once
// Playing a recording back into a game screen of its own.
//
// The recorded batches are applied to the replay's screen at their recorded
// times, as if they were arriving again: the world model, side windows,
// console and everything else react as in the live game, but nothing the
// screen queues is ever sent (the tick drops it). Forward moves apply only
// the entries between the old and the new time; any move back rebuilds the
// screen from scratch and plays forward again, so the state after a seek is
// exactly the state that playing straight to that time gives. No
// intermediate states are kept.
//
// The viewer's pause, speed, view-only switch, the side windows they opened
// and the column height survive every rebuild; the screen, the next entry
// and the time do not. Main thread only.

#include "client/screen/game_screen.h"
#include "client/shell/keys.h"
#include "client-state/recording/file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

inline constexpr double slowest_replay_speed = 0.0625;
inline constexpr double fastest_replay_speed = 64;

// A side window the viewer opened, to open again on a rebuilt screen.
struct RememberedWindow {
    SideWindowKind kind = SideWindowKind::Skills;
    uint8_t container_id = 0; // For containers; unused for the other kinds.

    friend bool operator==(const RememberedWindow&, const RememberedWindow&) = default;
};

// Run on every fresh screen the replay builds: the viewer's options and
// settings and the screen's recording state.
using ReplayScreenPreparation = std::function<void(GameScreen&)>;

struct Replay {
    GameScreen screen;                              // The replay's own screen.
    std::string name;                               // The recording's file name.
    std::vector<state::RecordedEntry> entries;      // The batches, times non-decreasing from 0.
    std::vector<RememberedWindow> remembered_windows; // Opened by the viewer; opened again after a rebuild.
    std::chrono::steady_clock::time_point last_tick; // The last advance.
    std::shared_ptr<const render::Assets> assets;   // For fresh screens and the applier.
    ReplayScreenPreparation prepare_screen;         // Given by the shell.
    size_t next = 0;                                // The next entry to apply.
    double time = 0;                                // Replay time, ms.
    double speed = 1;                               // Halved and doubled only, 1/16 to 64.
    int32_t column_height = initial_column_height;  // The side-window column's height for a rebuilt screen.
    bool paused = false;
    bool view_only = false;                         // Only the game view is drawn; the pointer is ignored.
};

// A replay at time 0 with the entries at 0 (the opening snapshot) applied.
Replay new_replay(std::shared_ptr<const render::Assets>, std::string name, std::vector<state::RecordedEntry> entries,
    double speed, ReplayScreenPreparation);

// A fresh screen at time 0; applies no entry.
void restart_replay(Replay&);

// Moves to `target_ms`: forward by applying entries, back by a rebuild.
void replay_seek(Replay&, double target_ms);

// The time advance of one frame: the real time since the last advance times
// the speed, unless paused; true when the next entry moved.
bool advance_replay(Replay&, std::chrono::steady_clock::time_point now);

// Carries out the playback bar's queued requests; true when one asked to
// leave the replay.
bool handle_replay_controls(Replay&);

enum class ReplayKeyResult : uint8_t {
    NotHandled = 0, // The shell handles the key as usual.
    Handled = 1,    // The key was the replay's.
    Leave = 2,      // Leave the replay.
};

// A key pressed with Alt held while a replay is shown.
ReplayKeyResult handle_replay_key(Replay&, const KeyEvent&, bool shift_held);

// "{name} - frame {next}/{count} - {m}:{ss} - x{speed}[ paused]".
std::string replay_status_line(const Replay&);

// Real time until the next entry is due, at most `cap_ms` of replay time.
std::chrono::nanoseconds replay_wait_time(const Replay&, int32_t cap_ms);

// Brings the remembered windows up to date with the screen's open side
// windows; run once a frame after input.
void remember_open_windows(Replay&);

// The length of the recording: the last entry's time, 0 without entries.
uint64_t replay_length_ms(const Replay&);

} // namespace qm::client
