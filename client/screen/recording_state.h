#pragma once
// What the game screen keeps of recordings: the recordings folder and its
// listing, the recording chosen for playback, and the recording state the
// Rec button and the playback bar act on (panels/recording_controls.h).
//
// Rules: the shell sets the recording state up on every screen, live or
// played back; the tick reads `wanted` to start and end the recorder, and
// the replay publishes its position into `playback` and carries out the
// queued `playback_requests`.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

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
    RecordingMode mode = RecordingMode::Recordable; // What the controls act on.
    bool wanted = false;                            // The "Rec" button asks for a recording; read by the tick.
    std::optional<std::string> recording_name;      // The recording being written, for the button's tooltip.
    std::deque<PlaybackRequest> playback_requests;  // Queued by the bar, carried out by the replay.
    std::optional<PlaybackState> playback;          // Published by the replay; none on a live screen.
    std::optional<uint64_t> played_length_ms;       // The played recording's length, when known; published with `playback`.
};

// One file of the recordings folder.
struct RecordingEntry {
    std::string name;  // The file name.
    uint64_t size = 0; // Bytes.

    friend bool operator==(const RecordingEntry&, const RecordingEntry&) = default;
};

struct Recordings {
    std::optional<std::filesystem::path> folder;        // The recordings folder beside the settings file.
    std::optional<std::vector<RecordingEntry>> entries; // The listing; none until the folder was read once.
    std::optional<std::filesystem::path> chosen;        // The recording chosen for playback; taken by the tick.
    std::optional<RecordingControls> controls;          // The recording state; none until the shell sets it up.
};

} // namespace qm::client
