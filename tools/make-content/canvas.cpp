/*
 * Draws shapes into a byte buffer of four bytes per pixel, red, green, blue and alpha, with rows
 * running from the top down. The shapes all reach the buffer through put, some by way of fill, and
 * put drops coordinates outside the picture, so the shape functions need no clipping of their own.
 * Nothing is blended: a pixel replaces what was there, alpha included, so the order of calls
 * decides what stays visible.
 */
#include "tools/make-content/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace qm::make_content {

Picture make_picture(uint32_t width, uint32_t height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    // The cast comes before the first multiplication, so the byte count is worked out in size_t
    // and not in 32 bits.
    picture.pixels.assign(size_t(width) * height * 4, 0);
    return picture;
}

void put(Picture& picture, int32_t x, int32_t y, Colour colour)
{
    if (x < 0 || y < 0 || uint32_t(x) >= picture.width || uint32_t(y) >= picture.height)
        return;
    // In a picture 16 wide, (3, 2) starts at byte (2 * 16 + 3) * 4 = 140.
    uint8_t* pixel = &picture.pixels[(size_t(y) * picture.width + uint32_t(x)) * 4];
    pixel[0] = colour.r;
    pixel[1] = colour.g;
    pixel[2] = colour.b;
    pixel[3] = colour.a;
}

Colour get(const Picture& picture, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || uint32_t(x) >= picture.width || uint32_t(y) >= picture.height)
        return transparent;
    const uint8_t* pixel = &picture.pixels[(size_t(y) * picture.width + uint32_t(x)) * 4];
    return { pixel[0], pixel[1], pixel[2], pixel[3] };
}

Colour shade(Colour colour, int32_t delta)
{
    // The sum is made in 32 bits and clamped before it narrows: 250 moved by 20 gives 255 and does
    // not wrap to 14. Alpha is passed on unchanged.
    const auto channel = [delta](uint8_t value) { return uint8_t(std::clamp(int32_t(value) + delta, 0, 255)); };
    return { channel(colour.r), channel(colour.g), channel(colour.b), colour.a };
}

Colour mix(Colour from, Colour to, int32_t amount)
{
    // Amount 0 gives a and 256 gives b exactly; between them the shift rounds down, so halfway
    // from 0 to 255 is 127. Callers keep amount within 0..256, as nothing clamps the result.
    const auto channel = [amount](uint8_t a, uint8_t b) { return uint8_t((int32_t(a) * (256 - amount) + int32_t(b) * amount) >> 8); };
    return { channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), channel(from.a, to.a) };
}

void fill(Picture& picture, int32_t x, int32_t y, int32_t w, int32_t h, Colour colour)
{
    // The far edges are excluded, so a width or height of 0 or less draws nothing.
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t column = x; column < x + w; ++column)
            put(picture, column, row, colour);
}

void outline(Picture& picture, int32_t x, int32_t y, int32_t w, int32_t h, Colour colour)
{
    fill(picture, x, y, w, 1, colour);
    fill(picture, x, y + h - 1, w, 1, colour);
    fill(picture, x, y, 1, h, colour);
    fill(picture, x + w - 1, y, 1, h, colour);
}

void bevel(Picture& picture, int32_t x, int32_t y, int32_t w, int32_t h, Colour light, Colour face, Colour dark, int32_t depth)
{
    fill(picture, x, y, w, h, face);
    // Ring i lies i pixels further in on each side. Dark comes after light, so the top right and
    // bottom left corners, which both colours cover, end up dark.
    for (int32_t i = 0; i < depth; ++i) {
        fill(picture, x + i, y + i, w - 2 * i, 1, light);
        fill(picture, x + i, y + i, 1, h - 2 * i, light);
        fill(picture, x + i, y + h - 1 - i, w - 2 * i, 1, dark);
        fill(picture, x + w - 1 - i, y + i, 1, h - 2 * i, dark);
    }
}

