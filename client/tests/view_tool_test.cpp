// The "qmtool view" command on the generated test world: whole-frame
// checksums at two times, its sizes, exit codes and messages.

#include "client/tests/player_window.h"
#include "client/tests/screen_support.h"
#include "content/blake3.h"
#include "content/files.h"
#include "content/format/pictures.h"
#include "content/hex.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qm::client {
namespace {

using content::testing::run_command;
using testing::read_picture;

const std::string test_world = std::string(QM_BINARY_DIR) + "/test-world.hex";

// A folder of this test process's own, so that runs side by side never
// write over each other's pictures; it goes when the process ends.
std::filesystem::path scratch(const std::string& name)
{
    static const testing::Scratch folder("view-tool");
    return folder.path / name;
}

content::testing::CommandResult run_view(const std::string& arguments)
{
    return run_command(std::string(QM_QMTOOL) + " view " + arguments + " 2>&1");
}

TEST(ViewTool, TestWorldFrameChecksumsAtTwoTimes)
{
    // The digests of the pixels (not of the PNG bytes, which depend on the
    // encoder). A change here means the view, the content or the test world
    // draws differently: look at the pictures before taking new values.
    // At 0 ms the fire effect, the missile leaving Brin, the "-12", the
    // speech and the middle text show; at 1250 ms only the speech and the
    // text are left.
    const std::pair<int, std::string> cases[] = {
        { 0, "5c6e1aa3d9b9aa77b4cee0fa608b220d29f2cdaf7cedaea582cd930554215919" },
        { 1250, "1c3073722c4bca5b30c0a6c36306c1300d018358b4590af38fc298e916858795" },
    };
    for (const auto& [time, digest] : cases) {
        const auto out = scratch("world-" + std::to_string(time) + ".png");
        const auto result = run_view("--time " + std::to_string(time) + " " + test_world + " " + out.string());
        ASSERT_EQ(result.exit_code, 0) << result.output;
        const content::Picture picture = read_picture(out);
        EXPECT_EQ(picture.width, 480u);
        EXPECT_EQ(picture.height, 352u);
        EXPECT_EQ(content::hex_text(content::blake3(picture.pixels)), digest) << time;
    }
}

TEST(ViewTool, StretchesToTheSize)
{
    const auto out = scratch("wide.png");
    const auto result = run_view("--size 826x605 " + test_world + " " + out.string());
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const content::Picture picture = read_picture(out);
    EXPECT_EQ(picture.width, 826u);
    EXPECT_EQ(picture.height, 605u);
}

TEST(ViewTool, RefusesBadUsageAndBadWorlds)
{
    const auto out = scratch("bad.png");
    for (const std::string& arguments : std::vector<std::string> { "", test_world, "--size 0x10 " + test_world + " " + out.string(),
             "--time -5 " + test_world + " " + out.string(), "--bogus " + test_world + " " + out.string() }) {
        const auto result = run_view(arguments);
        EXPECT_EQ(result.exit_code, 2) << arguments << "\n" << result.output;
    }
    const auto broken = scratch("broken.hex");
    ASSERT_TRUE(content::write_file_replacing(broken, std::vector<uint8_t> { '0', '1', 'z', '\n' }));
    const auto result = run_view(broken.string() + " " + out.string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("broken.hex:1: not hexadecimal"), std::string::npos) << result.output;
    const auto missing = run_view(scratch("none.hex").string() + " " + out.string());
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.output.find("reading"), std::string::npos) << missing.output;
}

} // namespace
} // namespace qm::client
