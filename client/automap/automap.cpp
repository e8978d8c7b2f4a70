#include "client/automap/automap.h"

#include "types/files.h"
#include "types/latin1.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <system_error>

namespace qm::client {

namespace {

constexpr uint16_t automap_x_offset = 0x7F80;
constexpr uint16_t automap_y_offset = 0x7E00;
constexpr size_t planes_size = 2 * sector_fields;
constexpr size_t mark_header_size = 14;

// Shared by every automap of the process, so a stamp is never repeated in a
// run, also across game screens.
std::atomic<uint64_t> next_change_stamp { 1 };

void renew_change_stamp(Automap& automap)
{
    automap.change_stamp = next_change_stamp.fetch_add(1, std::memory_order_relaxed);
}

uint32_t read_u32(std::span<const uint8_t> bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16
        | uint32_t(bytes[offset + 3]) << 24;
}

uint16_t read_u16(std::span<const uint8_t> bytes, size_t offset)
{
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

void append_u32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}

void append_u16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

SectorKey sector_key_at(uint16_t x, uint16_t y, int8_t level)
{
    return { uint16_t(x / 256), uint16_t(y / 256), uint8_t(7 - level) };
}

const MapSector* find_sector(const Automap& automap, SectorKey key)
{
    const auto found = automap.sectors.find(key);
    return found == automap.sectors.end() ? nullptr : &found->second;
}

bool is_automap_floor(uint8_t floor)
{
    return floor <= 7 - automap_lowest_level;
}

bool in_block_around(SectorKey key, SectorKey centre)
{
    return key.floor == centre.floor && std::abs(int(key.sector_x) - int(centre.sector_x)) <= 1
        && std::abs(int(key.sector_y) - int(centre.sector_y)) <= 1;
}

// The folder is made before the first sector is written into it; a failure
// shows in the writes that follow.
void make_sector_folder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

// Writes one changed sector; on failure it says so and the sector stays changed.
void write_sector(const std::filesystem::path& folder, SectorKey key, MapSector& sector)
{
    const std::filesystem::path path = folder / sector_file_name(key);
    const std::vector<uint8_t> bytes = encode_map_sector(sector);
    if (auto written = write_file_replacing(path, bytes); !written) {
        std::fprintf(stderr, "saving %s: %s\n", path.c_str(), written.error().text().c_str());
        return;
    }
    sector.changed = false;
}

} // namespace

bool is_automap_level(int level)
{
    return level >= automap_lowest_level && level <= automap_highest_level;
}

AutomapPoint automap_point(Position position)
{
    return { uint16_t(uint16_t(position.x) + automap_x_offset), uint16_t(uint16_t(position.y) + automap_y_offset) };
}

SectorKey sector_key_of(Position position)
{
    const AutomapPoint point = automap_point(position);
    return sector_key_at(point.x, point.y, position.z);
}

size_t sector_field_index(AutomapPoint point)
{
    return size_t(point.x % 256) * 256 + size_t(point.y % 256);
}

std::string sector_file_name(SectorKey key)
{
    return fmt::format("{:03}{:03}{:02}.map", key.sector_x, key.sector_y, key.floor);
}

bool is_sector_file_name(std::string_view name)
{
    constexpr std::string_view extension = ".map";
    if (name.size() != 8 + extension.size() || !name.ends_with(extension))
        return false;
    return std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

void reset_map_sector(MapSector& sector)
{
    sector.marks.clear();
    sector.colours.fill(0);
    sector.walk_costs.fill(unknown_walk_cost);
    sector.changed = false;
}

std::optional<MapSector> decode_map_sector(std::span<const uint8_t> bytes)
{
    const size_t size = bytes.size();
    if (size < planes_size || (size > planes_size && size < planes_size + 4))
        return std::nullopt;
    std::vector<AutomapMark> marks;
    if (size > planes_size) {
        const uint32_t count = read_u32(bytes, planes_size);
        size_t offset = planes_size + 4;
        for (uint32_t index = 0; index < count; ++index) {
            // Checked before anything is kept, so a count far beyond the
            // file's end costs one failed check, not a huge list.
            if (offset + mark_header_size > size)
                return std::nullopt;
            const uint16_t length = read_u16(bytes, offset + 12);
            if (offset + mark_header_size + length > size)
                return std::nullopt;
            const auto text_bytes = bytes.subspan(offset + mark_header_size, std::min<size_t>(length, mark_text_limit));
            AutomapMark mark;
            mark.x = uint16_t(read_u32(bytes, offset));
            mark.y = uint16_t(read_u32(bytes, offset + 4));
            mark.type = read_u32(bytes, offset + 8);
            mark.text = latin1_to_string(Latin1String { std::string(text_bytes.begin(), text_bytes.end()) });
            marks.push_back(std::move(mark));
            offset += mark_header_size + length;
        }
    }
    std::optional<MapSector> sector(std::in_place);
    std::copy_n(bytes.begin(), sector_fields, sector->colours.begin());
    std::copy_n(bytes.begin() + sector_fields, sector_fields, sector->walk_costs.begin());
    sector->marks = std::move(marks);
    return sector;
}

std::vector<uint8_t> encode_map_sector(const MapSector& sector)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(planes_size + 4 + sector.marks.size() * (mark_header_size + mark_text_limit));
    bytes.insert(bytes.end(), sector.colours.begin(), sector.colours.end());
    bytes.insert(bytes.end(), sector.walk_costs.begin(), sector.walk_costs.end());
    append_u32(bytes, uint32_t(sector.marks.size()));
    for (const AutomapMark& mark : sector.marks) {
        const Latin1String text = string_to_latin1(mark.text);
        // The length field holds 16 bits; a longer text (never made here,
        // marks are cut to 99 characters) is cut rather than misframed.
        const size_t length = std::min<size_t>(text.bytes.size(), UINT16_MAX);
        append_u32(bytes, mark.x);
        append_u32(bytes, mark.y);
        append_u32(bytes, mark.type);
        append_u16(bytes, uint16_t(length));
        bytes.insert(bytes.end(), text.bytes.begin(), text.bytes.begin() + ptrdiff_t(length));
    }
    return bytes;
}

SectorFile read_sector_file(const std::filesystem::path& path)
{
    SectorFile file;
    reset_map_sector(file.sector);
    // Opened without the sector cap first, so that a file that is there but
    // far too large (damaged: its contents cannot be a sector) is told apart
    // from one that is missing or not a regular file.
    const auto opened = open_regular_file(path);
    if (!opened)
        return file;
    if (opened->size() > sector_file_limit) {
        file.state = SectorFileState::Damaged;
        return file;
    }
    auto bytes = read_file_bytes(path, sector_file_limit);
    if (!bytes)
        return file; // It went away, or grew past the cap, between the two opens.
    auto sector = decode_map_sector(*bytes);
    if (!sector) {
        file.state = SectorFileState::Damaged;
        return file;
    }
    file.state = SectorFileState::Read;
    file.sector = std::move(*sector);
    return file;
}

MapSector& load_map_sector(Automap& automap, SectorKey key)
{
    if (const auto found = automap.sectors.find(key); found != automap.sectors.end())
        return found->second;
    MapSector& sector = automap.sectors[key];
    reset_map_sector(sector);
    if (automap.folder) {
        const std::filesystem::path path = *automap.folder / sector_file_name(key);
        SectorFile file = read_sector_file(path);
        if (file.state == SectorFileState::Damaged)
            std::fprintf(stderr, "Map file '%s' was corrupted!\n", path.c_str());
        sector = std::move(file.sector);
    }
    renew_change_stamp(automap);
    return sector;
}

namespace {

[[gnu::noinline]] void load_block_around(Automap& automap, SectorKey centre)
{
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int x = int(centre.sector_x) + i;
            const int y = int(centre.sector_y) + j;
            if (x < 0 || x > 255 || y < 0 || y > 255)
                continue;
            load_map_sector(automap, { uint16_t(x), uint16_t(y), centre.floor });
        }
    }
    automap.loaded_block = centre;
}

} // namespace

