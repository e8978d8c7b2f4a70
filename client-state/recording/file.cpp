/*
 * Writes play sessions to log files and reads them back for listing and playback. Each record is a
 * direction byte followed by wire-encoded server messages or one client command, stamped with
 * milliseconds of recording time. Starting a recorder writes a snapshot of the world first, and
 * later batches are preceded by whatever introductions the shared shadow state calls for. Appended
 * records gather in a block that is handed over about once a second and when the recorder stops,
 * is replaced or is destroyed. Write failures after creation do not reach the caller but stay in
 * `last_error`. Reading goes from bytes to log records to decoded entries, and playback keeps just
 * the server's side with times starting at zero.
 */
#include "client-state/recording/file.h"

#include "content/files.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::state {

namespace {

// This bounds how much recording time sits in an unwritten block. It is checked only when a record
// arrives, so a quiet spell can leave a block open longer.
constexpr uint64_t flush_interval = 1000; // Milliseconds of recording time between blocks.

// A recording is read whole into memory; an hour of play takes a few MiB,
// so anything this large is not one of ours.
constexpr uint64_t recording_file_limit = uint64_t(1) << 30;

constexpr std::string_view recording_extension = ".qmrec";
constexpr std::string_view dump_extension = ".jsonl";

// Call it before another system call can overwrite `errno`.
[[nodiscard]] Error system_error(std::string what)
{
    return Error { std::strerror(errno), { std::move(what) } };
}

// Makes the folder and any missing parents, private to the player: the
// recordings hold their private messages.
[[nodiscard]] Status make_private_folders(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        // A folder that is already there counts as made and keeps its permissions; 0700 applies
        // just to the ones created here.
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        return std::unexpected(system_error("making " + partial.string()));
    }
    return {};
}

void encode_batch(protocol::WireWriter& writer, std::span<const protocol::ServerMessage> batch)
{
    // The direction byte must come first: `decode_recording_record` chooses the decoder by it.
    writer.write_u8(uint8_t(RecordDirection::FromServer));
    protocol::serialize_server_messages(batch, writer);
}

void append_payload(Recorder& recorder, std::span<const uint8_t> bytes, Instant instant)
{
    const uint64_t time = record_time(recorder, instant);
    // A failed append is noted and recording goes on, so the flush below still gets its turn.
    if (Status appended = append_log_record(recorder.writer, time, bytes); !appended)
        recorder.last_error = "write failed: " + appended.error().text();
    // Measured from the last flush, not on a fixed grid: after a flush at 1700 ms, a record at
    // 2699 stays in the block and one at 2700 triggers the next flush.
    if (time >= recorder.last_flush + flush_interval) {
        recorder.last_flush = time;
        flush_recording(recorder);
    }
}

void record_batch(Recorder& recorder, std::span<const protocol::ServerMessage> batch, Instant instant)
{
    // The buffer is reused from record to record to save allocations, so it must be emptied first,
    // and a span into it holds only until the next record.
    recorder.payload.clear();
    encode_batch(recorder.payload, batch);
    append_payload(recorder, recorder.payload.bytes(), instant);
}

// For error messages: a record starting with 7 gives "Some(7)", an empty one "None".
std::string direction_text(std::span<const uint8_t> record)
{
    return record.empty() ? std::string("None") : fmt::format("Some({})", record[0]);
}

} // namespace

Recorder::Recorder(LogWriter log_writer, std::filesystem::path file_path)
    : writer(std::move(log_writer))
    , path(std::move(file_path))
{
}

Recorder& Recorder::operator=(Recorder&& other) noexcept
{
    if (this != &other) {
        // Pending records belong to the old file, so they are written out before its writer is
        // replaced. The self-assignment check keeps the writer from being moved onto itself.
        finish_recording_writes(*this);
        writer = std::move(other.writer);
        path = std::move(other.path);
        last_error = std::move(other.last_error);
        base = other.base;
        start = other.start;
        shadow = std::move(other.shadow);
        last_flush = other.last_flush;
        payload = std::move(other.payload);
    }
    return *this;
}

Recorder::~Recorder() { finish_recording_writes(*this); }

