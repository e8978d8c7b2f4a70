/*
 * Checks the log format and its reader and writer, both through real files in temporary folders
 * and through byte strings built by hand. The helpers make the same layout independently of the
 * writer: a 61-byte header, then blocks of a 16-byte block header and one zstd frame, whose
 * content is a run of records. Writer tests append records, close blocks and read the file back;
 * reader tests join sound and damaged parts and look at the records, tail or damage that come out.
 * With background writing on, a test has to settle the writer, drop it or wait for its buffer to
 * empty before it looks at the file.
 */
#include "client-state/log.h"

#include "client-state/tests/support.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

using namespace qm;
using namespace qm::state;
using qm::state::testing::FileSizeLimit;
using qm::state::testing::pseudo_random_bytes;
using qm::state::testing::read_file;
using qm::state::testing::TemporaryFolder;
using qm::state::testing::write_file;

namespace {

using Bytes = std::vector<uint8_t>;

// Fills the identity with 0xA0, 0xA1 and so on, up to 0xBF in its 32nd byte. No two bytes are
// equal, so a shifted or reordered identity shows up in a comparison.
LogIdentity sample_identity()
{
    LogIdentity identity;
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = uint8_t(0xA0 + i);
    return identity;
}

Bytes header_bytes(LogKind kind = LogKind::Recording, uint64_t first_number = 0)
{
    // The reserved field is given a value with four different bytes, so its place and byte order
    // can be checked; new_writer puts 0 there.
    const auto header = encode_log_header({ kind, sample_identity(), first_number, 0x01020304 });
    return { header.begin(), header.end() };
}

// Appends the low byte first, whatever the machine's own order: 0x1000001 becomes 01 00 00 01.
void put_u32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// The CRC-32 of zlib, started from its initial value 0. The header and the blocks both carry this
// sum.
uint32_t crc(const Bytes& bytes) { return uint32_t(::crc32(0L, bytes.data(), uInt(bytes.size()))); }

// Makes one complete frame in a single call. The level has to stay equal to the writer's, because
// a later test compares the writer's file with these frames byte for byte.
Bytes compress(const Bytes& raw)
{
    // ZSTD_compressBound gives room for the worst case, so incompressible input fits too; the
    // vector is cut to the real size afterwards.
    Bytes out(ZSTD_compressBound(raw.size()));
    const size_t size = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

// A block with sound sums around whatever compressed bytes and stated
// length the test wants.
Bytes block_bytes(const Bytes& compressed, uint32_t length)
{
    Bytes block;
    put_u32(block, uint32_t(compressed.size()));
    put_u32(block, length);
    // At this point the block holds just the two lengths, and this sum covers those eight bytes.
    // It must be pushed before the second sum, which covers the compressed bytes alone, so the
    // reader can check the lengths before it relies on them.
    put_u32(block, crc(Bytes(block.begin(), block.begin() + 8)));
    put_u32(block, crc(compressed));
    block.insert(block.end(), compressed.begin(), compressed.end());
    return block;
}

// States the true length, so a fault in such a block can come only from its records. Tests that
// need a false length call block_bytes themselves.
Bytes block_of(const Bytes& raw) { return block_bytes(compress(raw), uint32_t(raw.size())); }

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

int create_file(const std::filesystem::path& path)
{
    // O_EXCL makes this fail when the file already exists, so a test can't write into an earlier
    // one's log. The descriptor is then handed to write_log_header, which takes charge of it, also
    // when it fails.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(descriptor, 0);
    return descriptor;
}

LogWriter new_writer(const std::filesystem::path& path, uint64_t first_number = 0)
{
    auto writer = write_log_header(create_file(path), { LogKind::Recording, sample_identity(), first_number, 0 });
    EXPECT_TRUE(writer) << writer.error().text();
    // The writer is moved out of the result, so ownership of the open file passes to the caller.
    return std::move(*writer);
}

// The fill comes first and the size second, the reverse of the vector's own constructor: record(2,
// 0) is an empty record and record(1, 3) is 01 01 01.
Bytes record(uint8_t fill, size_t size) { return Bytes(size, fill); }

// The header's error, or the damage that ended reading.
std::string read_error(const Bytes& file)
{
    const auto contents = read_log_records(file);
    if (!contents)
        return contents.error().text();
    // A bad header makes the whole read fail, while a bad block still gives contents, with the
    // damage noted beside the records read before it.
    return contents->damage ? contents->damage->message : std::string("no error");
}

} // namespace

TEST(LogHeader, LayoutOfTheSixtyOneBytes)
{
    const Bytes bytes = header_bytes(LogKind::Recording, 0x1122334455667788);
    ASSERT_EQ(bytes.size(), 61u);
    const Bytes start(bytes.begin(), bytes.begin() + 13);
    // The magic takes eight bytes, its three zeros included. After it come the version, 7, and the
    // kind, 3 for Recording; the version is four bytes, low byte first.
    EXPECT_EQ(start, (Bytes { 'Q', 'M', 'L', 'O', 'G', 0, 0, 0, 7, 0, 0, 0, 3 }));
    // The identity fills offsets 13 to 44, so its ends are 0xA0 and 0xA0 + 31 = 0xBF.
    EXPECT_EQ(bytes[13], 0xA0);
    EXPECT_EQ(bytes[44], 0xBF);
    // The first number takes offsets 45 to 52 and the reserved field 53 to 56, both low byte
    // first.
    EXPECT_EQ(Bytes(bytes.begin() + 45, bytes.begin() + 57),
        (Bytes { 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x04, 0x03, 0x02, 0x01 }));
    // The sum covers the 57 bytes in front of it and not itself, so it has to be worked out after
    // all other fields are in place.
    const uint32_t sum = uint32_t(::crc32(0L, bytes.data(), 57));
    EXPECT_EQ(Bytes(bytes.begin() + 57, bytes.end()),
        (Bytes { uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24) }));

