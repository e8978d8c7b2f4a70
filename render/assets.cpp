#include "render/assets.h"

#include <cassert>
#include <cstdio>

#include <fmt/format.h>

namespace qm::render {

PreparedSprite prepare_sprite(std::span<const uint8_t, sprite_bytes> rgba)
{
    PreparedSprite sprite;
    for (size_t i = 0; i < 32 * 32; ++i) {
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
    const size_t pages = sprite_count / sprites_per_sheet + 1;
    m_pages.reserve(pages);
    for (size_t i = 0; i < pages; ++i)
        m_pages.push_back(std::make_unique<Page>());
}

const SpriteStore::Page* SpriteStore::page_of(uint16_t id) const
{
    if (id == 0 || id > m_sprite_count)
        return nullptr;
    const uint32_t index = id / sprites_per_sheet;
    if (index >= m_pages.size())
        return nullptr;
    Page& page = *m_pages[index];
    std::call_once(page.once, [&] {
        if (!m_loader)
            return;
        content::ContentResult<content::SpritePage> sheet = m_loader(index);
        if (!sheet) {
            std::fprintf(stderr, "%s\n", content::describe_content_error(sheet.error()).c_str());
            return;
        }
        if (sheet->pixels.size() != sprites_per_sheet * sprite_bytes) {
            std::fprintf(stderr, "sprite sheet %u: %zu bytes, not %zu\n", index, sheet->pixels.size(),
                sprites_per_sheet * sprite_bytes);
            return;
        }
        page.sheet = std::move(*sheet);
        page.prepared.resize(sprites_per_sheet);
        for (uint32_t i = 0; i < sprites_per_sheet; ++i)
            if (page.sheet.not_empty[i])
                page.prepared[i] = prepare_sprite(
                    std::span<const uint8_t, sprite_bytes>(page.sheet.pixels.data() + i * sprite_bytes, sprite_bytes));
        page.loaded = true;
    });
    if (!page.loaded || !page.sheet.not_empty[id % sprites_per_sheet])
        return nullptr;
    return &page;
}

std::span<const uint8_t> SpriteStore::pixels(uint16_t id) const
{
    const Page* page = page_of(id);
    if (!page)
        return {};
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
    std::call_once(m_lazy->once, [&] { m_lazy->image = image_from_picture(*m_picture); });
    return m_lazy->image;
}

const Font& font_by_number(const Assets& assets, uint8_t number)
{
    if (number == 0)
        return assets.default_font;
    assert(number <= assets.fonts.size());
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

content::ContentResult<Assets> load_drawing_assets(std::shared_ptr<const content::Content> content)
{
    Assets assets;
    auto source = content::read_content_text(*content, "client.kdl");
    if (!source)
        return std::unexpected(source.error());
    auto info = content::parse_client_info(*source);
    if (!info)
        return std::unexpected(info.error());

    auto default_font = load_font_picture(*content, font_records[default_font_record], 0);
    if (!default_font)
        return std::unexpected(default_font.error());
    assets.default_font = std::move(*default_font);
    for (size_t i = 0; i < font_records.size(); ++i) {
        auto font = load_font_picture(*content, font_records[i], uint8_t(i + 1));
        if (!font)
            return std::unexpected(font.error());
        assets.fonts.push_back(std::move(*font));
    }

    for (uint32_t sheet = 0; sheet <= info->sprite_count / sprites_per_sheet; ++sheet) {
        const std::string path = sprite_sheet_path(sheet);
        if (!content::has_content_file(*content, path))
            return std::unexpected(
                content::ContentError { content::content_file_label(*content, path), std::nullopt, "missing" });
    }
    assets.sprites = SpriteStore(info->sprite_count, [content](uint32_t sheet) -> content::ContentResult<content::SpritePage> {
        const std::string path = sprite_sheet_path(sheet);
        auto bytes = content::read_content_file(*content, path);
        if (!bytes)
            return std::unexpected(bytes.error());
        return content::cut_sprite_sheet(content::content_file_label(*content, path), bytes->bytes());
    });

    auto skin = load_picture(*content, "skin");
    if (!skin)
        return std::unexpected(skin.error());
    assets.skin = SkinPicture(std::move(*skin));
    return assets;
}

} // namespace qm::render
