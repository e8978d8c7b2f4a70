/*
 * Checks the automap store of the client against real files in temporary folders and through the
 * command-line tool. Byte builders assemble sector files by hand: a colour plane, a walk-cost
 * plane, then an optional count and mark records. These feed the decoder directly or are put on
 * disk, where loading finds them by a name built from the sector key. From there the tests follow
 * a tile or mark through storing, saving, unloading and reading back. A folder has to be set
 * before sectors around a player load, and the change stamps share one counter across automaps, so
 * those checks compare differences instead of fixed numbers.
 */
#include "client/automap/automap.h"
#include "types/tests/commands.h"
#include "types/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::client;

namespace {

using qm::types::testing::TempFolder;

// Creates the file or replaces its contents. The stream closes on return, so the code under test
// can read the complete file straight afterwards.
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds the smallest input the decoder accepts: one byte per field of colour, then one per field
// of walk cost, with no mark count. The defaults 0 and 250 are what an empty sector holds.
std::vector<uint8_t> planes(uint8_t colour = 0, uint8_t cost = 250)
{
    std::vector<uint8_t> bytes(2 * sector_fields, colour);
    // The vector starts out filled with the colour, so only the second half has to be overwritten
    // with the cost.
    std::fill(bytes.begin() + sector_fields, bytes.end(), cost);
    return bytes;
}

// Appends the value lowest byte first, whatever the byte order of the machine: 0x12345678 becomes
// 78 56 34 12.
void append_u32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}

// Appends one mark record: x, y and type at four bytes each, a two-byte text length, then the
// text, so 14 bytes precede the text. The declared length is separate from the text so that a test
// can announce more bytes than follow. Only its low 16 bits are written.
void append_mark(std::vector<uint8_t>& bytes, uint32_t x, uint32_t y, uint32_t type, const std::string& latin1, size_t declared)
{
    append_u32(bytes, x);
    append_u32(bytes, y);
    append_u32(bytes, type);
    bytes.push_back(uint8_t(declared));
    bytes.push_back(uint8_t(declared >> 8));
    bytes.insert(bytes.end(), latin1.begin(), latin1.end());
}

// The map position whose automap coordinates are (x, y).
Position at_automap(uint16_t x, uint16_t y, int8_t z)
{
    // Undoes the automap offsets of 0x7F80 and 0x7E00 modulo 65536. For (0x1234, 0xABCD) this
    // gives x = -27980 and y = 11725; for x = 0 the difference wraps to 0x8080, which is -32640 as
    // a signed value.
    return { int16_t(uint16_t(x - 0x7F80)), int16_t(uint16_t(y - 0x7E00)), z };
}

} // namespace

TEST(Automap, PositionsMapToSectorsFilesAndIndices)
{
    // The high byte of each coordinate picks the sector, 0x12 = 18 and 0xAB = 171, and the low
    // bytes pick the field inside it. The floor is 7 minus the level, so level 0 is floor 7 and
    // the file name joins 018, 171 and 07.
    const Position position = at_automap(0x1234, 0xABCD, 0);
    EXPECT_EQ(automap_point(position), (AutomapPoint { 0x1234, 0xABCD }));
    EXPECT_EQ(sector_key_of(position), (SectorKey { 0x12, 0xAB, 7 }));
    EXPECT_EQ(sector_file_name(sector_key_of(position)), "01817107.map");
    EXPECT_EQ(sector_field_index(automap_point(position)), size_t(0x34 * 256 + 0xCD));
    EXPECT_EQ(sector_file_name({ 124, 126, 7 }), "12412607.map");

    // The last automap column lies in sector 255; one further east wraps to 0.
    const Position last { int16_t(0x807F - 0x10000), 0, 0 };
    // The x of last has the bits 0x807F, and 0x807F + 0x7F80 = 0xFFFF. One more step gives
    // 0x10000, which wraps to 0 in 16 bits.
    EXPECT_EQ(automap_point(last).x, 0xFFFF);
    EXPECT_EQ(sector_key_of(last).sector_x, 255);
    EXPECT_EQ(sector_field_index(automap_point(last)) / 256, 255u);
    const Position next { int16_t(last.x + 1), 0, 0 };
    EXPECT_EQ(sector_key_of(next).sector_x, 0);
    // Levels -8 and 7 are the two ends of the range: 7 - (-8) = 15 and 7 - 7 = 0.
    EXPECT_EQ(sector_key_of({ 0, 0, -8 }).floor, 15);
    EXPECT_EQ(sector_key_of({ 0, 0, 7 }).floor, 0);
}

