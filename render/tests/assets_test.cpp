/*
 * Checks everything drawing reads from disk, from the sprite store that loads sheets on demand to
 * a whole frame rendered by the command-line tool. The first tests build their own small inputs;
 * the rest read the content folder in the build tree and skip themselves when it has no manifest.
 * Tests that damage files do so in copies below test-scratch, which are emptied before use, so
 * each needs a folder name of its own. Commands run through a shell, and their exit code and
 * output are compared.
 */
#include "render/assets.h"

#include "content/blake3.h"
#include "content/files.h"
#include "content/hex.h"
#include "protocol/frames.h"
#include "protocol/map_area.h"
#include "render/painter.h"
#include "render/png_file.h"
#include "render/skin_atlas.h"
#include "render/tests/synthetic.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

// Builds a sheet in which each listed sprite has one opaque pixel, its first. The alpha byte and
// the not_empty flag are set together, so the pixels and the flags agree.
qm::content::SpritePage page_with(std::initializer_list<uint32_t> drawn)
{
    qm::content::SpritePage page;
    page.pixels.assign(sprites_per_sheet * sprite_bytes, 0);
    page.not_empty.fill(false);
    for (uint32_t index : drawn) {
        page.pixels[index * sprite_bytes + 3] = 255;
        page.not_empty[index] = true;
    }
    return page;
}

} // namespace

TEST(SpriteStore, LoadsEachSheetOnceOnFirstUse)
{
    // Records the sheet number of every loader call. The loader can be entered from the threads
    // started below, so it appends under the mutex; the checks read the list without it, either
    // before the threads start or after they are joined.
    std::vector<uint32_t> loads;
    std::mutex mutex;
    const SpriteStore store(300, [&](uint32_t sheet) -> qm::content::ContentResult<qm::content::SpritePage> {
        std::lock_guard lock(mutex);
        loads.push_back(sheet);
        // The same entries are drawn on every sheet. Entry 0 is among them, so id 0 is empty
        // because of its number and not because its place on the sheet is blank.
        return page_with({ 0, 1, 44, 255 });
    });
    EXPECT_TRUE(store.pixels(0).empty()); // Id 0 touches no sheet.
    EXPECT_TRUE(loads.empty());

    // No sheet has been loaded yet, so all eight threads compete for the first use of sheet 0.
    // Each must get the full sprite, and the list must still hold a single 0 afterwards.
    std::vector<std::thread> threads;
    std::atomic<int> found = 0;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { found += store.pixels(1).size() == sprite_bytes ? 1 : 0; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 8);
    EXPECT_EQ(loads, std::vector<uint32_t> { 0 });

    // An id is split into sheet id / 256 and entry id % 256. Id 256 is therefore entry 0 of sheet
    // 1, and 300 is entry 44 of it, both drawn; id 2 is an undrawn entry, and 301 lies past the
    // count of 300.
    const struct {
        uint16_t id;
        bool present;
    } cases[] = {
        { 1, true }, { 2, false }, { 255, true }, { 256, true }, { 300, true }, { 301, false }, { 256 + 44, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!store.pixels(c.id).empty(), c.present) << c.id;
        EXPECT_EQ(store.prepared(c.id) != nullptr, c.present) << c.id;
    }
    // Sheet 1 joins the list once, at id 256, the first id in the table that needs it. Neither the
    // later lookups nor the prepared forms load a sheet again.
    EXPECT_EQ(loads, (std::vector<uint32_t> { 0, 1 }));
}

// Two kinds of failure must end alike: a loader that returns an error, and one that returns a page
// of the wrong length. In both cases the sheet's sprites are absent and the other sheets still
// work.
TEST(SpriteStore, FailedSheetIsTriedOnceAndHasNoSprites)
{
    int loads = 0;
    const SpriteStore store(600, [&](uint32_t sheet) -> qm::content::ContentResult<qm::content::SpritePage> {
        ++loads;
        if (sheet == 1)
            return std::unexpected(qm::content::ContentError { "sprites/001.png", std::nullopt, "a sheet is 512×512, not 256×256" });
        if (sheet == 2)
            return qm::content::SpritePage { std::vector<uint8_t>(10), {} }; // Too short: refused.
        return page_with({ 1 });
    });
    // Ids 257 and 513 are entry 1 of sheets 1 and 2, the very entry a good page draws here, so
    // they are empty only because their sheets failed.
    EXPECT_TRUE(store.pixels(257).empty());
    EXPECT_TRUE(store.pixels(300).empty());
    EXPECT_TRUE(store.pixels(513).empty());
    EXPECT_FALSE(store.pixels(1).empty());
    // One load each for sheets 1, 2 and 0: the second lookup in sheet 1, id 300, must not try the
    // failed sheet again.
    EXPECT_EQ(loads, 3);
}

