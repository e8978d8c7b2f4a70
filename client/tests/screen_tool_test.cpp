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

TEST(ScreenTool, PanelsDrawsTheBusySampleOverTheEmptyGameScreen)
{
    const auto busy = scratch("panels.png");
    const auto empty = scratch("empty-game.png");
    ASSERT_EQ(run_screen("--game --panels " + busy.string()).exit_code, 0);
    ASSERT_EQ(run_screen("--game " + empty.string()).exit_code, 0);
    const content::Picture with = read_picture(busy);
    const content::Picture without = read_picture(empty);
    ASSERT_EQ(with.width, 1012u);
    // The side-window column below the top panel differs: windows instead
    // of the empty sunken area.
    size_t differing = 0;
    for (uint32_t y = 349; y < 730; ++y)
        for (uint32_t x = 836; x < 1012; ++x) {
            const size_t at = (size_t(y) * 1012 + x) * 4;
            differing += with.pixels[at] != without.pixels[at] || with.pixels[at + 1] != without.pixels[at + 1];
        }
    EXPECT_GT(differing, 176u * 381 / 4);
    const auto alone = run_screen("--panels " + busy.string());
    EXPECT_EQ(alone.exit_code, 2) << alone.output;
}

TEST(ScreenTool, SampleChatDrawsDifferentConsoleLines)
{
    const auto plain = scratch("plain-game.png");
    const auto chat = scratch("chat.png");
    ASSERT_EQ(run_screen("--game " + plain.string()).exit_code, 0);
    const auto result = run_screen("--game --chat " + chat.string());
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const content::Picture without = read_picture(plain);
    const content::Picture with = read_picture(chat);
    ASSERT_EQ(with.width, without.width);
    // The console's text rectangle differs; the map area above it does not.
    const auto row_differs = [&](uint32_t y) {
        const size_t start = size_t(y) * with.width * 4;
        return !std::equal(with.pixels.begin() + ptrdiff_t(start), with.pixels.begin() + ptrdiff_t(start + with.width * 4),
            without.pixels.begin() + ptrdiff_t(start));
    };
    EXPECT_TRUE(row_differs(730 - 30));
    EXPECT_FALSE(row_differs(300));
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
             "--frobnicate a.png", "a.png b.png", "--content", "--chat a.png" }) {
        const auto result = run_screen(arguments);
        EXPECT_EQ(result.exit_code, 2) << arguments;
        EXPECT_NE(result.output.find("usage: qmtool screen"), std::string::npos) << arguments;
    }
}

} // namespace
} // namespace qm::client