// Walks the limits of the file format. Both planes are required and the count may be missing
// entirely, but once a count is begun it and the records it announces must be complete.
TEST(Automap, SectorFileSizesAndCounts)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
        size_t marks;
    };
    std::vector<Case> cases;
    cases.push_back({ "one byte short", std::vector<uint8_t>(2 * sector_fields - 1), false, 0 });
    cases.push_back({ "the planes alone", planes(), true, 0 });
    // A count takes four bytes, so one to three bytes after the planes are neither a file without
    // marks nor a readable count.
    for (size_t extra = 1; extra <= 3; ++extra)
        cases.push_back({ "a cut count", std::vector<uint8_t>(2 * sector_fields + extra), false, 0 });
    {
        auto bytes = planes();
        append_u32(bytes, 0);
        bytes.push_back(7); // Ignored after a count of 0.
        cases.push_back({ "count 0", bytes, true, 0 });
    }
    {
        auto bytes = planes();
        append_u32(bytes, 2);
        append_mark(bytes, 1, 2, 3, "ab", 2);
        // Declares nine bytes of text where two follow. The first record is intact, yet the whole
        // file must be refused instead of yielding one mark.
        append_mark(bytes, 1, 2, 3, "cd", 9); // Runs past the end.
        cases.push_back({ "second text past the end", bytes, false, 0 });
    }
    {
        auto bytes = planes();
        append_u32(bytes, 3); // Announces more records than there are.
        append_mark(bytes, 1, 2, 3, "ab", 2);
        cases.push_back({ "count past the records", bytes, false, 0 });
    }
    {
        auto bytes = planes();
        // Must be refused by comparing with the bytes that are there; reserving room for this many
        // marks up front would exhaust memory.
        append_u32(bytes, 0xFFFFFFFF); // A count no file can hold.
        cases.push_back({ "huge count", bytes, false, 0 });
    }
    {
        auto bytes = planes();
        append_u32(bytes, 1);
        append_mark(bytes, 1, 2, 3, "ab", 2);
        bytes.insert(bytes.end(), { 9, 9, 9 }); // Trailing bytes.
        cases.push_back({ "trailing bytes", bytes, true, 1 });
    }
    for (const Case& c : cases) {
        const auto sector = decode_map_sector(c.bytes);
        EXPECT_EQ(sector.has_value(), c.decodes) << c.what;
        // EXPECT_EQ does not stop the test, so the optional is checked again before it is read.
        if (sector && c.decodes) {
            EXPECT_EQ(sector->marks.size(), c.marks) << c.what;
        }
    }
}

// Text is cut to 99 characters and coordinates to their low 16 bits, while the position in the
// file still advances by the full declared length.
TEST(Automap, MarksDecodeWithTheirTextCutAndTheirCoordinatesLow)
{
    auto bytes = planes(3, 120);
    append_u32(bytes, 2);
    append_mark(bytes, 0x12345678, 0xABCD0042, 7, std::string(120, 'x'), 120);
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter e would otherwise become part of \xDF.
    append_mark(bytes, 5, 6, 8, "Gr\xFC\xDF" "e", 5);
    const auto sector = decode_map_sector(bytes);
    ASSERT_TRUE(sector);
    ASSERT_EQ(sector->marks.size(), 2u);
    EXPECT_EQ(sector->marks[0].text, std::string(99, 'x'));
    EXPECT_EQ(sector->marks[0].x, 0x5678);
    EXPECT_EQ(sector->marks[0].y, 0x0042);
    EXPECT_EQ(sector->marks[0].type, 7u);
    // The second record starts after all 120 bytes of the first text.
    EXPECT_EQ(sector->marks[1], (AutomapMark { "Grüße", 8, 5, 6 }));
    EXPECT_EQ(sector->colours[1000], 3);
    EXPECT_EQ(sector->walk_costs[1000], 120);
    EXPECT_FALSE(sector->changed);
}

