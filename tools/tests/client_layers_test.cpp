// The client's folders include one way: each only the folders the README
// lists before it. Checked on the tree itself, and on small planted trees
// that show the check names what breaks the order.

#include "tools/client-layers/layers.h"
#include "types/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using qm::layers::Include;

// Each planted case writes a small tree to disk, and faults_of reads the layer order from the
// README text and the includes and folders from the tree, then hands all three to layer_faults,
// whose messages are compared as whole strings. The source tree under QM_SOURCE_DIR goes through
// the same readers, once as it stands and once with an extra include added in memory. The
// remaining tests give the README reader and the folder graph small inputs directly, with no tree
// on disk.
std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    // A file that can't be opened adds nothing here, so the caller gets an empty string and the
    // failure appears later, as a README without the list.
    text << file.rdbuf();
    return text.str();
}

// A client tree of planted sources in a folder of its own.
struct ScratchTree {
    qm::types::testing::TempFolder folder;

    // Paths are relative to the scratch folder, so they start with "client/" to land under
    // client().
    void write(const std::string& relative, const std::string& text) const
    {
        const auto path = folder / relative;
        // An ofstream doesn't create folders, so the parents have to exist first.
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // check reads the tree.
        std::ofstream(path) << text;
    }
    std::filesystem::path client() const { return folder / "client"; }
};

