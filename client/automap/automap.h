#pragma once
// The automap store: what the player has seen of the map, in sectors of
// 256 x 256 fields per floor, with the player's marks, kept in sector files
// in the "maps" folder beside the settings file.
//
// This module holds the records. FIXME: reading and writing sector files,
// setting tiles and marks, and loading sectors around the player come with
// the automap work.
//
// Rules: marks keep automap coordinates (x + 32640, y + 32256 in 16 bits),
// not map coordinates. A sector stays loaded for the rest of the run.

#include "types/position.h"

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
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
    std::string text;  // The note, at most 99 characters, each Latin-1 when stored.
    uint32_t type = 0; // The mark's symbol.
    uint16_t x = 0;    // The marked field's automap x.
    uint16_t y = 0;    // The marked field's automap y.

    friend bool operator==(const AutomapMark&, const AutomapMark&) = default;
};

inline constexpr size_t sector_fields = 256 * 256;
// The walk cost of a field nothing is known of.
inline constexpr uint8_t unknown_walk_cost = 250;

struct MapSector {
    std::vector<AutomapMark> marks;                  // In order of addition.
    std::array<uint8_t, sector_fields> colours {};   // Colour-cube byte per field (x * 256 + y); 0 nothing seen.
    std::array<uint8_t, sector_fields> walk_costs {}; // Ground speed (at most 250), 255 blocked, 250 unknown.
    bool changed = false;                            // Differs from its file; written at the next save.
};

struct Automap {
    std::optional<std::filesystem::path> folder; // The sector files' folder; none: nothing is read or written.
    std::map<SectorKey, MapSector> sectors;      // The loaded sectors.
    uint64_t change_stamp = 0;                   // Renewed on every change of a tile, a load or a new folder; 0 when new.
};

} // namespace qm::client