    const auto header = read_log_header(bytes);
    ASSERT_TRUE(header) << header.error().text();
    EXPECT_EQ(header->kind, LogKind::Recording);
    EXPECT_EQ(header->identity, sample_identity());
    EXPECT_EQ(header->first_number, 0x1122334455667788u);
    EXPECT_EQ(header->reserved, 0x01020304u);
}

TEST(LogHeader, RefusalsInOrder)
{
    // Changes a header byte and, when asked, puts a matching sum back so the
    // check after the sum is the one that fires.
    const auto changed = [](size_t at, uint8_t value, bool fix_sum) {
        // Starts from a fresh sound header each time, so a case differs from it in the one byte
        // named and, at most, the sum.
        Bytes bytes = header_bytes();
        bytes[at] = value;
        if (fix_sum) {
            const uint32_t sum = uint32_t(::crc32(0L, bytes.data(), 57));
            for (int i = 0; i < 4; ++i)
                bytes[57 + i] = uint8_t(sum >> (8 * i));
        }
        return bytes;
    };
    Bytes short_file = header_bytes();
    // One byte short of the full 61, the longest file that still counts as having no header.
    short_file.pop_back();
    // The table pins both the texts and the order of the checks. Offset 5 is a zero inside the
    // magic, so all eight bytes must match. Offset 20 lies in the identity, where any value is
    // allowed, so only the sum can notice the change.
    const struct {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        { "empty", {}, "a log: 0 bytes, no header" },
        { "60 bytes", short_file, "a log: 60 bytes, no header" },
        { "magic", changed(5, 1, true), "not a log" },
        { "sum", changed(20, 0, false), "a log: the header's sum is wrong" },
        { "version", changed(8, 8, true), "a log: version 8, not 7" },
        { "kind 0", changed(12, 0, true), "a log: kind 0" },
        { "kind 4", changed(12, 4, true), "a log: kind 4" },
        // The magic is checked before the sum, the sum before the version.
        { "magic and sum", changed(0, 'q', false), "not a log" },
    };
    for (const auto& c : cases) {
        const auto header = read_log_header(c.file);
        ASSERT_FALSE(header) << c.what;
        EXPECT_EQ(header.error().text(), c.error) << c.what;
        // Reading the records must refuse a bad header with the same text as reading the header
        // alone.
        EXPECT_EQ(read_error(c.file), c.error) << c.what;
    }
}

TEST(LogReader, AllThreeKindsAreHandedBack)
{
    for (const LogKind kind : { LogKind::Journal, LogKind::Recording772, LogKind::Recording }) {
        // A header with nothing after it is a complete log: no records and no tail.
        const auto contents = read_log_records(header_bytes(kind));
        ASSERT_TRUE(contents) << contents.error().text();
        EXPECT_EQ(contents->kind, kind);
        EXPECT_TRUE(contents->records.empty());
        EXPECT_EQ(contents->tail, 0u);
    }
    EXPECT_EQ(log_kind_name(LogKind::Journal), "Journal");
    EXPECT_EQ(log_kind_name(LogKind::Recording772), "Recording772");
    EXPECT_EQ(log_kind_name(LogKind::Recording), "Recording");
}