// Marks hold UTF-8 in memory and Latin-1 in the file. What Latin-1 can express survives the round
// trip; a character outside it is replaced for good.
TEST(Automap, EncodingRoundTripsAndWritesLatin1)
{
    MapSector sector;
    reset_map_sector(sector);
    sector.colours[5] = 9;
    sector.walk_costs[5] = 255;
    sector.marks.push_back({ "Grüße", 4, 10, 20 });
    sector.marks.push_back({ "€ sign", 1, 11, 21 });
    const std::vector<uint8_t> bytes = encode_map_sector(sector);
    // Planes, count, and the two records: "Grüße" is five bytes in Latin-1.
    EXPECT_EQ(bytes.size(), 2 * sector_fields + 4 + (14 + 5) + (14 + 6));
    // Skips the planes, the four-byte count and the 14 bytes before the text. Two bytes further on
    // comes ü as the single byte 0xFC, where UTF-8 would need two.
    EXPECT_EQ(bytes[2 * sector_fields + 4 + 14], 'G');
    EXPECT_EQ(bytes[2 * sector_fields + 4 + 14 + 2], 0xFC);
    const auto decoded = decode_map_sector(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->colours, sector.colours);
    EXPECT_EQ(decoded->walk_costs, sector.walk_costs);
    ASSERT_EQ(decoded->marks.size(), 2u);
    EXPECT_EQ(decoded->marks[0], sector.marks[0]);
    // The euro sign has no place in Latin-1 and is written as one question mark, which is why the
    // size above counts six bytes for this text.
    EXPECT_EQ(decoded->marks[1].text, "? sign");
}

// Reading a field of an absent sector answers with the empty tile and leaves the map of sectors
// alone; storing creates the sector, even with no folder set.
TEST(Automap, TilesAreReadOnlyFromLoadedSectors)
{
    Automap automap;
    const Position position { 100, 200, 0 };
    EXPECT_EQ(automap_tile_at(automap, position), (AutomapTile { 0, 250 }));
    EXPECT_TRUE(automap.sectors.empty()); // Reading never loads.

    set_automap_tile(automap, position, 12, 90);
    EXPECT_EQ(automap_tile_at(automap, position), (AutomapTile { 12, 90 }));
    EXPECT_EQ(automap_tile_at(automap, { 101, 200, 0 }), (AutomapTile { 0, 250 }));
    EXPECT_TRUE(automap.sectors.begin()->second.changed);

    // The same values again change nothing.
    automap.sectors.begin()->second.changed = false;
    // The stamp is taken after the first store, so an equal stamp later proves that storing
    // identical values neither marks the sector for saving nor renews the stamp.
    const uint64_t stamp = automap.change_stamp;
    set_automap_tile(automap, position, 12, 90);
    EXPECT_FALSE(automap.sectors.begin()->second.changed);
    EXPECT_EQ(automap.change_stamp, stamp);
}

