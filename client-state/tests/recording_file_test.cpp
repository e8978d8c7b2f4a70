/*
 * Checks the client's recording files from end to end: naming and creating them, recording against
 * a simulated clock, listing and finding them, decoding them, and showing them through the qmtool
 * commands rec-dump and rec-list. Files come from two routes: the recorder itself, and write_log,
 * which goes straight to the container and so can hold records that do not decode. A recorder
 * ignores messages and commands until start_recording sets its clock. It gathers records into
 * blocks that another thread writes, so the tests settle, finish, stop or destroy the recorder
 * before they look at the file. Times are passed in as Instants, so no test waits for real time to
 * pass.
 */
#include "client-state/recording/file.h"

#include "client-state/tests/support.h"
#include "protocol/map_area.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qm::state;
using qm::state::testing::FileSizeLimit;
using qm::state::testing::pseudo_random_bytes;
using qm::state::testing::read_file;
using qm::state::testing::run_command;
using qm::state::testing::TemporaryFolder;
using qm::state::testing::write_file;
using std::chrono::milliseconds;

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// 2024-03-05 07:08:09 UTC.
const std::chrono::system_clock::time_point march_fifth { std::chrono::seconds(1709622489) };

// The bytes run 1, 4, 7 and so on, each different from its neighbours, so a header that lost,
// shifted or reordered the identity would not compare equal.
LogIdentity sample_identity()
{
    LogIdentity identity;
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = uint8_t(i * 3 + 1);
    return identity;
}

// The first byte of `bytes` is the direction and the rest is the payload. The container does not
// check this, so `bytes` may also be empty or start with an unknown direction. `time` is in
// milliseconds.
struct TimedRecord {
    uint64_t time;
    Bytes bytes;
};

// Writes a log of any kind straight through the container, for files the
// recorder would never make.
void write_log(const fs::path& path, LogKind kind, const std::vector<TimedRecord>& records)
{
    // O_TRUNC matters because the table tests write one case after another to the same path, and
    // nothing of the previous case may remain.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    // The identity is left at its default and both numbers are 0. QmtoolRecDump prints these
    // header fields, so a change here also changes the text it expects.
    auto writer = write_log_header(descriptor, { kind, {}, 0, 0 });
    ASSERT_TRUE(writer) << writer.error().text();
    for (const TimedRecord& record : records)
        ASSERT_TRUE(append_log_record(*writer, record.time, record.bytes));
    // Appended records wait in the writer until a block is written. The journal case of
    // ReadRecording passes no records, so this call must also succeed with nothing buffered.
    ASSERT_TRUE(write_log_block(*writer));
}

std::vector<LogRecord> records_of(const fs::path& path)
{
    // After a failed read the caller gets an empty list, so its check of the size fails in turn.
    // The error text is evaluated just on failure, when there is an error to ask for.
    const auto contents = read_log_records(read_file(path));
    EXPECT_TRUE(contents) << contents.error().text();
    return contents ? contents->records : std::vector<LogRecord> {};
}