TEST(LogWriter, RecordsReadBackWithTimesAndNumbersAcrossBlocks)
{
    TemporaryFolder folder;
    const auto path = folder / "a.log";
    {
        // Numbers start from the header's first number, so the four records below become 40 to 43.
        // The inner scope closes the writer before the file is read.
        LogWriter writer = new_writer(path, 40);
        ASSERT_TRUE(append_log_record(writer, 5, record(1, 3)));
        // Time 3 lies before the largest time so far, 5. It is stored as a delta of 0, since
        // deltas are unsigned and can't go back.
        ASSERT_TRUE(append_log_record(writer, 3, record(2, 0)));
        ASSERT_TRUE(write_log_block(writer));
        ASSERT_TRUE(append_log_record(writer, 9, record(3, 200)));
        ASSERT_TRUE(write_log_block(writer));
        ASSERT_TRUE(write_log_block(writer)); // Nothing buffered: no empty block.
        ASSERT_TRUE(append_log_record(writer, 9, record(4, 1)));
        // This is the number the next record will get, 40 + 4, and not a count since the file was
        // opened. It already includes the fourth record, which is still in the buffer.
        EXPECT_EQ(writer.record_count(), 44u);
        EXPECT_EQ(writer.largest_time(), 9u);
        ASSERT_TRUE(write_log_block(writer));
    }
    const Bytes file = read_file(path);
    const auto contents = read_log_records(file);
    ASSERT_TRUE(contents) << contents.error().text();
    EXPECT_EQ(contents->tail, 0u);
    EXPECT_EQ(contents->first_number, 40u);
    EXPECT_EQ(contents->identity, sample_identity());
    const struct {
        uint64_t number;
        uint64_t time;
        Bytes bytes;
    } expected[] = {
        { 40, 5, record(1, 3) },
        { 41, 5, record(2, 0) }, // A time that went back reads as the largest so far.
        { 42, 9, record(3, 200) },
        { 43, 9, record(4, 1) },
    };
    ASSERT_EQ(contents->records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(contents->records[i].number, expected[i].number) << i;
        EXPECT_EQ(contents->records[i].time, expected[i].time) << i;
        EXPECT_EQ(contents->records[i].bytes, expected[i].bytes) << i;
    }
}

TEST(LogWriter, RecordBytesInTheBlock)
{
    TemporaryFolder folder;
    const auto path = folder / "a.log";
    {
        LogWriter writer = new_writer(path);
        ASSERT_TRUE(append_log_record(writer, 0, Bytes { 0x00, 0x01, 0x05 }));
        ASSERT_TRUE(append_log_record(writer, 1234, Bytes { 0x01, 0x06 }));
        ASSERT_TRUE(write_log_block(writer));
    }
    const Bytes file = read_file(path);
    // Guards the iterator arithmetic below, which would run past the end if the block were missing
    // or had no compressed bytes.
    ASSERT_GT(file.size(), 61u + 16u);
    const Bytes compressed(file.begin() + 61 + 16, file.end());
    Bytes raw(64);
    const size_t size = ZSTD_decompress(raw.data(), raw.size(), compressed.data(), compressed.size());
    ASSERT_FALSE(ZSTD_isError(size));
    raw.resize(size);
    // Each record is its delta, its length and its bytes. The first is 00 03 and three bytes. The
    // second has delta 1234 = 9 × 128 + 82, written as the varint D2 09, then length 02 and two
    // bytes: ten bytes in all.
    EXPECT_EQ(raw, (Bytes { 0x00, 0x03, 0x00, 0x01, 0x05, 0xD2, 0x09, 0x02, 0x01, 0x06 }));
    // The stated length is the block header's second field, at offset 4. Its low byte is enough
    // for a value of 10.
    EXPECT_EQ(file[61 + 4], 10); // The stated length.
}

// Each block is the zstd frame of its own records, made as if it were the
// only one, whatever blocks of other sizes and contents came before it.
TEST(LogWriter, EveryBlockIsTheFrameOfItsRecordsAlone)
{
    // Large and tiny blocks alternate, so state left over from one block would change the bytes of
    // the next. All stay below 1 MiB, so blocks end only where the test ends them.
    const std::vector<std::vector<Bytes>> blocks = {
        { pseudo_random_bytes(300000, 1), record(7, 20) },
        { record(1, 3), record(2, 0), record(3, 100) },
        { Bytes(60000, 0x5A), pseudo_random_bytes(5000, 2) },
        { record(4, 1) },
    };
    for (const bool background : { false, true }) {
        SCOPED_TRACE(background ? "in the background" : "on the caller");
        TemporaryFolder folder;
        const auto path = folder / "a.log";
        const auto header = encode_log_header({ LogKind::Recording, sample_identity(), 0, 0 });
        Bytes expected(header.begin(), header.end());
        {
            LogWriter writer = new_writer(path);
            if (background)
                write_log_blocks_in_background(writer);
            uint64_t time = 0;
            for (const std::vector<Bytes>& block : blocks) {
                // Builds the expected uncompressed block by the record layout, apart from the
                // writer. Times go up by 3 per record, also across blocks, so the delta is 3
                // throughout, even for the first record of a block.
                protocol::WireWriter raw;
                for (const Bytes& bytes : block) {
                    ASSERT_TRUE(append_log_record(writer, time + 3, bytes));
                    raw.write_varint_u64(3);
                    raw.write_varint_u64(bytes.size());
                    raw.write_raw(bytes);
                    time += 3;
                }
                ASSERT_TRUE(write_log_block(writer));
                const Bytes block_raw(raw.bytes().begin(), raw.bytes().end());
                expected = concat({ expected, block_of(block_raw) });
            }
            // Waits for blocks still on their way to the writer's thread and reports a failure
            // among them; without it such a failure would go unnoticed.
            ASSERT_TRUE(settle_log_writes(writer));
        }
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print hundreds of thousands of bytes.
        EXPECT_TRUE(read_file(path) == expected);
    }
}

