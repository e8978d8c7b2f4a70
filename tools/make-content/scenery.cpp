/*
 * Paints two pictures from code: the login background and a small black dither tile. The
 * background is built back to front (sky, sun, stars, hills, lake, tower, title), so later shapes
 * cover earlier ones and the order of the steps is part of the picture. The title is copied pixel
 * by pixel from the font sheet the caller passes in, so that sheet must be drawn first.
 */
#include "tools/make-content/scenery.h"

#include "tools/make-content/canvas.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace qm::make_content {

content::Picture make_background_picture(const content::Picture& font)
{
    Picture picture = make_picture(background_width, background_height);
    const int32_t w = int32_t(background_width), h = int32_t(background_height);
    // Sky: deep blue at the top to a warm glow at the horizon.
    const int32_t horizon = h * 3 / 5;
    for (int32_t y = 0; y < horizon; ++y)
        fill(picture, 0, y, w, 1, mix({ 30, 40, 90, 255 }, { 240, 170, 110, 255 }, y * 256 / horizon));
    disc(picture, w * 2 / 3, horizon - 40, 26, { 255, 220, 150, 255 });
    Random random { 0x5747u };
    for (int32_t k = 0; k < 120; ++k) {
        // x is drawn before y from the seeded sequence; swapping the two, or drawing another
        // number in this loop, moves the stars.
        const int32_t x = random.range(0, w - 1), y = random.range(0, horizon / 2);
        put(picture, x, y, { 230, 230, 250, 255 });
    }
    // Three rows of hills, farther ones paler.
    const Colour hills[3] = { { 110, 100, 120, 255 }, { 70, 90, 70, 255 }, { 40, 64, 40, 255 } };
    for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t x = 0; x < w; ++x) {
            const double wave = std::sin(x * (0.006 + 0.004 * layer) + layer * 1.7) * (28 - 6 * layer)
                + std::sin(x * 0.021 + layer) * 8;
            // The rows start from 248, 282 and 316. The first swings by at most 28 + 8 = 36, so
            // its top is no lower than 284 and leaves no unpainted gap below the sky, which ends
            // at 288.
            const int32_t top = horizon - 40 + layer * 34 + int32_t(std::lround(wave));
            fill(picture, x, top, 1, h - top, hills[layer]);
        }
    // A lake in the foreground with the sun's reflection.
    ellipse_halves(picture, w, 2 * (h - 62), 480, 96, { 36, 56, 100, 255 });
    ellipse_halves(picture, w, 2 * (h - 64), 440, 80, { 50, 74, 124, 255 });
    // Streaks narrow with y % 9: row 387 spans 40 pixels, row 384 spans 28. The blue value 124
    // picks out the lake's inner colour, so the test must change together with that colour.
    for (int32_t y = h - 96; y < h - 30; y += 3)
        for (int32_t x = w * 2 / 3 - 24 + (y % 9); x < w * 2 / 3 + 16 - (y % 9); ++x)
            if (get(picture, x, y).b == 124)
                put(picture, x, y, { 220, 170, 120, 255 });
    // A tower on the hill.
    const int32_t tower_x = 150, tower_y = horizon - 70;
    fill(picture, tower_x, tower_y, 36, 90, { 30, 30, 40, 255 });
    for (int32_t k = 0; k < 4; ++k)
        fill(picture, tower_x - 4 + k * 12, tower_y - 10, 8, 10, { 30, 30, 40, 255 });
    fill(picture, tower_x + 14, tower_y + 20, 6, 10, { 250, 200, 100, 255 });

    // The name, in the outlined font's cells drawn four times as large and
    // centred by the width of its letters.
    const std::string_view title = "Quillmere";
    constexpr int32_t scale = 4, cell = 16;
    const auto glyph_width = [&](char c) {
        // The sheet starts at character 32 with 16 cells a row: 'Q' is 81 - 32 = 49, so column 1,
        // row 3, and its cell starts at (16, 48).
        const int32_t glyph = c - 32;
        int32_t widest = 0;
        for (int32_t y = 0; y < cell; ++y)
            for (int32_t x = 0; x < cell; ++x)
                if (get(font, glyph % 16 * cell + x, glyph / 16 * cell + y).a != 0)
                    widest = std::max(widest, x);
        return widest; // The outline column is shared with the next letter.
    };
    // Widths are the index of the last used column, so the final letter's last column needs one
    // more. Widths 9 and 7 give 17 columns, 0 to 16.
    int32_t total = 1;
    for (const char c : title)
        total += glyph_width(c);
    int32_t pen = (w - total * scale) / 2;
    for (const char c : title) {
        const int32_t glyph = c - 32;
        for (int32_t y = 0; y < cell; ++y)
            for (int32_t x = 0; x < cell; ++x) {
                const Colour colour = get(font, glyph % 16 * cell + x, glyph / 16 * cell + y);
                if (colour.a == 0)
                    continue;
                // A pixel without red counts as outline and turns dark brown; the rest becomes the
                // gold letter.
                const Colour shown = colour.r > 0 ? Colour { 250, 226, 150, 255 } : Colour { 40, 24, 16, 255 };
                fill(picture, pen + x * scale, 36 + y * scale, scale, scale, shown);
            }
        pen += glyph_width(c) * scale;
    }
    return picture;
}

content::Picture make_dither_picture()
{
    static constexpr int32_t matrix[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
    Picture picture = make_picture(32, 32);
    // Eight of the sixteen thresholds pass, and they fall where x + y is even, so the result is a
    // checkerboard. 32 is a multiple of 4, so copies laid side by side join without a break.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (matrix[y % 4][x % 4] < 8)
                put(picture, x, y, { 0, 0, 0, 255 });
    return picture;
}

} // namespace qm::make_content
