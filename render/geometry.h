#pragma once
// Rectangles and colours of the drawing code.
//
// One colour type serves every layer of the renderer (commands, fonts,
// outfits, light); other forms (palette words, window pixels, the
// server's colour-cube bytes) are converted where they enter or leave.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qm::render {

struct Color {
    uint8_t red = 0;   // 0..255.
    uint8_t green = 0; // 0..255.
    uint8_t blue = 0;  // 0..255.

    friend bool operator==(const Color&, const Color&) = default;
};

// A palette word 0xRRGGBB as a colour.
constexpr Color color_from_word(uint32_t word)
{
    return { uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word) };
}

// A point of the server's 6 x 6 x 6 colour cube (bytes 0..215).
constexpr Color color_from_cube(uint8_t index)
{
    return { uint8_t(index / 36 * 51), uint8_t(index / 6 % 6 * 51), uint8_t(index % 6 * 51) };
}

struct Rect {
    int32_t x = 0; // Left edge, pixels.
    int32_t y = 0; // Top edge, pixels.
    int32_t w = 0; // Width, pixels; 0 or less is empty.
    int32_t h = 0; // Height, pixels; 0 or less is empty.

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The common part of two rectangles; width and height never below 0.
constexpr Rect intersect(const Rect& a, const Rect& b)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.w, b.x + b.w);
    const int32_t bottom = std::min(a.y + a.h, b.y + b.h);
    return { left, top, std::max(right - left, 0), std::max(bottom - top, 0) };
}

// Whether the rectangles share at least one pixel.
constexpr bool overlaps(const Rect& a, const Rect& b)
{
    return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > 0
        && std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0;
}

// A clip as edges, for the loops of the renderer: left and top included,
// right and bottom excluded.
struct ClipBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr bool empty() const { return left >= right || top >= bottom; }
};

// A command's clip within a target of the given size.
constexpr ClipBox clip_box(const Rect& clip, int32_t width, int32_t height)
{
    return { std::max(clip.x, 0), std::max(clip.y, 0), std::min(width, clip.x + clip.w),
        std::min(height, clip.y + clip.h) };
}

} // namespace qm::render
