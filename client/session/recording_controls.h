#pragma once
// What the game screen keeps of recordings, and the two small pieces of
// user interface that belong to them: the sidebar's "Rec" button of a live
// game, and the playback bar along the bottom of the map view while a
// recording plays.
//
// The recording state (`RecordingControls`) is set up by the shell on every
// screen, live or played back: the Rec button toggles `wanted`, which the
// tick reads to start and end the recorder; on a played-back screen the
// replay publishes its position into `playback`, and the bar's clicks queue
// `playback_requests`, which the replay carries out. The regions and the
// drawing come from the same geometry functions, so what is drawn and what
// can be clicked cannot drift apart.

#include "client/ui/elements.h"
#include "render/painter.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

struct GameScreen;

// A request of the playback bar.
enum class PlaybackRequestKind : uint64_t {
    PauseOrPlay = 0,
    HalfSpeed = 1,
    DoubleSpeed = 2,
    Seek = 3, // `value`: the time in ms.
    Stop = 4,
};

struct PlaybackRequest {
    PlaybackRequestKind kind = PlaybackRequestKind::PauseOrPlay; // What to do.
    uint64_t value = 0;                                          // The seek time, ms.

    friend bool operator==(const PlaybackRequest&, const PlaybackRequest&) = default;
};

// What a replay publishes into its screen for the bar.
struct PlaybackState {
    uint64_t time_ms = 0;   // The replay time, truncated.
    uint64_t length_ms = 0; // The last entry's time; 0 with no entries.
    double speed = 1;       // 1/16 to 64.
    bool paused = false;

    friend bool operator==(const PlaybackState&, const PlaybackState&) = default;
};

enum class RecordingMode : uint8_t {
    Playing = 1,    // A recording is being played back into this screen.
    Recordable = 2, // A live game that can be recorded.
};

struct RecordingControls {
    RecordingMode mode = RecordingMode::Recordable;  // What the controls act on.
    bool wanted = false;                             // The "Rec" button asks for a recording; read by the tick.
    std::optional<std::string> recording_name;       // The recording being written, for the button's tooltip.
    std::deque<PlaybackRequest> playback_requests;   // Queued by the bar, carried out by the replay.
    std::optional<PlaybackState> playback;           // Published by the replay; none on a live screen.
    std::optional<uint64_t> played_length_ms;        // The played recording's length, when known; published with `playback`.
};

// One file of the recordings folder.
struct RecordingEntry {
    std::string name;  // The file name.
    uint64_t size = 0; // Bytes.

    friend bool operator==(const RecordingEntry&, const RecordingEntry&) = default;
};

struct Recordings {
    std::optional<std::filesystem::path> folder;         // The recordings folder beside the settings file.
    std::optional<std::vector<RecordingEntry>> entries;  // The listing; none until the folder was read once.
    std::optional<std::filesystem::path> chosen;         // The recording chosen for playback; taken by the tick.
    std::optional<RecordingControls> controls;           // The recording state; none until the shell sets it up.
};

// The playback bar's controls, in region order.
enum class PlaybackControl : uint8_t {
    PlayPause = 0,
    Slower = 1,
    Faster = 2,
    SeekTrack = 3,
    Exit = 4,
};

inline constexpr size_t playback_control_count = 5;

// The Rec button's 43 x 13 rectangle for the sidebar's rectangle.
render::Rect rec_button_rect(const GameScreen&, const render::Rect& sidebar);

// The rectangle of a playback control over the map view's rectangle. The
// seek track is max(w - 282, 0) wide.
render::Rect playback_control_rect(PlaybackControl, const render::Rect& map_view);

// The Rec button's tooltip: none without a recording state.
std::optional<std::string> recording_menu_label(const GameScreen&);

// Draws the sidebar's "Rec" button into its 43 x 13 rectangle; nothing
// without a recording state.
void draw_rec_button(render::Painter&, const GameScreen&, const render::Rect&);

// Draws the playback bar over the map view while a recording plays.
void draw_replay_bar(render::Painter&, const GameScreen&, const render::Rect& map_view);

// Appends the "Rec" button's region on a live screen, or the five playback
// controls' regions on a played-back one; nothing without a recording state.
void append_recording_bar_regions(std::vector<HitRegion>&, const GameScreen&, const render::Rect& sidebar,
    const render::Rect& map_view);

// A click on the Rec button: toggles the wish to record.
void click_rec_button(GameScreen&);

// A release over a playback control queues its request; on the seek track
// `pointer_x` decides the time.
void click_playback_control(GameScreen&, PlaybackControl, const render::Rect& map_view, int32_t pointer_x);

// "{m}:{ss}" of a time in ms.
std::string playback_clock_text(uint64_t ms);

// A speed in its shortest decimal form: 1, 0.5, 0.0625, 64.
std::string speed_text(double speed);

} // namespace qm::client
