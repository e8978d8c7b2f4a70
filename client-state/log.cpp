#include "client-state/log.h"

#include "protocol/wire.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

namespace qm::state {

namespace {

constexpr int compression_level = 3;

uint32_t crc32_of(std::span<const uint8_t> bytes)
{
    // zlib takes a uInt length; our blocks stay far below 4 GiB.
    return uint32_t(::crc32(0L, bytes.data(), uInt(bytes.size())));
}

void put_u32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

void put_u64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t get_u32(const uint8_t* in)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(in[i]) << (8 * i);
    return value;
}

uint64_t get_u64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

bool all_zero(std::span<const uint8_t> bytes)
{
    for (const uint8_t byte : bytes)
        if (byte != 0)
            return false;
    return true;
}

// Writes all of `bytes` at `offset`, retrying interrupted and short writes.
[[nodiscard]] Status write_all_at(int descriptor, std::span<const uint8_t> bytes, uint64_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(descriptor, bytes.data(), bytes.size(), off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        if (written == 0)
            return fail("failed to write whole buffer");
        bytes = bytes.subspan(size_t(written));
        offset += uint64_t(written);
    }
    return {};
}

// Cuts the file back to the end of its last whole block, so that a block
// written only in part never stands between the good blocks and the next.
[[nodiscard]] Status cut_torn_end(int descriptor, uint64_t end)
{
    while (::ftruncate(descriptor, off_t(end)) != 0) {
        if (errno != EINTR)
            return fail("cutting off a torn block: {}", std::strerror(errno));
    }
    return {};
}

struct DecompressionContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Sleeping on a counter until another thread changes it. The standard
// library's wait first yields the core a few times, and on a busy machine
// each yield can give it away for milliseconds; these go to sleep at once.
// A thread that may sleep says so in `sleeping` before it looks at the
// counter a last time, and the thread that changes the counter looks at
// `sleeping` after changing it (both in sequential order), so that either
// the sleeper sees the change or the changer sees the sleeper.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// At most for `longest`.
void sleep_while_unchanged(
    std::atomic<uint32_t>& counter, uint32_t seen, std::atomic<bool>& sleeping, std::chrono::nanoseconds longest)
{
    sleeping.store(true);
    // The system call itself compares, so a change just before it is not missed.
    if (counter.load() == seen) {
        const timespec timeout { time_t(longest.count() / 1000000000), long(longest.count() % 1000000000) };
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&counter), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
    }
    sleeping.store(false, std::memory_order_relaxed);
}

// After changing `counter`: wakes whoever sleeps on it, without a system
// call when nobody does.
void wake_sleepers(std::atomic<uint32_t>& counter, const std::atomic<bool>& sleeping)
{
    if (sleeping.load())
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&counter), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

struct CompressionContextDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

} // namespace

std::string_view log_kind_name(LogKind kind)
{
    switch (kind) {
    case LogKind::Journal:
        return "Journal";
    case LogKind::Recording772:
        return "Recording772";
    case LogKind::Recording:
        return "Recording";
    }
    return "unknown";
}

namespace {

// Moves a buffer of records behind the records already handed over.
void hand_over(std::vector<uint8_t>& buffer, std::vector<uint8_t>& records)
{
    if (records.empty()) {
        std::swap(buffer, records);
    } else {
        records.insert(records.end(), buffer.begin(), buffer.end());
        buffer.clear();
    }
}

} // namespace

namespace {

// A block on its way to the background thread: its records, and on the way
// back an emptied buffer for the caller to reuse and the block's failure.
struct Handover {
    std::vector<uint8_t> records;
    std::optional<Error> failure;
    Handover* next = nullptr;
};

void delete_handovers(Handover* first)
{
    while (first != nullptr)
        delete std::exchange(first, first->next);
}

// Hand-overs that one thread pushes and another takes all at once, without
// a lock: neither side ever waits for the other.
class HandoverStack {
public:
    HandoverStack() = default;
    HandoverStack(const HandoverStack&) = delete;
    HandoverStack& operator=(const HandoverStack&) = delete;
    ~HandoverStack() { delete_handovers(m_top.load()); }

    void push(Handover* handover)
    {
        handover->next = m_top.load(std::memory_order_relaxed);
        while (!m_top.compare_exchange_weak(
            handover->next, handover, std::memory_order_release, std::memory_order_relaxed)) { }
    }