TEST(LogWriter, SizeRules)
{
    TemporaryFolder folder;
    // A record of the largest size goes out as a block of its own.
    {
        LogWriter writer = new_writer(folder / "large.log");
        ASSERT_TRUE(append_log_record(writer, 0, record(7, 10)));
        ASSERT_TRUE(append_log_record(writer, 1, record(8, log_record_limit)));
        // Reaching the block target writes the buffer within the append, so nothing is left
        // although write_log_block was never called.
        EXPECT_EQ(writer.buffered(), 0u);
        // The text gives the refused size, 16777197, so the limit is 16777196: 20 bytes under 16
        // MiB, which leaves room for two varints of ten bytes.
        const auto refused = append_log_record(writer, 2, record(9, log_record_limit + 1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(), "a log's record of 16777197 bytes");
        // A refused record takes no number and leaves the writer usable.
        EXPECT_EQ(writer.record_count(), 2u);
    }
    const auto contents = read_log_records(read_file(folder / "large.log"));
    ASSERT_TRUE(contents) << contents.error().text();
    ASSERT_EQ(contents->records.size(), 2u);
    EXPECT_EQ(contents->records[1].bytes.size(), log_record_limit);

    // With 1 MiB - 10 bytes buffered, the record that reaches 1 MiB sends the
    // buffer out at once; one that stays below it waits.
    const struct {
        size_t size;
        bool written;
    } cases[] = { { 5, false }, { 7, false }, { 8, true }, { 100, true } };
    int n = 0;
    for (const auto& c : cases) {
        LogWriter writer = new_writer(folder / ("target" + std::to_string(n++) + ".log"));
        // Delta and length varints take 1 + 3 bytes here, 1 + 1 below.
        ASSERT_TRUE(append_log_record(writer, 0, record(1, log_block_target - 10 - 4)));
        // The rest of the test depends on this exact fill: 1 byte of delta, 3 of length and the
        // record come to 1 MiB - 10.
        ASSERT_EQ(writer.buffered(), log_block_target - 10);
        // The second record adds its size and two bytes of varints. Size 7 adds 9 and stops one
        // byte short; size 8 adds 10 and reaches the target exactly, which is enough to send the
        // buffer.
        ASSERT_TRUE(append_log_record(writer, 0, record(2, c.size)));
        EXPECT_EQ(writer.buffered() == 0, c.written) << c.size;
    }
}

// Sets apart an end that was cut off in writing from real damage. Such an end is counted as tail
// and the read succeeds, with the blocks before it kept.
TEST(LogReader, TornAndZeroFilledEnds)
{
    const Bytes first = block_of({ 0x00, 0x01, 0xAA });
    const Bytes second = block_of({ 0x07, 0x02, 0xBB, 0xCC });
    Bytes damaged_second = second;
    // Changes the last compressed byte, so the lengths stay right and the block ends exactly at
    // the end of the file. Only with nothing but zeros after it does a wrong payload sum count as
    // a tail.
    damaged_second.back() ^= 0xFF;
    // Zeros never pass as an empty block, because the CRC-32 of eight zero bytes is not zero. A
    // real empty block, in the last case, has proper sums and is simply passed over.
    const Bytes zeros(40, 0);
    const Bytes header = header_bytes();
    // Takes its bytes by value, so the block it shortens stays whole for the other cases.
    const auto cut = [](Bytes bytes, size_t count) {
        bytes.resize(bytes.size() - count);
        return bytes;
    };
    const struct {
        const char* what;
        Bytes file;
        size_t records;
        uint64_t tail;
    } cases[] = {
        { "undamaged", concat({ header, first, second }), 2, 0 },
        { "one stray byte", concat({ header, first, Bytes(1, 0x55) }), 1, 1 },
        { "fifteen stray bytes", concat({ header, first, Bytes(15, 0x55) }), 1, 15 },
        { "block header cut", concat({ header, first, Bytes(second.begin(), second.begin() + 10) }), 1, 10 },
        { "compressed bytes cut", concat({ header, first, cut(second, 3) }), 1, second.size() - 3 },
        { "zero-filled end", concat({ header, first, zeros }), 1, zeros.size() },
        { "damaged last block", concat({ header, first, damaged_second }), 1, second.size() },
        { "damaged block, then zeros", concat({ header, first, damaged_second, zeros }), 1,
            second.size() + zeros.size() },
        { "empty block", concat({ header, block_of({}), first }), 1, 0 },
    };
    for (const auto& c : cases) {
        const auto contents = read_log_records(c.file);
        ASSERT_TRUE(contents) << c.what << ": " << contents.error().text();
        EXPECT_EQ(contents->records.size(), c.records) << c.what;
        EXPECT_EQ(contents->tail, c.tail) << c.what;
        // The first record has to survive in every case, whatever follows its block.
        EXPECT_EQ(contents->records[0].bytes, Bytes { 0xAA }) << c.what;
    }
}

TEST(LogReader, DamagedBlocks)
{
    const Bytes header = header_bytes();
    const Bytes good = block_of({ 0x00, 0x01, 0xAA });
    // The first block starts right after the 61 header bytes, so the second one, damaged in most
    // cases, starts here. Messages and offsets count from the start of the file.
    const size_t second_at = 61 + good.size();

    Bytes damaged_payload = good;
    damaged_payload.back() ^= 0x01;
    Bytes damaged_lengths = good;
    // Changes the stated compressed size without changing its sum. The reader then can't tell
    // where the block ends, so this is damage even in the last block, unlike a wrong payload sum
    // there.
    damaged_lengths[0] ^= 0x01;

    // The frame of one block with a stated length that is one too many, and
    // one whose frame is not zstd at all.
    const Bytes raw = { 0x00, 0x02, 0x01, 0x02 };
    // The frame holds 4 bytes. Stated as 5 it comes out short, and stated as 3 it doesn't fit the
    // room made for it; the sums are right in both, so only decompression can tell.
    const Bytes frame = compress(raw);

    // A sound record, then one whose delta is the largest u64.
    Bytes huge_delta = { 0x00, 0x00 };
    for (int i = 0; i < 9; ++i)
        huge_delta.push_back(0xFF);
    // Nine bytes of FF give 63 one bits, and this tenth byte adds the last, for 2^64 - 1. The
    // block before it in that case brings the time to 1, so adding the delta overflows.
    huge_delta.push_back(0x01);
    huge_delta.push_back(0x00);

    const std::string at = std::to_string(second_at);
    // Record numbers in the messages count through the whole log: the good block holds record 0,
    // so a second record in the next block is record 2. Blocks cut inside a varint or a record
    // have right sums and lengths, so only the parsing of records finds the fault.
    const struct {
        const char* what;
        Bytes file;
        std::string error;
        size_t offset = 0; // Where the damaged block starts; the blocks before it are kept.
    } cases[] = {
        { "payload sum, another block follows", concat({ header, good, damaged_payload, good }),
            "a log: block at " + at + ": the sum is wrong", second_at },
        { "lengths' sum, bytes follow", concat({ header, good, damaged_lengths }),
            "a log: block at " + at + ": the lengths' sum is wrong", second_at },
        { "first block's lengths' sum", concat({ header, damaged_lengths }),
            "a log: block at 61: the lengths' sum is wrong", 61 },
        { "over 16 MiB", concat({ header, good, block_bytes(frame, 0x1000001) }),
            "a log: block at " + at + ": 16777217 bytes, over 16777216", second_at },
        { "shorter than stated", concat({ header, good, block_bytes(frame, 5) }),
            "a log: block at " + at + ": 4 bytes, not 5", second_at },
        { "not zstd", concat({ header, good, block_bytes(Bytes(20, 0x11), 4) }),
            "a log: block at " + at + ": Unknown frame descriptor", second_at },
        { "longer than stated", concat({ header, good, block_bytes(frame, 3) }),
            "a log: block at " + at + ": Destination buffer is too small", second_at },
        { "time cut", concat({ header, good, block_of({ 0x00, 0x01, 0xAA, 0x80 }) }),
            "a log: block at " + at + ": record 2: its time", second_at },
        { "length cut", concat({ header, good, block_of({ 0x00, 0x01, 0xAA, 0x00 }) }),
            "a log: block at " + at + ": record 2: its length", second_at },
        { "eleven-byte time", concat({ header, block_of({ 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                    0x00, 0x00 }) }),
            "a log: block at 61: record 0: its time", 61 },
        { "past the block", concat({ header, good, block_of({ 0x00, 0x03, 0xAA }) }),
            "a log: block at " + at + ": record 1: past the block", second_at },
        { "time overflows", concat({ header, good, block_of({ 0x01, 0x00 }), block_of(huge_delta) }),
            "a log: block at " + std::to_string(second_at + block_of({ 0x01, 0x00 }).size())
                + ": record 3: its time",
            second_at + block_of({ 0x01, 0x00 }).size() },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_error(c.file), c.error) << c.what;
        // Reading stops at the damaged block and keeps every record before it.
        const auto contents = read_log_records(c.file);
        // Damage doesn't make the read fail, so a caller has to look at the damage field to learn
        // that reading stopped early.
        ASSERT_TRUE(contents) << c.what;
        ASSERT_TRUE(contents->damage) << c.what;
        EXPECT_EQ(contents->damage->offset, c.offset) << c.what;
        // Reads the same file cut off where the damage starts. Equal counts show that a damaged
        // block gives up no records at all, not even sound ones in front of the fault, as in the
        // case with the time cut.
        const auto sound = read_log_records(Bytes(c.file.begin(), c.file.begin() + std::ptrdiff_t(c.offset)));
        ASSERT_TRUE(sound) << c.what;
        EXPECT_EQ(contents->records.size(), sound->records.size()) << c.what;
        // The readable length ends at the start of the damaged block, so a file cut to it holds
        // whole blocks only.
        EXPECT_EQ(readable_log_length(c.file), c.offset) << c.what;
    }
}