// Feeds the same sequence to plain stores and to the writer and expects identical sectors. The
// order of the fields matters: it leaves a sector and returns to it, so a writer still holding the
// previous sector would put bytes in the wrong one.
TEST(Automap, AWriterStoresWhatSingleStoresDoAcrossSectorsAndFloors)
{
    // Runs inside one sector, steps over sector edges both ways, another
    // floor with the same sector numbers, a level without sectors and
    // fields stored again with other bytes.
    const std::vector<Position> fields { at_automap(0x12FE, 0xAB00, 0), at_automap(0x12FF, 0xAB00, 0),
        at_automap(0x1300, 0xAB00, 0), at_automap(0x12FF, 0xAB00, 0), at_automap(0x12FF, 0xAAFF, 0),
        at_automap(0x12FF, 0xAAFF, 1), at_automap(0x12FF, 0xAAFF, 8), at_automap(0x12FF, 0xAAFF, 0),
        at_automap(0x12FF, 0xAB00, 0), at_automap(0x1300, 0xAB01, 0) };
    Automap single;
    Automap batched;
    AutomapTileWriter writer { batched };
    for (size_t index = 0; index < fields.size(); ++index) {
        // Every fourth store uses colour 1 and the others index + 10, so a repeated field gets new
        // bytes. Field (0x12FF, 0xAB00) receives 11, then 1 at index 3, then 18 at index 8, and
        // the last one has to win.
        const uint8_t colour = uint8_t(index % 4 == 3 ? 1 : index + 10);
        set_automap_tile(single, fields[index], colour, uint8_t(index));
        set_automap_tile(writer, fields[index], colour, uint8_t(index));
    }
    ASSERT_EQ(batched.sectors.size(), single.sectors.size());
    // Three sectors on floor 7, (0x12, 0xAB), (0x13, 0xAB) and (0x12, 0xAA), plus (0x12, 0xAA) on
    // floor 6. Level 8 would be floor -1 and adds none.
    EXPECT_EQ(batched.sectors.size(), 4u);
    for (const auto& [key, sector] : single.sectors) {
        const MapSector& other = batched.sectors.at(key);
        EXPECT_EQ(other.colours, sector.colours);
        EXPECT_EQ(other.walk_costs, sector.walk_costs);
        EXPECT_EQ(other.changed, sector.changed);
    }
}

TEST(Automap, ChangeStampsComeFromOneCounterForEveryAutomap)
{
    TempFolder folder;
    Automap automap;
    EXPECT_EQ(automap.change_stamp, 0u);
    set_automap_folder(automap, folder.path());
    // Earlier tests in the same process may have advanced the counter, so the later checks count
    // from this value.
    const uint64_t first = automap.change_stamp;
    EXPECT_NE(first, 0u);
    load_map_sector(automap, { 1, 1, 7 });
    load_map_sector(automap, { 1, 2, 7 });
    EXPECT_EQ(automap.change_stamp, first + 2);
    load_map_sector(automap, { 1, 2, 7 }); // Already loaded: no renewal.
    EXPECT_EQ(automap.change_stamp, first + 2);

    Automap another;
    EXPECT_EQ(another.change_stamp, 0u);
    set_automap_tile(another, { 0, 0, 0 }, 1, 1); // Loads and changes: two renewals.
    // Two loads in the first automap and two renewals here make four. A counter kept per automap
    // would give 2 instead.
    EXPECT_EQ(another.change_stamp, first + 4);
}

// Marks are filed under the sector of their coordinates and level. Deleting goes by exact field
// and removes both marks at (0x1234, 0xABCD), but spares the one a single column east in the same
// sector.
TEST(Automap, MarksAreAddedCutAndDeletedByField)
{
    Automap automap;
    add_automap_mark(automap, 0, { std::string(150, 'm'), 1, 0x1234, 0xABCD });
    add_automap_mark(automap, 0, { "second", 2, 0x1234, 0xABCD });
    add_automap_mark(automap, 0, { "elsewhere", 3, 0x1235, 0xABCD });
    const auto marks = find_map_sector(automap, 0x12, 0xAB, 0);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].text.size(), 99u);
    EXPECT_TRUE(find_map_sector(automap, 0x12, 0xAB, 1).empty());

    // The level comes last here, whereas adding a mark takes it first.
    delete_automap_mark(automap, 0x1234, 0xABCD, 0);
    const auto left = find_map_sector(automap, 0x12, 0xAB, 0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "elsewhere");
}