    // Everything pushed so far, oldest first.
    Handover* take_all()
    {
        Handover* newest = m_top.exchange(nullptr, std::memory_order_acquire);
        Handover* oldest = nullptr;
        while (newest != nullptr) {
            Handover* const handover = newest;
            newest = handover->next;
            handover->next = oldest;
            oldest = handover;
        }
        return oldest;
    }

private:
    std::atomic<Handover*> m_top = nullptr;
};

} // namespace

// The file side of a writer. Without a thread every member belongs to the
// writer's caller. With one, blocks go to the thread and come back through
// two stacks without a lock: the caller runs a game's frames, and a frame
// that waited for the writer's thread, if only for a moment, would stall for
// as long as the system then takes to run it again. The file and the
// records handed over belong to whoever holds `writing`: the thread while it
// writes what it took, or the caller when it settles, which writes what the
// thread has not taken yet itself rather than wait for the thread to be run.
struct LogWriter::Blocks {
    int descriptor = -1;
    uint64_t end = 0;                // File offset just past the last block written whole.
    bool torn = false;               // A failed write may have left bytes past `end`.
    std::vector<uint8_t> records;    // Records handed over and not yet compressed into a block.
    std::vector<uint8_t> compressed; // Block header and zstd frame, reused for every block.
    size_t pending_length = 0;       // Uncompressed bytes in `compressed` not yet written; 0 when none.
    // Made with the first block and kept: a context of its own for every
    // block would allocate and clear its tables every time.
    std::unique_ptr<ZSTD_CCtx, CompressionContextDeleter> compression;

    // Buffers that grew past this are not kept for reuse.
    static constexpr size_t kept_capacity = 2 * log_block_target;
    // Hand-overs the caller keeps for the next blocks; more come back only
    // after a burst of blocks.
    static constexpr size_t kept_handovers = 4;
    // How often the thread looks for blocks handed over without a wake:
    // often while they come fast, so that it takes a few at a time rather
    // than a burst that would compete with the caller for a core; seldom
    // while they come once a second, as they do while a game is recorded.
    static constexpr std::chrono::microseconds shortest_collection_interval { 2000 };
    static constexpr std::chrono::microseconds longest_collection_interval { 100000 };

    std::thread thread;                        // The background writer, when there is one.
    std::mutex writing;                        // Held while writing blocks, when there is a thread.
    HandoverStack to_thread;                   // Blocks handed over, pushed by the caller.
    HandoverStack from_thread;                 // The same, written or failed, pushed by whoever wrote them.
    std::atomic<uint32_t> handed = 0;          // Blocks handed over, counted from the start; the caller's to change.
    std::atomic<uint32_t> finished = 0;        // Of those, the ones written or failed; changed under `writing`.
    std::atomic<uint32_t> signals = 0;         // Raised for every hand-over and for the stop; the thread sleeps on it.
    std::atomic<bool> stopping = false;        // The thread is to end once every block handed over is written.
    std::atomic<bool> thread_sleeping = false; // The thread sleeps, or is about to, on `signals`.
    // Bytes of records handed over and not yet compressed (what the next
    // blocks hold), and not yet in the file (the first, plus a block that
    // failed). The caller adds a block before handing it over, the thread
    // subtracts once it is done, so neither count is ever short.
    std::atomic<size_t> uncompressed_bytes = 0;
    std::atomic<size_t> unwritten_bytes = 0;

    // The caller's own.
    Handover* kept = nullptr; // Hand-overs back from the thread, for the next blocks.
    size_t kept_count = 0;
    std::optional<Error> failure; // The first failure not yet returned to the writer's caller.

    ~Blocks()
    {
        if (thread.joinable()) {
            // Waiting for the thread to end, the caller wants it to run at
            // once, as a batch thread on a busy machine would not.
            const sched_param parameters {};
            ::pthread_setschedparam(thread.native_handle(), SCHED_OTHER, &parameters);
            stopping.store(true, std::memory_order_release);
            signals.fetch_add(1);
            wake_sleepers(signals, thread_sleeping);
            thread.join();
        }
        delete_handovers(kept);
        if (descriptor >= 0)
            ::close(descriptor);
    }