void ellipse_halves(Picture& picture, int32_t cx2, int32_t cy2, int32_t rx2, int32_t ry2, Colour colour)
{
    if (rx2 <= 0 || ry2 <= 0)
        return;
    // The box reaches one pixel further on each side, which makes up for the division rounding
    // towards zero; the test inside decides what is drawn.
    for (int32_t y = (cy2 - ry2) / 2 - 1; y <= (cy2 + ry2) / 2 + 1; ++y)
        for (int32_t x = (cx2 - rx2) / 2 - 1; x <= (cx2 + rx2) / 2 + 1; ++x) {
            // Pixel x has its centre at 2 * x + 1 half pixels. Scaling each distance by the other
            // radius turns the ellipse equation into whole numbers without a division.
            const int64_t dx = int64_t(2 * x + 1 - cx2) * ry2;
            const int64_t dy = int64_t(2 * y + 1 - cy2) * rx2;
            if (dx * dx + dy * dy <= int64_t(rx2) * rx2 * ry2 * ry2)
                put(picture, x, y, colour);
        }
}

void disc(Picture& picture, int32_t cx, int32_t cy, int32_t radius, Colour colour)
{
    // A pixel's centre and half its width add the 1s: radius 0 is a single pixel, radius 1 a full
    // block of 3 by 3.
    ellipse_halves(picture, 2 * cx + 1, 2 * cy + 1, 2 * radius + 1, 2 * radius + 1, colour);
}

void line(Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Colour colour)
{
    const int32_t dx = std::abs(x1 - x0);
    const int32_t dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1;
    const int32_t sy = y0 < y1 ? 1 : -1;
    int32_t error = dx + dy;
    for (;;) {
        put(picture, x0, y0, colour);
        if (x0 == x1 && y0 == y1)
            return;
        // Both tests use the value from before either step, so one round can move diagonally. From
        // (0, 0) to (4, 2) this draws (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
        const int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void triangle(Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour)
{
    const auto edge = [](int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py) {
        return int64_t(bx - ax) * (py - ay) - int64_t(by - ay) * (px - ax);
    };
    const int64_t area = edge(x0, y0, x1, y1, x2, y2);
    // The corners lie on one line, and the first two sides together cover the third.
    if (area == 0) {
        line(picture, x0, y0, x1, y1, colour);
        line(picture, x1, y1, x2, y2, colour);
        return;
    }
    const int32_t left = std::min({ x0, x1, x2 }), right = std::max({ x0, x1, x2 });
    const int32_t top = std::min({ y0, y1, y2 }), bottom = std::max({ y0, y1, y2 });
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) {
            const int64_t a = edge(x1, y1, x2, y2, x, y), b = edge(x2, y2, x0, y0, x, y), c = edge(x0, y0, x1, y1, x, y);
            // The sign of the area gives the winding, so corners may come in either order. Zero
            // counts as inside, which draws the edges too.
            if (area > 0 ? (a >= 0 && b >= 0 && c >= 0) : (a <= 0 && b <= 0 && c <= 0))
                put(picture, x, y, colour);
        }
}

void stamp(Picture& picture, int32_t x, int32_t y, std::string_view rows, Colour colour)
{
    int32_t column = 0, row = 0;
    for (const char c : rows) {
        if (c == ' ') {
            ++row;
            column = 0;
            continue;
        }
        if (c == '#')
            put(picture, x + column, y + row, colour);
        ++column;
    }
}

void draw_over(Picture& target, const Picture& source, int32_t x, int32_t y)
{
    for (uint32_t row = 0; row < source.height; ++row)
        for (uint32_t column = 0; column < source.width; ++column) {
            const Colour colour = get(source, int32_t(column), int32_t(row));
            if (colour.a != 0)
                put(target, x + int32_t(column), y + int32_t(row), colour);
        }
}

uint32_t Random::next()
{
    // A state of 0 would stay 0 through all three steps, hence the rule that it never is.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

int32_t Random::range(int32_t low, int32_t high)
{
    // For 3 to 7 the remainder by 5 is 0..4, giving 3..7. A high one below low would make the
    // divisor 0.
    return low + int32_t(next() % uint32_t(high - low + 1));
}

} // namespace qm::make_content