TEST(Automap, SectorsAroundThePlayerLoadFromTheirFiles)
{
    TempFolder folder;
    MapSector stored;
    reset_map_sector(stored);
    const Position position = at_automap(0x1234, 0xABCD, 0);
    stored.colours[sector_field_index(automap_point(position))] = 77;
    stored.walk_costs[sector_field_index(automap_point(position))] = 100;
    write_bytes(folder.path() / "01817107.map", encode_map_sector(stored));

    Automap automap;
    set_automap_folder(automap, folder.path());
    load_map_sectors_around(automap, position);
    // The block is the player's sector and its eight neighbours. One file exists; the other eight
    // sectors load as empty ones.
    EXPECT_EQ(automap.sectors.size(), 9u);
    EXPECT_EQ(automap_tile_at(automap, position), (AutomapTile { 77, 100 }));

    // At the corner of the automap only four sectors exist around it.
    Automap corner;
    set_automap_folder(corner, folder.path());
    load_map_sectors_around(corner, at_automap(0, 0, 0));
    // Around sector (0, 0) only columns 0 and 1 and rows 0 and 1 exist. The block must not wrap
    // round to sector 255 on the far side.
    EXPECT_EQ(corner.sectors.size(), 4u);

    Automap without_folder;
    load_map_sectors_around(without_folder, position);
    EXPECT_TRUE(without_folder.sectors.empty());
}

// Moving to another sector adds the new block to what is loaded, while setting another folder
// drops the old sectors. Without that drop the position would keep the empty tile read from the
// first folder.
TEST(Automap, ANewFolderOrANewSectorLoadsItsBlockAgain)
{
    TempFolder first;
    TempFolder second;
    const Position position = at_automap(0x1234, 0xABCD, 0);
    const Position two_sectors_east = at_automap(0x1434, 0xABCD, 0);
    const auto store = [](const TempFolder& folder, Position at, uint8_t colour) {
        MapSector stored;
        reset_map_sector(stored);
        stored.colours[sector_field_index(automap_point(at))] = colour;
        write_bytes(folder.path() / sector_file_name(sector_key_of(at)), encode_map_sector(stored));
    };
    store(second, position, 55);
    store(first, two_sectors_east, 66);

    Automap automap;
    set_automap_folder(automap, first.path());
    load_map_sectors_around(automap, position);
    // Repeating the call for the same place must leave the block as it is, at nine sectors.
    load_map_sectors_around(automap, position);
    EXPECT_EQ(automap.sectors.size(), 9u);
    load_map_sectors_around(automap, two_sectors_east);
    // The blocks cover columns 0x11 to 0x13 and 0x13 to 0x15. They share the three sectors of
    // column 0x13, so 9 + 9 - 3 = 15.
    EXPECT_EQ(automap.sectors.size(), 15u) << "the block around another sector";
    EXPECT_EQ(automap_tile_at(automap, two_sectors_east).colour, 66);

    // The same places in another folder are read from that folder.
    set_automap_folder(automap, second.path());
    load_map_sectors_around(automap, position);
    EXPECT_EQ(automap.sectors.size(), 9u);
    EXPECT_EQ(automap_tile_at(automap, position).colour, 55);
}

// Separates damaged files, which are reported on stderr, from missing ones. A directory bearing a
// sector's name counts as missing.
TEST(Automap, DamagedAndOversizedFilesLoadAsEmptySectors)
{
    TempFolder folder;
    write_bytes(folder.path() / "00000007.map", std::vector<uint8_t>(1000, 1));
    {
        // A sparse file larger than any sector can be: refused unread.
        std::ofstream(folder.path() / "00100007.map").put('x');
        // One byte past the limit is enough to be refused. Extending the file this way needs no
        // data to be written.
        std::filesystem::resize_file(folder.path() / "00100007.map", sector_file_limit + 1);
    }
    std::filesystem::create_directory(folder.path() / "00200007.map");

    EXPECT_EQ(read_sector_file(folder.path() / "00000007.map").state, SectorFileState::Damaged);
    EXPECT_EQ(read_sector_file(folder.path() / "00100007.map").state, SectorFileState::Damaged);
    EXPECT_EQ(read_sector_file(folder.path() / "00200007.map").state, SectorFileState::Missing);
    EXPECT_EQ(read_sector_file(folder.path() / "missing.map").state, SectorFileState::Missing);

    Automap automap;
    set_automap_folder(automap, folder.path());
    testing::internal::CaptureStderr();
    const MapSector& sector = load_map_sector(automap, { 0, 0, 7 });
    const std::string said = testing::internal::GetCapturedStderr();
    // The exact wording is compared, including the full path and the line end, so changing the
    // message breaks this test and the tool's test below.
    EXPECT_EQ(said, "Map file '" + (folder.path() / "00000007.map").string() + "' was corrupted!\n");
    EXPECT_TRUE(sector.marks.empty());
    // The file was filled with 1, so 250 and 0 show that nothing of it leaked into the sector.
    EXPECT_EQ(sector.walk_costs[0], 250);
    EXPECT_EQ(sector.colours[0], 0);
}

