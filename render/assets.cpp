/*
 * Reads the content's tables, fonts and pictures into one `Assets` at start-up, and leaves sprite
 * sheets and the skin's `Image` to their first use. `load_assets` opens a folder for
 * `assets_load`, which gives the `SpriteStore` a loader that shares ownership of the content. When
 * a sprite is asked for, `page_of` finds its sheet and loads it if needed, then `pixels` or
 * `prepared` picks the cell. A start-up failure is returned as an `Error`, while a sheet that
 * fails later only leaves its sprites absent.
 */
#include "render/assets.h"

#include "render/painter.h"
#include "render/skin_atlas.h"
#include "types/panic.h"

#include <atomic>
#include <cstdio>

#include <fmt/format.h>

namespace qm::render {

PreparedSprite prepare_sprite(std::span<const uint8_t, sprite_bytes> rgba)
{
    PreparedSprite sprite;
    for (size_t i = 0; i < 32 * 32; ++i) {
        // Pixel 37 is column 5 of row 1: its alpha at byte 151 decides bit 5 of `row_mask[1]`, and
        // its colour goes to bytes 111 to 113 of `rgb`. Partial alpha counts as drawn.
        if (rgba[i * 4 + 3] != 0)
            sprite.row_mask[i / 32] |= 1u << (i % 32);
        sprite.rgb[i * 3 + 0] = rgba[i * 4 + 0];
        sprite.rgb[i * 3 + 1] = rgba[i * 4 + 1];
        sprite.rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return sprite;
}

SpriteStore::SpriteStore(uint16_t sprite_count, SheetLoader loader)
    : m_sprite_count(sprite_count)
    , m_loader(std::move(loader))
{
    // Ids start at 1 but index cells directly, so cell 0 of sheet 0 goes unused and the last id
    // can need one more page: 1000 sprites take 4 pages, 256 take 2.
    const size_t pages = sprite_count / sprites_per_sheet + 1;
    m_pages.reserve(pages);
    // Each page has its own allocation because a once_flag cannot move, while the store itself is
    // moved into `Assets`.
    for (size_t i = 0; i < pages; ++i)
        m_pages.push_back(std::make_unique<Page>());
}

const SpriteStore::Page* SpriteStore::page_of(uint16_t id) const
{
    if (id == 0 || id > m_sprite_count)
        return nullptr;
    const uint32_t index = id / sprites_per_sheet;
    // A store that was moved from keeps its count but has no pages, so the id check alone does not
    // protect the index.
    if (index >= m_pages.size())
        return nullptr;
    Page& page = *m_pages[index];
    // Once the sheet is loaded only its flag is read. A frame asks for a
    // page once for every sprite it draws, on every drawing thread, and
    // std::call_once writes thread-local state on every call: cache lines
    // that other drawing threads may be reading.
    const std::atomic_ref<bool> loaded(page.loaded);
    if (!loaded.load(std::memory_order_acquire)) {
        std::call_once(page.once, [&] {
            if (!m_loader)
                return;
            content::ContentResult<content::SpritePage> sheet = m_loader(index);
            if (!sheet) {
                std::fprintf(stderr, "%s\n", content::describe_content_error(sheet.error()).c_str());
                return;
            }
            // Checked before anything is kept: the loop below makes fixed-size spans from raw
            // offsets and would read past a shorter buffer.
            if (sheet->pixels.size() != sprites_per_sheet * sprite_bytes) {
                std::fprintf(stderr, "sprite sheet %u: %zu bytes, not %zu\n", index, sheet->pixels.size(),
                    sprites_per_sheet * sprite_bytes);
                return;
            }
            page.sheet = std::move(*sheet);
            page.prepared.resize(sprites_per_sheet);
            for (uint32_t i = 0; i < sprites_per_sheet; ++i)
                if (page.sheet.not_empty[i])
                    page.prepared[i] = prepare_sprite(std::span<const uint8_t, sprite_bytes>(
                        page.sheet.pixels.data() + i * sprite_bytes, sprite_bytes));
            // Must come last: the release store publishes the finished sheet and its prepared
            // sprites to threads whose acquire load sees true and which then skip call_once.
            loaded.store(true, std::memory_order_release);
        });
        // A failed load still returns normally from call_once, which spends the flag: later
        // requests end here with null, without another try or message.
        if (!loaded.load(std::memory_order_acquire))
            return nullptr;
    }
    return page.sheet.not_empty[id % sprites_per_sheet] ? &page : nullptr;
}

std::span<const uint8_t> SpriteStore::pixels(uint16_t id) const
{
    const Page* page = page_of(id);
    if (!page)
        return {};
    // Id 257 is cell 1 of sheet 1, so its bytes start at offset 4096. The span views the page's
    // own storage and must not outlive it.
    return std::span<const uint8_t>(page->sheet.pixels).subspan(id % sprites_per_sheet * sprite_bytes, sprite_bytes);
}

const PreparedSprite* SpriteStore::prepared(uint16_t id) const
{
    const Page* page = page_of(id);
    return page ? &page->prepared[id % sprites_per_sheet] : nullptr;
}

SkinPicture::SkinPicture(content::Picture picture)
    : m_picture(std::make_shared<const content::Picture>(std::move(picture)))
{
}

const Image& SkinPicture::image() const
{
    // `Lazy` is held by pointer, so this const method can fill it and its once_flag does not stop
    // a `SkinPicture` from being moved.
    std::call_once(m_lazy->once, [&] { m_lazy->image = image_from_picture(*m_picture); });
    return m_lazy->image;
}

const Font& font_by_number(const Assets& assets, uint8_t number)
{
    if (number == 0)
        return assets.default_font;
    QM_CHECK(number <= assets.fonts.size());
    return assets.fonts[number - 1u];
}

std::span<const uint8_t> sprite_pixels(const Assets& assets, uint16_t id)
{
    return assets.sprites.pixels(id);
}

std::string sprite_sheet_path(uint32_t sheet)
{
    return fmt::format("sprites/{:03}.png", sheet);
}

namespace {

// A content error as the start-up shows it, in the content's own words.
Error content_failure(const content::ContentError& error)
{
    return Error { content::describe_content_error(error), {} };
}

// Swaps the content error type for `Error`, so that `assets_load` can chain content readers and
// its own checks under one result type.
template<typename T>
Result<T> from_content(content::ContentResult<T> result)
{
    if (!result)
        return std::unexpected(content_failure(result.error()));
    return std::move(*result);
}

} // namespace

Result<Assets> assets_load(std::shared_ptr<const content::Content> content)
{
    Assets assets;
    assets.content = content;

    TRY_ASSIGN(const content::Source items_source, from_content(content::read_content_text(*content, "items.kdl")));
    TRY_ASSIGN(assets.object_types, from_content(content::parse_items(items_source)));
    TRY_ASSIGN(const content::Source appearances_source, from_content(content::read_content_text(*content, "appearances.kdl")));
    TRY_ASSIGN(const content::AppearanceSet appearance_set, from_content(content::parse_appearances(appearances_source)));
    assets.appearances = content::collect_appearances(assets.object_types, appearance_set);
    TRY_ASSIGN(const content::Source client_source, from_content(content::read_content_text(*content, "client.kdl")));
    TRY_ASSIGN(assets.client_info, from_content(content::parse_client_info(client_source)));

    // The default font is the picture of one of the four: it is decoded
    // once and copied.
    TRY_ASSIGN(assets.default_font, from_content(load_font_picture(*content, font_records[default_font_record], 0)));
    for (size_t i = 0; i < font_records.size(); ++i) {
        // The copy changes only the number, from 0 to the position plus 1 that `font_by_number`
        // relies on.
        if (i == default_font_record) {
            Font font = assets.default_font;
            font.number = uint8_t(i + 1);
            assets.fonts.push_back(std::move(font));
            continue;
        }
        TRY_ASSIGN(Font font, from_content(load_font_picture(*content, font_records[i], uint8_t(i + 1))));
        assets.fonts.push_back(std::move(font));
    }

    // Only the sheets' presence is checked now; each is decoded when one of
    // its sprites is first drawn.
    for (uint32_t sheet = 0; sheet <= assets.client_info.sprite_count / sprites_per_sheet; ++sheet) {
        // The loop's bound is inclusive to match the pages of `SpriteStore`: a count of 1000
        // checks sheets 0 to 3, and a count of 0 still checks sheet 0.
        const std::string path = sprite_sheet_path(sheet);
        if (!content::has_content_file(*content, path))
            return fail("{} is missing", content::content_file_label(*content, path));
    }

    // The background is only ever drawn stretched and opaque: it is decoded
    // straight into colours.
    TRY_ASSIGN(content::OpaquePicture background, from_content(load_opaque_picture(*content, "background")));
    assets.background = std::make_shared<const RgbSurface>(
        RgbSurface { int32_t(background.width), int32_t(background.height), std::move(background.pixels) });
    TRY_ASSIGN(content::Picture skin, from_content(load_picture(*content, "skin")));
    if (skin.width < uint32_t(skin_min_width) || skin.height < uint32_t(skin_min_height))
        return std::unexpected(content_failure({ content::content_file_label(*content, "pictures/skin.png"), std::nullopt,
            fmt::format("a skin of {}x{}, not at least {}x{}", skin.width, skin.height, skin_min_width, skin_min_height) }));
    assets.skin = SkinPicture(std::move(skin));
    TRY_ASSIGN(content::Picture dither, from_content(load_picture(*content, "dither")));
    assets.dither = std::make_shared<const content::Picture>(std::move(dither));

    // The loader runs later, on whichever thread first needs the sheet, and holds its own shared
    // pointer to keep the content alive until then. A sheet that was present above can still fail
    // here, when it is read or cut.
    assets.sprites = SpriteStore(assets.client_info.sprite_count, [content](uint32_t sheet) -> content::ContentResult<content::SpritePage> {
        const std::string path = sprite_sheet_path(sheet);
        auto bytes = content::read_content_file(*content, path);
        if (!bytes)
            return std::unexpected(bytes.error());
        return content::cut_sprite_sheet(content::content_file_label(*content, path), bytes->bytes());
    });
    return assets;
}

Result<Assets> load_assets(const std::filesystem::path& folder)
{
    auto opened = content::open_content(folder);
    if (!opened)
        return std::unexpected(Error { content::describe_content_error(opened.error()), {} });
    return assets_load(std::make_shared<const content::Content>(std::move(*opened)));
}

std::optional<content::ContentIdentity> read_manifest(const Assets& assets)
{
    if (!assets.content)
        return std::nullopt;
    // Read and parsed anew at every call; a failure's error text is dropped and only the absence
    // is reported.
    const auto source = content::read_content_text(*assets.content, "manifest.kdl");
    if (!source)
        return std::nullopt;
    const auto manifest = content::parse_manifest(*source);
    if (!manifest)
        return std::nullopt;
    return content::manifest_identity(*manifest);
}

} // namespace qm::render
