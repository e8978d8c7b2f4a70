#pragma once
// What the game screen keeps of recordings: the recordings folder and its
// listing, and the recording control state that the sidebar's "Rec" button,
// the recordings dialog and the playback bar change and the tick reads.
//
// FIXME: the "Rec" button's look, the playback bar and their regions come
// with the recording-controls work; until then nothing is drawn and no
// region is given.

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
};

enum class RecordingMode : uint8_t {
    Playing = 1,  // A recording is being played back into this screen.
    Recordable = 2, // A live game that can be recorded.
};

struct RecordingControls {
    RecordingMode mode = RecordingMode::Recordable;  // What the controls act on.
    bool wanted = false;                             // The "Rec" button asks for a recording; read by the tick.
    std::optional<std::string> recording_name;       // The recording being written, for the button's label.
    bool starting = false;                           // A recording is being started.
    std::deque<PlaybackRequest> playback_requests;   // Read by the playback.
    std::optional<uint64_t> played_length_ms;        // The played recording's length, when known.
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
    std::optional<RecordingControls> controls;           // The recording control state; none at start.
};

// Draws the sidebar's "Rec" button into its 43 x 13 rectangle.
void draw_rec_button(render::Painter&, const GameScreen&, const render::Rect&);

// Draws the playback bar over the map view while a recording plays.
void draw_replay_bar(render::Painter&, const GameScreen&, const render::Rect& map_view);

// Appends the "Rec" button's or the playback controls' regions.
void append_recording_bar_regions(std::vector<HitRegion>&, const GameScreen&, const render::Rect& sidebar,
    const render::Rect& map_view);

} // namespace qm::client