    // Writes the compressed block held in `compressed` after the good blocks.
    [[nodiscard]] Status write_pending_block();
    // A failed block first, then `records` as one block.
    [[nodiscard]] Status write_block();
    // write_block, taking what it wrote off the counts of bytes on their way.
    [[nodiscard]] Status write_counted_block();
    // Under `writing`: writes every block handed over and not taken yet,
    // and passes them back. False when there was none.
    bool write_handed_blocks();
    void run();

    // The caller's side.
    bool is_idle() const { return finished.load(std::memory_order_acquire) == handed.load(); }
    // Takes back what the thread is done with, keeping the first failure.
    void collect_handovers();
    // Hands a block over to the thread; the buffer is left empty, with the
    // room of an earlier block's buffer when there is one.
    void hand_over_block(std::vector<uint8_t>& buffer);
};

LogWriter::LogWriter(int descriptor, uint64_t end, uint64_t first_number)
    : m_count(first_number)
    , m_blocks(std::make_unique<Blocks>())
{
    m_blocks->descriptor = descriptor;
    m_blocks->end = end;
}

LogWriter::LogWriter(LogWriter&&) noexcept = default;
LogWriter& LogWriter::operator=(LogWriter&&) noexcept = default;
LogWriter::~LogWriter() = default;

size_t LogWriter::next_block_records() const
{
    if (!m_blocks)
        return 0;
    return m_blocks->uncompressed_bytes.load(std::memory_order_acquire);
}

size_t LogWriter::buffered() const
{
    if (!m_blocks)
        return m_buffer.size();
    return m_buffer.size() + m_blocks->unwritten_bytes.load(std::memory_order_acquire);
}

std::array<uint8_t, log_header_size> encode_log_header(const LogHeader& header)
{
    std::array<uint8_t, log_header_size> bytes {};
    std::memcpy(bytes.data(), log_magic.data(), log_magic.size());
    put_u32(&bytes[8], log_version);
    bytes[12] = uint8_t(header.kind);
    std::memcpy(&bytes[13], header.identity.data(), header.identity.size());
    put_u64(&bytes[45], header.first_number);
    put_u32(&bytes[53], header.reserved);
    put_u32(&bytes[57], crc32_of(std::span(bytes).first(57)));
    return bytes;
}

Result<LogWriter> write_log_header(int descriptor, const LogHeader& header)
{
    const off_t start = ::lseek(descriptor, 0, SEEK_CUR);
    if (start < 0) {
        Error error { std::strerror(errno), {} };
        ::close(descriptor);
        return std::unexpected(std::move(error));
    }
    const auto bytes = encode_log_header(header);
    if (Status written = write_all_at(descriptor, bytes, uint64_t(start)); !written) {
        ::close(descriptor);
        return std::unexpected(std::move(written).error());
    }
    return LogWriter(descriptor, uint64_t(start) + bytes.size(), header.first_number);
}

Status append_log_record(LogWriter& writer, uint64_t time, std::span<const uint8_t> bytes)
{
    if (bytes.size() > log_record_limit)
        return fail("a log's record of {} bytes", bytes.size());
    // A block never passes the record limit: records kept from a failed
    // try count too, so with a thread the writer waits for it here (only
    // ever near 16 MiB, after failures or for huge records).
    if (writer.m_buffer.size() + writer.next_block_records() + bytes.size() > log_record_limit) {
        TRY(settle_log_writes(writer));
        TRY(write_log_block(writer));
        TRY(settle_log_writes(writer));
    }

    const uint64_t delta = time >= writer.m_largest_time ? time - writer.m_largest_time : 0;
    writer.m_largest_time = std::max(writer.m_largest_time, time);

    protocol::WireWriter& prefix = writer.m_prefix;
    prefix.clear();
    prefix.write_varint_u64(delta);
    prefix.write_varint_u64(bytes.size());
    writer.m_buffer.insert(writer.m_buffer.end(), prefix.bytes().begin(), prefix.bytes().end());
    writer.m_buffer.insert(writer.m_buffer.end(), bytes.begin(), bytes.end());
    ++writer.m_count;

    if (writer.m_buffer.size() >= log_block_target)
        return write_log_block(writer);
    return {};
}

// On failure the block stays for the next try and the file is cut back to
// its good blocks.
Status LogWriter::Blocks::write_pending_block()
{
    if (torn) {
        TRY(cut_torn_end(descriptor, end));
        torn = false;
    }
    if (Status written = write_all_at(descriptor, compressed, end); !written) {
        torn = true;
        if (cut_torn_end(descriptor, end))
            torn = false;
        return written;
    }
    end += compressed.size();
    pending_length = 0;
    return {};
}