std::string recording_file_stem(int64_t seconds, std::optional<std::string_view> name)
{
    using namespace std::chrono;
    // A clock before 1970 is treated as 1970-01-01, which keeps the divisions below free of
    // negative parts. As an example, 90061 seconds is one day plus 3661 seconds and gives
    // 1970-01-02_01-01-01.
    const int64_t since_1970 = std::max<int64_t>(seconds, 0);
    const sys_days day { days { since_1970 / 86400 } };
    const year_month_day date { day };
    const int64_t in_day = since_1970 % 86400;
    std::string stem = fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", int(date.year()), unsigned(date.month()),
        unsigned(date.day()), in_day / 3600, in_day / 60 % 60, in_day % 60);

    std::string filtered;
    for (const char character : name.value_or(std::string_view {})) {
        const uint8_t byte = uint8_t(character);
        const bool ascii_letter_or_digit
            = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        // Only ASCII letters and digits pass, so a name cannot bring a path separator or a dot
        // into the file name. Bytes of the form 10xxxxxx continue a UTF-8 character and are
        // dropped: "Élan X" becomes "_lan_X".
        if (byte < 0x80)
            filtered += ascii_letter_or_digit ? character : '_';
        else if ((byte & 0xC0) != 0x80)
            filtered += '_'; // One for the whole character, not one per byte.
    }
    if (!filtered.empty())
        stem += "_" + filtered;
    return stem;
}

Result<Recorder> create_recording(
    const std::filesystem::path& folder, std::optional<std::string_view> name, const LogIdentity& identity)
{
    return create_recording(folder, name, identity, std::chrono::system_clock::now());
}

Result<Recorder> create_recording(const std::filesystem::path& folder, std::optional<std::string_view> name,
    const LogIdentity& identity, std::chrono::system_clock::time_point now)
{
    TRY(make_private_folders(folder));

    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string stem = recording_file_stem(seconds, name);
    std::filesystem::path path;
    // A second recording with the same stem gets "-2" before the extension, the next one "-3".
    // `lstat` sees a dangling link as a taken name, where `stat` would report it missing.
    for (uint64_t n = 1;; ++n) {
        path = folder
            / (n == 1 ? stem + std::string(recording_extension)
                      : fmt::format("{}-{}{}", stem, n, recording_extension));
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            break;
    }

    // `O_EXCL` makes the open fail if the name was taken after the check above, so an existing
    // file is never overwritten. Mode 0600 keeps the file to its owner.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return std::unexpected(system_error("creating " + path.string()));
    auto writer = write_log_header(descriptor, { LogKind::Recording, identity, 0, 0 });
    if (!writer) {
        // A file without its header is no recording: it must not show in the list.
        ::unlink(path.c_str());
        Error error = std::move(writer).error();
        error.context.push_back("writing " + path.string());
        return std::unexpected(std::move(error));
    }
    // The frame that records a batch never waits for a block's compression
    // or for the disk.
    write_log_blocks_in_background(*writer);
    return Recorder(std::move(*writer), std::move(path));
}

// Adds the running stretch to the time of earlier ones. With a base of 5000 ms, an instant 2.5 s
// after the start gives 7500. While stopped, or for an instant before the start, the answer is the
// base alone.
uint64_t record_time(const Recorder& recorder, Instant instant)
{
    auto elapsed = recorder.base;
    if (recorder.start && instant > *recorder.start)
        elapsed += instant - *recorder.start;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return milliseconds > 0 ? uint64_t(milliseconds) : 0;
}

void start_recording(Recorder& recorder, Instant instant, const WorldState& world)
{
    if (recorder.start)
        return;
    // Must be set before the snapshot is written, because the record times are computed from it.
    // All snapshot batches get the same time, the base.
    recorder.start = instant;
    for (const MessageBatch& batch : snapshot_messages(recorder.shadow, world))
        record_batch(recorder, batch, instant);
}

void stop_recording(Recorder& recorder, Instant instant)
{
    if (recorder.start) {
        // Folding the stretch into the base leaves the pause out: after 10 s of recording, a stop
        // and a new start a minute later, the next record is stamped at 10 s.
        if (instant > *recorder.start)
            recorder.base += instant - *recorder.start;
        recorder.start.reset();
    }
    finish_recording_writes(recorder);
}

void record_messages(Recorder& recorder, const MessageBatch& batch, const WorldState& world, Instant instant)
{
    if (!recorder.start)
        return;
    // The introductions are written before the batch and at the same instant, so a reader meets
    // them first. The shadow changes as it goes, so batches must be passed in the order they were
    // received.
    for (const MessageBatch& introduction : recordable_messages(recorder.shadow, batch, world))
        record_batch(recorder, introduction, instant);
    record_batch(recorder, batch, instant);
}

