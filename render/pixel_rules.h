#pragma once
// The per-pixel arithmetic of every drawing rule, one small function each.
//
// Both renderers must give the same pixels, so every tint, dimming, light
// blend and interpolation is written here once in plain integer arithmetic
// and the GPU shaders mirror these functions line by line. Nothing here
// blends by alpha: drawing skips a source pixel whose alpha is 0 and lets
// any other replace the target.

#include <algorithm>
#include <cstdint>

namespace qm::render {

// Which code gives the pixels of a loop that has vector forms: the widest
// lanes the processor has (chosen when the program starts), the lanes of
// the baseline x86-64 (SSE2), or the plain loop, a channel at a time, that
// the lanes are held to. All give the same pixels.
enum class PixelPath : uint8_t { Fastest, Baseline, Plain };

// A glyph or outfit tint: the channel scaled by a colour channel, divided
// by 256 and rounded down.
constexpr uint8_t tint_channel(uint8_t channel, uint8_t colour)
{
    return uint8_t((uint32_t(channel) * colour) >> 8);
}

// Dimming keeps (255 - amount) / 255 of a channel, rounded to nearest.
constexpr uint8_t dim_channel(uint8_t channel, uint8_t amount)
{
    return uint8_t((uint32_t(channel) * (255u - amount) + 127u) / 255u);
}

// A channel under light `lit` (0..255): round(p * lit / 255), that is
// (2 * p * lit + 255) / 510 (no exact halves occur). Written as a division
// by 255 of p * lit + 127 in 16-bit steps, which gives the same value for
// every p and lit and vectorises.
constexpr uint8_t light_channel(uint8_t channel, uint8_t lit)
{
    const uint16_t x = uint16_t(channel * lit + 127);
    return uint8_t((x + (x >> 8) + 1) >> 8);
}

// The light of an interpolation sum in 64ths, rounded and kept to 0..255.
constexpr uint8_t light_from_sum(int32_t sum)
{
    return uint8_t(std::clamp((sum + 32) >> 6, 0, 255));
}

// The light at a pixel from the four fields around it, split along the
// quad's top-right to bottom-left diagonal. u and v are the pixel centre's
// place in the quad in 64ths (1..63).
constexpr uint8_t interpolate_light(int32_t top_left, int32_t top_right, int32_t bottom_left, int32_t bottom_right,
    int32_t u, int32_t v)
{
    const int32_t l = u + v <= 64
        ? top_left * 64 + (top_right - top_left) * u + (bottom_left - top_left) * v
        : bottom_right * 64 + (bottom_left - bottom_right) * (64 - u) + (top_right - bottom_right) * (64 - v);
    return light_from_sum(l);
}

// The horizontal pass of the stretch: a channel between two source pixels
// at a weight in 256ths, kept at 256 times the scale (0..65280). This is
// left * 256 + weight * (right - left), written with two non-negative
// products so that it fits 16 bits and vectorises.
constexpr uint16_t stretch_horizontal(uint32_t left, uint32_t right, uint32_t weight)
{
    return uint16_t(left * (256u - weight) + right * weight);
}

// The vertical pass: two horizontal-pass values at a weight in 256ths,
// rounded back to a channel: (upper * 256 + (lower - upper) * weight +
// 32768) >> 16, again as two non-negative products.
constexpr uint8_t stretch_vertical(uint32_t upper, uint32_t lower, uint32_t weight)
{
    return uint8_t((upper * (256u - weight) + lower * weight + 32768u) >> 16);
}

// A pixel of the 32-bit window buffer: opaque XRGB.
constexpr uint32_t window_pixel(uint8_t red, uint8_t green, uint8_t blue)
{
    return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

} // namespace qm::render