// The number after a record has to fit u64 as well: a record numbered 2^64 - 1 is refused, and one
// numbered 2^64 - 2 is the last that can be read.
TEST(LogReader, NumberedPastTheLargest)
{
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    const Bytes one = block_of({ 0x00, 0x00 });
    EXPECT_EQ(read_error(concat({ header_bytes(LogKind::Recording, max), one })),
        "a log: block at 61: record 18446744073709551615: numbered past u64");
    const auto fine = read_log_records(concat({ header_bytes(LogKind::Recording, max - 1), one }));
    ASSERT_TRUE(fine) << fine.error().text();
    EXPECT_EQ(fine->records.at(0).number, max - 1);
}

TEST(LogWriter, BlocksDecompressWithTheZstdCommand)
{
    TemporaryFolder folder;
    const auto path = folder / "a.log";
    Bytes payload;
    for (int i = 0; i < 5000; ++i)
        payload.push_back(uint8_t(i * 7 % 251));
    {
        LogWriter writer = new_writer(path);
        ASSERT_TRUE(append_log_record(writer, 42, payload));
        ASSERT_TRUE(write_log_block(writer));
    }
    const Bytes file = read_file(path);
    // Skips the 61 header bytes and the block's own 16, which leaves a plain zstd frame that the
    // command can read.
    write_file(folder / "block.zst", Bytes(file.begin() + 61 + 16, file.end()));
    const std::string command = "zstd -q -d -f -o '" + (folder / "block.raw").string() + "' '"
        + (folder / "block.zst").string() + "'";
    ASSERT_EQ(std::system(qm::types::testing::with_time_limit(command).c_str()), 0) << command;
    // Delta 42 takes one byte. Length 5000 = 39 × 128 + 8 takes two, 0x88 and 0x27.
    Bytes expected = { 42, 0x88, 0x27 };
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(read_file(folder / "block.raw"), expected);
}