Status LogWriter::Blocks::write_block()
{
    // A block that failed before goes first, so records keep their order.
    if (pending_length > 0)
        TRY(write_pending_block());
    if (records.empty())
        return {};

    if (!compression) {
        compression.reset(ZSTD_createCCtx());
        if (!compression)
            return fail("compressing a block: can't make a zstd compression context");
    }
    compressed.resize(log_block_header_size + ZSTD_compressBound(records.size()));
    const size_t compressed_length = ZSTD_compressCCtx(compression.get(), compressed.data() + log_block_header_size,
        compressed.size() - log_block_header_size, records.data(), records.size(), compression_level);
    if (ZSTD_isError(compressed_length))
        return fail("compressing a block: {}", ZSTD_getErrorName(compressed_length));
    compressed.resize(log_block_header_size + compressed_length);

    uint8_t* header = compressed.data();
    put_u32(header, uint32_t(compressed_length));
    put_u32(header + 4, uint32_t(records.size()));
    put_u32(header + 8, crc32_of(std::span<const uint8_t>(header, 8)));
    put_u32(header + 12, crc32_of(std::span(compressed).subspan(log_block_header_size)));

    // From here the records live in the compressed block until it is written.
    pending_length = records.size();
    records.clear();
    return write_pending_block();
}

Status LogWriter::Blocks::write_counted_block()
{
    const size_t uncompressed_before = records.size();
    const size_t unwritten_before = records.size() + pending_length;
    Status written = write_block();
    uncompressed_bytes.fetch_sub(uncompressed_before - records.size(), std::memory_order_release);
    unwritten_bytes.fetch_sub(unwritten_before - (records.size() + pending_length), std::memory_order_release);
    return written;
}

bool LogWriter::Blocks::write_handed_blocks()
{
    Handover* next = to_thread.take_all();
    const bool any = next != nullptr;
    while (next != nullptr) {
        Handover* const handover = std::exchange(next, next->next);
        hand_over(handover->records, records);
        if (Status written = write_counted_block(); !written)
            handover->failure = std::move(written).error();
        if (handover->records.capacity() > kept_capacity)
            handover->records = {};
        from_thread.push(handover);
        finished.fetch_add(1, std::memory_order_release);
    }
    return any;
}

void LogWriter::Blocks::run()
{
    // A wake or a look for blocks may come in the middle of a frame: this
    // thread is to run beside the frame or after it, never in its place.
    // Where the system refuses, the thread runs as any other.
    sched_param parameters {};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &parameters);

    std::chrono::microseconds interval = longest_collection_interval;
    for (;;) {
        const uint32_t seen = signals.load(std::memory_order_acquire);
        bool wrote = false;
        {
            const std::lock_guard lock(writing);
            wrote = write_handed_blocks();
        }
        interval = wrote ? std::max(interval / 2, shortest_collection_interval)
                         : std::min(interval * 2, longest_collection_interval);
        // The stop comes after the last hand-over, so once it is seen
        // `handed` is final.
        if (stopping.load(std::memory_order_acquire)) {
            if (finished.load(std::memory_order_acquire) == handed.load(std::memory_order_acquire))
                return;
            continue;
        }
        sleep_while_unchanged(signals, seen, thread_sleeping, interval);
    }
}

void LogWriter::Blocks::collect_handovers()
{
    for (Handover* next = from_thread.take_all(); next != nullptr;) {
        Handover* const handover = std::exchange(next, next->next);
        if (handover->failure && !failure)
            failure = std::move(handover->failure);
        handover->failure.reset();
        if (kept_count < kept_handovers) {
            handover->next = std::exchange(kept, handover);
            ++kept_count;
        } else {
            delete handover;
        }
    }
}