mode_t mode_of(const fs::path& path)
{
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits, so a stray special bit also breaks a comparison with 0600 or 0700.
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Identity and creation time are fixed, which makes the file name predictable. A second call with
// the same folder and name therefore collides with the first and gets a name ending in "-2".
Recorder new_recorder(const fs::path& folder, std::optional<std::string_view> name = std::nullopt)
{
    auto recorder = create_recording(folder, name, sample_identity(), march_fifth);
    EXPECT_TRUE(recorder) << recorder.error().text();
    return std::move(*recorder);
}

// Keeps the process's umask out of the way of what the code asks for.
struct Umask {
    // umask returns the mask it replaces, and that value is kept for the destructor. The mask
    // belongs to the whole process, so one left behind would reach into later tests.
    explicit Umask(mode_t mask)
        : saved(::umask(mask))
    {
    }
    // Runs on an early return from a failed ASSERT as well.
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

// Direction 0 is from the server. Then come the number of messages, 1, and one Ping, 0x05.
const Bytes ping_batch = { 0x00, 0x01, 0x05 };
// Direction 1 is to the server. A command has no count before it, so 0x06, Stop, follows directly.
const Bytes stop_command = { 0x01, 0x06 };

// Standard error is merged into the output here. Tests that need the two streams apart call
// run_command with their own redirections. The arguments pass through a shell, so callers put
// paths in single quotes.
content::testing::CommandResult run_qmtool(const std::string& arguments)
{
    return run_command(std::string(QM_QMTOOL) + " " + arguments + " 2>&1");
}

} // namespace

TEST(RecordingFileName, Stems)
{
    // An unusable character becomes one underscore however many bytes it takes: "ë" has two and
    // the emoji four, and each gives a single "_". "!!" gives two, which with the separator makes
    // three. An empty name drops the separator too, and a time before 1970 counts as 0.
    const struct {
        int64_t seconds;
        std::optional<std::string_view> name;
        const char* stem;
    } cases[] = {
        { 1709622489, "Ann Lee", "2024-03-05_07-08-09_Ann_Lee" },
        { 1709622489, "!!", "2024-03-05_07-08-09___" },
        { 1709622489, "Zoë", "2024-03-05_07-08-09_Zo_" },
        { 1709622489, "\xF0\x9F\x99\x82x", "2024-03-05_07-08-09__x" },
        { 1709622489, "", "2024-03-05_07-08-09" },
        { 1709622489, std::nullopt, "2024-03-05_07-08-09" },
        { 951868799, "a1", "2000-02-29_23-59-59_a1" },
        { 0, std::nullopt, "1970-01-01_00-00-00" },
        { -5, std::nullopt, "1970-01-01_00-00-00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(recording_file_stem(c.seconds, c.name), c.stem) << c.seconds;
}

TEST(CreateRecording, PicksTheNextFreeName)
{
    TemporaryFolder folder;
    const char* expected[] = { "2024-03-05_07-08-09_Ann_Lee.qmrec", "2024-03-05_07-08-09_Ann_Lee-2.qmrec",
        "2024-03-05_07-08-09_Ann_Lee-3.qmrec" };
    // Keeping the recorders here leaves the earlier files open while the next name is picked, so
    // the numbering has to work beside recordings still in progress.
    std::vector<Recorder> recorders;
    for (const char* name : expected) {
        recorders.push_back(new_recorder(folder.path(), "Ann Lee"));
        EXPECT_EQ(recorders.back().path, folder / name);
    }
    // A dangling link takes its name too.
    fs::create_symlink(folder / "nowhere", folder / "2024-03-05_07-08-09.qmrec");
    // Following the link would find nothing and make the name look free, so the search for a name
    // has to notice the link itself.
    EXPECT_EQ(new_recorder(folder.path()).path, folder / "2024-03-05_07-08-09-2.qmrec");
}

TEST(CreateRecording, PrivateFolderAndFileWithAHeader)
{
    TemporaryFolder folder;
    // A mask of 0 removes no bits, so the modes below must come from the code. Under a mask of 077
    // even a file asked for with 0666 would end up as 0600 and pass.
    const Umask loose(0);
    // Neither level exists yet, so the parent folder has to be made, and made private, along with
    // the last one.
    const fs::path recordings = folder / "settings" / "recordings";
    {
        // The inner scope ends the recorder before the file's contents are compared, so anything
        // it writes on destruction would show.
        Recorder recorder = new_recorder(recordings, "Ann");
        EXPECT_EQ(mode_of(recorder.path), 0600u);
    }
    EXPECT_EQ(mode_of(folder / "settings"), 0700u);
    EXPECT_EQ(mode_of(recordings), 0700u);

    // Nothing was recorded: the file is the header alone.
    const auto header = encode_log_header({ LogKind::Recording, sample_identity(), 0, 0 });
    // The identity in the header is the one handed to create_recording; the first number and the
    // reserved field are 0.
    EXPECT_EQ(read_file(recordings / "2024-03-05_07-08-09_Ann.qmrec"), Bytes(header.begin(), header.end()));
}

TEST(CreateRecording, FailuresLeaveNoFileBehind)
{
    TemporaryFolder folder;
    // A plain file where a folder is needed fails with "Not a directory" for any user, whereas
    // permission bits would not stop root.
    write_file(folder / "blocked", { 1 });
    const auto in_a_file = create_recording(folder / "blocked" / "recordings", "Ann", {}, march_fifth);
    ASSERT_FALSE(in_a_file);
    EXPECT_EQ(in_a_file.error().text(), "making " + (folder / "blocked" / "recordings").string() + ": Not a directory");

    {
        // Twenty bytes are fewer than the header takes, so the file can be created but writing its
        // header fails. That is the case where a partial file could stay behind.
        FileSizeLimit limit(20);
        const auto no_header = create_recording(folder.path(), "Ann", {}, march_fifth);
        ASSERT_FALSE(no_header);
        EXPECT_EQ(no_header.error().text(),
            "writing " + (folder / "2024-03-05_07-08-09_Ann.qmrec").string() + ": File too large");
    }
    // "blocked" is still in the folder but has no recording extension, so an empty list means that
    // the unfinished recording was removed.
    EXPECT_TRUE(list_recordings(folder.path()).empty());
    EXPECT_FALSE(fs::exists(folder / "2024-03-05_07-08-09_Ann.qmrec"));
}

TEST(Recorder, RecordsFromTheStartOnly)
{
    TemporaryFolder folder;
    // The start is well away from the zero Instant, so a time stored without subtracting it would
    // be at least 18000000 ms and not 0.
    const Instant start = Instant() + std::chrono::hours(5);
    fs::path path;
    {
        Recorder recorder = new_recorder(folder.path());
        path = recorder.path;
        // A new world gives no snapshot batches, so the three records counted at the end are
        // exactly the three written after the start.
        const WorldState world = new_world_state();
        // Before the clock runs nothing is recorded.
        record_command(recorder, protocol::ClientCommand(protocol::client::Stop {}), start);
        record_messages(recorder, MessageBatch { protocol::server::Ping {} }, world, start);
        EXPECT_EQ(recorder.writer.record_count(), 0u);

        start_recording(recorder, start, world);
        // If this second call restarted the clock, the Stop below would be stored at 734 ms
        // instead of 1234.
        start_recording(recorder, start + milliseconds(500), world); // Running already: nothing.
        // A batch that arrived before the start counts as at the start.
        record_messages(recorder, MessageBatch { protocol::server::Ping {} }, world, start - milliseconds(20));
        record_command(recorder, protocol::ClientCommand(protocol::client::Stop {}), start + milliseconds(1234));
        // write_record puts the direction byte in front of the bytes it is given, so this empty
        // batch is stored as { 0x00, 0x00 }.
        write_record(recorder, RecordDirection::FromServer, Bytes { 0x00 }, start + milliseconds(1300));
        EXPECT_FALSE(recorder.last_error);
    }
    // The record at 1234 ms sends out a block, but the one at 1300 ms comes too soon for another.
    // It reaches the file when the recorder is destroyed at the end of the scope above, so the
    // file must not be read earlier.
    const auto records = records_of(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].bytes, ping_batch);
    EXPECT_EQ(records[0].time, 0u);
    EXPECT_EQ(records[1].bytes, stop_command);
    EXPECT_EQ(records[1].time, 1234u);
    EXPECT_EQ(records[2].bytes, (Bytes { 0x00, 0x00 }));
    EXPECT_EQ(records[2].time, 1300u);
}

TEST(Recorder, OneBlockASecondOfRecordingTime)
{
    TemporaryFolder folder;
    Recorder recorder = new_recorder(folder.path());
    const Instant start = Instant() + std::chrono::hours(1);
    start_recording(recorder, start, new_world_state());
    // The check happens when a record arrives. 999 ms is still too early and 1000 is enough. After
    // the gap from 2000 to 5000 one block goes out, and last_flush takes the time of the record,
    // 5000, not the next full second after 2000.
    const struct {
        int at;          // Milliseconds of recording time.
        bool written;    // Whether the block went out with this record.
        uint64_t flush;  // last_flush afterwards.
    } steps[] = {
        { 0, false, 0 },
        { 999, false, 0 },
        { 1000, true, 1000 },
        { 1500, false, 1000 },
        { 1999, false, 1000 },
        { 2000, true, 2000 },
        { 5000, true, 5000 },
    };
    for (const auto& step : steps) {
        write_record(recorder, RecordDirection::ToServer, Bytes { 0x06 }, start + milliseconds(step.at));
        // The block writer runs on a thread of its own; what it was handed
        // is in the file once it settles.
        settle_recording(recorder);
        // An empty buffer also shows that the record which reached the second went into that block
        // itself and was not kept for the next one.
        EXPECT_EQ(recorder.writer.buffered() == 0, step.written) << step.at;
        EXPECT_EQ(recorder.last_flush, step.flush) << step.at;
    }
}

TEST(Recorder, StoppingKeepsTheTimeAndWritesThePendingBlock)
{
    TemporaryFolder folder;
    Recorder recorder = new_recorder(folder.path());
    const Instant start = Instant() + std::chrono::hours(1);
    start_recording(recorder, start, new_world_state());
    // At 300 ms no block is due, so this record is still pending when the recorder is stopped.
    write_record(recorder, RecordDirection::ToServer, Bytes { 0x06 }, start + milliseconds(300));
    stop_recording(recorder, start + milliseconds(700));
    EXPECT_EQ(recorder.writer.buffered(), 0u);
    EXPECT_FALSE(recorder.start);
    // Stopping clears `start` and freezes the recording time at 700 ms, so an instant three hours
    // later gives the same value.
    EXPECT_EQ(record_time(recorder, start + std::chrono::hours(3)), 700u);
    // Stopped, it records nothing.
    record_command(recorder, protocol::ClientCommand(protocol::client::Stop {}), start + milliseconds(900));
    EXPECT_EQ(recorder.writer.record_count(), 1u);
    // The recorder is still alive and nothing has settled it here, so stop_recording itself must
    // have the block in the file by the time it returns.
    EXPECT_EQ(records_of(recorder.path).size(), 1u);
}

TEST(Recorder, ReplacingOrDroppingWritesThePendingBlock)
{
    TemporaryFolder folder;
    const Instant start = Instant() + std::chrono::hours(1);
    // The optional lets one variable go through both endings: being assigned over while it runs,
    // and being destroyed by reset().
    std::optional<Recorder> recorder(new_recorder(folder.path(), "first"));
    const fs::path first = recorder->path;
    start_recording(*recorder, start, new_world_state());
    write_record(*recorder, RecordDirection::ToServer, Bytes { 0x06 }, start + milliseconds(10));
    // Without a pending record the checks below would prove nothing about writing the block on
    // replacement.
    ASSERT_GT(recorder->writer.buffered(), 0u);

    *recorder = new_recorder(folder.path(), "second");
    // The assignment must write the old recorder's block to the old file before it takes over the
    // new recorder's state.
    EXPECT_EQ(records_of(first).size(), 1u);
    // The replacement has a clock of its own that is not running yet, so it needs its own start.
    start_recording(*recorder, start, new_world_state());
    write_record(*recorder, RecordDirection::ToServer, Bytes { 0x06 }, start + milliseconds(10));
    const fs::path second = recorder->path;
    recorder.reset();
    EXPECT_EQ(records_of(second).size(), 1u);
}

// A world in the middle of a game: the player on grass with a few squares
// of grass around it.
protocol::CreatureThing creature_with_health(uint32_t id, uint8_t health)
{
    protocol::CreatureThing creature;
    creature.id = id;
    creature.health = health;
    return creature;
}

WorldState world_in_game()
{
    WorldState world = new_world_state();
    // This comes before the messages are applied, so that 4526 counts as ground when the tiles are
    // built. An id found in no table is classed as an ordinary item.
    world.stack_layers.ground_items.insert(4526);
    const Position centre { 100, 100, 7 };
    std::vector<protocol::MapTile> tiles;
    // The tiles carry no coordinates here; their place follows from the order of these positions.
    // Empty squares are pushed as well, since leaving one out would shift those after it.
    for (const Position& position : protocol::description_positions(centre)) {
        std::vector<protocol::Thing> things;
        // The grass covers 5 by 5 squares on floor 7, from 98 to 102 both ways. The centre is one
        // of them, so Ann is pushed after the ground she stands on.
        if (position.z == 7 && std::abs(position.x - 100) <= 2 && std::abs(position.y - 100) <= 2)
            things.push_back(protocol::ItemThing { 4526, 0 });
        if (position == centre) {
            protocol::CreatureThing ann = creature_with_health(0x10000001, 100);
            ann.replaces = 0;
            ann.name = "Ann";
            things.push_back(ann);
        }
        protocol::push_map_tile(tiles, std::move(things));
    }
    // Login comes first and gives the player the same id, 0x10000001, that the map then gives Ann.
    // The other messages add an inventory item, an open container and a contact, so the snapshot
    // has more than the map to reproduce.
    const MessageBatch batch = {
        protocol::server::Login { 0x10000001, 50, true },
        protocol::server::MapDescription { centre, std::move(tiles) },
        protocol::server::InventorySet { 3, protocol::ItemThing { 2853, 0 } },
        protocol::server::ContainerOpen { 0, 2853, "bag", 8, false, { protocol::ItemThing { 2148, 5 } } },
        protocol::server::VipEntry { 5, "Bob", true, 0 },
    };
    for (const protocol::ServerMessage& message : batch)
        apply_message(world, message);
    return world;
}

TEST(Recorder, SnapshotAndIntroductionsGoInFront)
{
    TemporaryFolder folder;
    const WorldState world = world_in_game();
    // A creature the recording has never named steps into view.
    const MessageBatch batch = { protocol::server::AddThing {
        { 101, 101, 7 }, creature_with_health(77, 50) } };

    // The expected batches are built with a separate shadow, using the calls in the order the
    // recorder needs them. The shadow remembers which creatures have been introduced, so the
    // snapshot must come before the batch is examined.
    RecordingShadow shadow;
    std::vector<MessageBatch> expected = snapshot_messages(shadow, world);
    const std::vector<MessageBatch> introduction = recordable_messages(shadow, batch, world);
    ASSERT_FALSE(expected.empty());
    // Creature 77 is not in the snapshot, so one extra batch has to introduce it before the batch
    // that puts it on the map.
    ASSERT_EQ(introduction.size(), 1u);
    const size_t snapshot_batches = expected.size();
    expected.push_back(introduction[0]);
    expected.push_back(batch);

    const Instant start = Instant() + std::chrono::hours(2);
    fs::path path;
    {
        Recorder recorder = new_recorder(folder.path());
        path = recorder.path;
        start_recording(recorder, start, world);
        record_messages(recorder, batch, world, start + milliseconds(250));
        // The recorder's own shadow must end in the same state, or later batches would get
        // introductions twice or not at all.
        EXPECT_EQ(recorder.shadow.creature_ids, shadow.creature_ids);
        EXPECT_EQ(recorder.shadow.login_written, shadow.login_written);
    }
    const auto session = read_recording(path);
    ASSERT_TRUE(session) << session.error().text();
    EXPECT_FALSE(session->damage);
    const auto& entries = session->entries;
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries.at(i).messages, expected[i]) << i;
        // The snapshot is stored at the moment of the start. The introduction shares the 250 ms of
        // the batch it belongs to, so playback shows both together.
        EXPECT_EQ(entries.at(i).time, i < snapshot_batches ? 0 : 250) << i;
    }
}

