// The "qmtool screen" command: its pictures, its exit codes and messages.

#include "content/format/pictures.h"
#include "content/files.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qm::client {
namespace {

using content::testing::run_command;

std::filesystem::path scratch(const std::string& name)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / "screen-tool";
    std::filesystem::create_directories(folder);
    return folder / name;
}

content::testing::CommandResult run_screen(const std::string& arguments)
{
    return run_command(std::string(QM_QMTOOL) + " screen " + arguments + " 2>&1");
}

content::Picture read_picture(const std::filesystem::path& path)
{
    const auto bytes = content::read_file_bytes(path);
    EXPECT_TRUE(bytes) << path;
    if (!bytes)
        return {};
    auto picture = content::decode_png(path.string(), *bytes);
    EXPECT_TRUE(picture);
    return picture ? std::move(*picture) : content::Picture {};
}

TEST(ScreenTool, DrawsTheLoginAndTheGameScreenAtTheDefaultSize)
{
    const std::string content_folder = std::string(QM_BINARY_DIR) + "/content";
    for (const std::string mode : { "", "--game " }) {
        const auto out = scratch(mode.empty() ? "login.png" : "game.png");
        const auto result = run_screen("--content " + content_folder + " " + mode + out.string());
        ASSERT_EQ(result.exit_code, 0) << result.output;
        const content::Picture picture = read_picture(out);
        EXPECT_EQ(picture.width, 1012u);
        EXPECT_EQ(picture.height, 730u);
    }
}

TEST(ScreenTool, TakesTheSizeAndFindsTheBuildTreesContentByItself)
{
    const auto out = scratch("wide.png");
    const auto result = run_screen("--game --size 1280x800 " + out.string());
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const content::Picture picture = read_picture(out);
    EXPECT_EQ(picture.width, 1280u);
    EXPECT_EQ(picture.height, 800u);
}

TEST(ScreenTool, BadContentFolderIsAnErrorWithExitCodeOne)
{
    const auto missing = scratch("no-such-folder");
    const auto result = run_screen("--content " + missing.string() + " " + scratch("x.png").string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("no-such-folder"), std::string::npos) << result.output;
}

TEST(ScreenTool, BadUsageGivesExitCodeTwo)
{
    for (const std::string arguments : { "", "--size 100x100 a.png", "--size wide a.png", "--size 1012x a.png",
             "--frobnicate a.png", "a.png b.png", "--content" }) {
        const auto result = run_screen(arguments);
        EXPECT_EQ(result.exit_code, 2) << arguments;
        EXPECT_NE(result.output.find("usage: qmtool screen"), std::string::npos) << arguments;
    }
}

} // namespace
} // namespace qm::client