void load_map_sectors_around(Automap& automap, Position position)
{
    if (!automap.folder || !is_automap_level(position.z))
        return;
    // The loading stays out of line: nearly every call finds the block
    // loaded and returns here.
    const SectorKey centre = sector_key_of(position);
    if (!automap.loaded_block || *automap.loaded_block != centre)
        load_block_around(automap, centre);
}

void unload_far_sectors(Automap& automap, Position player, Position view_centre)
{
    if (automap.sectors.size() <= automap_sector_limit)
        return;
    const SectorKey around_player = sector_key_of(player);
    const SectorKey around_view = sector_key_of(view_centre);
    bool folder_made = false;
    for (auto entry = automap.sectors.begin(); entry != automap.sectors.end();) {
        auto& [key, sector] = *entry;
        if (in_block_around(key, around_player) || in_block_around(key, around_view)) {
            ++entry;
            continue;
        }
        // A sector that cannot be written now is dropped all the same:
        // keeping it would let a folder that refuses writes hold every
        // sector ever visited, and its save at the end would fail too.
        if (sector.changed && automap.folder && is_automap_floor(key.floor)) {
            if (!folder_made)
                make_sector_folder(*automap.folder);
            folder_made = true;
            write_sector(*automap.folder, key, sector);
        }
        entry = automap.sectors.erase(entry);
    }
    if (automap.loaded_block != around_player && automap.loaded_block != around_view)
        automap.loaded_block.reset();
    renew_change_stamp(automap);
}