TEST(Automap, SavingWritesChangedSectorsAndKeepsFailedOnes)
{
    TempFolder folder;
    const std::filesystem::path maps = folder.path() / "deep" / "maps";
    Automap automap;
    set_automap_folder(automap, maps);
    // Loading alone does not mark a sector as changed, so the save that follows has nothing to
    // write.
    load_map_sector(automap, { 3, 3, 7 });
    save_map_sectors(automap);
    EXPECT_FALSE(std::filesystem::exists(maps)); // Nothing changed: no folder.

    set_automap_tile(automap, at_automap(0x0305, 0x0307, 0), 5, 6);
    save_map_sectors(automap);
    EXPECT_FALSE(automap.sectors.begin()->second.changed);
    const SectorFile file = read_sector_file(maps / "00300307.map");
    ASSERT_EQ(file.state, SectorFileState::Read);
    // Column 5 and row 7 inside sector (3, 3), taken from the low bytes of 0x0305 and 0x0307.
    EXPECT_EQ(file.sector.colours[0x05 * 256 + 0x07], 5);
    // The sector file alone: no temporary is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(maps), {}), 1);

    // A folder that cannot be written keeps the sector changed for next time.
    Automap blocked;
    // A regular file stands where the folder should be, so writing below it fails whatever
    // permissions the tests run with.
    std::ofstream(folder.path() / "a-file").put('x');
    set_automap_folder(blocked, folder.path() / "a-file");
    set_automap_tile(blocked, { 0, 0, 0 }, 1, 1);
    testing::internal::CaptureStderr();
    save_map_sectors(blocked);
    const std::string said = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The message itself is printed if it fails.
    EXPECT_EQ(said.rfind("saving ", 0), 0u) << said;
    EXPECT_TRUE(blocked.sectors.begin()->second.changed);
}

// A link already sits under the name used for the temporary file. Saving must leave the link's
// target untouched and still end with a regular sector file.
TEST(Automap, SavingNeverWritesThroughALinkPlantedAsTheTemporary)
{
    TempFolder folder;
    const std::filesystem::path maps = folder.path() / "maps";
    std::filesystem::create_directory(maps);
    write_bytes(folder.path() / "outside", { 'k', 'e', 'e', 'p' });
    std::filesystem::create_symlink(folder.path() / "outside", maps / "00300307.map.part");
    Automap automap;
    set_automap_folder(automap, maps);
    set_automap_tile(automap, at_automap(0x0305, 0x0307, 0), 5, 6);
    save_map_sectors(automap);

    // The target holds the four bytes of "keep"; a sector written through the link would have
    // changed its size.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "outside"), 4u);
    // symlink_status looks at the entry itself. Following links would report a regular file even
    // if the link had been renamed into place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(maps / "00300307.map")));
    const SectorFile file = read_sector_file(maps / "00300307.map");
    ASSERT_EQ(file.state, SectorFileState::Read);
    EXPECT_EQ(file.sector.colours[0x05 * 256 + 0x07], 5);
    EXPECT_FALSE(automap.sectors.begin()->second.changed);
}

