#pragma once
// The synthetic world the renderer benchmarks draw: 64 sprites with the
// alpha mix of real ones, 3960 sprite blits of eight floors over the map
// view, fonts and a skin; the median timer they all use, and where a
// benchmark finds the generated content.

#include "render/assets.h"
#include "render/font.h"
#include "render/light.h"
#include "render/painter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace qm::render::bench {

inline constexpr int sprite_kinds = 64;
inline constexpr int blits = 3960;

// The content folder named first on the command line, else the build
// tree's own (beside bin/, where the benchmarks are).
inline std::filesystem::path content_folder(int argc, char** argv)
{
    if (argc > 1)
        return argv[1];
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("content") : program.parent_path().parent_path() / "content";
}

// The median time of `runs` calls, in milliseconds.
inline double median_ms(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    work(); // Warm the caches and the scratch buffers.
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Sprites with the alpha mix of real ones: about a third transparent
// around the edges, half opaque in the middle, the rest partial between.
inline std::vector<uint8_t> make_sprite(int kind)
{
    std::vector<uint8_t> sprite(sprite_bytes);
    for (int i = 0; i < 1024; ++i) {
        const int x = i % 32;
        const int y = i / 32;
        const int dx = x - 16 + kind % 5 - 2;
        const int dy = y - 16 + kind % 3 - 1;
        const int d = dx * dx + dy * dy;
        sprite[size_t(i) * 4 + 0] = uint8_t(kind * 40 + x * 3);
        sprite[size_t(i) * 4 + 1] = uint8_t(kind * 17 + y * 5);
        sprite[size_t(i) * 4 + 2] = uint8_t(x * y + kind);
        sprite[size_t(i) * 4 + 3] = d < 163 ? 255 : d < 215 ? uint8_t(64 + (x * 7 + y) % 128) : 0;
    }
    return sprite;
}

struct Blit {
    uint16_t id;
    int32_t x;
    int32_t y;
};

inline std::vector<Blit> map_blits()
{
    // 8 floors of 15 x 11 tiles, three things a tile, shifted up and left by the floor.
    std::vector<Blit> list;
    for (int floor = 0; list.size() < size_t(blits); ++floor)
        for (int32_t y = -1; y < 11 && list.size() < size_t(blits); ++y)
            for (int32_t x = -1; x < 15 && list.size() < size_t(blits); ++x)
                for (int layer = 0; layer < 3 && list.size() < size_t(blits); ++layer)
                    list.push_back({ uint16_t(1 + (x * 7 + y * 13 + floor * 3 + layer + 1000) % sprite_kinds),
                        x * 32 + 16 - (floor % 8) * 8 + layer * 4, y * 32 + 16 - (floor % 8) * 8 - layer * 4 });
    return list;
}

inline Assets bench_assets()
{
    Assets assets;
    qm::content::Picture font_picture;
    font_picture.width = 128;
    font_picture.height = 224;
    font_picture.pixels.assign(128 * 224 * 4, 0);
    for (size_t i = 0; i < font_picture.pixels.size() / 4; ++i)
        if ((i * 2654435761u >> 7) % 5 == 0) {
            font_picture.pixels[i * 4] = 255;
            font_picture.pixels[i * 4 + 3] = 255;
        }
    assets.default_font = font_from_picture(font_picture, font_records[1]);
    for (uint8_t number = 1; number <= 4; ++number) {
        Font font = font_from_picture(font_picture, font_records[number - 1]);
        font.number = number;
        assets.fonts.push_back(std::move(font));
    }
    assets.sprites = SpriteStore(1000, [](uint32_t) -> qm::content::ContentResult<qm::content::SpritePage> {
        qm::content::SpritePage page;
        page.pixels.assign(sprites_per_sheet * sprite_bytes, 0);
        page.not_empty.fill(false);
        for (int id = 1; id <= sprite_kinds; ++id) {
            const std::vector<uint8_t> sprite = make_sprite(id);
            std::copy(sprite.begin(), sprite.end(), page.pixels.begin() + ptrdiff_t(id) * ptrdiff_t(sprite_bytes));
            page.not_empty[size_t(id)] = true;
        }
        return page;
    });
    qm::content::Picture skin;
    skin.width = 352;
    skin.height = 272;
    skin.pixels.assign(352 * 272 * 4, 255);
    // Transparent corners on the small pieces, as buttons and icons have.
    for (uint32_t y = 0; y < 272; ++y)
        for (uint32_t x = 0; x < 352; ++x)
            if (y >= 98 && y < 138 && (x % 20 < 2 || x % 20 > 17) && (y % 20 < 2 || y % 20 > 17))
                skin.pixels[(size_t(y) * 352 + x) * 4 + 3] = 0;
    assets.skin = SkinPicture(std::move(skin));
    return assets;
}

// The map view of the busy screens: the sprite blits, a light grid with six
// lights over the darkness, and twelve names.
inline DrawList lit_map_list(const Assets& assets, const std::vector<Blit>& blits_list)
{
    DrawList map = make_draw_list({ map_width, map_height });
    Painter map_painter = make_painter(map, &assets);
    for (const Blit& blit : blits_list)
        push_sprite(map_painter, blit.id, blit.x, blit.y);
    LightGrid light = uniform_light({ 80, 80, 110 });
    LightFlags flags;
    flags.fill(1);
    for (int i = 0; i < 6; ++i)
        add_light(light, 60 + i * 70, 80 + i * 40, 3, { 255, 230, 180 }, flags);
    push_darkness(map_painter, light, 7, 3);
    for (int i = 0; i < 12; ++i)
        push_text(map_painter, assets.fonts[3], "A creature name", 30 + i * 35, 20 + i * 25, { 0, 220, 0 },
            TextAlign::Centre);
    return map;
}

} // namespace qm::render::bench