// Paths in the result start with "client/", whatever folder the tree lies in.
std::vector<std::string> faults_of(const std::string& readme, const std::filesystem::path& client)
{
    const auto order = qm::layers::read_layer_order(readme);
    const auto includes = qm::layers::read_client_includes(client);
    const auto folders = qm::layers::read_client_folders(client);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one
    // to return. The error text is evaluated only when the check fails.
    EXPECT_TRUE(order) << order.error().text();
    EXPECT_TRUE(includes) << includes.error().text();
    EXPECT_TRUE(folders) << folders.error().text();
    // The placeholder matches neither an empty list nor a planted case's expected faults, so an
    // unreadable tree can't pass for a faultless one.
    if (!order || !includes || !folders)
        return { "(unreadable)" };
    return qm::layers::layer_faults(*order, *includes, *folders);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST(ClientLayers, EveryIncludeOfTheClientPointsDownTheReadmesList)
{
    const std::filesystem::path source = QM_SOURCE_DIR;
    const auto faults = faults_of(read_text(source / "README.md"), source / "client");
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(ClientLayers, AnUpwardIncludePlantedInTheTreeIsNamedByFileAndLine)
{
    // The real order and includes, with one include from the widgets up to
    // the sidebar they are drawn in: the order must tell them apart.
    const std::filesystem::path source = QM_SOURCE_DIR;
    const auto order = qm::layers::read_layer_order(read_text(source / "README.md"));
    auto includes = qm::layers::read_client_includes(source / "client");
    const auto folders = qm::layers::read_client_folders(source / "client");
    ASSERT_TRUE(order) << order.error().text();
    ASSERT_TRUE(includes) << includes.error().text();
    ASSERT_TRUE(folders) << folders.error().text();
    // Both paths are relative to client/, as in the records the reader returns; the fault message
    // puts the prefix back. Nothing is written to the source tree.
    includes->push_back({ "ui/layout.cpp", 7, "panels/sidebar.h" });
    const auto faults = qm::layers::layer_faults(*order, *includes, *folders);
    // Exactly one fault also requires the real tree to have none of its own. The assertion stops
    // the test before faults[0] could be read from an empty list.
    ASSERT_EQ(faults.size(), 1u) << joined(faults);
    EXPECT_EQ(faults[0],
        "client/ui/layout.cpp:7: includes client/panels/sidebar.h, but client/ui/ is listed before client/panels/");
}

// The list holds several traps: the nested bullets form one layer, the sentence about the turn
// mentions `shell/` without listing it again, and `later/` comes after the next heading and so
// stays unlisted.
constexpr const char* planted_readme = R"(# Program

## Where things live in client/

From the bottom up:
- `net/` the network
- `ui/` widgets
- The game screen's parts, one layer:
  - `panels/` side panels
  - `dialogs/` dialogs
- `shell/` the program
- `main.cpp` the entry point
- The turn lives in `shell/`.

## Next section
- `later/` is not part of the list
)";

struct PlantCase {
    // This becomes part of the test's name, so GoogleTest needs it unique and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // Path under the tree, text.
    // Compared in order and in full: a missing, extra or reordered message fails the case.
    std::vector<std::string> faults;
};

class PlantedTree : public testing::TestWithParam<PlantCase> { };

TEST_P(PlantedTree, ReportsExactlyTheIncludesAgainstTheOrder)
{
    ScratchTree tree;
    for (const auto& [path, text] : GetParam().files)
        tree.write(path, text);
    EXPECT_EQ(faults_of(planted_readme, tree.client()), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedTree,
    testing::Values(
        PlantCase { "DownwardIncludes",
            { { "client/net/a.h", "#pragma once\n" },
                { "client/ui/b.h", "#include \"client/net/a.h\"\n" },
                { "client/shell/c.cpp", "#include \"client/ui/b.h\"\n#include \"client/panels/d.h\"\n" },
                { "client/panels/d.h", "#include \"client/ui/b.h\"\n" },
                { "client/main.cpp", "#include \"client/shell/c.h\"\n" } },
            {} },
        PlantCase { "UpwardIncludeNamedByFileAndLine",
            { { "client/net/a.h", "#pragma once\n" },
                { "client/ui/b.cpp", "// widgets\n#include <vector>\n  #  include \"client/shell/c.h\"\n" },
                { "client/shell/c.h", "#include \"client/net/a.h\"\n" } },
            { "client/ui/b.cpp:3: includes client/shell/c.h, but client/ui/ is listed before client/shell/" } },
        PlantCase { "OneGroupIncludesItselfButNotWhatComesLater",
            { { "client/panels/d.h", "#include \"client/dialogs/e.h\"\n" },
                { "client/dialogs/e.cpp", "#include \"client/panels/d.h\"\n#include \"client/shell/c.h\"\n" },
                { "client/shell/c.h", "#pragma once\n" } },
            { "client/dialogs/e.cpp:2: includes client/shell/c.h, but client/dialogs/ is listed before "
              "client/shell/" } },
        PlantCase { "TheEntryPointIsAboveTheShellAndNothingIncludesIt",
            { { "client/main.cpp", "#include \"client/shell/c.h\"\n" },
                { "client/product.h", "#pragma once\n" },
                { "client/shell/c.h", "#include \"client/product.h\"\n" } },
            { "client/shell/c.h:1: includes client/product.h, but client/shell/ is listed before client/" } },
        PlantCase { "AFolderMissingFromTheListIsAFault",
            { { "client/later/f.h", "#pragma once\n" }, { "client/ui/b.h", "#include \"client/later/f.h\"\n" } },
            { "client/later/ holds sources but the README's list of layers leaves it out",
                "client/ui/b.h:1: includes client/later/f.h, whose folder the README's list of layers leaves "
                "out" } },
        PlantCase { "TestsAndFuzzersMayIncludeAnything",
            { { "client/tests/t_test.cpp", "#include \"client/shell/c.h\"\n" },
                { "client/fuzz/f.cpp", "#include \"client/main.cpp\"\n" },
                { "client/net/n.txt", "#include \"client/shell/c.h\"\n" },
                { "client/shell/c.h", "#pragma once\n" } },
            {} }),
    [](const testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

TEST(ClientLayers, ReadmeListIsReadBottomUpWithGroupsAsOneLayer)
{
    const auto order = qm::layers::read_layer_order(planted_readme);
    ASSERT_TRUE(order) << order.error().text();
    // The bottom layer comes first, and a group keeps its bullets' order. The empty name stands
    // for client/ itself, which the `main.cpp` bullet puts on top.
    const std::vector<std::vector<std::string>> expected {
        { "net" }, { "ui" }, { "panels", "dialogs" }, { "shell" }, { "" } };
    EXPECT_EQ(order->layers, expected);
}

TEST(ClientLayers, ReadmeWithoutTheListOrWithAFolderTwiceIsRefused)
{
    // A folder bullet without the heading is refused, and so is the heading without any bullet.
    EXPECT_FALSE(qm::layers::read_layer_order("# Program\n- `ui/` widgets\n"));
    EXPECT_FALSE(qm::layers::read_layer_order("## Where things live in client/\n\nNothing yet.\n"));
    const auto twice = qm::layers::read_layer_order("## Where things live in client/\n- `ui/` a\n- `net/` b\n- `ui/` c\n");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message, "README line 4: client/ui/ is listed twice");
}

TEST(ClientLayers, CyclesAreTheFolderGroupsThatReachEachOther)
{
    // Panels reach dialogs, dialogs reach screen and screen reaches panels, which closes the loop.
    // Screen also reaches ui, and ui reaches net, but neither leads back, so both stay outside the
    // cycle.
    const std::vector<Include> includes {
        { "ui/a.cpp", 1, "net/b.h" },
        { "panels/c.cpp", 1, "dialogs/d.h" },
        { "dialogs/d.h", 1, "screen/e.h" },
        { "screen/e.h", 2, "panels/c.h" },
        { "screen/e.h", 3, "ui/a.h" },
        { "shell/f.cpp", 1, "shell/g.h" },
    };
    const auto graph = qm::layers::folder_graph(includes);
    EXPECT_EQ(graph.at("screen").at("panels"), 1);
    // A folder's includes of its own files make no edge; otherwise shell would count as a cycle by
    // itself.
    EXPECT_FALSE(graph.at("shell").contains("shell"));
    // The names come out in alphabetical order, although panels appears first in the input.
    const std::vector<std::vector<std::string>> expected { { "dialogs", "panels", "screen" } };
    EXPECT_EQ(qm::layers::folder_cycles(graph), expected);
}

} // namespace