// Visits many distant places so that loaded sectors must be written and dropped along the way.
// Checks that the limit holds after each unloading and that no stored field is lost when the
// folder accepts writes.
TEST(Automap, FarSectorsAreWrittenAndUnloadedPastTheLimit)
{
    TempFolder folder;
    Automap automap;
    set_automap_folder(automap, folder.path() / "maps");
    // The mini-map looks at a place of its own, far from every stop.
    const Position view = at_automap(0x8080, 0x8080, 0);
    // Stops three sectors apart, each field marked with its stop's colour.
    std::vector<Position> stops;
    // Twenty stops per row and fifteen rows, each in the middle of its sector. With three sectors
    // between stops their blocks never overlap, so without unloading 300 * 9 = 2700 sectors would
    // pile up, besides those around the view.
    for (uint16_t i = 0; i < 300; ++i)
        stops.push_back(at_automap(uint16_t(0x0180 + (i % 20) * 0x0300), uint16_t(0x0180 + (i / 20) * 0x0300), 0));
    size_t most_loaded = 0;
    for (size_t i = 0; i < stops.size(); ++i) {
        // Colours run from 1 to 200, so they fit a byte and differ from the 0 of an empty sector.
        // Stop 299 gets 1 + 99 = 100.
        set_automap_tile(automap, stops[i], uint8_t(1 + i % 200), 100);
        load_map_sectors_around(automap, stops[i]);
        load_map_sectors_around(automap, view);
        // Runs after both blocks are loaded, since the count is taken right after it and the limit
        // is promised only at that point.
        unload_far_sectors(automap, stops[i], view);
        most_loaded = std::max(most_loaded, automap.sectors.size());
    }
    EXPECT_LE(most_loaded, automap_sector_limit);
    // Both blocks stay, and with the player's the path finder's whole reach.
    const Position player = stops.back();
    for (const Position kept : { player, view })
        for (const int dx : { -110, 0, 110 })
            for (const int dy : { -110, 0, 110 })
                EXPECT_TRUE(automap.sectors.contains(sector_key_of({ int16_t(kept.x + dx), int16_t(kept.y + dy), 0 })))
                    << kept.x << " " << dx << " " << dy;
    // Every stop was written, unloaded or at the end.
    save_map_sectors(automap);
    for (size_t i = 0; i < stops.size(); ++i) {
        const SectorFile file = read_sector_file(folder.path() / "maps" / sector_file_name(sector_key_of(stops[i])));
        ASSERT_EQ(file.state, SectorFileState::Read) << i;
        EXPECT_EQ(file.sector.colours[sector_field_index(automap_point(stops[i]))], 1 + i % 200) << i;
    }

    // A folder that refuses writes does not keep them all either.
    Automap blocked;
    std::ofstream(folder.path() / "a-file").put('x');
    set_automap_folder(blocked, folder.path() / "a-file");
    testing::internal::CaptureStderr();
    for (const Position stop : stops) {
        set_automap_tile(blocked, stop, 9, 100);
        unload_far_sectors(blocked, stop, stop);
        // Continues from the peak of the first automap, so the final check covers both.
        most_loaded = std::max(most_loaded, blocked.sectors.size());
    }
    testing::internal::GetCapturedStderr();
    EXPECT_LE(most_loaded, automap_sector_limit);
}

// Floors run from 0 to 15, which means levels 7 down to -8. Levels 8 and -9 lie just outside, as
// floors -1 and 16; storing, loading and marking there must do nothing.
TEST(Automap, LevelsOutsideTheFloorsHaveNoSector)
{
    TempFolder folder;
    Automap automap;
    set_automap_folder(automap, folder.path());
    for (const int8_t level : { int8_t(8), int8_t(100), int8_t(-9), int8_t(-128) }) {
        const Position position { 100, 100, level };
        set_automap_tile(automap, position, 5, 100);
        load_map_sectors_around(automap, position);
        // These are the automap coordinates of map position (100, 100): 100 + 0x7F80 = 0x7FE4 and
        // 100 + 0x7E00 = 0x7E64.
        add_automap_mark(automap, level, { "note", 1, 0x7FE4, 0x7E64 });
        delete_automap_mark(automap, 0x7FE4, 0x7E64, level);
        EXPECT_TRUE(automap.sectors.empty()) << int(level);
        EXPECT_EQ(automap_tile_at(automap, position), (AutomapTile { 0, 250 })) << int(level);
    }
    // Whatever loads one, a floor past 15 is never written.
    load_map_sector(automap, { 1, 1, 16 }).changed = true;
    set_automap_tile(automap, { 100, 100, 7 }, 5, 100);
    set_automap_tile(automap, { 100, 100, -8 }, 5, 100);
    save_map_sectors(automap);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    // Sector (127, 126) on floors 0 and 15 gives the two expected files.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "12712600.map", "12712615.map" }));
}