TEST(Recorder, FailingDiskKeepsTheErrorAndGoesOn)
{
    TemporaryFolder folder;
    const Instant start = Instant() + std::chrono::hours(1);
    Recorder recorder = new_recorder(folder.path());
    start_recording(recorder, start, new_world_state());
    // Pseudo-random bytes hardly compress, so the block stays far larger than the 100 bytes the
    // limit leaves for it.
    const Bytes noise = pseudo_random_bytes(3000);
    {
        // The header is already in the file, and there is room for just the beginning of a block.
        // The write therefore fails partway, and the file has to be cut back to the header.
        FileSizeLimit limit(log_header_size + 100);
        write_record(recorder, RecordDirection::FromServer, noise, start + milliseconds(10));
        // The first record came at 10 ms, too early for a block. This one, at 1010 ms, sets off
        // the write that fails.
        write_record(recorder, RecordDirection::FromServer, noise, start + milliseconds(1010));
        // The failure happens on the writer's thread, so last_error can be relied on just after
        // settling.
        settle_recording(recorder);
        ASSERT_TRUE(recorder.last_error);
        EXPECT_EQ(*recorder.last_error, "write failed: File too large");
        write_record(recorder, RecordDirection::ToServer, Bytes { 0x06 }, start + milliseconds(2020));
        // The failed write neither stops the recorder nor loses a record: the third is accepted
        // and counted like the others.
        EXPECT_EQ(recorder.writer.record_count(), 3u);
        settle_recording(recorder);
        // The file holds its header and nothing torn.
        EXPECT_EQ(fs::file_size(recorder.path), log_header_size);
    }
    // The limit ended with the scope above. Clearing the old error lets the check below tell
    // whether the new attempt worked.
    recorder.last_error.reset();
    finish_recording_writes(recorder);
    EXPECT_FALSE(recorder.last_error);
    const auto records = records_of(recorder.path);
    // The records of the failed block were kept in memory and are written now, in order and with
    // their original times.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].time, 1010u);
    EXPECT_EQ(records[2].bytes, (Bytes { 0x01, 0x06 }));
}

