/*
 * Feeds draw lists written as text to the parser and compares the resulting commands or error
 * messages, then runs the qmtool program on such lists and checks its exit status, its error
 * output and the pixels of the PNG it writes. The program tests build their input files in a
 * scratch folder that is emptied first. They pass everything to the tool through files, so each
 * input must be complete on disk before the tool starts.
 */
#include "render/draw_list_text.h"

#include "content/files.h"
#include "content/format/pictures.h"
#include "render/png_file.h"
#include "render/tests/synthetic.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

// Deletes what an earlier run left, so that an old out.png can't be taken for a new one. Each test
// needs a name of its own, since a second call with the same name removes the first one's files.
std::filesystem::path scratch_folder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "test-scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void write_text(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // tool can read the whole file. Binary mode writes the newlines as given.
    std::ofstream(path, std::ios::binary) << text;
}

// A failed assertion in here ends only this helper; the calling test is marked as failed but goes
// on.
void write_picture(const std::filesystem::path& path, const qm::content::Picture& picture)
{
    std::filesystem::create_directories(path.parent_path());
    const auto bytes = encode_png(picture);
    ASSERT_TRUE(bytes) << bytes.error().text();
    ASSERT_TRUE(qm::content::write_file_replacing(path, *bytes));
}

// The line goes through the shell, which splits it at spaces and sends the error output to the
// given file, so paths must need no quoting. Returns the tool's exit status, or -1 when it did not
// exit by itself, for example when a signal ended it; no exit status can equal -1.
int run_qmtool(const std::string& arguments, const std::filesystem::path& errors)
{
    const std::string line = std::string(QM_QMTOOL) + " render " + arguments + " 2>" + errors.string();
    const int status = std::system(qm::types::testing::with_time_limit(line).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(DrawListText, ParsesEveryKind)
{
    // The size, clip, light and light-source lines set state and add no command of their own, so
    // fifteen lines after the comment give eleven commands. A clip holds for every command after
    // it, until another replaces it.
    const auto parsed = parse_draw_list_text(R"(# a comment
size 100 50
fill 1 2 3 0 0 100 50
clip 5 6 70 40
dim 128 1 2 3 4
skin-piece 1 2 3 4 5 6
sprite 7 -8 9
outfit 10 1 2 3 4 11 12 13
outfit 10 1 2 3 4 11 12
text 2 255 0 9 3 4 "a \"b\" \\ c"
map begin
light 10 20 30
light-source 48 48 1 255 255 255
darkness 4 -5
map end
put-map 1 0 0 80 60
)",
        ".");
    ASSERT_TRUE(parsed) << parsed.error().text();
    const DrawList& list = parsed->list;
    EXPECT_TRUE(parsed->needs_assets);
    EXPECT_EQ(list.size, (Size { 100, 50 }));
    LightGrid grid = uniform_light({ 10, 20, 30 });
    // The source at 48, 48 falls in cell (1, 1) and lifts it from 10, 20, 30 to 51 in each
    // channel. The other cells keep the uniform light, and the darkness command carries the
    // finished grid.
    grid.at(1, 1) = { 51, 51, 51 };
    const Rect clip { 5, 6, 70, 40 };
    // The fill stands before the clip line, so its clip is the whole frame. The text command holds
    // a start and a length into the list's shared characters: 0 and 9, counted after the escapes
    // are undone. An outfit without its last field has no mask, which is not the same as mask 0.
    const std::vector<DrawCommand> expected {
        { command::Fill { { 1, 2, 3 }, { 0, 0, 100, 50 } }, { 0, 0, 100, 50 } },
        { command::Dim { 128, { 1, 2, 3, 4 } }, clip },
        { command::SkinPiece { 1, 2, 3, 4, 5, 6 }, clip },
        { command::Sprite { 7, -8, 9 }, clip },
        { command::Outfit { 10, { 1, 2, 3, 4 }, 11, 12, 13 }, clip },
        { command::Outfit { 10, { 1, 2, 3, 4 }, 11, 12, std::nullopt }, clip },
        { command::Text { 2, { 255, 0, 9 }, 3, 4, 0, 9 }, clip },
        { command::Map { true }, clip },
        { command::Darkness { 4, -5, std::make_shared<const LightGrid>(grid) }, clip },
        { command::Map { false }, clip },
        { command::PutMap { true, { 0, 0, 80, 60 } }, clip },
    };
    EXPECT_EQ(list.commands, expected);
    EXPECT_EQ(std::string(list.text.begin(), list.text.end()), "a \"b\" \\ c");
}

TEST(DrawListText, ErrorsNameTheLine)
{
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        { "", "no `size`" },
        { "fill 1 2 3 0 0 1 1", "line 1: the first command must be `size`" },
        { "size 10 10\n\nfrobnicate 1", "line 3: unknown command `frobnicate`" },
        { "size 10 10\nfill 256 0 0 0 0 1 1", "line 2: 256 is out of range" },
        { "size 10 10\nfill 1 2 3 0 0 1", "line 2: `fill` needs more fields" },
        { "size 10 10\nsprite 1 2 3 4", "line 2: `sprite` takes no field `4`" },
        { "size 10 10\nsprite x 2 3", "line 2: a number expected, not `x`" },
        { "size 10 10\ntext 5 1 1 1 0 0 \"a\"", "line 2: 5 is out of range" },
        { "size 10 10\ntext 1 1 1 1 0 0 \"a", "line 2: a text without its closing quote" },
        { "size 10 10\ndarkness 0 0", "line 2: `darkness` needs a `light` before it" },
        { "size 10 10\nput-map 0 0 0 -1 5", "line 2: `put-map` needs a width and height of 0 or more" },
        { "size 0 10", "line 1: 0 is out of range" },
        { "size 10 10\npicture missing.png 0 0", "line 2: reading ./missing.png" },
    };
    for (const auto& c : cases) {
        // The second argument is the folder that picture names start from, hence ./missing.png.
        // Pictures are read while parsing, so a missing one is a parse error with its line.
        const auto parsed = parse_draw_list_text(c.text, ".");
        ASSERT_FALSE(parsed) << c.text;
        // Only the start is compared, because what follows may be further detail, such as why a
        // file could not be read.
        EXPECT_TRUE(parsed.error().text().starts_with(c.error)) << parsed.error().text();
    }
}