// Only regular files with a sector file's name move, and a file already in the maps folder wins
// over an older one of the same name. Each file's colour tells which copy is being read.
TEST(Automap, OlderMapFilesMoveIntoTheMapsFolder)
{
    TempFolder folder;
    const auto& dir = folder.path();
    write_bytes(dir / "12412607.map", planes(1));
    write_bytes(dir / "00000007.map", planes(2));
    std::filesystem::create_directory(dir / "maps");
    write_bytes(dir / "maps" / "00000007.map", planes(3)); // Already there: stays apart.
    write_bytes(dir / "notes.map", planes());              // Not a sector file's name.
    write_bytes(dir / "outside", planes());
    std::filesystem::create_symlink(dir / "outside", dir / "55555507.map"); // A link.

    EXPECT_EQ(move_map_files(dir), dir / "maps");
    EXPECT_TRUE(std::filesystem::exists(dir / "maps" / "12412607.map"));
    EXPECT_FALSE(std::filesystem::exists(dir / "12412607.map"));
    EXPECT_TRUE(std::filesystem::exists(dir / "00000007.map"));
    EXPECT_EQ(read_sector_file(dir / "maps" / "00000007.map").sector.colours[0], 3);
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.map"));
    // Uses symlink_status so that a moved link would be noticed as an entry of its own, whatever
    // it points to.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "maps" / "55555507.map")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "55555507.map"));
}

// When maps is itself a link, nothing is moved through it, yet the returned path is the same as
// usual.
TEST(Automap, MapFilesNeverMoveThroughALinkedMapsFolder)
{
    TempFolder folder;
    const auto& dir = folder.path();
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "maps");
    write_bytes(dir / "12412607.map", planes());
    EXPECT_EQ(move_map_files(dir), dir / "maps");
    EXPECT_TRUE(std::filesystem::exists(dir / "12412607.map"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));

    // No folder to list: the path all the same.
    EXPECT_EQ(move_map_files(dir / "missing"), dir / "missing" / "maps");
}

// Runs the tool as a separate process and checks both its output and its exit code: 0 for a field,
// 1 for a damaged file, 2 for a level without a floor.
TEST(Automap, QmtoolReadsAFieldOrSaysTheFileIsDamaged)
{
    TempFolder folder;
    MapSector stored;
    reset_map_sector(stored);
    const Position position { 100, 200, 0 };
    stored.colours[sector_field_index(automap_point(position))] = 210;
    stored.walk_costs[sector_field_index(automap_point(position))] = 90;
    write_bytes(folder.path() / sector_file_name(sector_key_of(position)), encode_map_sector(stored));
    write_bytes(folder.path() / sector_file_name(sector_key_of({ 100, 200, 1 })), std::vector<uint8_t>(10));

    // Returns stdout and stderr together and leaves the wait status in the argument. If the pipe
    // cannot be opened the status stays as it was, which is why it starts at -1.
    const auto run = [&](const std::string& arguments, int& status) {
        const std::string command = std::string(QM_QMTOOL) + " automap " + folder.path().string() + " " + arguments + " 2>&1";
        std::string output;
        if (FILE* pipe = ::popen(qm::types::testing::with_time_limit(command).c_str(), "r")) {
            char buffer[4096];
            while (size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, count);
            status = ::pclose(pipe);
        }
        return output;
    };
    int status = -1;
    EXPECT_EQ(run("100 200 0", status), "colour 210, walk cost 90\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("101 200 0", status), "colour 0, walk cost 250\n");
    // No file exists for this sector, which the tool treats as an empty one and not as an error.
    EXPECT_EQ(run("-300 7 -8", status), "colour 0, walk cost 250\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("100 200 1", status),
        "Map file '" + (folder.path() / sector_file_name(sector_key_of({ 100, 200, 1 }))).string() + "' was corrupted!\n");
    // pclose returns a wait status, not the exit code, so the code has to be extracted before it
    // is compared with a value other than 0.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    run("100 200 9", status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