TEST(ListRecordings, FilesNewestFirst)
{
    TemporaryFolder folder;
    // Both timestamps are set by hand, so the order of the list does not depend on how fast the
    // files are made. The repeated 0x41 is no log, which shows that listing does not need a
    // readable file.
    const auto touch = [&](const std::string& name, int64_t modified, size_t size = 3) {
        write_file(folder / name, Bytes(size, 0x41));
        const timespec times[2] = { { modified, 0 }, { modified, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
    };
    touch("2024-01-01_00-00-00.qmrec", 1000, 10);
    touch("b.qmrec", 2000);
    touch("a.qmrec", 2000);
    touch("old.jsonl", 500, 7);
    touch("x.QMREC", 3000);
    touch("notes.txt", 3000);
    touch("early.qmrec", -100);
    fs::create_directory(folder / "dir.qmrec");
    fs::create_symlink(folder / "b.qmrec", folder / "link.qmrec");
    // The byte 0xFF cannot occur in UTF-8, so this name is not valid text and is left out of the
    // list.
    write_file(folder / std::string("bad\xFF.qmrec"), { 1 });

    // Equal times are ordered by name, descending, so "b" comes before "a". A time before 1970 is
    // shown as 0. The upper-case extension, the text file, the folder and the link are left out;
    // two of them carry the time 3000 and would otherwise come first.
    const std::vector<RecordingListEntry> expected = {
        { "b.qmrec", 3, 2000, std::nullopt },
        { "a.qmrec", 3, 2000, std::nullopt },
        { "2024-01-01_00-00-00.qmrec", 10, 1000, std::nullopt },
        { "old.jsonl", 7, 500, std::nullopt },
        { "early.qmrec", 3, 0, std::nullopt },
    };
    EXPECT_EQ(list_recordings(folder.path()), expected);
    // A folder that does not exist yet is an empty list, not an error.
    EXPECT_TRUE(list_recordings(folder / "missing").empty());
}

TEST(RecordingPath, NameRules)
{
    TemporaryFolder folder;
    write_file(folder / "a.qmrec", { 1 });
    write_file(folder / "b.jsonl", { 1 });
    write_file(folder / ".hidden.qmrec", { 1 });
    write_file(folder / "a.txt", { 1 });
    fs::create_directory(folder / "sub");
    write_file(folder / "sub" / "a.qmrec", { 1 });
    fs::create_directory(folder / "dir.qmrec");
    fs::create_symlink(folder / "a.qmrec", folder / "link.qmrec");
    // The hidden file, the text file, the folder and sub/a.qmrec do exist, so their refusal comes
    // from the rules and not from a failed lookup. Separators of both styles are refused, which
    // keeps the result directly inside the folder.
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        { "a.qmrec", true },
        { "b.jsonl", true },
        { "link.qmrec", true }, // Links are followed here, though not listed.
        { "", false },
        { "../a.qmrec", false },
        { "sub/a.qmrec", false },
        { "sub\\a.qmrec", false },
        { ".hidden.qmrec", false },
        { "a.txt", false },
        { "dir.qmrec", false },
        { "missing.qmrec", false },
    };
    for (const auto& c : cases) {
        const auto path = recording_path(folder.path(), c.name);
        EXPECT_EQ(path.has_value(), c.found) << c.name;
        if (path) {
            // The path is the folder plus the name as given; for link.qmrec it is the link, not
            // the file it points to.
            EXPECT_EQ(*path, folder / c.name);
        }
    }
}

TEST(OpenRecording, DecodesEveryRecord)
{
    TemporaryFolder folder;
    write_log(folder / "r.qmrec", LogKind::Recording,
        { { 0, ping_batch }, { 7, stop_command }, { 9, { 0x00, 0x00, 0xEE } } }); // Trailing bytes are ignored.
    const auto contents = open_recording(read_file(folder / "r.qmrec"));
    ASSERT_TRUE(contents) << contents.error().text();
    // The kind in the header decides which alternative is held: decoded entries for this wire, raw
    // ones for a Recording772 log.
    const auto& entries = std::get<std::vector<RecordingEntry>>(*contents);
    ASSERT_EQ(entries.size(), 3u);
    const auto& first = std::get<RecordedMessages>(entries[0]);
    EXPECT_EQ(first.messages, std::vector<protocol::ServerMessage> { protocol::server::Ping {} });
    EXPECT_EQ(std::get<RecordedCommand>(entries[1]).command, protocol::ClientCommand(protocol::client::Stop {}));
    // Times come back here as stored, and commands are kept. read_recording is the one that drops
    // commands and counts from the first batch.
    EXPECT_EQ(std::get<RecordedCommand>(entries[1]).time, 7u);
    // The third record announces 0 messages, so it decodes to an empty batch and its trailing 0xEE
    // is never looked at.
    EXPECT_TRUE(std::get<RecordedMessages>(entries[2]).messages.empty());
}

TEST(OpenRecording, Refusals)
{
    TemporaryFolder folder;
    // Valid records placed before a bad one make the number in the error meaningful: after three
    // of them the bad record is number 3, counting from 0.
    const auto sound = [](uint64_t time) { return TimedRecord { time, ping_batch }; };
    const struct {
        const char* what;
        LogKind kind;
        std::vector<TimedRecord> records;
        const char* error;
    } cases[] = {
        { "journal", LogKind::Journal, { sound(0) }, "a log of Journal, not a recording" },
        { "empty record", LogKind::Recording, { sound(0), sound(1), sound(2), { 3, {} } },
            "record 3: direction None" },
        { "direction 7", LogKind::Recording, { sound(0), sound(1), sound(2), { 3, { 7, 1 } } },
            "record 3: direction Some(7)" },
        { "message cut", LogKind::Recording, { sound(0), { 1, { 0x00, 0x02, 0x05 } } },
            "record 1: Hit the end of buffer, expected more data" },
        { "command cut", LogKind::Recording, { { 1, { 0x01 } } }, "record 0: Hit the end of buffer, expected more data" },
        { "unknown command", LogKind::Recording, { { 1, { 0x01, 0x7F } } },
            nullptr }, // BadValue: its text is the wire's own.
        { "772 empty record", LogKind::Recording772, { { 0, { 0x00, 0x10 } }, { 1, {} } }, "record 1: direction None" },
        { "772 direction 2", LogKind::Recording772, { { 0, { 0x02 } } }, "record 0: direction Some(2)" },
    };
    // A single bad record refuses the whole file, even when the records before it decode.
    for (const auto& c : cases) {
        write_log(folder / "r.qmrec", c.kind, c.records);
        const auto contents = open_recording(read_file(folder / "r.qmrec"));
        ASSERT_FALSE(contents) << c.what;
        // A null `error` stands for the one case whose text is taken from the protocol library, so
        // a change of wording there does not break this test.
        const std::string expected = c.error
            ? std::string(c.error)
            : "record 0: " + std::string(protocol::wire_error_text(protocol::WireError::BadValue));
        EXPECT_EQ(contents.error().text(), expected) << c.what;
    }
    // The container's own errors come through unchanged.
    write_file(folder / "short", Bytes(log_magic.begin(), log_magic.end()));
    // Eight bytes are just the magic: enough to be recognised as a log, but too short to have a
    // header.
    EXPECT_EQ(open_recording(read_file(folder / "short")).error().text(), "a log: 8 bytes, no header");
}

TEST(OpenRecording, OlderWireRecordsStayRaw)
{
    TemporaryFolder folder;
    write_log(folder / "r.qmrec", LogKind::Recording772, { { 4, { 0x00, 0xAA, 0xBB } }, { 9, { 0x01 } } });
    const auto contents = open_recording(read_file(folder / "r.qmrec"));
    ASSERT_TRUE(contents) << contents.error().text();
    // Just the direction byte is split off, so { 0x00, 0xAA, 0xBB } becomes direction 0 with two
    // bytes. A record holding nothing but its direction is valid here, while the same { 0x01 } in
    // a Recording log fails as a cut command.
    const auto& entries = std::get<std::vector<Recording772Entry>>(*contents);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].bytes, (Bytes { 0xAA, 0xBB }));
    EXPECT_EQ(entries[0].direction, 0);
    EXPECT_EQ(entries[0].time, 4u);
    EXPECT_TRUE(entries[1].bytes.empty());
    EXPECT_EQ(entries[1].direction, 1);
}