void record_command(Recorder& recorder, const protocol::ClientCommand& command, Instant instant)
{
    if (!recorder.start)
        return;
    recorder.payload.clear();
    recorder.payload.write_u8(uint8_t(RecordDirection::ToServer));
    protocol::serialize_client_command(command, recorder.payload);
    append_payload(recorder, recorder.payload.bytes(), instant);
}

// Unlike the other record functions, this does not ask whether the recorder was started; before a
// start the record gets the base time. The payload is taken as already encoded and is not checked.
void write_record(Recorder& recorder, RecordDirection direction, std::span<const uint8_t> payload, Instant instant)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(1 + payload.size());
    bytes.push_back(uint8_t(direction));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    append_payload(recorder, bytes, instant);
}

void flush_recording(Recorder& recorder)
{
    if (Status written = write_log_block(recorder.writer); !written)
        recorder.last_error = "write failed: " + written.error().text();
}

// Waits for blocks handed to the background writer and picks up their errors, which a flush alone
// may not have seen yet.
void settle_recording(Recorder& recorder)
{
    if (Status written = settle_log_writes(recorder.writer); !written)
        recorder.last_error = "write failed: " + written.error().text();
}

// Shared by stopping, move assignment and the destructor. None of them can return an error, so a
// failure ends up in `last_error`.
void finish_recording_writes(Recorder& recorder)
{
    // The block being written first, so that the hand-over below is not
    // left waiting for a later call.
    settle_recording(recorder);
    flush_recording(recorder);
    settle_recording(recorder);
}

// For a log that is damaged before its end: the bytes that read. Nothing
// for a sound log, a torn end, a file that is no log, or a file that cannot
// be read now (reading it says why).
std::optional<uint64_t> damaged_log_readable_size(const std::filesystem::path& path)
{
    // This reads the whole file, and `list_recordings` does it for each recording it finds, so
    // listing costs as much as reading them all.
    const auto file = read_recording_file(path);
    if (!file)
        return std::nullopt;
    const auto log = read_log_records(*file);
    if (!log || !log->damage)
        return std::nullopt;
    return log->damage->offset;
}

bool is_recording_name(std::string_view name)
{
    // Dumps are accepted here and so appear in the list, though `read_recording` turns away a file
    // that does not begin with the log magic.
    return name.ends_with(recording_extension) || name.ends_with(dump_extension);
}

std::vector<RecordingListEntry> list_recordings(const std::filesystem::path& folder)
{
    std::vector<RecordingListEntry> entries;
    // A folder that cannot be opened, such as one not made yet, gives an empty list and no error.
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return entries;
    // The descriptor belongs to `directory` and is closed with it, so it must not be closed
    // separately.
    const int descriptor = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        const std::span name_bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        if (!is_recording_name(name) || !protocol::is_valid_utf8(name_bytes))
            continue;
        struct stat status {};
        // Links are not followed, so a link to a recording is left out, as are folders and files
        // that vanished since the name was read.
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        RecordingListEntry listed { std::string(name), uint64_t(status.st_size),
            status.st_mtim.tv_sec > 0 ? uint64_t(status.st_mtim.tv_sec) : 0, std::nullopt };
        if (name.ends_with(recording_extension))
            listed.readable_size = damaged_log_readable_size(folder / std::string(name));
        entries.push_back(std::move(listed));
    }
    ::closedir(directory);
    // Newest first. Files changed in the same second are ordered by name, descending, which makes
    // the order fixed because names in one folder are unique.
    std::sort(entries.begin(), entries.end(), [](const RecordingListEntry& a, const RecordingListEntry& b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.name > b.name;
    });
    return entries;
}

std::optional<std::filesystem::path> recording_path(const std::filesystem::path& folder, std::string_view name)
{
    // The name must be a plain file name: with separators and a leading dot refused, "../x.qmrec"
    // cannot lead out of the folder.
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos || name.starts_with(".")
        || !is_recording_name(name))
        return std::nullopt;
    std::filesystem::path path = folder / std::string(name);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return path;
}

Result<std::vector<uint8_t>> read_recording_file(const std::filesystem::path& path)
{
    return content::read_file_bytes(path, recording_file_limit);
}