// Builds about the smallest folder that loads, with blank pictures of the right sizes, and opens
// it three times: with a sheet missing, complete, and with a font picture removed.
TEST(DrawingAssets, LoadsFontsSkinAndChecksSheets)
{
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "test-scratch" / "drawing-assets";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sprites");
    std::filesystem::create_directories(folder / "pictures");
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before the folder is opened.
    std::ofstream(folder / "items.kdl") << "";
    std::ofstream(folder / "appearances.kdl") << "";
    std::ofstream(folder / "client.kdl") << "signatures dat=1 spr=2 pic=3\nsprites 256\n";
    // A failed ASSERT inside this lambda returns from the lambda only; the test is marked as
    // failed but goes on.
    const auto write = [&](const std::string& name, const qm::content::Picture& picture) {
        const auto bytes = encode_png(picture);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(qm::content::write_file_replacing(folder / name, *bytes));
    };
    // A full font picture has 16 x 14 = 224 cells, enough for the characters 32 to 255.
    for (const FontRecord& record : font_records)
        write("pictures/" + std::string(record.name) + ".png", blank_picture(16 * record.cell_width, 14 * record.cell_height));
    write("pictures/skin.png", blank_picture(352, 272));
    write("pictures/background.png", blank_picture(4, 3));
    write("pictures/dither.png", blank_picture(4, 4));
    write("sprites/000.png", blank_picture(512, 512));

    // Opens the folder afresh at each call, so that files written or removed since the last call
    // are seen.
    const auto open = [&] {
        auto content = qm::content::open_content(folder);
        EXPECT_TRUE(content);
        return assets_load(std::make_shared<const qm::content::Content>(std::move(*content)));
    };
    // A count of 256 needs sheets 0 and 1.
    const auto missing = open();
    // Sheet 1 is needed for a single sprite here, id 256, since 256 / 256 = 1; its absence must
    // still stop the load.
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("sprites/001.png is missing"), std::string::npos) << missing.error().text();

    write("sprites/001.png", blank_picture(512, 512));
    const auto assets = open();
    ASSERT_TRUE(assets) << assets.error().text();
    EXPECT_EQ(assets->sprites.sprite_count(), 256);
    EXPECT_EQ(assets->default_font.number, 0);
    EXPECT_EQ(assets->default_font.cell_width, 16u); // "font-2".
    ASSERT_EQ(assets->fonts.size(), 4u);
    // Numbers start at 1 and places in the list at 0, so font 1 is checked against record 0 and
    // font 4 against record 3. The default font is held apart, under number 0.
    for (uint8_t number = 1; number <= 4; ++number) {
        EXPECT_EQ(font_by_number(*assets, number).number, number);
        EXPECT_EQ(font_by_number(*assets, number).spacing, font_records[number - 1u].spacing);
    }
    EXPECT_EQ(assets->skin.image().width, 352);
    EXPECT_TRUE(sprite_pixels(*assets, 1).empty()); // Transparent sprites are absent.

    std::filesystem::remove(folder / "pictures/font-3.png");
    const auto no_font = open();
    ASSERT_FALSE(no_font);
    EXPECT_NE(no_font.error().text().find("font-3.png"), std::string::npos);
}

namespace content = qm::content;