TEST(LogReader, ReadsFramesOfTheZstdCommand)
{
    TemporaryFolder folder;
    Bytes raw;
    for (int i = 0; i < 300; ++i) {
        raw.push_back(uint8_t(i % 3)); // Delta.
        raw.push_back(4);              // Length.
        for (int j = 0; j < 4; ++j)
            raw.push_back(uint8_t(i + j));
    }
    write_file(folder / "block.raw", raw);
    // Through a pipe the command writes no content size into the frame, as a
    // streaming writer would.
    const std::string raw_path = "'" + (folder / "block.raw").string() + "'";
    // The first round names the file and the second feeds it through standard input. The reader
    // must take both frames, so it has to rely on the length in the block header and not on a size
    // inside the frame.
    for (const std::string& input : { raw_path, "< " + raw_path }) {
        const std::string command
            = "zstd -q -3 --no-check -c " + input + " > '" + (folder / "block.zst").string() + "'";
        ASSERT_EQ(std::system(qm::types::testing::with_time_limit(command).c_str()), 0) << command;
        const auto contents = read_log_records(
            concat({ header_bytes(), block_bytes(read_file(folder / "block.zst"), uint32_t(raw.size())) }));
        ASSERT_TRUE(contents) << contents.error().text();
        ASSERT_EQ(contents->records.size(), 300u) << command;
        EXPECT_EQ(contents->records[299].time, 300u); // 100 × (0 + 1 + 2).
        // The last record starts at 299, which wraps to 299 - 256 = 43 in a byte.
        EXPECT_EQ(contents->records[299].bytes, (Bytes { 43, 44, 45, 46 }));
    }
}

// A write that fails part-way leaves the file as it was before the block,
// and the records go out with the next block that succeeds.
TEST(LogWriter, FailedBlockIsCutOffAndItsRecordsRetried)
{
    // Where the limit falls: in the first block's header, in its compressed
    // bytes, or right at its start.
    const struct {
        // The offsets count from the end of the good block. Its successor's header takes 16 bytes,
        // so 7 falls inside that and 40 falls 24 bytes into the compressed data.
        const char* what;
        uint64_t over_good;
    } cases[] = { { "at the block's start", 0 }, { "inside its header", 7 }, { "inside its bytes", 40 } };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto path = folder / "a.log";
        LogWriter writer = new_writer(path);
        ASSERT_TRUE(append_log_record(writer, 10, record(1, 30)));
        ASSERT_TRUE(write_log_block(writer));
        const uint64_t good_size = std::filesystem::file_size(path);

        // Random bytes hardly shrink, so the block is far longer than 40 bytes and the limit is
        // sure to be hit in all three cases.
        const Bytes incompressible = pseudo_random_bytes(2000);
        ASSERT_TRUE(append_log_record(writer, 20, incompressible));
        ASSERT_TRUE(append_log_record(writer, 30, record(3, 5)));
        {
            // The limit holds until the end of this scope, so the write after it can succeed.
            FileSizeLimit limit(good_size + c.over_good);
            const auto failed = write_log_block(writer);
            ASSERT_FALSE(failed) << c.what;
            EXPECT_EQ(failed.error().text(), "File too large") << c.what;
            // Whatever part of the block was written has been cut off again. Otherwise the retry
            // would land behind a torn block and couldn't be read.
            EXPECT_EQ(std::filesystem::file_size(path), good_size) << c.what;
            // A second try under the same limit fails the same way.
            EXPECT_FALSE(write_log_block(writer));
            // Appending still works after a failure, since the records waiting are far below 1 MiB
            // and nothing needs to be written yet.
            ASSERT_TRUE(append_log_record(writer, 40, record(4, 1)));
        }
        {
            // The file as it stands keeps its good block.
            const auto contents = read_log_records(read_file(path));
            ASSERT_TRUE(contents) << c.what << ": " << contents.error().text();
            EXPECT_EQ(contents->records.size(), 1u);
            EXPECT_EQ(contents->tail, 0u);
        }
        ASSERT_TRUE(write_log_block(writer)) << c.what;
        const auto contents = read_log_records(read_file(path));
        ASSERT_TRUE(contents) << c.what << ": " << contents.error().text();
        EXPECT_EQ(contents->tail, 0u) << c.what;
        // One record from the good block, two from the failed one and one added later. Retrying
        // keeps their numbers and times and writes none of them twice.
        ASSERT_EQ(contents->records.size(), 4u) << c.what;
        EXPECT_EQ(contents->records[1].bytes, incompressible);
        EXPECT_EQ(contents->records[3].time, 40u);
        EXPECT_EQ(contents->records[3].number, 3u);
    }
}