TEST(ReadRecording, BatchesRebasedToTheFirst)
{
    TemporaryFolder folder;
    const fs::path path = folder / "r.qmrec";
    const Bytes two_pings = { 0x00, 0x02, 0x05, 0x05 };
    // Commands are skipped before counting, so the first case starts at 120, not 50, and 500
    // becomes 380. Times are capped at 2147483647 before the subtraction: 3000000000 becomes
    // 2147483647, less 100 is 2147483547. With a start already at the cap, both entries get 0. A
    // log of commands alone gives no entries and no error.
    const struct {
        const char* what;
        std::vector<TimedRecord> records;
        std::vector<int32_t> times;
    } cases[] = {
        { "rebased", { { 50, stop_command }, { 120, ping_batch }, { 120, two_pings }, { 500, ping_batch } },
            { 0, 0, 380 } },
        { "beyond i32", { { 100, ping_batch }, { 3000000000, ping_batch } }, { 0, 2147483547 } },
        { "only commands", { { 5, stop_command }, { 6, stop_command } }, {} },
        { "late start", { { 2147483647, ping_batch }, { 3000000000, ping_batch } }, { 0, 0 } },
    };
    for (const auto& c : cases) {
        write_log(path, LogKind::Recording, c.records);
        const auto session = read_recording(path);
        ASSERT_TRUE(session) << c.what << ": " << session.error().text();
        std::vector<int32_t> times;
        for (const RecordedEntry& entry : session->entries)
            times.push_back(entry.time);
        EXPECT_EQ(times, c.times) << c.what;
    }
    // Checks that each entry keeps its own messages: the second must hold both pings, where the
    // table above compares times alone.
    write_log(path, LogKind::Recording, { { 120, ping_batch }, { 130, two_pings } });
    const auto session = read_recording(path);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->entries.size(), 2u);
    EXPECT_EQ(session->entries.at(1).messages, (std::vector<protocol::ServerMessage> { protocol::server::Ping {}, protocol::server::Ping {} }));
}

