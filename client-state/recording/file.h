#pragma once
// Recording files: the recorder that writes a play session into a log of
// the kind `Recording`, the listing of the recordings folder, the rules for
// names picked from that list, and the reading of a recording back into
// timed message batches for a replay.
//
// A record's payload is a direction byte and what went that way: 0 and a
// batch of server messages as received, or 1 and one client command as
// sent. A recording opens with a snapshot of the world model, so one started
// mid-session replays into a whole picture.
//
// The recorder belongs to the main thread; its blocks are compressed and
// written on a thread of the log writer's own, so that recording a batch
// only copies its bytes. After it is created, nothing it does returns an
// error: a failed write is kept in `last_error` for the shell to report when
// the recording ends (a block's failure arrives with the next block, or when
// the recording stops), and a block that failed is written again before the
// next one. Recordings hold private messages, so the folder is
// made 0700 and each file 0600; a file whose header could not be written is
// removed again.

#include "client-state/log.h"
#include "client-state/state.h"
#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "types/error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::state {

using Instant = std::chrono::steady_clock::time_point;

// The payload's first byte.
enum class RecordDirection : uint8_t {
    FromServer = 0, // A batch of server messages.
    ToServer = 1,   // One client command.
};

// Writes a session into a recording file. Dropping it writes the pending
// block, then closes the file.
struct Recorder {
    LogWriter writer;
    std::filesystem::path path;            // The file being written.
    std::optional<std::string> last_error; // "write failed: ..." of the latest failure.
    std::chrono::steady_clock::duration base {}; // Recording time before the current start.
    std::optional<Instant> start;          // Recording time runs from here; unset while stopped.
    RecordingShadow shadow;                // What the recording has told a replay so far.
    uint64_t last_flush = 0;               // Record time (ms) of the last block written on elapsed time.
    // A record's bytes on their way into the log, kept for the next record:
    // once it has grown, recording a batch allocates nothing.
    protocol::WireWriter payload;

    Recorder(LogWriter, std::filesystem::path);
    Recorder(Recorder&&) = default;
    // Writes this recorder's pending block before taking the other's file.
    Recorder& operator=(Recorder&&) noexcept;
    ~Recorder();
};

// "{stamp}" or "{stamp}_{name}", the stamp "YYYY-MM-DD_hh-mm-ss" of `seconds`
// since 1970 in UTC; every character of `name` that is not an ASCII letter
// or digit becomes one "_".
std::string recording_file_stem(int64_t seconds, std::optional<std::string_view> name);

// Makes the folder when missing and a new recording file in it, named from
// the real-time clock and the player's name, with its header written.
[[nodiscard]] Result<Recorder> create_recording(
    const std::filesystem::path& folder, std::optional<std::string_view> name, const LogIdentity&);
[[nodiscard]] Result<Recorder> create_recording(const std::filesystem::path& folder,
    std::optional<std::string_view> name, const LogIdentity&, std::chrono::system_clock::time_point now);

// Starts the clock and writes the snapshot of `world` as the first records;
// nothing when the clock runs already.
void start_recording(Recorder&, Instant, const WorldState& world);

// Stops the clock (keeping the time recorded so far), writes the pending
// block and waits for it. The shell reports `last_error` afterwards.
void stop_recording(Recorder&, Instant);

// Records a received batch, before it is applied to `world`, preceded by the
// batch that introduces creatures the recording never named. Only while the
// clock runs.
void record_messages(Recorder&, const MessageBatch& batch, const WorldState& world, Instant);

// Records a command just before it is sent. Only while the clock runs.
void record_command(Recorder&, const protocol::ClientCommand&, Instant);

// The step the three above share: one record of `direction` and `payload`.
// Writes a block once a second of recording time has passed since the last.
void write_record(Recorder&, RecordDirection, std::span<const uint8_t> payload, Instant);

// Hands the pending block to the block writer now.
void flush_recording(Recorder&);

// Waits for the block writer and keeps its failure, if any, in last_error.
void settle_recording(Recorder&);

// Writes the pending block and waits until it is in the file (stopping,
// replacing and dropping a recorder do this).
void finish_recording_writes(Recorder&);

// Milliseconds of recording time at `instant`.
uint64_t record_time(const Recorder&, Instant);

// One file of the recordings folder.
struct RecordingListEntry {
    std::string name;      // File name.
    uint64_t size = 0;     // Bytes.
    uint64_t modified = 0; // Seconds since 1970 UTC of the last change; 0 before 1970.
    std::optional<uint64_t> readable_size; // A damaged log: the bytes before the damage, which play; else nothing.

    friend bool operator==(const RecordingListEntry&, const RecordingListEntry&) = default;
};

// Ends in ".qmrec" or ".jsonl", case and all.
bool is_recording_name(std::string_view);

// The regular files of `folder` with recording names, newest first; equal
// times by name, descending. An unreadable folder lists as empty. Each log
// is read through, so that a damaged one shows how much of it plays.
std::vector<RecordingListEntry> list_recordings(const std::filesystem::path& folder);

// The path of a name picked from the list: none when it is empty, holds a
// slash or backslash, starts with ".", is no recording name, or is not a
// regular file (links followed).
std::optional<std::filesystem::path> recording_path(const std::filesystem::path& folder, std::string_view name);

// One record of a `Recording` log, decoded.
struct RecordedMessages {
    std::vector<protocol::ServerMessage> messages;
    uint64_t time = 0; // Milliseconds.
};
struct RecordedCommand {
    protocol::ClientCommand command;
    uint64_t time = 0; // Milliseconds.
};
using RecordingEntry = std::variant<RecordedMessages, RecordedCommand>;

// One record of a `Recording772` log: a packet of the older wire, kept raw.
struct Recording772Entry {
    std::vector<uint8_t> bytes; // The record without its direction byte.
    uint64_t time = 0;          // Milliseconds.
    uint8_t direction = 0;      // 0 from the server, 1 to it.
};

using RecordingContents = std::variant<std::vector<RecordingEntry>, std::vector<Recording772Entry>>;

// What a replay plays: a batch and its time from the start of the recording.
struct RecordedEntry {
    std::vector<protocol::ServerMessage> messages;
    int32_t time = 0; // Milliseconds; the first at 0, never decreasing.
};

// The whole file, refused past 1 GiB.
[[nodiscard]] Result<std::vector<uint8_t>> read_recording_file(const std::filesystem::path&);

// One record of a `Recording` log by its direction byte.
[[nodiscard]] Result<RecordingEntry> decode_recording_record(const LogRecord&);

// Decodes every record of a log that has been read. No partial result: a
// record that does not decode fails the whole.
[[nodiscard]] Result<RecordingContents> decode_recording_log(LogContents);

// Decodes every record of a whole log file, up to a damaged block if there
// is one (read_log_records says where).
[[nodiscard]] Result<RecordingContents> open_recording(std::span<const uint8_t> file);

// What a replay plays of a recording file.
struct RecordedSession {
    std::vector<RecordedEntry> entries; // The batches, times rebased to start at 0.
    std::optional<std::string> damage;  // For a damaged file: where and why it ends early, to show the player.
};

// Reads a recording file into the batches a replay plays. A damaged file
// gives the batches before the damage and says so in `damage`.
[[nodiscard]] Result<RecordedSession> read_recording(const std::filesystem::path&);

} // namespace qm::state