// While the disk stays full, blocks keep failing; nothing is lost or
// reordered, and the file keeps its good part. The same on the writer's own
// thread, where a block's failure comes back from a later call.
TEST(LogWriter, FullDiskKeepsEveryRecordInOrder)
{
    for (const bool background : { false, true }) {
        SCOPED_TRACE(background ? "in the background" : "on the caller");
        TemporaryFolder folder;
        const auto path = folder / "a.log";
        LogWriter writer = new_writer(path);
        if (background)
            write_log_blocks_in_background(writer);
        ASSERT_TRUE(append_log_record(writer, 1, record(1, 10)));
        ASSERT_TRUE(write_log_block(writer));
        // In the background the block may not have reached the file yet, and the size taken next
        // would then be too small.
        ASSERT_TRUE(settle_log_writes(writer));
        const uint64_t good_size = std::filesystem::file_size(path);

        std::vector<Bytes> appended;
        {
            FileSizeLimit limit(good_size + 1000);
            // Each record takes about 400,004 bytes with its varints. Two make some 800,000, below
            // 1 MiB, and the third passes it, so a block falls due at i = 2 and again at i = 5.
            for (int i = 0; i < 6; ++i) {
                appended.push_back(pseudo_random_bytes(400000, uint64_t(i)));
                const auto result = append_log_record(writer, uint64_t(10 + i), appended.back());
                // The third record brings the buffer to 1 MiB and its block
                // fails; the sixth brings the records after that block to
                // 1 MiB again, and the failed block is tried first.
                const bool fails = i == 2 || i == 5;
                if (background) {
                    // Handing a block over never fails by itself.
                    EXPECT_TRUE(result) << i;
                    // Waits for the handed block and returns its failure. At i = 3 and 4 it
                    // succeeds although the failed block is still held: a failure is reported
                    // once, and the block is tried again only when another is handed over.
                    const auto settled = settle_log_writes(writer);
                    EXPECT_EQ(bool(settled), !fails) << i;
                    if (!settled) {
                        EXPECT_EQ(settled.error().text(), "File too large") << i;
                    }
                } else {
                    EXPECT_EQ(bool(result), !fails) << i;
                }
                EXPECT_EQ(std::filesystem::file_size(path), good_size) << i;
            }
            EXPECT_EQ(writer.record_count(), 7u);
            // What is buffered includes the failed block as well as the records appended after it,
            // so all six large records are still in memory.
            EXPECT_GE(writer.buffered(), 6u * 400000);
        }
        // One call sends out both the failed block and the newer records, the older first, now
        // that the limit is gone.
        ASSERT_TRUE(write_log_block(writer));
        ASSERT_TRUE(settle_log_writes(writer));
        EXPECT_EQ(writer.buffered(), 0u);
        const auto contents = read_log_records(read_file(path));
        ASSERT_TRUE(contents) << contents.error().text();
        ASSERT_EQ(contents->records.size(), 7u);
        for (size_t i = 0; i < appended.size(); ++i) {
            // Shifted by one, because the small record written before the limit comes first.
            EXPECT_EQ(contents->records[i + 1].bytes, appended[i]) << i;
            EXPECT_EQ(contents->records[i + 1].time, 10 + i) << i;
        }
    }
}