TEST(ReadRecording, Refusals)
{
    TemporaryFolder folder;
    const fs::path path = folder / "r.qmrec";
    const std::string name = path.string();
    const std::string jsonl = name + ": not one of our recordings (a JSONL dump needs a client built with the 7.72 wire)";
    const auto file_of = [&](const Bytes& bytes) { write_file(path, bytes); };
    const auto log_of = [&](LogKind kind, std::vector<TimedRecord> records) { write_log(path, kind, records); };
    // `make` is a function so that a case's file is written when its turn comes, not while the
    // table is built. In the last Recording772 case the empty record is reported rather than the
    // wire, so records are checked before the kind is refused.
    const struct {
        const char* what;
        std::function<void()> make;
        std::string error;
    } cases[] = {
        { "missing", [] {}, "reading " + name + ": No such file or directory" },
        { "seven bytes", [&] { file_of({ 'Q', 'M', 'L', 'O', 'G', 0, 0 }); }, jsonl },
        { "JSONL", [&] { file_of({ '{', '}', '\n', 0, 0, 0, 0, 0, 0 }); }, jsonl },
        { "magic only", [&] { file_of(Bytes(log_magic.begin(), log_magic.end())); },
            name + ": a log: 8 bytes, no header" },
        { "journal", [&] { log_of(LogKind::Journal, {}); }, name + ": a log of Journal, not a recording" },
        { "772", [&] { log_of(LogKind::Recording772, { { 0, { 0x00, 0x42 } } }); },
            name + ": a 7.72 recording, for a client built with the 7.72 wire" },
        { "772 empty record", [&] { log_of(LogKind::Recording772, { { 0, {} } }); },
            name + ": record 0: direction None" },
        { "record 3 empty", [&] { log_of(LogKind::Recording, { { 0, ping_batch }, { 0, ping_batch }, { 0, ping_batch }, { 0, {} } }); },
            name + ": record 3: direction None" },
    };
    for (const auto& c : cases) {
        // The path is shared by the cases, and "missing" needs it absent. Removing a file that is
        // not there is no error, which covers the first round.
        fs::remove(path);
        c.make();
        const auto entries = read_recording(path);
        ASSERT_FALSE(entries) << c.what;
        EXPECT_EQ(entries.error().text(), c.error) << c.what;
    }
}