namespace {

// The content that the build writes with our generator.
std::filesystem::path generated_content()
{
    return std::filesystem::path(QM_BINARY_DIR) / "content";
}

// Gives an empty folder below test-scratch. Whatever an earlier run left is removed first, so old
// output cannot satisfy a check; two tests using one name would delete each other's files.
std::filesystem::path scratch_folder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "test-scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A copy of the generated content that a test may damage.
std::filesystem::path copy_of_content(const std::string& name)
{
    // The target does not exist yet, so the recursive copy creates it and puts the files directly
    // inside.
    const std::filesystem::path folder = scratch_folder(name) / "content";
    std::filesystem::copy(generated_content(), folder, std::filesystem::copy_options::recursive);
    return folder;
}

// Reads the bytes unchanged, which lets it serve for PNG files too. A file that cannot be opened
// gives an empty string rather than an error.
std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The ASSERTs end this helper only, so a caller carries on after a failed write, with the failure
// recorded.
void write_picture(const std::filesystem::path& path, const content::Picture& picture)
{
    const auto bytes = encode_png(picture);
    ASSERT_TRUE(bytes) << bytes.error().text();
    ASSERT_TRUE(content::write_file_replacing(path, *bytes));
}

struct CommandRun {
    // Stays -1 when the command could not be started, and is also -1 when it ended by a signal, so
    // a crash never passes for exit code 0.
    int exit_code = -1;
    std::string output;
};

// Runs the command in a shell, under the time limit that the helper adds, and collects its
// standard output. Error output is not part of the result unless the command itself ends in 2>&1.
CommandRun run(const std::string& command)
{
    CommandRun result;
    std::FILE* pipe = popen(qm::types::testing::with_time_limit(command).c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t count = 0;
    // The pipe is drained before pclose, which closes the reading end and then waits for the
    // command; closing it sooner would lose output.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps a path in single quotes so that the shell takes it as one argument, spaces included. The
// path must hold no single quote itself.
std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Looks for any pixel whose alpha is not 0. The area is not clipped, so it must lie within the
// picture; an empty area gives false. In a picture 352 wide, the alpha of pixel (5, 2) is at byte
// (2 * 352 + 5) * 4 + 3 = 2839.
bool has_visible_pixel(const content::Picture& picture, const Rect& area)
{
    for (int32_t y = area.y; y < area.y + area.h; ++y)
        for (int32_t x = area.x; x < area.x + area.w; ++x)
            if (picture.pixels[(size_t(y) * picture.width + size_t(x)) * 4 + 3] != 0)
                return true;
    return false;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would end only the helper and the test would run on without its content.
#define SKIP_WITHOUT_CONTENT()                                                                                         \
    do {                                                                                                               \
        if (!std::filesystem::exists(generated_content() / "manifest.kdl"))                                            \
            GTEST_SKIP() << "no generated content in " << generated_content();                                         \
    } while (false)

} // namespace

TEST(AssetsLoad, LoadsTheGeneratedContent)
{
    SKIP_WITHOUT_CONTENT();
    const auto assets = load_assets(generated_content());
    ASSERT_TRUE(assets) << assets.error().text();

    EXPECT_EQ(assets->default_font.number, 0);
    ASSERT_EQ(assets->fonts.size(), 4u);
    for (uint8_t number = 1; number <= 4; ++number)
        EXPECT_EQ(assets->fonts[number - 1u].number, number);
    // Every font draws every character from 33 to 255 but the no-break space.
    for (const Font* font : { &assets->default_font, &assets->fonts[0], &assets->fonts[1], &assets->fonts[2], &assets->fonts[3] }) {
        for (char32_t c = 33; c <= 255; ++c) {
            // A null glyph and a glyph without pixels mean different things: null is a character
            // with no cell in the picture, while the no-break space has a cell that is merely
            // blank.
            const Glyph* glyph = glyph_for(*font, c);
            ASSERT_NE(glyph, nullptr) << "font " << int(font->number) << " char " << uint32_t(c);
            EXPECT_EQ(glyph->pixels.empty(), c == 0xA0) << "font " << int(font->number) << " char " << uint32_t(c);
        }
    }
    // A space is as wide as a comma and not the empty cell's width.
    EXPECT_LT(text_width(assets->fonts[0], " "), int32_t(assets->fonts[0].cell_width));

    // Every skin piece but the two empty ones shows something.
    ASSERT_EQ(assets->skin.picture().width, 352u);
    ASSERT_EQ(assets->skin.picture().height, 272u);
    // The picture's size is asserted first because the pixel search below does no clipping. Pieces
    // 0 and 152 are left out since an empty rectangle can never show a pixel.
    for (size_t piece = 0; piece < skin_pieces.size(); ++piece) {
        if (piece != 0 && piece != 152) {
            EXPECT_TRUE(has_visible_pixel(assets->skin.picture(), skin_pieces[piece])) << "skin piece " << piece;
        }
    }

    EXPECT_GT(assets->background->width, 0);
    EXPECT_GT(assets->dither->width, 0u);
    ASSERT_TRUE(read_manifest(*assets));
}

// Checks that the generated tables offer the kinds of things the game view has to draw. Items are
// found by their properties and not by number, so they may be reordered freely; the outfit, the
// effect and the missiles are looked up by place.
TEST(AssetsLoad, GeneratedThingsHaveTheShapesTheGameViewNeeds)
{
    SKIP_WITHOUT_CONTENT();
    const auto assets = load_assets(generated_content());
    ASSERT_TRUE(assets) << assets.error().text();
    const content::AppearanceTable& table = assets->appearances;

    // Every sprite that an appearance names lies within the sprite count.
    for (const auto* list : { &table.items, &table.outfits, &table.effects, &table.missiles }) {
        for (const content::Appearance& appearance : *list) {
            for (const uint16_t id : appearance.sprites) {
                // The sprite store has no pixels for id 0 or for ids past the count, so such an id
                // would silently draw nothing.
                EXPECT_GE(id, 1);
                EXPECT_LE(id, assets->client_info.sprite_count);
            }
        }
    }

    // Counts the items that pass a test. Where the checks below use EXPECT_EQ, adding a second
    // item of that kind to the content means changing the number here; EXPECT_GE leaves room for
    // more.
    const auto items_with = [&](const std::function<bool(const content::Appearance&)>& test) {
        return std::count_if(table.items.begin(), table.items.end(), test);
    };
    EXPECT_GE(items_with([](const auto& a) { return a.ground; }), 5);
    EXPECT_GE(items_with([](const auto& a) { return a.not_walkable && a.block_projectile && a.stack_order == content::StackOrder::Bottom; }), 3);
    EXPECT_EQ(items_with([](const auto& a) { return a.width == 2 && a.height == 2; }), 1);
    EXPECT_EQ(items_with([](const auto& a) { return a.stackable && a.pattern_x * a.pattern_y == 8; }), 1);
    EXPECT_EQ(items_with([](const auto& a) { return a.fluid_container && a.pattern_x * a.pattern_y == 8; }), 1);
    EXPECT_EQ(items_with([](const auto& a) { return a.hangable && a.pattern_x == 3; }), 1);
    EXPECT_EQ(items_with([](const auto& a) { return a.hook_south; }), 1);
    EXPECT_EQ(items_with([](const auto& a) { return a.hook_east; }), 1);
    EXPECT_GE(items_with([](const auto& a) { return a.container; }), 1);
    EXPECT_EQ(items_with([](const auto& a) { return a.light_brightness > 0; }), 3); // Torch, street lamp, camp fire.
    EXPECT_EQ(items_with([](const auto& a) { return a.lying_corpse; }), 1);
    EXPECT_EQ(items_with([](const auto& a) { return a.translucent; }), 1);

    // The traveller: colour mask, four facings, two add-ons, walking frames.
    ASSERT_GE(table.outfits.size(), 2u);
    const content::Appearance& outfit = table.outfits[1];
    EXPECT_EQ(outfit.layers, 2);
    EXPECT_EQ(outfit.pattern_x, 4);
    EXPECT_EQ(outfit.pattern_y, 3);
    EXPECT_EQ(outfit.frames, 3);
    // The mask layer holds only the four part colours.
    const auto mask = sprite_pixels(*assets, outfit.sprites[1]);
    // An absent sprite would give no pixels, and the loop below would then pass without checking
    // anything.
    ASSERT_EQ(mask.size(), content::sprite_bytes);
    for (size_t i = 0; i < mask.size(); i += 4) {
        if (mask[i + 3] == 0)
            continue;
        // Counts the channels at full strength; together with the test that each channel is 0 or
        // 255, this leaves red, green, blue and yellow. Yellow (255, 255, 0) has two full channels
        // and no blue, so it passes; cyan (0, 255, 255) also has two but fails on its blue, and
        // black and white fail with none and three.
        const int parts = (mask[i] == 255) + (mask[i + 1] == 255) + (mask[i + 2] == 255);
        const bool zeros = (mask[i] == 0 || mask[i] == 255) && (mask[i + 1] == 0 || mask[i + 1] == 255) && (mask[i + 2] == 0 || mask[i + 2] == 255);
        EXPECT_TRUE(zeros && (parts == 1 || (parts == 2 && mask[i + 2] == 0))) << "mask pixel " << i / 4;
    }

    // The invisible creature's effect has frames 1 to 3; missiles have 3 x 3 directions.
    ASSERT_GE(table.effects.size(), 14u);
    // Frames count from 0, so having frames 1 to 3 takes at least four of them.
    EXPECT_GE(table.effects[13].frames, 4);
    ASSERT_GE(table.missiles.size(), 2u);
    for (size_t missile = 1; missile < table.missiles.size(); ++missile) {
        EXPECT_EQ(table.missiles[missile].pattern_x, 3);
        EXPECT_EQ(table.missiles[missile].pattern_y, 3);
    }
}

// Damages one thing per case in a fresh copy of the content and checks that the load fails with an
// error naming the damaged file.
TEST(AssetsLoad, DamagedCopiesGiveTheReadersErrors)
{
    SKIP_WITHOUT_CONTENT();
    struct Case {
        std::string name;
        // Receives the root of the copy, which it may change in any way.
        std::function<void(const std::filesystem::path&)> damage;
        std::string error; // Expected inside the error's text.
    };
    // The expected texts differ in how exact they are. A file that is missing or cannot be decoded
    // is named without a line, as in "items.kdl: ", while a parse error gives a place: the outfit
    // on the first line must be reported as "appearances.kdl:1:".
    const std::vector<Case> cases = {
        { "missing-sheet", [](const auto& folder) { std::filesystem::remove(folder / "sprites/000.png"); }, "sprites/000.png is missing" },
        { "missing-items", [](const auto& folder) { std::filesystem::remove(folder / "items.kdl"); }, "items.kdl: " },
        { "bad-item-line",
            [](const auto& folder) { write_text(folder / "items.kdl", read_text(folder / "items.kdl") + "item 9999 \"x\" {\n    colour 3\n}\n"); },
            "items.kdl:" },
        { "bad-appearances", [](const auto& folder) { write_text(folder / "appearances.kdl", "outfit 1 {\n}\n"); }, "appearances.kdl:1:" },
        { "bad-client", [](const auto& folder) { write_text(folder / "client.kdl", "sprites 12\n"); }, "client.kdl" },
        { "truncated-skin",
            [](const auto& folder) {
                // The file stays in place with half its bytes, so it is the decoding that must
                // fail and not the search for the file.
                const std::string bytes = read_text(folder / "pictures/skin.png");
                write_text(folder / "pictures/skin.png", bytes.substr(0, bytes.size() / 2));
            },
            "pictures/skin.png: " },
        { "small-skin", [](const auto& folder) { write_picture(folder / "pictures/skin.png", blank_picture(100, 80)); },
            "pictures/skin.png: a skin of 100x80, not at least 352x272" },
        { "missing-dither", [](const auto& folder) { std::filesystem::remove(folder / "pictures/dither.png"); }, "pictures/dither.png: " },
    };
    for (const Case& c : cases) {
        // The case's name becomes part of the folder's name, so names must differ from each other.
        const std::filesystem::path folder = copy_of_content("damaged-" + c.name);
        c.damage(folder);
        const auto assets = load_assets(folder);
        ASSERT_FALSE(assets) << c.name;
        EXPECT_NE(assets.error().text().find(c.error), std::string::npos) << c.name << ": " << assets.error().text();
    }
}

TEST(AssetsLoad, AFontPictureWithFewerCellsLoadsAndItsMissingGlyphsDrawNothing)
{
    SKIP_WITHOUT_CONTENT();
    const std::filesystem::path folder = copy_of_content("small-font");
    // 16 x 7 cells of 8 x 8: the characters 32 to 143, each cell filled.
    qm::content::Picture picture = blank_picture(128, 56);
    // Sets the red and alpha bytes of every pixel, which makes each cell a solid red block and
    // leaves no glyph empty.
    for (size_t pixel = 0; pixel < picture.pixels.size(); pixel += 4)
        picture.pixels[pixel] = picture.pixels[pixel + 3] = 255;
    write_picture(folder / "pictures/font-3.png", picture);
    const auto assets = load_assets(folder);
    ASSERT_TRUE(assets) << assets.error().text();
    // Place 2 in the list is font number 3, the one whose picture was replaced. With cells
    // starting at character 32, 'A' (65) is cell 33 of the 112, while U+00E9 (233) would be cell
    // 201 and has none.
    const Font& font = assets->fonts.at(2);
    ASSERT_EQ(font.glyphs.size(), 112u);
    EXPECT_NE(glyph_for(font, U'A'), nullptr);
    EXPECT_EQ(glyph_for(font, U'\u00E9'), nullptr);
    // A character without a cell takes no room beyond the spacing.
    EXPECT_EQ(text_width(font, "\xC3\xA9"), font.spacing);
    // The string is written in two parts because a hex escape takes every hex digit that follows:
    // in one literal, the last A would be read as part of \xA9.
    EXPECT_EQ(text_width(font, "A\xC3\xA9" "A"), 2 * text_width(font, "A") + font.spacing);
}

TEST(AssetsLoad, ABrokenSheetIsReportedOnceWhenFirstNeeded)
{
    SKIP_WITHOUT_CONTENT();
    const std::filesystem::path folder = copy_of_content("truncated-sheet");
    const std::string bytes = read_text(folder / "sprites/000.png");
    // Cuts the end off the sheet but leaves the file in place, so that the load, which looks only
    // for its presence, still succeeds.
    write_text(folder / "sprites/000.png", bytes.substr(0, bytes.size() - 200));
    const auto assets = load_assets(folder);
    ASSERT_TRUE(assets) << assets.error().text(); // Only the sheet's presence is checked at start.

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(sprite_pixels(*assets, 1).empty());
    // The second lookup falls in the same sheet and must give nothing without adding to the
    // captured output.
    EXPECT_TRUE(sprite_pixels(*assets, 2).empty());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("sprites/000.png: "), std::string::npos) << errors;
    // Counts line ends: exactly one means one report of one line for the two lookups.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// Follows the manifest from its text to its identity: it is parsed, written out again, compared
// byte for byte, and checked against the real digests of the files it lists.
TEST(AssetsLoad, ReadManifestGivesTheIdentityOrNone)
{
    SKIP_WITHOUT_CONTENT();
    const auto assets = load_assets(generated_content());
    ASSERT_TRUE(assets) << assets.error().text();
    const auto source = content::read_content_text(*assets->content, "manifest.kdl");
    ASSERT_TRUE(source);
    const auto manifest = content::parse_manifest(*source);
    ASSERT_TRUE(manifest);
    // The generated manifest is already in canonical form, with true digests.
    EXPECT_EQ(content::format_manifest(*manifest), read_text(generated_content() / "manifest.kdl"));
    for (const auto& [path, digest] : manifest->files)
        EXPECT_EQ(digest, content::blake3(read_text(generated_content() / path))) << path;
    EXPECT_EQ(read_manifest(*assets), content::manifest_identity(*manifest));

    // Drawing does not depend on the manifest. With the file removed, or with a line whose digest
    // is only two hex digits long, the assets still load and only the identity is absent.
    for (const std::string damage : { "remove", "bad-line" }) {
        const std::filesystem::path folder = copy_of_content("manifest-" + damage);
        if (damage == "remove")
            std::filesystem::remove(folder / "manifest.kdl");
        else
            write_text(folder / "manifest.kdl", read_text(folder / "manifest.kdl") + "file \"x\" blake3=\"12\"\n");
        const auto damaged = load_assets(folder);
        ASSERT_TRUE(damaged) << damaged.error().text();
        EXPECT_FALSE(read_manifest(*damaged)) << damage;
    }
}

// Packs the folder into a single file and compares what the tool says of both, so the identity
// must not depend on how the content is stored.
TEST(GeneratedContent, ContentInfoOfTheFolderAndItsPackAgree)
{
    SKIP_WITHOUT_CONTENT();
    const std::filesystem::path folder = scratch_folder("content-info");
    const std::string qmtool = QM_QMTOOL;
    const CommandRun of_folder = run(qmtool + " content-info " + quoted(generated_content()));
    ASSERT_EQ(of_folder.exit_code, 0) << of_folder.output;
    ASSERT_EQ(run(qmtool + " pack " + quoted(generated_content()) + " " + quoted(folder / "quillmere.dat")).exit_code, 0);
    const CommandRun of_pack = run(qmtool + " content-info " + quoted(folder / "quillmere.dat"));
    ASSERT_EQ(of_pack.exit_code, 0) << of_pack.output;
    EXPECT_EQ(of_folder.output, of_pack.output);
    EXPECT_TRUE(of_folder.output.starts_with("identity: ")) << of_folder.output;

    // The pack loads as the folder does.
    auto pack = content::open_content(folder / "quillmere.dat");
    // Checked before the pack is moved from, since the result holds no content to move when
    // opening failed.
    ASSERT_TRUE(pack);
    const auto assets = assets_load(std::make_shared<const content::Content>(std::move(*pack)));
    ASSERT_TRUE(assets) << assets.error().text();
    EXPECT_FALSE(sprite_pixels(*assets, 1).empty());

    // A bad manifest line is reported with its place.
    const std::filesystem::path damaged = copy_of_content("content-info-damaged");
    write_text(damaged / "manifest.kdl", "schema 1\nfile \"items.kdl\" blake3=\"zz\"\n");
    // The bad digest stands on the second line, hence the place 2 below. The 2>&1 brings error
    // output into the text that is searched, as only standard output is collected otherwise.
    const CommandRun bad = run(qmtool + " content-info " + quoted(damaged) + " 2>&1");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.output.find("manifest.kdl:2:"), std::string::npos) << bad.output;
}

// Runs the generator a second time into an empty place and compares every file with the build's
// own. Anything in the output that varies between runs, such as a time or an unordered listing,
// would fail here.
TEST(GeneratedContent, TheGeneratorWritesTheSameBytesEveryRun)
{
    SKIP_WITHOUT_CONTENT();
    const std::filesystem::path folder = scratch_folder("generator") / "content";
    const std::filesystem::path generator = std::filesystem::path(QM_BINARY_DIR) / "bin" / "make-content";
    ASSERT_EQ(run(quoted(generator) + " " + quoted(folder)).exit_code, 0);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(generated_content())) {
        if (!entry.is_regular_file())
            continue;
        const std::filesystem::path relative = entry.path().lexically_relative(generated_content());
        // A file that the new run did not write reads as empty text and so shows up as a
        // difference.
        EXPECT_EQ(read_text(entry.path()), read_text(folder / relative)) << relative;
        ++files;
    }
    // Guards against a loop that compared too little, and has to be raised when the content gains
    // a file.
    EXPECT_EQ(files, 14u); // Three sprite sheets since the map view's creatures.
}

// Encodes one batch with and without the dictionary. The first must be smaller, and must decode to
// the same messages with the dictionary it was made with.
TEST(GeneratedContent, TheWireDictionaryShrinksServerFrames)
{
    SKIP_WITHOUT_CONTENT();
    const std::string bytes = read_text(generated_content() / "wire.dict");
    ASSERT_GT(bytes.size(), 1024u);
    EXPECT_EQ(ZSTD_getDictID_fromDict(bytes.data(), bytes.size()) != 0, true); // A trained dictionary, not raw bytes.
    const auto dictionary = qm::protocol::new_dictionary(std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // A step of the player with a few things around, as a server sends it.
    using namespace qm::protocol;
    std::vector<ServerMessage> batch;
    server::MapSlice slice;
    slice.side = Facing::East;
    slice.position = { 1001, 1000, 7 };
    // Fills the slice with fourteen one-item tiles whose ids repeat as 100, 101, 102.
    for (uint16_t k = 0; k < 14; ++k)
        push_map_tile(slice.tiles, { ItemThing { uint16_t(100 + k % 3), 0 } });
    batch.push_back(server::CreatureMove { { 1000, 1000, 7 }, 1, { 1001, 1000, 7 } });
    batch.push_back(std::move(slice));
    batch.push_back(server::MagicEffect { { 1003, 1001, 7 }, 3 });
    const Bytes with = encode_frame(batch, {}, dictionary.get());
    const Bytes without = encode_frame(batch, {}, nullptr);
    EXPECT_LT(with.size(), without.size());
    const auto decoded = decode_frame(with, dictionary.get());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, batch);
}

// Renders a fixed scene through the command-line tool and compares a digest of the decoded pixels,
// so a single changed pixel anywhere in the frame fails the test.
TEST(GeneratedContent, SampleFrameDrawsAsBefore)
{
    SKIP_WITHOUT_CONTENT();
    const std::filesystem::path folder = scratch_folder("sample-frame");
    const std::string command = std::string(QM_QMTOOL) + " render --content " + quoted(generated_content()) + " "
        + quoted(std::filesystem::path(QM_TEST_INPUTS) / "sample-frame.txt") + " " + quoted(folder / "sample.png") + " 2>&1";
    const CommandRun drawn = run(command);
    ASSERT_EQ(drawn.exit_code, 0) << drawn.output;
    const auto png = content::read_file_bytes(folder / "sample.png");
    ASSERT_TRUE(png);
    const auto picture = content::decode_png("sample.png", *png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 640u);
    EXPECT_EQ(picture->height, 400u);
    // The digest of the pixels (not of the PNG bytes, which depend on the
    // encoder's version). A change here means the content or the renderer
    // draws differently: look at the picture before taking the new value.
    EXPECT_EQ(content::hex_text(content::blake3(picture->pixels)), "ccc08d3c5bbc14766db1fee62a30e517ee6ddf6cf7e85cd2b4322adc2a5bc136");
}

namespace {

// The glyph's white pixels (the letter itself, not an outline), by row and column.
std::set<std::pair<int32_t, int32_t>> letter_pixels(const Glyph& glyph)
{
    std::set<std::pair<int32_t, int32_t>> pixels;
    // Each pixel is stored as (row, column), so the set is ordered by row first; the descender
    // check relies on this to find the lowest row at the end.
    for (const GlyphPixel& pixel : glyph.pixels)
        if (pixel.red == 255)
            pixels.insert({ pixel.y, pixel.x });
    return pixels;
}

// How many separate marks the pixels make, diagonal neighbours joined.
int mark_count(std::set<std::pair<int32_t, int32_t>> pixels)
{
    int marks = 0;
    // Takes any remaining pixel as a new mark and removes everything connected to it. The pixels
    // (0, 0), (1, 1) and (0, 3) make two marks: the first two touch at a corner, while the third
    // is two columns from its nearest neighbour.
    while (!pixels.empty()) {
        ++marks;
        std::vector<std::pair<int32_t, int32_t>> open { *pixels.begin() };
        pixels.erase(pixels.begin());
        while (!open.empty()) {
            const auto [y, x] = open.back();
            open.pop_back();
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (pixels.erase({ y + dy, x + dx }) > 0)
                        open.push_back({ y + dy, x + dx });
        }
    }
    return marks;
}

} // namespace

TEST(GeneratedContent, FontsKeepAccentsDiaeresesAndDescenders)
{
    SKIP_WITHOUT_CONTENT();
    const auto assets = load_assets(generated_content());
    ASSERT_TRUE(assets) << assets.error().text();
    for (const Font& font : assets->fonts) {
        SCOPED_TRACE(fmt::format("font {}", font.number));
        // A missing glyph is recorded as a failure and gives an empty set, so the remaining
        // letters are still checked.
        const auto letter = [&](char32_t c) {
            const Glyph* glyph = glyph_for(font, c);
            EXPECT_NE(glyph, nullptr) << uint32_t(c);
            return glyph ? letter_pixels(*glyph) : std::set<std::pair<int32_t, int32_t>> {};
        };
        // An accented letter is never drawn as its bare base letter.
        for (const auto& [accented, base] : { std::pair { U'\u00C4', U'A' }, { U'\u00C9', U'E' }, { U'\u00D6', U'O' },
                 { U'\u00DC', U'U' }, { U'\u00C5', U'A' }, { U'\u00D1', U'N' }, { U'\u00FC', U'u' }, { U'\u00E9', U'e' } })
            EXPECT_NE(letter(accented), letter(base)) << uint32_t(accented);
        // A diaeresis is two dots apart from the letter: three marks at least.
        for (const char32_t c : { U'\u00E4', U'\u00F6', U'\u00FC', U'\u00EB', U'\u00EF', U'\u00FF', U'\u00C4', U'\u00D6', U'\u00DC' })
            EXPECT_GE(mark_count(letter(c)), 3) << uint32_t(c);
        // A descender ends in its closing stroke, one unbroken run.
        for (const char32_t c : { U'g', U'j', U'y', U'p', U'q' }) {
            const auto pixels = letter(c);
            // Needed before the next line, as an empty set has no last element.
            ASSERT_FALSE(pixels.empty());
            const int32_t lowest = pixels.rbegin()->first;
            std::vector<int32_t> columns;
            for (const auto& [y, x] : pixels)
                if (y == lowest)
                    columns.push_back(x);
            // The columns arrive in rising order, so the run is unbroken when its span equals its
            // count. Columns 3, 4, 5 give 5 - 3 + 1 = 3 for three pixels; columns 3 and 5 also
            // span 3 but are only two.
            EXPECT_EQ(columns.back() - columns.front() + 1, int32_t(columns.size())) << char(c);
            // These three letters must end in a stroke at least two pixels wide, while p and q may
            // end in a stem of a single pixel.
            if (c == U'g' || c == U'j' || c == U'y') {
                EXPECT_GE(columns.size(), 2u) << char(c);
            }
        }
    }
}

TEST(GeneratedContent, FloorButtonsCarryArrowsWithAStem)
{
    SKIP_WITHOUT_CONTENT();
    const auto assets = load_assets(generated_content());
    ASSERT_TRUE(assets) << assets.error().text();
    const qm::content::Picture& skin = assets->skin.picture();
    // The light ink of the button's symbol; the face around it is darker.
    const auto ink_widths = [&](uint64_t piece) {
        // Gives the number of light pixels in each row of the piece, from the top. Rows without
        // any are left out, so the list begins and ends with the symbol itself.
        const Rect r = skin_pieces[piece];
        std::vector<int32_t> widths;
        for (int32_t y = r.y; y < r.y + r.h; ++y) {
            int32_t width = 0;
            for (int32_t x = r.x; x < r.x + r.w; ++x) {
                const uint8_t* pixel = &skin.pixels[(size_t(y) * skin.width + size_t(x)) * 4];
                width += pixel[0] >= 200 && pixel[1] >= 200 && pixel[2] >= 200 ? 1 : 0;
            }
            if (width > 0)
                widths.push_back(width);
        }
        return widths;
    };
    for (const uint64_t piece : { 70, 71, 72, 73 }) {
        SCOPED_TRACE(fmt::format("piece {}", piece));
        std::vector<int32_t> widths = ink_widths(piece);
        // Turns the rows of pieces 72 and 73 over, so that for all four the arrow's point comes
        // first and the same checks apply.
        if (piece >= 72)
            std::reverse(widths.begin(), widths.end());
        // The iterator steps below need rows to stand on, and a shorter symbol could not show a
        // point, a head and a stem.
        ASSERT_GE(widths.size(), 5u);
        // From the point the head widens row by row; below its widest row
        // the stem is broad, so that the sign is no plus.
        const auto widest = std::max_element(widths.begin(), widths.end());
        // The first of several equally wide rows counts as the widest. Widths of 1, 3, 5, 3, 3
        // pass: 3 > 1 and 5 > 3 up to the widest row, and then two stem rows of 3.
        for (auto row = widths.begin() + 1; row <= widest; ++row)
            EXPECT_GT(*row, *(row - 1));
        // The widest row is counted too, so a distance of 3 to the end leaves at least two rows
        // for the stem.
        ASSERT_GE(widths.end() - widest, 3);
        for (auto row = widest + 1; row != widths.end(); ++row)
            EXPECT_GE(*row, 3);
    }
}