// Blocks written on the writer's own thread are the very blocks written on
// the caller's: the same bytes in the file, block for block.
TEST(LogWriter, BackgroundBlocksAreTheSameBlocks)
{
    TemporaryFolder folder;
    const auto write = [&](const char* name, bool background) {
        const auto path = folder / name;
        LogWriter writer = new_writer(path, 7);
        if (background)
            write_log_blocks_in_background(writer);
        for (int i = 0; i < 40; ++i) {
            // Sizes run from 0 to 299, so empty records take part as well.
            EXPECT_TRUE(append_log_record(writer, uint64_t(i * 30), record(uint8_t(i), size_t(i * 37 % 300))));
            if (i % 6 == 5) {
                EXPECT_TRUE(write_log_block(writer));
            }
        }
        // Records big enough to fill blocks on their own as well.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(append_log_record(writer, 2000, pseudo_random_bytes(600000, uint64_t(i))));
        // The second record of 600,000 bytes passes 1 MiB and sends out a block together with the
        // four small ones left from the loop. The third is still waiting and needs this call.
        EXPECT_TRUE(write_log_block(writer));
        EXPECT_TRUE(settle_log_writes(writer));
        EXPECT_EQ(writer.buffered(), 0u);
        return read_file(path);
    };
    const Bytes on_caller = write("caller.log", false);
    const Bytes in_background = write("background.log", true);
    EXPECT_EQ(on_caller.size(), in_background.size());
    EXPECT_TRUE(on_caller == in_background);
    const auto contents = read_log_records(in_background);
    ASSERT_TRUE(contents) << contents.error().text();
    EXPECT_EQ(contents->records.size(), 43u);
}

// Blocks handed over far faster than they can be compressed pile up on
// their way to the writer's thread; they still reach the file whole and in
// order, also when the writer is dropped while they are on their way.
TEST(LogWriter, BlocksHandedOverFasterThanWrittenAllArrive)
{
    std::vector<Bytes> records;
    // Incompressible records of 150,000 to 197,000 bytes keep the compressor busy while the loop
    // hands over the next block.
    for (int i = 0; i < 48; ++i)
        records.push_back(pseudo_random_bytes(size_t(150000 + i * 1000), uint64_t(100 + i)));
    TemporaryFolder folder;
    // Settle waits for the writes and checks them. Drop leaves it all to the writer's destructor,
    // which has to finish the blocks handed over before it returns.
    enum class End {
        Settle,
        Drop,
    };
    const auto write = [&](const char* name, bool background, End end) {
        const auto path = folder / name;
        {
            // The writer's scope ends before the file is read, which the Drop case depends on.
            LogWriter writer = new_writer(path);
            if (background)
                write_log_blocks_in_background(writer);
            for (size_t i = 0; i < records.size(); ++i) {
                EXPECT_TRUE(append_log_record(writer, i, records[i]));
                // Every block but the first few holds a small record too,
                // so the buffers come back in use.
                if (i % 3 != 0) {
                    EXPECT_TRUE(append_log_record(writer, i, record(uint8_t(i), i)));
                }
                EXPECT_TRUE(write_log_block(writer));
            }
            if (end == End::Settle) {
                EXPECT_TRUE(settle_log_writes(writer));
                EXPECT_EQ(writer.buffered(), 0u);
            }
        }
        return read_file(path);
    };
    const Bytes on_caller = write("caller.log", false, End::Settle);
    const auto contents = read_log_records(on_caller);
    ASSERT_TRUE(contents) << contents.error().text();
    // Two of every three blocks hold a second record: 48 + 32 = 80.
    EXPECT_EQ(contents->records.size(), records.size() + records.size() * 2 / 3);
    EXPECT_EQ(contents->tail, 0u);
    EXPECT_TRUE(write("settled.log", true, End::Settle) == on_caller);
    // Dropping must give the same file as settling, which also shows that the blocks keep their
    // order.
    EXPECT_TRUE(write("dropped.log", true, End::Drop) == on_caller);
}

// Nobody settles or drops the writer here: its thread comes for the block
// by itself. The wait is long enough for the busiest machine; the test
// only needs the block to arrive at all.
TEST(LogWriter, BackgroundThreadTakesHandedBlocksUnasked)
{
    TemporaryFolder folder;
    const auto path = folder / "unasked.log";
    LogWriter writer = new_writer(path);
    write_log_blocks_in_background(writer);
    ASSERT_TRUE(append_log_record(writer, 5, record(7, 40)));
    ASSERT_TRUE(write_log_block(writer));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A handed block counts as buffered until it is written, so this reads the thread's progress
    // without pushing it along; settling here would hide a thread that waits to be asked.
    while (writer.buffered() > 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop also ends when time runs out, so this is the line that decides whether the block
    // arrived.
    ASSERT_EQ(writer.buffered(), 0u);
    const auto contents = read_log_records(read_file(path));
    ASSERT_TRUE(contents) << contents.error().text();
    ASSERT_EQ(contents->records.size(), 1u);
    EXPECT_EQ(contents->records[0].bytes, record(7, 40));
    EXPECT_EQ(contents->records[0].time, 5u);
}

TEST(LogWriter, HeaderWriteFailureClosesTheFile)
{
    TemporaryFolder folder;
    const auto path = folder / "a.log";
    const int descriptor = create_file(path);
    {
        // 30 bytes is less than the 61-byte header, so the write can't complete.
        FileSizeLimit limit(30);
        const auto writer = write_log_header(descriptor, { LogKind::Recording, {}, 0, 0 });
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().text(), "File too large");
    }
    // The descriptor was closed: it no longer names an open file.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
}