AutomapTile automap_tile_at(const Automap& automap, Position position)
{
    return loaded_automap_tile(automap, position).value_or(AutomapTile {});
}

std::optional<AutomapTile> loaded_automap_tile(const Automap& automap, Position position)
{
    const MapSector* sector = find_sector(automap, sector_key_of(position));
    if (!sector)
        return std::nullopt;
    const size_t index = sector_field_index(automap_point(position));
    return AutomapTile { sector->colours[index], sector->walk_costs[index] };
}

void set_automap_tile(Automap& automap, Position position, uint8_t colour, uint8_t walk_cost)
{
    AutomapTileWriter writer { automap };
    set_automap_tile(writer, position, colour, walk_cost);
}

void set_automap_tile(AutomapTileWriter& writer, Position position, uint8_t colour, uint8_t walk_cost)
{
    if (!is_automap_level(position.z))
        return;
    const AutomapPoint point = automap_point(position);
    const SectorKey key = sector_key_at(point.x, point.y, position.z);
    // A sector found stays where it is in the map while others are loaded,
    // so only a field of another sector needs the look-up.
    if (!writer.sector || writer.key != key) {
        writer.sector = &load_map_sector(writer.automap, key);
        writer.key = key;
    }
    MapSector& sector = *writer.sector;
    const size_t index = sector_field_index(point);
    if (sector.colours[index] == colour && sector.walk_costs[index] == walk_cost)
        return;
    sector.colours[index] = colour;
    sector.walk_costs[index] = walk_cost;
    sector.changed = true;
    renew_change_stamp(writer.automap);
}

void add_automap_mark(Automap& automap, int8_t level, AutomapMark mark)
{
    if (!is_automap_level(level))
        return;
    truncate_chars(mark.text, mark_text_limit);
    MapSector& sector = load_map_sector(automap, sector_key_at(mark.x, mark.y, level));
    sector.marks.push_back(std::move(mark));
    sector.changed = true;
}

void delete_automap_mark(Automap& automap, uint16_t x, uint16_t y, int8_t level)
{
    if (!is_automap_level(level))
        return;
    MapSector& sector = load_map_sector(automap, sector_key_at(x, y, level));
    const auto removed = std::erase_if(sector.marks, [&](const AutomapMark& mark) { return mark.x == x && mark.y == y; });
    if (removed > 0)
        sector.changed = true;
}

std::span<const AutomapMark> find_map_sector(const Automap& automap, uint16_t sector_x, uint16_t sector_y, int8_t level)
{
    const MapSector* sector = find_sector(automap, { sector_x, sector_y, uint8_t(7 - level) });
    if (!sector)
        return {};
    return sector->marks;
}

void save_map_sectors(Automap& automap)
{
    if (!automap.folder)
        return;
    // Only the automap's floors have files: a name outside its naming is
    // never written, whatever loaded it.
    const auto to_write = [](const auto& entry) { return entry.second.changed && is_automap_floor(entry.first.floor); };
    if (!std::any_of(automap.sectors.begin(), automap.sectors.end(), to_write))
        return;
    make_sector_folder(*automap.folder);
    for (auto& entry : automap.sectors)
        if (to_write(entry))
            write_sector(*automap.folder, entry.first, entry.second);
}

void set_automap_folder(Automap& automap, std::optional<std::filesystem::path> folder)
{
    automap.folder = std::move(folder);
    automap.sectors.clear();
    automap.loaded_block.reset();
    renew_change_stamp(automap);
}

std::filesystem::path move_map_files(const std::filesystem::path& directory)
{
    const std::filesystem::path maps = directory / "maps";
    std::vector<std::filesystem::path> kept;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
        return maps;
    for (const auto& entry : entries) {
        std::error_code entry_error;
        // The link's own status: a link is never followed, so a link named
        // like a sector file cannot move some other file into the folder.
        if (!entry.is_regular_file(entry_error) || entry.is_symlink(entry_error) || entry_error)
            continue;
        if (is_sector_file_name(entry.path().filename().string()))
            kept.push_back(entry.path());
    }
    if (kept.empty())
        return maps;
    std::filesystem::create_directories(maps, error);
    // Only into a real folder: a "maps" that is a link or a file stays as it is.
    if (error || !std::filesystem::is_directory(std::filesystem::symlink_status(maps, error)))
        return maps;
    for (const std::filesystem::path& from : kept) {
        const std::filesystem::path to = maps / from.filename();
        // Never over a file already there, without a window between the
        // check and the move.
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    }
    return maps;
}

} // namespace qm::client