Result<RecordingEntry> decode_recording_record(const LogRecord& record)
{
    const std::span<const uint8_t> bytes = record.bytes;
    // An empty record must be refused before its first byte is read. Past this check the byte is 0
    // or 1, so what is not from the server is decoded as a command.
    if (bytes.empty() || bytes[0] > 1)
        return fail("record {}: direction {}", record.number, direction_text(bytes));
    protocol::WireReader reader(bytes.subspan(1));
    if (bytes[0] == uint8_t(RecordDirection::FromServer)) {
        auto messages = protocol::deserialize_server_messages(reader);
        if (!messages)
            return fail("record {}: {}", record.number, protocol::wire_error_text(messages.error()));
        return RecordedMessages { std::move(*messages), record.time };
    }
    auto command = protocol::decode_client_command(reader);
    if (!command)
        return fail("record {}: {}", record.number, protocol::wire_error_text(command.error()));
    return RecordedCommand { std::move(*command), record.time };
}

Result<RecordingContents> open_recording(std::span<const uint8_t> file)
{
    TRY_ASSIGN(LogContents log, read_log_records(file));
    return decode_recording_log(std::move(log));
}

Result<RecordingContents> decode_recording_log(LogContents log)
{
    switch (log.kind) {
    case LogKind::Journal:
        return fail("a log of {}, not a recording", log_kind_name(log.kind));
    case LogKind::Recording772: {
        // These payloads are kept as bytes, not decoded. The direction is split off the front: a
        // record of 1, 5, 9 becomes direction 1 with payload 5, 9.
        std::vector<Recording772Entry> entries;
        entries.reserve(log.records.size());
        for (LogRecord& record : log.records) {
            if (record.bytes.empty() || record.bytes[0] > 1)
                return fail("record {}: direction {}", record.number, direction_text(record.bytes));
            const uint8_t direction = record.bytes[0];
            record.bytes.erase(record.bytes.begin());
            entries.push_back({ std::move(record.bytes), record.time, direction });
        }
        return entries;
    }
    case LogKind::Recording:
        break;
    }

    std::vector<RecordingEntry> entries;
    entries.reserve(log.records.size());
    for (const LogRecord& record : log.records) {
        // One record that does not decode fails the whole recording; no partial list is returned.
        TRY_ASSIGN(RecordingEntry entry, decode_recording_record(record));
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<RecordedSession> read_recording(const std::filesystem::path& path)
{
    TRY_ASSIGN(const std::vector<uint8_t> file, with_context(read_recording_file(path), "reading " + path.string()));
    // Checked before the log is parsed, so that a foreign file gets a message about what it is and
    // not a parsing error.
    if (file.size() < log_magic.size() || !std::equal(log_magic.begin(), log_magic.end(), file.begin()))
        return fail("{}: not one of our recordings (a JSONL dump needs a client built with the 7.72 wire)",
            path.string());
    TRY_ASSIGN(LogContents log, with_context(read_log_records(file), path.string()));
    // Copied now because `log` is moved away on the next line, and the decoded contents do not
    // carry the damage.
    const std::optional<LogDamage> damage = log.damage;
    TRY_ASSIGN(RecordingContents contents, with_context(decode_recording_log(std::move(log)), path.string()));
    if (std::holds_alternative<std::vector<Recording772Entry>>(contents))
        return fail("{}: a 7.72 recording, for a client built with the 7.72 wire", path.string());

    RecordedSession session;
    std::vector<RecordedEntry>& entries = session.entries;
    for (RecordingEntry& entry : std::get<std::vector<RecordingEntry>>(contents)) {
        // Recorded commands are dropped, since playback needs only what the server sent. Times are
        // capped at INT32_MAX milliseconds, about 24.8 days, to fit the narrower field.
        if (auto* batch = std::get_if<RecordedMessages>(&entry))
            entries.push_back({ std::move(batch->messages), int32_t(std::min<uint64_t>(batch->time, INT32_MAX)) });
    }
    if (!entries.empty()) {
        // Shifts the times so the first batch plays at 0 and never lets them run backwards: 5000,
        // 7000, 6500 become 0, 2000, 2000.
        const int32_t first = entries.front().time;
        int32_t previous = 0;
        for (RecordedEntry& entry : entries) {
            // Times are at most INT32_MAX and at least 0, so the difference fits.
            entry.time = std::max(previous, entry.time - first);
            previous = entry.time;
        }
    }
    if (damage) {
        // Damage does not fail the read; the entries before it are returned with a note of how far
        // they play. A last time of 83456 shows as "83.456 s", and with no entries it is "0.000
        // s".
        const int32_t played = entries.empty() ? 0 : entries.back().time;
        session.damage = fmt::format("{}: damaged at byte {} ({}); it plays up to there, {}.{:03} s", path.string(),
            damage->offset, damage->message, played / 1000, played % 1000);
    }
    return session;
}

} // namespace qm::state
