#pragma once
// The automap store: what the player has seen of the map, in sectors of
// 256 x 256 fields per floor, with the player's marks, kept in sector files
// in the "maps" folder beside the settings file.
//
// Every field has a colour byte (0: nothing seen) and a walk-cost byte (the
// ground's speed, 255 for a field that cannot be walked, 250 when nothing is
// known). A sector is loaded from its file the first time it is needed; the
// sectors that changed are written back when the session ends or the window
// closes. Memory stays bounded however far and often the player is moved:
// once more than `automap_sector_limit` sectors are loaded, every sector
// outside the blocks around the player and around the mini-map's centre is
// written if changed and unloaded. Only the automap's floors (levels -8 to
// 7) are kept; fields of other levels are neither stored nor written.
//
// Rules: marks keep automap coordinates (x + 32640, y + 32256 in 16 bits),
// not map coordinates. `automap_tile_at` never touches the disk, so drawing
// and path finding never wait for a file; loading is done ahead, around the
// player. Sector files are written to a temporary file and renamed, so a
// crash or a full disk never leaves half a sector behind; a file far larger
// than any sector can be is refused as damaged without being read.
// Everything here runs on the game loop's thread, except the change stamp's
// counter, which is shared by every automap of the process.

#include "types/position.h"

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::client {

// Which sector: automap x / 256, automap y / 256, and 7 - level.
struct SectorKey {
    uint16_t sector_x = 0; // 0 to 255.
    uint16_t sector_y = 0; // 0 to 255.
    uint8_t floor = 0;     // 0 for level 7, 7 for the ground floor, 15 for level -8.

    friend auto operator<=>(const SectorKey&, const SectorKey&) = default;
};

struct AutomapMark {
    std::string text;  // The note (UTF-8), at most 99 characters, each Latin-1 when stored.
    uint32_t type = 0; // The mark's symbol.
    uint16_t x = 0;    // The marked field's automap x.
    uint16_t y = 0;    // The marked field's automap y.

    friend bool operator==(const AutomapMark&, const AutomapMark&) = default;
};

inline constexpr size_t sector_fields = 256 * 256;
// The walk cost of a field nothing is known of.
inline constexpr uint8_t unknown_walk_cost = 250;
// The walk cost of a field that cannot be walked.
inline constexpr uint8_t blocked_walk_cost = 255;
// The longest mark text, in characters.
inline constexpr size_t mark_text_limit = 99;
// A sector file larger than this is damaged: no real one comes near it.
inline constexpr uint64_t sector_file_limit = uint64_t(16) << 20;
// Loaded sectors past which the far ones are unloaded: 8 MiB of fields,
// room for both blocks that stay loaded (at most 18 sectors) and for the
// places visited last.
inline constexpr size_t automap_sector_limit = 64;
// The automap's floors: levels outside them have no sector.
inline constexpr int8_t automap_lowest_level = -8;
inline constexpr int8_t automap_highest_level = 7;

struct MapSector {
    std::vector<AutomapMark> marks;                   // In order of addition.
    std::array<uint8_t, sector_fields> colours {};    // Colour-cube byte per field (x * 256 + y); 0 nothing seen.
    std::array<uint8_t, sector_fields> walk_costs {}; // Ground speed (at most 250), 255 blocked, 250 unknown.
    bool changed = false;                             // Differs from its file; written at the next save.
};

struct Automap {
    std::optional<std::filesystem::path> folder; // The sector files' folder; none: nothing is read or written.
    std::map<SectorKey, MapSector> sectors;      // The loaded sectors.
    uint64_t change_stamp = 0;                   // Renewed on every change of a tile, a load or a new folder; 0 when new.
    std::optional<SectorKey> loaded_block;       // The centre of the 3 x 3 block last loaded; none after a new folder.
};

// A field's two bytes.
struct AutomapTile {
    uint8_t colour = 0;                     // 0: nothing seen.
    uint8_t walk_cost = unknown_walk_cost;  // 255 blocked, 250 unknown.

    friend bool operator==(const AutomapTile&, const AutomapTile&) = default;
};

// A position in automap coordinates, computed in 16 bits.
struct AutomapPoint {
    uint16_t x = 0;
    uint16_t y = 0;

    friend bool operator==(const AutomapPoint&, const AutomapPoint&) = default;
};

// Levels -8 to 7, the ones the automap keeps.
bool is_automap_level(int level);

AutomapPoint automap_point(Position);
SectorKey sector_key_of(Position);
// The index of a field in its sector's planes: column by column, y fastest.
size_t sector_field_index(AutomapPoint);
// "{:03}{:03}{:02}.map".
std::string sector_file_name(SectorKey);
// A name of the form `sector_file_name` writes: eight digits and ".map".
bool is_sector_file_name(std::string_view);

// Every colour 0, every walk cost 250, no marks, not changed.
void reset_map_sector(MapSector&);

// A sector file's bytes as a sector; none when they are damaged.
std::optional<MapSector> decode_map_sector(std::span<const uint8_t> bytes);
std::vector<uint8_t> encode_map_sector(const MapSector&);

enum class SectorFileState {
    Read,    // The file was read and decoded.
    Missing, // The file is not there or could not be read: an empty sector.
    Damaged, // The file was read but is not a sector: an empty sector.
};

struct SectorFile {
    SectorFileState state = SectorFileState::Missing;
    MapSector sector; // Empty unless the file was read.
};

// Reads one sector file, refusing anything that is not a regular file or is
// larger than `sector_file_limit` (as damaged).
SectorFile read_sector_file(const std::filesystem::path&);

// The loaded sector, loading it first when needed. A damaged file is
// reported on standard error and loads as an empty sector.
MapSector& load_map_sector(Automap&, SectorKey);
// Loads the up to nine sectors of the 3 x 3 block around the position's
// sector; nothing without a folder or on a level outside the automap's.
// The block loaded last is not looked at again while all of it stays
// loaded: this runs for every server message.
void load_map_sectors_around(Automap&, Position);
// Once more than `automap_sector_limit` sectors are loaded: writes the
// changed ones outside the 3 x 3 blocks around `player` and `view_centre`
// (the mini-map's) and unloads them, written or not, so that a folder that
// cannot be written does not keep them all. The path finder's reach (110
// fields) lies inside the player's block, so it never loses what it reads.
void unload_far_sectors(Automap&, Position player, Position view_centre);

// The field's bytes when its sector is loaded, else (0, 250). Never loads.
AutomapTile automap_tile_at(const Automap&, Position);
// The same, none when the sector is not loaded.
std::optional<AutomapTile> loaded_automap_tile(const Automap&, Position);
// Stores both bytes when either differs, loading the sector when needed;
// nothing on a level outside the automap's.
void set_automap_tile(Automap&, Position, uint8_t colour, uint8_t walk_cost);

// Stores many fields in one pass, looking a sector up only when a field
// lies outside the sector of the field stored before: the fields a step
// brings into view come in runs inside one sector. It points into the
// store's sectors, so it lives for one pass, and no sector may be unloaded
// nor the folder changed while it does.
struct AutomapTileWriter {
    Automap& automap;
    SectorKey key;               // The sector of the last field stored.
    MapSector* sector = nullptr; // That sector; none before the first field.
};
// As `set_automap_tile`, through the writer.
void set_automap_tile(AutomapTileWriter&, Position, uint8_t colour, uint8_t walk_cost);

// Appends a mark (its text cut to 99 characters) to the sector of the
// mark's automap x and y on `level`. Marks do not renew the change stamp.
// Marks and their deletion on a level outside the automap's do nothing.
void add_automap_mark(Automap&, int8_t level, AutomapMark);
// Removes every mark at that automap x and y on `level`.
void delete_automap_mark(Automap&, uint16_t x, uint16_t y, int8_t level);
// The marks of a loaded sector, else none. Never loads.
std::span<const AutomapMark> find_map_sector(const Automap&, uint16_t sector_x, uint16_t sector_y, int8_t level);

// Writes every changed sector; a failure is reported on standard error and
// the sector stays changed, so the next save tries again.
void save_map_sectors(Automap&);
// Points the store at a folder, forgetting every loaded sector (unsaved
// changes are dropped).
void set_automap_folder(Automap&, std::optional<std::filesystem::path>);

// The "maps" folder of `directory`, moving older sector files lying in
// `directory` itself into it. Only regular files with sector-file names
// move, never through a symbolic link and never over a file already there.
std::filesystem::path move_map_files(const std::filesystem::path& directory);

} // namespace qm::client