namespace {

// A session the recorder wrote: `batches` texts, one every `interval`
// milliseconds, and a step every tenth when `with_steps`.
fs::path record_session(const TemporaryFolder& folder, int batches, int interval, bool with_steps)
{
    // The recorder is local, so its destructor has written the last block by the time the caller
    // receives the path.
    const Instant start = Instant() + std::chrono::hours(1);
    Recorder recorder = new_recorder(folder.path(), "Ann");
    start_recording(recorder, start, new_world_state());
    for (int i = 0; i < batches; ++i) {
        const Instant at = start + milliseconds(interval * i);
        record_messages(recorder, MessageBatch { protocol::server::InfoText { std::to_string(i) } }, new_world_state(), at);
        // Steps fall on i = 0, 10, 20 and so on, and i % 8 then gives 0, 2, 4, 6 and 0 again,
        // which stays within the eight values. A step has the same time as the batch before it.
        if (with_steps && i % 10 == 0)
            record_command(recorder, protocol::ClientCommand(protocol::client::Step { Direction(i % 8) }), at);
    }
    return recorder.path;
}

} // namespace

TEST(ReadRecording, WhatTheRecorderWroteReadsBack)
{
    TemporaryFolder folder;
    const fs::path path = record_session(folder, 2000, 40, true);
    ASSERT_EQ(list_recordings(folder.path()).size(), 1u);
    // The file is looked up by name, as someone choosing from the list would do, so naming,
    // listing, lookup and reading are checked against each other.
    const auto session = read_recording(*recording_path(folder.path(), path.filename().string()));
    ASSERT_TRUE(session) << session.error().text();
    const auto& entries = session->entries;
    // The recorder also wrote 200 steps. They are not among the entries, so the count is that of
    // the batches.
    ASSERT_EQ(entries.size(), 2000u);
    // A stride of 199 samples eleven entries from 0 to 1990 across many blocks without comparing
    // all 2000.
    for (int i = 0; i < 2000; i += 199) {
        EXPECT_EQ(entries.at(size_t(i)).time, 40 * i);
        EXPECT_EQ(entries.at(size_t(i)).messages,
            std::vector<protocol::ServerMessage> { protocol::server::InfoText { std::to_string(i) } });
    }
}

namespace {

// The file offsets of a sound log's blocks.
std::vector<size_t> block_offsets(const Bytes& file)
{
    std::vector<size_t> offsets;
    // The walk trusts the lengths it reads, so it suits undamaged files. It ends when no further
    // block header fits.
    for (size_t offset = log_header_size; offset + log_block_header_size <= file.size();) {
        offsets.push_back(offset);
        // The first four bytes of a block header are the compressed length, lowest byte first:
        // 0x2C, 0x01, 0, 0 is 300. The next block starts that far past the end of this header.
        const uint32_t compressed_length = uint32_t(file[offset]) | uint32_t(file[offset + 1]) << 8
            | uint32_t(file[offset + 2]) << 16 | uint32_t(file[offset + 3]) << 24;
        offset += log_block_header_size + compressed_length;
    }
    return offsets;
}

} // namespace

TEST(ReadRecording, DamageKeepsEverythingBeforeIt)
{
    TemporaryFolder folder;
    // Twenty seconds of play, a block a second.
    const fs::path path = record_session(folder, 200, 100, false);
    const Bytes sound = read_file(path);
    const auto whole = read_recording(path);
    ASSERT_TRUE(whole) << whole.error().text();
    const std::vector<size_t> blocks = block_offsets(sound);
    // With this many blocks, the middle one has intact blocks on both sides, so the test can tell
    // whether reading really ends at the damage.
    ASSERT_GE(blocks.size(), 10u);
    const size_t middle = blocks[blocks.size() / 2];

    Bytes flipped_payload = sound;
    // One flipped bit inside the payload leaves the lengths intact, so it is the sum over the
    // block's contents that catches it. The reported position is still the start of the block.
    flipped_payload[middle + log_block_header_size + 5] ^= 0x20;
    Bytes flipped_length = sound;
    // This byte is the second of the compressed length, so the length is off by 256. The lengths
    // have a sum of their own, which fails before the wrong length is used to find the contents.
    flipped_length[middle + 1] ^= 0x01;
    Bytes junk_after = sound;
    for (int i = 0; i < 16; ++i)
        junk_after.push_back(uint8_t(0xA5 + i));

    const struct {
        const char* what;
        Bytes file;
        size_t damage_at;
        std::string damage;
    } cases[] = {
        { "a byte in a middle block", flipped_payload, middle, "the sum is wrong" },
        { "a length field of a middle block", flipped_length, middle, "the lengths' sum is wrong" },
        { "sixteen junk bytes after the end", junk_after, sound.size(), "the lengths' sum is wrong" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.file);
        const auto session = read_recording(path);
        // Damage is not a failed read: the session comes back with its intact part and describes
        // the rest in `damage`.
        ASSERT_TRUE(session) << session.error().text();
        // The batches of every block before the damage, and only those.
        const auto sound_part = read_log_records(Bytes(sound.begin(), sound.begin() + std::ptrdiff_t(c.damage_at)));
        ASSERT_TRUE(sound_part);
        size_t batches_before = 0;
        // A first byte of 0 marks a record from the server. Entries of a session are batches
        // alone, so commands must not be counted.
        for (const LogRecord& record : sound_part->records)
            batches_before += record.bytes.at(0) == 0 ? 1 : 0;
        // Guards the call to back() below, and keeps the comparison from passing on an empty
        // session.
        ASSERT_GT(batches_before, 0u);
        ASSERT_EQ(session->entries.size(), batches_before);
        for (size_t i = 0; i < batches_before; ++i) {
            EXPECT_EQ(session->entries[i].messages, whole->entries[i].messages) << i;
            EXPECT_EQ(session->entries[i].time, whole->entries[i].time) << i;
        }
        ASSERT_TRUE(session->damage);
        // The message gives the time of the last playable entry in seconds with three decimals, so
        // 9900 ms reads "9.900 s".
        const int32_t played = session->entries.back().time;
        EXPECT_EQ(*session->damage,
            fmt::format("{}: damaged at byte {} (a log: block at {}: {}); it plays up to there, {}.{:03} s",
                path.string(), c.damage_at, c.damage_at, c.damage, played / 1000, played % 1000));

        const auto listed = list_recordings(folder.path());
        ASSERT_EQ(listed.size(), 1u);
        // `size` is that of the whole file, damage included; `readable_size` is where the first
        // bad block begins.
        EXPECT_EQ(listed[0].size, c.file.size());
        EXPECT_EQ(listed[0].readable_size, std::optional<uint64_t>(c.damage_at));
    }
    write_file(path, sound);
    // With the intact bytes back in place there is no readable size at all, which is how the list
    // tells a whole recording from a damaged one.
    EXPECT_EQ(list_recordings(folder.path()).at(0).readable_size, std::nullopt);
}

