#pragma once
// The log container: a file of numbered, time-stamped byte records behind a
// fixed 61-byte header, written in zstd-compressed, CRC-32-checked blocks.
//
// Recordings are logs; what a record holds is opaque here. The writer owns
// its file and collects records in one reusable buffer, writing a block when
// it reaches 1 MiB or when its caller asks. A block that fails to be written
// is cut off the file again, so the blocks before it stay readable, and is
// kept compressed: the next write tries it again first, so a full disk costs
// a failed write per try rather than a new compression of ever more records.
//
// A writer may write its blocks on a thread of its own
// (`write_log_blocks_in_background`), so that compressing and writing a
// block never holds up the caller: `write_log_block` then hands the records
// over as the next block and returns at once, the failure of a block is
// returned by a later call, and `settle_log_writes` waits for the thread.
// The thread looks for blocks by itself, within a tenth of a second, and
// only records piling up past a block's worth make the caller wake it.
// The blocks are the same as without the thread, and the rules above hold
// on that thread unchanged.
//
// The reader takes a whole file's bytes, checks the header and every block,
// and accepts a torn or zero-filled end (what a crash or a pre-allocated
// file leaves) by reporting it as `tail`. Any other damage ends the reading
// at the damaged block: every sound block before it is kept (one bad byte
// must not cost a player the whole session) and the damage is reported with
// the file offset of the block concerned. A damaged header is an error. It
// never allocates more than 16 MiB for a block, whatever its header claims.

#include "protocol/wire.h"
#include "types/error.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::state {

// What a log holds; the byte stored at offset 12 of the header.
enum class LogKind : uint8_t {
    Journal = 1,      // A log that is not a recording.
    Recording772 = 2, // A recording of the older 7.72 wire, raw packets.
    Recording = 3,    // A recording of our messages and commands.
};

// "Journal", "Recording772", "Recording".
std::string_view log_kind_name(LogKind);

// The content identity written into every header; all zero when unknown.
using LogIdentity = std::array<uint8_t, 32>;

inline constexpr size_t log_header_size = 61;
inline constexpr size_t log_block_header_size = 16;
inline constexpr uint32_t log_version = 7;
// The magic: "QMLOG" and three zero bytes.
inline constexpr std::array<uint8_t, 8> log_magic = { 'Q', 'M', 'L', 'O', 'G', 0, 0, 0 };
// The longest record the writer takes: 16 MiB less room for two varints.
inline constexpr size_t log_record_limit = 0xFFFFEC;
// A block is written once its buffer holds this many bytes.
inline constexpr size_t log_block_target = 0x100000;
// The largest uncompressed block the reader accepts.
inline constexpr size_t log_block_limit = 0x1000000;

struct LogHeader {
    LogKind kind = LogKind::Recording; // What the records hold.
    LogIdentity identity {};           // The content in use when the log was made.
    uint64_t first_number = 0;         // The number of the log's first record.
    uint32_t reserved = 0;             // Handed back as read; used by nobody.
};

// One record read back.
struct LogRecord {
    std::vector<uint8_t> bytes; // The record's bytes, owned.
    uint64_t number = 0;        // Its number: the header's first_number for the first record.
    uint64_t time = 0;          // Milliseconds: the sum of the deltas up to and including it.
};

// Where reading a log stopped early, and why.
struct LogDamage {
    uint64_t offset = 0; // File offset of the damaged block's header.
    std::string message; // "a log: block at {offset}: ...".

    friend bool operator==(const LogDamage&, const LogDamage&) = default;
};

struct LogContents {
    std::vector<LogRecord> records; // In file order.
    LogIdentity identity {};        // As stored in the header.
    uint64_t first_number = 0;      // As stored in the header.
    uint32_t reserved = 0;          // As stored in the header.
    LogKind kind = LogKind::Recording;
    uint64_t tail = 0; // Bytes at the end that formed no complete, sound block; 0 when undamaged.
    std::optional<LogDamage> damage; // The damaged block that ended reading; the records are those before it.
};

// A log being written. Owns the file descriptor and closes it when dropped;
// dropping does not write the buffer (call write_log_block first), but it
// waits for a block being written in the background.
class LogWriter {
public:
    LogWriter(LogWriter&&) noexcept;
    LogWriter& operator=(LogWriter&&) noexcept;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;
    ~LogWriter();

    // Bytes of records not yet in the file: those waiting for the next block,
    // those of a block being written in the background and those of a block
    // whose write failed.
    size_t buffered() const;
    // The number the next record will get.
    uint64_t record_count() const { return m_count; }
    // The largest record time so far, in milliseconds.
    uint64_t largest_time() const { return m_largest_time; }

    // The file and the records on their way into it; shared with the
    // background thread when there is one.
    struct Blocks;

private:
    LogWriter(int descriptor, uint64_t end, uint64_t first_number);
    // Bytes of records handed over that will join the next block with the buffer.
    size_t next_block_records() const;

    friend Result<LogWriter> write_log_header(int, const LogHeader&);
    friend Status append_log_record(LogWriter&, uint64_t, std::span<const uint8_t>);
    friend Status write_log_block(LogWriter&);
    friend void write_log_blocks_in_background(LogWriter&);
    friend Status settle_log_writes(LogWriter&);

    uint64_t m_largest_time = 0;     // Milliseconds.
    uint64_t m_count = 0;            // Records appended, counted from first_number.
    std::vector<uint8_t> m_buffer;   // Records not yet handed to the block writer.
    protocol::WireWriter m_prefix;   // A record's two varints, reused for every record.
    std::unique_ptr<Blocks> m_blocks; // Never null but in a moved-from writer.
};

// The 61 header bytes, sum included.
std::array<uint8_t, log_header_size> encode_log_header(const LogHeader&);

// Writes the header at the descriptor's current position (the start of a
// new file) and takes ownership of the descriptor. On failure the
// descriptor is closed and the error returned.
[[nodiscard]] Result<LogWriter> write_log_header(int descriptor, const LogHeader&);

// Adds one record at `time` milliseconds. A time before the largest so far
// is stored as that largest time. Refuses records over log_record_limit;
// writes a block when the buffer reaches log_block_target or would pass the
// record limit. A failed block write keeps its records for the next try.
[[nodiscard]] Status append_log_record(LogWriter&, uint64_t time, std::span<const uint8_t> bytes);

// Writes the buffered records as one block now; nothing when empty. In the
// background: hands them over and returns the failure of the block before.
[[nodiscard]] Status write_log_block(LogWriter&);

// From now on blocks are compressed and written on a thread of the writer's
// own; on the caller still when no thread can be started.
void write_log_blocks_in_background(LogWriter&);

// Waits until the background thread has written what it was handed, and
// returns the first failure not returned yet; at once without a thread.
[[nodiscard]] Status settle_log_writes(LogWriter&);

// Checks the first 61 bytes of a whole file's bytes.
[[nodiscard]] Result<LogHeader> read_log_header(std::span<const uint8_t> file);

// Reads a whole file: header, then every block up to the end or to the first
// damaged block. Fails only when the header does not read.
[[nodiscard]] Result<LogContents> read_log_records(std::span<const uint8_t> file);

// How many bytes of a whole file read as a log: the header and every block
// up to a torn end or the first damaged block.
[[nodiscard]] Result<uint64_t> readable_log_length(std::span<const uint8_t> file);

} // namespace qm::state
