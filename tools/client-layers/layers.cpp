/*
 * Reads the folder order out of a README, collects the quoted client includes from a source tree,
 * and compares the two. Paths are cut to their first component, so the comparison works on
 * top-level folders, with an empty name for files directly in the root. The includes feed both the
 * layer comparison, which also needs the order and the set of folders holding sources, and a
 * folder graph that is searched for cycles. The functions share no state: the caller passes each
 * result on, and includes and folders must come from the same tree to fit together.
 */
#include "tools/client-layers/layers.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <fmt/format.h>

namespace qm::layers {

namespace {

// Far above the client's few hundred files of at most a few thousand lines.
constexpr std::size_t max_files = 20'000;
constexpr std::uintmax_t max_file_bytes = 4 * 1024 * 1024;

// Matched as a case-sensitive part of a heading line, so renaming that heading in the README makes
// read_layer_order fail until this text follows.
constexpr std::string_view section_title = "Where things live in client/";

// Strips spaces and tabs only. The result is a view into `text`, so it lives no longer than the
// caller's string; blank input gives an empty view.
std::string_view trim_left(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view {} : text.substr(start);
}

// The name in the first backticks of a list item's text, when the text opens
// with one: "`ui/` widgets" gives "ui/".
std::optional<std::string_view> leading_code(std::string_view text)
{
    if (!text.starts_with('`'))
        return std::nullopt;
    const auto end = text.find('`', 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return text.substr(1, end - 1);
}

bool skipped_folder(std::string_view folder)
{
    return folder == "tests" || folder == "fuzz";
}

// The comparison is exact: ".hpp", ".cc" or ".H" files are not read.
bool is_source(const std::filesystem::path& path)
{
    const auto extension = path.extension();
    return extension == ".h" || extension == ".cpp";
}

// The sources below `client_dir` that the check reads, as paths under it.
Result<std::vector<std::filesystem::path>> client_sources(const std::filesystem::path& client_dir)
{
    std::error_code error;
    if (!std::filesystem::is_directory(client_dir, error))
        return fail("{} is not a folder", client_dir.string());
    std::vector<std::filesystem::path> sources;
    std::filesystem::recursive_directory_iterator it(client_dir, error);
    if (error)
        return fail("reading {}: {}", client_dir.string(), error.message());
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            return fail("reading {}: {}", client_dir.string(), error.message());
        // Relative paths keep `client_dir` itself out of the folder names and out of the messages.
        const auto relative = it->path().lexically_relative(client_dir);
        // Depth 0 limits the skip to direct children: `tests/` is left out, while `ui/tests/` is
        // still read as part of `ui`. Without disable_recursion_pending the walk would still enter
        // the skipped folder.
        if (it.depth() == 0 && it->is_directory(error) && skipped_folder(relative.string())) {
            it.disable_recursion_pending();
            continue;
        }
        // A link is never followed: it could lead out of the tree.
        if (it->is_symlink(error) || !it->is_regular_file(error) || !is_source(relative))
            continue;
        // Tested before the push, so exactly max_files sources pass and the next one fails the
        // whole read instead of giving a shortened list.
        if (sources.size() == max_files)
            return fail("more than {} sources below {}", max_files, client_dir.string());
        sources.push_back(relative);
    }
    // Directory iteration has no specified order; sorting makes the reports the same from run to
    // run.
    std::sort(sources.begin(), sources.end());
    return sources;
}

} // namespace

// Looks for '/' only, so callers pass generic paths. "ui/widgets/list.h" gives "ui" and "main.cpp"
// gives the root's empty name.
std::string folder_of(std::string_view path_under_client)
{
    const auto slash = path_under_client.find('/');
    if (slash == std::string_view::npos)
        return std::string(root_folder);
    return std::string(path_under_client.substr(0, slash));
}

std::string folder_label(std::string_view folder)
{
    return folder.empty() ? std::string("client/") : fmt::format("client/{}/", folder);
}

// Walks the README line by line. A top-level folder item makes a layer of its own; a top-level
// item without a folder opens a group whose nested folders share one. For example, "- `types/`",
// "- Knot:", "  - `ui/`", "  - `panels/`" gives {types}, {ui, panels}.
Result<LayerOrder> read_layer_order(std::string_view readme)
{
    LayerOrder order;
    std::set<std::string> seen;
    bool in_section = false;
    bool found_section = false;
    // The layer a group's nested items join, once the group has one.
    bool in_group = false;
    bool group_has_layer = false;
    int line_number = 0;
    std::istringstream lines { std::string(readme) };
    std::string line;
    while (std::getline(lines, line)) {
        ++line_number;
        // A heading of any level ends the section once it has begun, so a subheading inside the
        // list would cut off the items after it.
        if (line.starts_with('#')) {
            if (in_section)
                break;
            in_section = line.find(section_title) != std::string::npos;
            found_section = found_section || in_section;
            continue;
        }
        if (!in_section)
            continue;
        const std::string_view text = trim_left(line);
        if (!text.starts_with("- ") && !text.starts_with("* "))
            continue;
        // `text` is a view into `line`, so the two start at the same address unless trim_left
        // removed something. Any indentation at all counts as nested.
        const bool nested = text.data() != line.data();
        const std::string_view item = trim_left(text.substr(2));
        const auto code = leading_code(item);
        std::optional<std::string> folder;
        // The only slash must be the last character and something must precede it: "ui/" is taken,
        // while "/", "ui" and "ui/widgets/" are not.
        if (code && code->size() > 1 && code->ends_with('/') && code->find('/') == code->size() - 1)
            folder = std::string(code->substr(0, code->size() - 1));
        else if (code && *code == "main.cpp")
            folder = std::string(root_folder);
        // Each top-level item starts afresh, so a group ends at the next top-level item, whether
        // or not that one names a folder.
        if (!nested) {
            in_group = !folder;
            group_has_layer = false;
        }
        // Folders nested under an item that is itself a folder are passed over before the
        // duplicate check, so they may describe subfolders freely.
        if (!folder || (nested && !in_group))
            continue;
        if (!seen.insert(*folder).second)
            return fail("README line {}: {} is listed twice", line_number, folder_label(*folder));
        // The first folder of a group falls to the other branch and creates the layer; later ones
        // join it. `back()` is still the group's layer because no top-level item has come between.
        if (in_group && group_has_layer) {
            order.layers.back().push_back(*folder);
        } else {
            order.layers.push_back({ *folder });
            group_has_layer = in_group;
        }
    }
    if (!found_section)
        return fail("the README has no section \"{}\"", section_title);
    if (order.layers.empty())
        return fail("the README's section \"{}\" lists no folder", section_title);
    return order;
}

// Sources come sorted and are read top to bottom, which gives the order by file and line. One
// unreadable or oversized file fails the whole call, so a partial list is never returned.
Result<std::vector<Include>> read_client_includes(const std::filesystem::path& client_dir)
{
    TRY_ASSIGN(const auto sources, client_sources(client_dir));
    std::vector<Include> includes;
    for (const auto& source : sources) {
        const auto path = client_dir / source;
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (error)
            return fail("reading {}: {}", path.string(), error.message());
        if (size > max_file_bytes)
            return fail("{} is larger than {} bytes", path.string(), max_file_bytes);
        std::ifstream file(path);
        if (!file)
            return fail("cannot open {}", path.string());
        std::string line;
        int line_number = 0;
        while (std::getline(file, line)) {
            ++line_number;
            std::string_view text = trim_left(line);
            // Spaces are allowed before and after the '#', so "  #  include" counts, while a line
            // beginning with "//" does not.
            if (!text.starts_with('#'))
                continue;
            text = trim_left(text.substr(1));
            if (!text.starts_with("include"))
                continue;
            text = trim_left(text.substr(7));
            constexpr std::string_view prefix = "\"client/";
            if (!text.starts_with(prefix))
                continue;
            const auto end = text.find('"', prefix.size());
            if (end == std::string_view::npos)
                continue;
            // generic_string() writes '/' on every platform, which folder_of depends on.
            includes.push_back({ source.generic_string(), line_number,
                std::string(text.substr(prefix.size(), end - prefix.size())) });
        }
    }
    return includes;
}

Result<std::set<std::string>> read_client_folders(const std::filesystem::path& client_dir)
{
    TRY_ASSIGN(const auto sources, client_sources(client_dir));
    std::set<std::string> folders;
    for (const auto& source : sources)
        folders.insert(folder_of(source.generic_string()));
    return folders;
}

// Unlisted folders are reported first, then includes in their given order. Positions in
// `order.layers` are compared, and equal positions pass: with {types}, {ui, panels}, ui including
// panels is 1 against 1 and fine, but types including ui is 1 against 0 and a fault.
std::vector<std::string> layer_faults(const LayerOrder& order, const std::vector<Include>& includes,
    const std::set<std::string>& folders)
{
    std::map<std::string, std::size_t> layer_of;
    for (std::size_t layer = 0; layer < order.layers.size(); ++layer)
        for (const auto& folder : order.layers[layer])
            layer_of[folder] = layer;
    std::vector<std::string> faults;
    for (const auto& folder : folders)
        if (!layer_of.contains(folder))
            faults.push_back(fmt::format("{} holds sources but the README's list of layers leaves it out",
                folder_label(folder)));
    for (const auto& include : includes) {
        const auto from = folder_of(include.file);
        const auto to = folder_of(include.target);
        // An include within one folder is fine even when the order doesn't list that folder.
        if (from == to)
            continue;
        const auto from_layer = layer_of.find(from);
        const auto to_layer = layer_of.find(to);
        if (from_layer == layer_of.end())
            continue; // Reported above.
        if (to_layer == layer_of.end()) {
            faults.push_back(fmt::format("client/{}:{}: includes client/{}, whose folder the README's list of layers leaves out",
                include.file, include.line, include.target));
        } else if (to_layer->second > from_layer->second) {
            faults.push_back(fmt::format("client/{}:{}: includes client/{}, but {} is listed before {}", include.file,
                include.line, include.target, folder_label(from), folder_label(to)));
        }
    }
    return faults;
}

std::map<std::string, std::map<std::string, int>> folder_graph(const std::vector<Include>& includes)
{
    std::map<std::string, std::map<std::string, int>> graph;
    for (const auto& include : includes) {
        const auto from = folder_of(include.file);
        const auto to = folder_of(include.target);
        // Creates the node even if the folder includes only itself. A folder that is merely a
        // target gets no node, so readers of the graph must look targets up with care.
        graph[from];
        if (from != to)
            ++graph[from][to];
    }
    return graph;
}

// For ui -> panels -> ui, with ui visited first at index 0 and panels at 1, the edge back lowers
// panels to 0. Panels therefore isn't a root, and ui pops both as one component.
std::vector<std::vector<std::string>> folder_cycles(const std::map<std::string, std::map<std::string, int>>& graph)
{
    // Tarjan's algorithm; the graph has a few dozen nodes, so recursion is fine.
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::set<std::string> on_stack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> components;
    int next = 0;
    // Stands in for targets that have no node of their own in the graph.
    const std::map<std::string, int> no_edges;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const std::string&)> visit = [&](const std::string& node) {
        index[node] = low[node] = next++;
        stack.push_back(node);
        on_stack.insert(node);
        const auto found = graph.find(node);
        for (const auto& [to, count] : found == graph.end() ? no_edges : found->second) {
            if (!index.contains(to)) {
                visit(to);
                // Read after the recursive call, once `to` has its final low value.
                low[node] = std::min(low[node], low[to]);
            } else if (on_stack.contains(to)) {
                // A visited node no longer on the stack belongs to a finished component; counting
                // it would wrongly join the two.
                low[node] = std::min(low[node], index[to]);
            }
        }
        if (low[node] != index[node])
            return;
        std::vector<std::string> component;
        std::string member;
        do {
            // Copied before the pop. `node` refers to a key in `graph`, not to a stack entry, so
            // comparing with it afterwards stays valid.
            member = stack.back();
            stack.pop_back();
            on_stack.erase(member);
            component.push_back(member);
        } while (member != node);
        // A component of one folder is no cycle here, as folder_graph drops edges from a folder to
        // itself.
        if (component.size() > 1) {
            std::sort(component.begin(), component.end());
            components.push_back(std::move(component));
        }
    };
    for (const auto& [node, edges] : graph)
        if (!index.contains(node))
            visit(node);
    // Components are found in the order the search finishes them; sorting makes the result
    // independent of that.
    std::sort(components.begin(), components.end());
    return components;
}

} // namespace qm::layers
