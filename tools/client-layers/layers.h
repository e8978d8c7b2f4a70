#pragma once
// The client's folders as layers: which folder includes which, read from the
// `#include "client/..."` lines of the sources, checked against the order the
// README lists the folders in ("Where things live in client/").
//
// A folder may include only itself and the folders listed before it. The
// README's list is read rather than a second copy kept here, so the map a
// newcomer reads is the one the check enforces. Folders listed as items of
// one group form one layer and may include each other: a knot not yet cut,
// kept visible. client/tests/ and client/fuzz/ are left out (they may reach
// anything); the files in client/ itself belong to the entry `main.cpp`.
//
// Rules: reading never follows links out of the tree, and caps what it reads
// (file count and size), so a stray huge file cannot stall the check.

#include "types/error.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qm::layers {

// The name of the layer of files in client/ itself.
inline constexpr std::string_view root_folder = "";

struct Include {
    std::string file;   // Path of the including file under client/ ("ui/layout.cpp").
    int line = 0;       // Line number, from 1.
    std::string target; // The included path under client/ ("panels/sidebar.h").
};

// The layers bottom up; each holds the folder names (no slash) of one layer.
struct LayerOrder {
    std::vector<std::vector<std::string>> layers;
};

// The folder of a path under client/: its first component, or `root_folder`
// for a file in client/ itself.
std::string folder_of(std::string_view path_under_client);

// Reads the README's section "Where things live in client/": every list item
// opening with a backticked `name/` is a folder, `main.cpp` names the root
// layer. Items nested under an item without a folder of its own are one
// layer together. Fails when the section is missing, empty or names a
// folder twice.
[[nodiscard]] Result<LayerOrder> read_layer_order(std::string_view readme);

// Every `#include "client/..."` line of the .h and .cpp files below
// `client_dir`, except under tests/ and fuzz/, sorted by file and line.
[[nodiscard]] Result<std::vector<Include>> read_client_includes(const std::filesystem::path& client_dir);

// The folders that hold sources (outside tests/ and fuzz/), for checking
// that each has its place in the order.
[[nodiscard]] Result<std::set<std::string>> read_client_folders(const std::filesystem::path& client_dir);

// One line per include that points to a later layer, naming the file and
// line ("client/ui/layout.cpp:7: includes client/panels/sidebar.h, but
// client/ui/ is listed before client/panels/"), and per folder the order
// leaves out.
std::vector<std::string> layer_faults(const LayerOrder& order, const std::vector<Include>& includes,
    const std::set<std::string>& folders);

// The folder graph: for each folder, the other folders it includes and how
// many include lines do.
std::map<std::string, std::map<std::string, int>> folder_graph(const std::vector<Include>& includes);

// The strongly connected components of more than one folder, each sorted,
// in order of their first folder.
std::vector<std::vector<std::string>> folder_cycles(const std::map<std::string, std::map<std::string, int>>& graph);

// "client/ui/" for a folder, "client/" for the root.
std::string folder_label(std::string_view folder);

} // namespace qm::layers
