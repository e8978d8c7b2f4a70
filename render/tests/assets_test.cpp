#include "render/assets.h"

#include "content/files.h"
#include "render/png_file.h"
#include "render/tests/synthetic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace qm::render;
using namespace qm::render::testing;

namespace {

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
    std::vector<uint32_t> loads;
    std::mutex mutex;
    const SpriteStore store(300, [&](uint32_t sheet) -> qm::content::ContentResult<qm::content::SpritePage> {
        std::lock_guard lock(mutex);
        loads.push_back(sheet);
        return page_with({ 0, 1, 44, 255 });
    });
    EXPECT_TRUE(store.pixels(0).empty()); // Id 0 touches no sheet.
    EXPECT_TRUE(loads.empty());

    std::vector<std::thread> threads;
    std::atomic<int> found = 0;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { found += store.pixels(1).size() == sprite_bytes ? 1 : 0; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 8);
    EXPECT_EQ(loads, std::vector<uint32_t> { 0 });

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
    EXPECT_EQ(loads, (std::vector<uint32_t> { 0, 1 }));
}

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
    EXPECT_TRUE(store.pixels(257).empty());
    EXPECT_TRUE(store.pixels(300).empty());
    EXPECT_TRUE(store.pixels(513).empty());
    EXPECT_FALSE(store.pixels(1).empty());
    EXPECT_EQ(loads, 3);
}

TEST(DrawingAssets, LoadsFontsSkinAndChecksSheets)
{
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "test-scratch" / "drawing-assets";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sprites");
    std::filesystem::create_directories(folder / "pictures");
    std::ofstream(folder / "client.kdl") << "signatures dat=1 spr=2 pic=3\nsprites 256\n";
    const auto write = [&](const std::string& name, const qm::content::Picture& picture) {
        const auto bytes = encode_png(picture);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(qm::content::write_file_replacing(folder / name, *bytes));
    };
    for (const FontRecord& record : font_records)
        write("pictures/" + std::string(record.name) + ".png", blank_picture(16 * record.cell_width, 14 * record.cell_height));
    write("pictures/skin.png", blank_picture(352, 272));
    write("sprites/000.png", blank_picture(512, 512));

    const auto open = [&] {
        auto content = qm::content::open_content(folder);
        EXPECT_TRUE(content);
        return load_drawing_assets(std::make_shared<const qm::content::Content>(std::move(*content)));
    };
    // A count of 256 needs sheets 0 and 1.
    const auto missing = open();
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().name.find("sprites/001.png"), std::string::npos);

    write("sprites/001.png", blank_picture(512, 512));
    const auto assets = open();
    ASSERT_TRUE(assets) << qm::content::describe_content_error(assets.error());
    EXPECT_EQ(assets->sprites.sprite_count(), 256);
    EXPECT_EQ(assets->default_font.number, 0);
    EXPECT_EQ(assets->default_font.cell_width, 16u); // "font-2".
    ASSERT_EQ(assets->fonts.size(), 4u);
    for (uint8_t number = 1; number <= 4; ++number) {
        EXPECT_EQ(font_by_number(*assets, number).number, number);
        EXPECT_EQ(font_by_number(*assets, number).spacing, font_records[number - 1u].spacing);
    }
    EXPECT_EQ(assets->skin.image().width, 352);
    EXPECT_TRUE(sprite_pixels(*assets, 1).empty()); // Transparent sprites are absent.

    std::filesystem::remove(folder / "pictures/font-3.png");
    const auto no_font = open();
    ASSERT_FALSE(no_font);
    EXPECT_NE(no_font.error().name.find("font-3.png"), std::string::npos);
}
