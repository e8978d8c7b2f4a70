#pragma once
// What the drawing code needs of the game content: the object types and
// appearances, the client information, the fonts, the sprites and the
// background, skin and dither pictures.
//
// `assets_load` reads everything at start-up except the sprite sheets, of
// which it only checks that they are there: a `SpriteStore` reads and cuts
// one sheet the first time one of its sprites is drawn. Sprite sheets and
// the skin `Image` are built under once-only guards, so the first use from
// any thread builds them once and other threads wait for the result;
// afterwards everything here is read-only and shared by the game screen,
// the painter, both renderers and the icon cache.

#include "content/appearance.h"
#include "content/format/manifest.h"
#include "content/format/pictures.h"
#include "content/objects.h"
#include "render/font.h"
#include "render/surface.h"
#include "content/store.h"
#include "types/error.h"

#include <array>
#include <cstdint>
#include <filesystem>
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
    content::ObjectTypeTable object_types;  // "items.kdl", by object-type number.
    content::AppearanceTable appearances;   // Items' appearances and those of "appearances.kdl", by number.
    content::ClientInfo client_info;        // "client.kdl": signatures and the sprite count.
    Font default_font;                      // "font-2" again, number 0.
    std::vector<Font> fonts;                // "font-1" to "font-4", numbers 1 to 4 at indices 0 to 3.
    SpriteStore sprites;                    // The sprite sheets, loaded on first use.
    std::shared_ptr<const RgbSurface> background = std::make_shared<const RgbSurface>(); // The login screen's picture, opaque.
    SkinPicture skin;                       // The skin picture; at least 352 x 272 in real content.
    std::shared_ptr<const content::Picture> dither = std::make_shared<const content::Picture>(); // The dither pattern.
    std::shared_ptr<const content::Content> content; // Kept for the sprite sheets and the manifest; null in tests.
};

// The characters 32 to 255 that a whole font picture holds cells for.
inline constexpr uint32_t font_glyph_count = 224;

// Font number 0 is the default font, n >= 1 the font at index n - 1; a
// number past the fonts is a programming error.
const Font& font_by_number(const Assets&, uint8_t number);

std::span<const uint8_t> sprite_pixels(const Assets&, uint16_t id);

// The sprite sheet file of a sheet number: "sprites/{:03}.png".
std::string sprite_sheet_path(uint32_t sheet);

// Loads the assets from the content, in this order: "items.kdl",
// "appearances.kdl", "client.kdl", the default font, the four fonts, the
// presence of every sprite sheet (0 to sprite count / 256), then the
// background, skin and dither pictures. The first failure ends it. A
// reader's content error keeps its usual text ("name:line:column: message"
// or "name: message"); a missing sheet is "{label} is missing". Pictures
// too small for what is cut from them (a font without a cell for every
// character 32 to 255, a skin smaller than 352 x 272) are refused here, so
// that drawing never reads outside a picture.
[[nodiscard]] Result<Assets> assets_load(std::shared_ptr<const content::Content>);

// Opens the content in `folder` and loads its assets, as every program that
// draws begins. A content that does not open fails with the text of
// `content::describe_content_error`.
[[nodiscard]] Result<Assets> load_assets(const std::filesystem::path& folder);

// The content identity from "manifest.kdl": the BLAKE3 digest of the
// manifest's canonical text. None when the file is missing, is not UTF-8
// or does not parse, or when the assets hold no content.
std::optional<content::ContentIdentity> read_manifest(const Assets&);

} // namespace qm::render