void LogWriter::Blocks::hand_over_block(std::vector<uint8_t>& buffer)
{
    collect_handovers();
    Handover* handover = kept;
    if (handover != nullptr) {
        kept = handover->next;
        --kept_count;
    } else {
        handover = new Handover;
    }
    uncompressed_bytes.fetch_add(buffer.size(), std::memory_order_relaxed);
    unwritten_bytes.fetch_add(buffer.size(), std::memory_order_relaxed);
    std::swap(handover->records, buffer);
    buffer.clear();
    to_thread.push(handover);
    handed.store(handed.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // Waking the thread is a system call that may have to interrupt another
    // core; on a virtual machine that can cost the frame handing the block
    // over a few milliseconds. The thread comes for blocks by itself, so
    // only records piling up past a block's worth wake it.
    if (uncompressed_bytes.load(std::memory_order_relaxed) >= log_block_target) {
        signals.fetch_add(1);
        wake_sleepers(signals, thread_sleeping);
    }
}

Status write_log_block(LogWriter& writer)
{
    // A writer moved away from has nothing to write.
    if (!writer.m_blocks)
        return writer.m_buffer.empty() ? Status {} : fail("writing a block of a log that was moved away");
    LogWriter::Blocks& blocks = *writer.m_blocks;
    if (!blocks.thread.joinable()) {
        blocks.uncompressed_bytes += writer.m_buffer.size();
        blocks.unwritten_bytes += writer.m_buffer.size();
        hand_over(writer.m_buffer, blocks.records);
        return blocks.write_counted_block();
    }

    blocks.collect_handovers();
    Status result;
    if (blocks.failure)
        result = std::unexpected(*std::exchange(blocks.failure, std::nullopt));
    // An empty hand-over still retries a failed block, once the thread is idle.
    if (writer.m_buffer.empty() && (blocks.unwritten_bytes.load(std::memory_order_acquire) == 0 || !blocks.is_idle()))
        return result;
    blocks.hand_over_block(writer.m_buffer);
    return result;
}

void write_log_blocks_in_background(LogWriter& writer)
{
    if (!writer.m_blocks)
        return;
    LogWriter::Blocks& blocks = *writer.m_blocks;
    if (blocks.thread.joinable())
        return;
    try {
        blocks.thread = std::thread([&blocks] { blocks.run(); });
    } catch (const std::system_error&) {
        // Without a thread of its own the writer writes its blocks on the
        // caller, as before: slower frames, but nothing is lost.
    }
}

Status settle_log_writes(LogWriter& writer)
{
    if (!writer.m_blocks || !writer.m_blocks->thread.joinable())
        return {};
    LogWriter::Blocks& blocks = *writer.m_blocks;
    {
        // Once the thread is done with what it took, what is left is
        // written here: on a busy machine the thread may wait for a core
        // for several milliseconds, and this caller waits anyway.
        const std::lock_guard lock(blocks.writing);
        blocks.write_handed_blocks();
    }
    blocks.collect_handovers();
    if (blocks.failure)
        return std::unexpected(*std::exchange(blocks.failure, std::nullopt));
    return {};
}

Result<LogHeader> read_log_header(std::span<const uint8_t> file)
{
    if (file.size() < log_header_size)
        return fail("a log: {} bytes, no header", file.size());
    if (std::memcmp(file.data(), log_magic.data(), log_magic.size()) != 0)
        return fail("not a log");
    if (get_u32(&file[57]) != crc32_of(file.first(57)))
        return fail("a log: the header's sum is wrong");
    const uint32_t version = get_u32(&file[8]);
    if (version != log_version)
        return fail("a log: version {}, not {}", version, log_version);
    const uint8_t kind = file[12];
    if (kind < 1 || kind > 3)
        return fail("a log: kind {}", kind);

    LogHeader header;
    header.kind = LogKind(kind);
    std::memcpy(header.identity.data(), &file[13], header.identity.size());
    header.first_number = get_u64(&file[45]);
    header.reserved = get_u32(&file[53]);
    return header;
}

namespace {

// One step of the walk over a log's blocks: a block whose framing and
// checksums are sound, the end of the log (a torn or zero-filled end
// counted as tail), or damage.
struct BlockStep {
    enum class Outcome {
        Block,
        End,
        Damage,
    };
    Outcome outcome = Outcome::End;
    std::span<const uint8_t> compressed; // The zstd frame of a sound block.
    uint32_t length = 0;                 // Its stated uncompressed length.
    size_t size = 0;                     // The whole block, header included.
    uint64_t tail = 0;                   // At the end: the bytes left unread.
    std::string damage;                  // For damage: what is wrong, with the block's offset.
};

BlockStep frame_block_at(std::span<const uint8_t> file, size_t offset)
{
    BlockStep step;
    const size_t remaining = file.size() - offset;
    const std::span<const uint8_t> rest = file.subspan(offset);
    const auto damaged = [&](std::string text) {
        step.outcome = BlockStep::Outcome::Damage;
        step.damage = std::move(text);
        return step;
    };
    if (remaining < log_block_header_size) {
        step.tail = remaining;
        return step;
    }
    const uint32_t compressed_length = get_u32(&rest[0]);
    step.length = get_u32(&rest[4]);
    if (get_u32(&rest[8]) != crc32_of(rest.first(8))) {
        if (all_zero(rest)) {
            step.tail = remaining;
            return step;
        }
        return damaged(fmt::format("a log: block at {}: the lengths' sum is wrong", offset));
    }
    if (uint64_t(compressed_length) + log_block_header_size > remaining) {
        step.tail = remaining;
        return step;
    }
    step.size = log_block_header_size + compressed_length;
    step.compressed = rest.subspan(log_block_header_size, compressed_length);
    if (get_u32(&rest[12]) != crc32_of(step.compressed)) {
        if (all_zero(rest.subspan(step.size))) {
            step.tail = remaining;
            return step;
        }
        return damaged(fmt::format("a log: block at {}: the sum is wrong", offset));
    }
    if (step.length > log_block_limit)
        return damaged(fmt::format("a log: block at {}: {} bytes, over {}", offset, step.length, log_block_limit));
    step.outcome = BlockStep::Outcome::Block;
    return step;
}

} // namespace

Result<LogContents> read_log_records(std::span<const uint8_t> file)
{
    TRY_ASSIGN(const LogHeader header, read_log_header(file));
    LogContents contents;
    contents.identity = header.identity;
    contents.first_number = header.first_number;
    contents.reserved = header.reserved;
    contents.kind = header.kind;

    const std::unique_ptr<ZSTD_DCtx, DecompressionContextDeleter> context(ZSTD_createDCtx());
    if (!context)
        return fail("a log: can't make a zstd decompression context");
    std::vector<uint8_t> block;
    uint64_t number = header.first_number;
    uint64_t time = 0;
    size_t offset = log_header_size;
    // Damage ends the reading; what came before it is kept.
    const auto damaged = [&](std::string text) {
        contents.damage = LogDamage { offset, std::move(text) };
        return std::move(contents);
    };
    while (offset < file.size()) {
        const BlockStep step = frame_block_at(file, offset);
        if (step.outcome == BlockStep::Outcome::End) {
            contents.tail = step.tail;
            break;
        }
        if (step.outcome == BlockStep::Outcome::Damage)
            return damaged(step.damage);

        block.resize(step.length);
        const size_t produced = ZSTD_decompressDCtx(
            context.get(), block.data(), block.size(), step.compressed.data(), step.compressed.size());
        if (ZSTD_isError(produced))
            return damaged(fmt::format("a log: block at {}: {}", offset, ZSTD_getErrorName(produced)));
        if (produced != step.length)
            return damaged(fmt::format("a log: block at {}: {} bytes, not {}", offset, produced, step.length));

        // A block counts whole or not at all: its records join the log only
        // once every one of them has read.
        const size_t records_before = contents.records.size();
        const uint64_t number_before = number;
        const uint64_t time_before = time;
        protocol::WireReader reader(block);
        while (!reader.at_end()) {
            const auto record_damage = [&](std::string_view text) {
                const std::string message = fmt::format("a log: block at {}: record {}: {}", offset, number, text);
                contents.records.resize(records_before);
                number = number_before;
                time = time_before;
                return damaged(message);
            };
            const auto delta = reader.read_varint_u64();
            if (!delta)
                return record_damage("its time");
            const auto record_length = reader.read_varint_u64();
            if (!record_length)
                return record_damage("its length");
            if (*record_length > reader.remaining())
                return record_damage("past the block");
            if (*delta > std::numeric_limits<uint64_t>::max() - time)
                return record_damage("its time");
            time += *delta;
            const auto bytes = reader.read_raw(size_t(*record_length));
            contents.records.push_back(LogRecord { { bytes->begin(), bytes->end() }, number, time });
            if (number == std::numeric_limits<uint64_t>::max())
                return record_damage("numbered past u64");
            ++number;
        }
        offset += step.size;
    }
    return contents;
}

Result<uint64_t> readable_log_length(std::span<const uint8_t> file)
{
    TRY_ASSIGN(const LogContents contents, read_log_records(file));
    return contents.damage ? contents.damage->offset : file.size() - contents.tail;
}

} // namespace qm::state
