// client-layers: prints the client's folder graph from its include lines, the
// folders that include each other in a cycle, and every include that points
// up the README's list of layers. Exits 1 when there is such an include, 2 on
// a usage error.
//
//   client-layers SOURCE_DIR

#include "tools/client-layers/layers.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace {

// A file of exactly this size is still read.
constexpr std::uintmax_t max_readme_bytes = 1024 * 1024;

qm::Result<std::string> read_readme(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return qm::fail("reading {}: {}", path.string(), error.message());
    if (size > max_readme_bytes)
        return qm::fail("{} is larger than {} bytes", path.string(), max_readme_bytes);
    // A file that can't be opened leaves `file` in a failed state, which the check after the copy
    // sees. An empty file sets the fail bit on `text` instead, so it comes back as an empty string
    // and read_layer_order then reports the missing section.
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file)
        return qm::fail("cannot read {}", path.string());
    return text.str();
}

// Prints the graph and cycles before touching the README, so they appear even when the README
// can't be read or parsed. Returns 1 for read failures as well as for faults, including folders
// the list leaves out.
int report(const std::filesystem::path& source_dir)
{
    const auto client = source_dir / "client";
    auto includes = qm::layers::read_client_includes(client);
    auto folders = qm::layers::read_client_folders(client);
    // Both results are checked before either is dereferenced; if both failed, the error from the
    // includes is the one shown.
    if (!includes || !folders) {
        fmt::print(stderr, "client-layers: {}\n", (!includes ? includes.error() : folders.error()).text());
        return 1;
    }
    const auto graph = qm::layers::folder_graph(*includes);
    fmt::print("Folder graph (include lines):\n");
    for (const auto& [from, edges] : graph) {
        // Ten columns just fit "client/ui/"; longer labels are not cut and push their edges to the
        // right.
        fmt::print("  {:<10}", qm::layers::folder_label(from));
        for (const auto& [to, count] : edges)
            fmt::print(" {} {}", qm::layers::folder_label(to), count);
        fmt::print("\n");
    }
    // Counts direct two-way pairs, which differ from cycles: a ring a -> b -> c -> a is one
    // component of three folders but has no pair. `from < to` counts each pair once, and
    // `contains` guards `at`, which would throw for a target without a node.
    int mutual = 0;
    for (const auto& [from, edges] : graph)
        for (const auto& [to, count] : edges)
            if (from < to && graph.contains(to) && graph.at(to).contains(from))
                ++mutual;
    const auto cycles = qm::layers::folder_cycles(graph);
    fmt::print("Folders in cycles: {} component(s), {} pair(s) include each other\n", cycles.size(), mutual);
    for (const auto& cycle : cycles) {
        fmt::print("  {} folders:", cycle.size());
        for (const auto& folder : cycle)
            fmt::print(" {}", qm::layers::folder_label(folder));
        fmt::print("\n");
    }
    const auto readme = read_readme(source_dir / "README.md");
    if (!readme) {
        fmt::print(stderr, "client-layers: {}\n", readme.error().text());
        return 1;
    }
    const auto order = qm::layers::read_layer_order(*readme);
    if (!order) {
        fmt::print(stderr, "client-layers: {}\n", order.error().text());
        return 1;
    }
    const auto faults = qm::layers::layer_faults(*order, *includes, *folders);
    fmt::print("Includes against the README's layers: {}\n", faults.size());
    for (const auto& fault : faults)
        fmt::print("  {}\n", fault);
    return faults.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Asking for help goes to stdout and exits 0, while a wrong argument count goes to stderr and
    // exits 2, distinct from the 1 that report returns.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        fmt::print("usage: client-layers SOURCE_DIR\n"
                   "Prints the client's folder graph, its cycles, and the includes that point up the\n"
                   "README's list of layers (\"Where things live in client/\"); exits 1 if there are any.\n");
        return 0;
    }
    if (argc != 2) {
        fmt::print(stderr, "usage: client-layers SOURCE_DIR\n");
        return 2;
    }
    return report(argv[1]);
}
