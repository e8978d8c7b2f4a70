// The "qmtool screen" command: its pictures, its exit codes and messages.

#include "client/tests/player_window.h"
#include "client/tests/screen_support.h"
#include "client/ui/skin_names.h"
#include "content/files.h"
#include "content/format/pictures.h"
#include "content/hex.h"
#include "content/tests/support.h"
#include "protocol/map_area.h"
#include "protocol/server_messages.h"
#include "render/assets.h"
#include "render/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

namespace qm::client {
namespace {

using content::testing::run_command;
using testing::read_picture;

// A folder of this test process's own, so that runs side by side never
// write over each other's pictures; it goes when the process ends.
std::filesystem::path scratch(const std::string& name)
{
    static const testing::Scratch folder("screen-tool");
    return folder.path / name;
}

content::testing::CommandResult run_screen(const std::string& arguments)
{
    return run_command(std::string(QM_QMTOOL) + " screen " + arguments + " 2>&1");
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

TEST(ScreenTool, AWorldFileDrivesTheMapViewAndTheConsole)
{
    const auto empty = scratch("empty-world-game.png");
    const auto played = scratch("world-game.png");
    ASSERT_EQ(run_screen("--game " + empty.string()).exit_code, 0);
    const auto result = run_screen("--game --world " + std::string(QM_BINARY_DIR) + "/test-world.hex " + played.string());
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const content::Picture without = read_picture(empty);
    const content::Picture with = read_picture(played);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    const auto differing_in = [&](uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        size_t count = 0;
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x) {
                const size_t at = (size_t(y) * with.width + x) * 4;
                count += !std::equal(with.pixels.begin() + ptrdiff_t(at), with.pixels.begin() + ptrdiff_t(at + 3),
                    without.pixels.begin() + ptrdiff_t(at));
            }
        return count;
    };
    // The town fills most of the map view; the speech and the server text
    // reach the console's last lines.
    EXPECT_GT(differing_in(20, 20, 810, 590), 790u * 570 / 2);
    EXPECT_GT(differing_in(10, 675, 810, 705), 100u);

    const auto missing = run_screen("--game --world " + scratch("no-world.hex").string() + " " + played.string());
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.output.find("no-world.hex"), std::string::npos) << missing.output;
}

// A world file with the player on grass and eleven things dropped on the
// field beside it.
std::filesystem::path write_crowded_world()
{
    namespace server = protocol::server;
    const Position centre { 100, 100, 7 };
    std::vector<protocol::MapTile> area;
    for (const Position& position : protocol::description_positions(centre)) {
        std::vector<protocol::Thing> things;
        if (position.z == centre.z)
            things.push_back(protocol::ItemThing { 100, 0 });
        if (position == centre) {
            protocol::CreatureThing player;
            player.id = 5;
            player.replaces = 0;
            player.name = "Player";
            player.health = 100;
            player.outfit.look_type = 128;
            things.push_back(player);
        }
        protocol::push_map_tile(area, std::move(things));
    }
    // Each message is written as it is made: a vector of them built from a
    // braced list would make this unit compile the copy of every message.
    std::string text = "# a crowded field\n";
    const auto write = [&text](const protocol::ServerMessage& message) {
        text += content::hex_text(protocol::encode(message)) + "\n";
    };
    write(server::Login { 5, 50, false });
    write(server::MapDescription { centre, area });
    for (int i = 0; i < 11; ++i)
        write(server::AddThing { { 101, 100, 7 }, protocol::ItemThing { 3000, uint8_t(i) } });
    const auto path = scratch("crowded.hex");
    EXPECT_TRUE(content::write_file_replacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    return path;
}

TEST(WorldTool, TrimsATileToTenThingsAsTheGameScreenDoes)
{
    const auto result = run_command(std::string(QM_QMTOOL) + " world " + write_crowded_world().string() + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // Without content every item is ordinary, so arrivals go first and the
    // oldest, the first dropped, is the eleventh thing and goes.
    EXPECT_NE(result.output.find("101,100,7: item 3000:10, "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("item 3000:1\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("item 3000:0"), std::string::npos) << result.output;
}

// Where the picture shows a standard button (skin piece 12): its whole
// outer ring of pixels as the skin has it, the label left out.
std::vector<render::Point> standard_buttons(const content::Picture& picture)
{
    const content::Picture& skin = testing::generated_assets().skin.picture();
    const render::Rect piece = render::skin_pieces[12];
    const auto skin_pixel = [&](int32_t x, int32_t y) { return &skin.pixels[(size_t(piece.y + y) * skin.width + size_t(piece.x + x)) * 4]; };
    const auto drawn_pixel = [&](int32_t x, int32_t y) { return &picture.pixels[(size_t(y) * picture.width + size_t(x)) * 4]; };
    std::vector<render::Point> ring;
    for (int32_t x = 0; x < piece.w; ++x)
        ring.insert(ring.end(), { { x, 0 }, { x, piece.h - 1 } });
    for (int32_t y = 1; y + 1 < piece.h; ++y)
        ring.insert(ring.end(), { { 0, y }, { piece.w - 1, y } });
    std::vector<render::Point> found;
    for (int32_t y = 0; y + piece.h <= int32_t(picture.height); ++y)
        for (int32_t x = 0; x + piece.w <= int32_t(picture.width); ++x)
            if (std::all_of(ring.begin(), ring.end(), [&](const render::Point& at) {
                    return std::equal(skin_pixel(at.x, at.y), skin_pixel(at.x, at.y) + 3, drawn_pixel(x + at.x, y + at.y));
                }))
                found.push_back({ x, y });
    return found;
}

// A server's message with one long line is wrapped into the window, so the
// box's one button stays where the player can press it.
TEST(ScreenTool, AMessageBoxWithALongLineKeepsItsOkButtonInTheWindow)
{
    std::string line = "Your character could not be loaded";
    while (line.size() < 169)
        line += ", and the server says so once more";
    line.resize(169);
    const auto drawn = scratch("long-message.png");
    const auto result = run_screen("--dialog MessageBox --text '" + line + "' " + drawn.string());
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const content::Picture picture = read_picture(drawn);
    const std::vector<render::Point> buttons = standard_buttons(picture);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_LE(buttons[0].x + 43, int32_t(picture.width));
    EXPECT_LE(buttons[0].y + 20, int32_t(picture.height));

    // The sample box shows its button too, and a text for another kind is
    // bad usage.
    ASSERT_EQ(run_screen("--dialog MessageBox " + drawn.string()).exit_code, 0);
    EXPECT_EQ(standard_buttons(read_picture(drawn)).size(), 1u);
    EXPECT_EQ(run_screen("--dialog About --text 'Hello' " + drawn.string()).exit_code, 2);
    EXPECT_EQ(run_screen("--text 'Hello' " + drawn.string()).exit_code, 2);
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
             "--frobnicate a.png", "a.png b.png", "--content", "--chat a.png", "--world w.hex a.png" }) {
        const auto result = run_screen(arguments);
        EXPECT_EQ(result.exit_code, 2) << arguments;
        EXPECT_NE(result.output.find("usage: qmtool screen"), std::string::npos) << arguments;
    }
}

} // namespace
} // namespace qm::client

namespace qm::client {
namespace {

// Every menu and log-in dialog the tool offers draws something over the
// screen it opens on; an unknown kind is bad usage.
TEST(ScreenTool, MenusAndDialogsDrawOverTheirScreen)
{
    struct Case {
        std::string arguments;
        std::string base;
    };
    const Case cases[] = {
        { "--menu thing", "--game" },
        { "--menu creature", "--game" },
        { "--menu vip", "--game" },
        { "--menu skills", "--game" },
        { "--menu mark", "--game" },
        { "--menu console-tab", "--game --chat" },
        { "--menu console-text", "--game --chat" },
        { "--dialog AccountLogin", "" },
        { "--dialog CharacterList", "" },
        { "--dialog MessageBox", "" },
        { "--dialog WaitNotice", "" },
        { "--dialog WaitingList", "" },
    };
    // Each screen under them is drawn once: the tool draws the same
    // arguments the same way.
    std::map<std::string, content::Picture> bases;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto drawn = scratch("drawn.png");
        const auto with = run_screen(c.arguments + " " + drawn.string());
        ASSERT_EQ(with.exit_code, 0) << with.output;
        if (!bases.contains(c.base)) {
            const auto base = scratch("base.png");
            ASSERT_EQ(run_screen(c.base + " " + base.string()).exit_code, 0);
            bases[c.base] = read_picture(base);
        }
        const content::Picture with_it = read_picture(drawn);
        EXPECT_GT(testing::differing_pixels(with_it, bases.at(c.base), { 0, 0, int32_t(with_it.width), int32_t(with_it.height) }), 500);
    }
    for (const std::string bad : { "--menu nothing", "--dialog Nothing" })
        EXPECT_EQ(run_screen(bad + " " + scratch("bad.png").string()).exit_code, 2) << bad;
}

} // namespace
} // namespace qm::client