TEST(DrawListText, QmtoolRendersAListWithContent)
{
    const std::filesystem::path folder = scratch_folder("qmtool-render");
    const std::filesystem::path content = folder / "content";
    write_text(content / "items.kdl", "");
    write_text(content / "appearances.kdl", "");
    write_text(content / "client.kdl", "signatures dat=1 spr=2 pic=3\nsprites 300\n");
    write_picture(content / "pictures/background.png", blank_picture(4, 4));
    write_picture(content / "pictures/dither.png", blank_picture(4, 4));
    // A sheet of 512 x 512 holds 16 x 16 sprites of 32 pixels, 256 in all. Sprite 1 is the second
    // cell of 000.png, and sprite 260 falls in 001.png, as 260 / 256 is 1.
    qm::content::Picture sheet = blank_picture(512, 512);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            set_pixel(sheet, 32 + x, y, 10, 20, 30, x < 16 ? 255 : 0); // Sprite 1: its left half.
    write_picture(content / "sprites/000.png", sheet);
    write_picture(content / "sprites/001.png", blank_picture(256, 256)); // Refused when first needed.
    for (const FontRecord& record : font_records) {
        // A font sheet has 16 columns and 14 rows of cells, starting at character 32. 'A' is 65,
        // so 33 cells in: column 1, row 2.
        qm::content::Picture font = blank_picture(16 * record.cell_width, 14 * record.cell_height);
        set_pixel(font, ('A' - 32) % 16 * record.cell_width, ('A' - 32) / 16 * record.cell_height, 128, 0, 0, 255);
        write_picture(content / ("pictures/" + std::string(record.name) + ".png"), font);
    }
    qm::content::Picture skin = blank_picture(352, 272);
    set_pixel(skin, 3, 4, 90, 80, 70, 255);
    write_picture(content / "pictures/skin.png", skin);
    qm::content::Picture picture = blank_picture(2, 1);
    set_pixel(picture, 1, 0, 5, 6, 7, 255);
    write_picture(folder / "dot.png", picture);

    // Commands are painted in order, so the fill must come first or it would cover the rest. The
    // skin piece goes to 50, 10 and takes one pixel from 3, 4, the only one set in the skin.
    write_text(folder / "list.txt", "size 64 40\n"
                                    "fill 100 100 100 0 0 64 40\n"
                                    "sprite 1 0 0\n"
                                    "sprite 260 0 0\n"
                                    "text 0 200 200 200 40 0 \"A\"\n"
                                    "skin-piece 50 10 3 4 1 1\n"
                                    "picture dot.png 50 20\n");
    ASSERT_EQ(run_qmtool("--content " + content.string() + " " + (folder / "list.txt").string() + " "
                      + (folder / "out.png").string(),
                  folder / "errors.txt"),
        0)
        << read_text(folder / "errors.txt");
    // The refused sheet is reported but does not fail the run: the status above is still 0, and
    // sprite 260 leaves the pixels of sprite 1 beneath it alone.
    EXPECT_NE(read_text(folder / "errors.txt").find("a sheet is"), std::string::npos);
    const auto bytes = qm::content::read_file_bytes(folder / "out.png");
    ASSERT_TRUE(bytes);
    const auto out = qm::content::decode_png("out.png", *bytes);
    ASSERT_TRUE(out);
    // The size is asserted before any pixel is read, as the lookup below takes 64 pixels a row for
    // granted. Pixel (51, 20) starts at byte (20 x 64 + 51) x 4 = 5324.
    ASSERT_EQ(out->width, 64u);
    ASSERT_EQ(out->height, 40u);
    const auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = out->pixels.data() + (size_t(y) * 64 + x) * 4;
        return Pixel { p[0], p[1], p[2] };
    };
    EXPECT_EQ(at(0, 0), (Pixel { 10, 20, 30 }));
    EXPECT_EQ(at(16, 0), (Pixel { 100, 100, 100 }));
    EXPECT_EQ(at(40, 0), (Pixel { 100, 100, 100 })); // 'A' of the default font sits in column 0, row 0.
    EXPECT_EQ(at(50, 10), (Pixel { 90, 80, 70 }));
    EXPECT_EQ(at(50, 20), (Pixel { 100, 100, 100 }));
    EXPECT_EQ(at(51, 20), (Pixel { 5, 6, 7 }));
}

// Exit status 1 means the list could not be rendered, and 2 that the arguments were incomplete,
// here with no output path.
TEST(DrawListText, QmtoolNeedsContentForSpritesAndReportsErrors)
{
    const std::filesystem::path folder = scratch_folder("qmtool-render-errors");
    write_text(folder / "list.txt", "size 8 8\nsprite 1 0 0\n");
    write_text(folder / "bad.txt", "size 8 8\nwhat\n");
    EXPECT_EQ(run_qmtool((folder / "list.txt").string() + " " + (folder / "out.png").string(), folder / "e1.txt"), 1);
    EXPECT_NE(read_text(folder / "e1.txt").find("need --content DIR"), std::string::npos);
    EXPECT_EQ(run_qmtool((folder / "bad.txt").string() + " " + (folder / "out.png").string(), folder / "e2.txt"), 1);
    EXPECT_NE(read_text(folder / "e2.txt").find("line 2: unknown command `what`"), std::string::npos);
    // Both failing runs were given this same output path, so one check shows that neither left a
    // picture behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
    EXPECT_EQ(run_qmtool((folder / "list.txt").string(), folder / "e3.txt"), 2);
}