TEST(QmtoolRecDump, HeaderThenEveryRecord)
{
    TemporaryFolder folder;
    const fs::path path = folder / "r.qmrec";
    // Record 0 holds two messages: a Ping, then 0x03 with a text of length 2, "hi". Record 2 has
    // an unknown direction. Record 3 announces one message and ends before it.
    write_log(path, LogKind::Recording,
        { { 0, { 0x00, 0x02, 0x05, 0x03, 0x02, 'h', 'i' } }, { 1234, stop_command }, { 1300, { 0x07 } },
            { 1400, { 0x00, 0x01 } } });
    // The listing on standard output keeps records that did not decode in
    // their place; standard error says how many there were.
    const auto run = run_command(std::string(QM_QMTOOL) + " rec-dump '" + path.string() + "' 2>/dev/null");
    // The exit code is 1 because two records did not decode, even though the listing ran to the
    // end.
    EXPECT_EQ(run.exit_code, 1);
    // The order of the redirections matters: standard error is first joined to the captured
    // output, and then standard output is thrown away. The other way round, both would be lost.
    EXPECT_EQ(run_command(std::string(QM_QMTOOL) + " rec-dump '" + path.string() + "' 2>&1 >/dev/null").output,
        path.string() + ": 2 records do not decode\n");
    EXPECT_EQ(run.output,
        "kind Recording\n"
        "identity 0000000000000000000000000000000000000000000000000000000000000000\n"
        "first number 0\n"
        "reserved 0\n"
        "records 4\n"
        "tail 0\n"
        "0\t0 ms\treceived\t[Ping, InfoText { text: \"hi\" }]\n"
        "1\t1234 ms\tsent\tStop\n"
        "record 2: direction Some(7)\n"
        "record 3: Hit the end of buffer, expected more data\n");

    write_file(folder / "short", { 'Q', 'M', 'L', 'O', 'G', 0, 0, 0, 7 });
    // A file that can't be read is one line on standard error naming it.
    const auto short_run = run_command(std::string(QM_QMTOOL) + " rec-dump '" + (folder / "short").string() + "' 2>&1 >/dev/null");
    EXPECT_EQ(short_run.exit_code, 1);
    EXPECT_EQ(short_run.output, (folder / "short").string() + ": a log: 9 bytes, no header\n");
    // A missing argument gives exit code 2, distinct from the 1 for a file that could not be read
    // in full.
    EXPECT_EQ(run_qmtool("rec-dump").exit_code, 2);
}

TEST(QmtoolRecList, NewestFirst)
{
    TemporaryFolder folder;
    const auto touch = [&](const std::string& name, int64_t modified, size_t size) {
        write_file(folder / name, Bytes(size, 0x41));
        const timespec times[2] = { { modified, 0 }, { modified, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
    };
    touch("2024-03-05_07-08-09_Ann.qmrec", 1709622489, 120);
    touch("old.jsonl", 86400, 7);
    touch("later.qmrec", 1709622490, 3);
    touch("readme.txt", 1709622499, 3);
    const auto run = run_qmtool("rec-list '" + folder.path().string() + "'");
    EXPECT_EQ(run.exit_code, 0);
    // The order follows the modification time and not the name, and the times are printed in UTC:
    // 1709622490 is 07:08:10 and 86400 is the start of the second day of 1970. readme.txt is the
    // newest file, but it is no recording.
    EXPECT_EQ(run.output,
        "2024-03-05 07:08:10\t3\tlater.qmrec\n"
        "2024-03-05 07:08:09\t120\t2024-03-05_07-08-09_Ann.qmrec\n"
        "1970-01-02 00:00:00\t7\told.jsonl\n");
}

TEST(QmtoolRecList, DamagedRecordingShowsWhatPlays)
{
    TemporaryFolder folder;
    const fs::path path = folder / "r.qmrec";
    write_log(path, LogKind::Recording, { { 0, { 0x00, 0x01, 0x05 } } });
    Bytes file = read_file(path);
    // The size before the junk is added is where the damage starts, and both commands must report
    // that number.
    const size_t sound_size = file.size();
    file.insert(file.end(), 16, 0x5A);
    write_file(path, file);
    // rec-list prints the modification time, so it is fixed here to make the whole output line
    // predictable.
    const timespec times[2] = { { 86400, 0 }, { 86400, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto listed = run_qmtool("rec-list '" + folder.path().string() + "'");
    // Listing a damaged recording counts as success, while dumping it below exits with 1.
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_EQ(listed.output,
        fmt::format("1970-01-02 00:00:00\t{}\tr.qmrec\tdamaged: {} bytes play\n", file.size(), sound_size));
    const auto dumped = run_qmtool("rec-dump '" + path.string() + "'");
    EXPECT_EQ(dumped.exit_code, 1);
    // The Ping must be printed before the error, with no line between them. Searching for this
    // piece leaves the header lines around it out of the comparison.
    EXPECT_NE(dumped.output.find("0\t0 ms\treceived\t[Ping]\n"
                                 "a log: block at " + std::to_string(sound_size) + ": the lengths' sum is wrong\n"),
        std::string::npos)
        << dumped.output;
}
