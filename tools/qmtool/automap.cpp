// qmtool automap FOLDER X Y Z: loads the sector of the map position (X, Y, Z)
// from the sector files in FOLDER and prints the colour and walk cost the
// automap holds for it ("colour C, walk cost W"; a field nothing is known of
// reads "colour 0, walk cost 250"), exit 0. A damaged sector file gives the
// automap's own message on standard error, exit 1.

#include "client/automap/automap.h"
#include "tools/qmtool/command.h"

#include <charconv>
#include <cstdio>
#include <fmt/format.h>

namespace {

template<typename Number>
bool parse_number(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc {} && end == text.data() + text.size();
}

int run_automap(qmtool::Arguments arguments)
{
    int16_t x = 0;
    int16_t y = 0;
    int8_t z = 0;
    if (arguments.size() != 4 || !parse_number(arguments[1], x) || !parse_number(arguments[2], y)
        || !parse_number(arguments[3], z) || z < -8 || z > 7)
        return qmtool::usage_error("automap");
    using namespace qm::client;
    const qm::Position position { x, y, z };
    const std::filesystem::path path = std::filesystem::path(arguments[0]) / sector_file_name(sector_key_of(position));
    if (read_sector_file(path).state == SectorFileState::Damaged) {
        fmt::print(stderr, "Map file '{}' was corrupted!\n", path.string());
        return 1;
    }
    Automap automap;
    set_automap_folder(automap, std::filesystem::path(arguments[0]));
    load_map_sector(automap, sector_key_of(position));
    const AutomapTile tile = automap_tile_at(automap, position);
    fmt::print("colour {}, walk cost {}\n", tile.colour, tile.walk_cost);
    return 0;
}

const bool registered_automap = qmtool::register_command({ "automap", "FOLDER X Y Z",
    "print the colour and walk cost the automap's sector files hold for a map position", run_automap });

} // namespace
