#pragma once
// What the drawing code needs of the game content: the fonts, the sprites
// and the skin.
//
// This is the part of the assets that the painter and the CPU renderer
// read. The loader of the content fills it (the fonts and the skin at
// start-up; a `SpriteStore` whose loader reads one sprite sheet the first
// time one of its sprites is drawn). Sprite sheets and the skin `Image`
// are built under once-only guards, so the first use from any thread
// builds them once and other threads wait for the result; afterwards
// everything here is read-only and shared.

#include "content/format/pictures.h"
#include "render/font.h"
#include "render/surface.h"
#include "content/store.h"
#include "types/error.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qm::render {

using content::sprite_bytes;
inline constexpr uint32_t sprites_per_sheet = uint32_t(content::sprites_per_page);

// A sprite prepared for fast copies: which pixels are drawn, and their
// colour without alpha so that runs can be copied as blocks.
struct PreparedSprite {
    std::array<uint32_t, 32> row_mask {}; // Bit k of row r: pixel (k, r) has alpha not 0.
    std::array<uint8_t, 32 * 32 * 3> rgb {}; // The pixels' red, green, blue, rows from the top.
};

PreparedSprite prepare_sprite(std::span<const uint8_t, sprite_bytes> rgba);

// The sprites of the content, sheet by sheet on first use. A sheet that
// fails to load is reported once on standard error and its sprites are
// absent from then on.
class SpriteStore {
public:
    using SheetLoader = std::function<content::ContentResult<content::SpritePage>(uint32_t sheet)>;

    SpriteStore() = default;
    // Sprites 1 to `sprite_count`, in sprite_count / 256 + 1 sheets.
    SpriteStore(uint16_t sprite_count, SheetLoader);

    uint16_t sprite_count() const { return m_sprite_count; }

    // The sprite's 4096 RGBA bytes; empty for id 0, ids past the count,
    // sprites without a coloured pixel and sprites of a failed sheet.
    std::span<const uint8_t> pixels(uint16_t id) const;

    // The same sprite prepared for copies, or null where `pixels` is empty.
    const PreparedSprite* prepared(uint16_t id) const;

private:
    struct Page {
        std::once_flag once;
        bool loaded = false;
        content::SpritePage sheet;
        std::vector<PreparedSprite> prepared;
    };

    const Page* page_of(uint16_t id) const;

    uint16_t m_sprite_count = 0;
    SheetLoader m_loader;
    std::vector<std::unique_ptr<Page>> m_pages;
};

// The skin picture and its `Image`, built on first use.
class SkinPicture {
public:
    SkinPicture() = default;
    explicit SkinPicture(content::Picture);

    const content::Picture& picture() const { return *m_picture; }
    const Image& image() const;

private:
    struct Lazy {
        std::once_flag once;
        Image image;
    };

    std::shared_ptr<const content::Picture> m_picture = std::make_shared<const content::Picture>();
    std::unique_ptr<Lazy> m_lazy = std::make_unique<Lazy>();
};

struct Assets {
    Font default_font;       // "font-2" again, number 0.
    std::vector<Font> fonts; // "font-1" to "font-4", numbers 1 to 4 at indices 0 to 3.
    SpriteStore sprites;     // The sprite sheets, loaded on first use.
    SkinPicture skin;        // The skin picture; at least 352 x 272 in real content.
};

// Font number 0 is the default font, n >= 1 the font at index n - 1; a
// number past the fonts is a programming error.
const Font& font_by_number(const Assets&, uint8_t number);

std::span<const uint8_t> sprite_pixels(const Assets&, uint16_t id);

// The sprite sheet file of a sheet number: "sprites/{:03}.png".
std::string sprite_sheet_path(uint32_t sheet);

// Loads the drawing assets from the content: the sprite count from
// "client.kdl", the fonts and the skin from "pictures/", and a sprite
// store that reads each sheet on first use. Every file is checked here
// except the sheets, which are only checked to exist.
// FIXME: the full assets (object types, appearances, background, dither)
// load beside these once their loader exists.
[[nodiscard]] content::ContentResult<Assets> load_drawing_assets(std::shared_ptr<const content::Content>);

} // namespace qm::render
