#pragma once
// Drawing into RGBA pictures for the content generator: rectangles, bevels,
// discs, lines, triangles and stamped bit patterns, plus the seeded random
// numbers that give textures their grain.
//
// Everything here is integer or exactly rounded arithmetic on fixed inputs,
// so that the generated files are the same bytes on every run and machine.
// Drawing outside the picture is clipped silently.

#include "content/format/pictures.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace qm::make_content {

using content::Picture;

struct Colour {
    uint8_t r = 0; // Red.
    uint8_t g = 0; // Green.
    uint8_t b = 0; // Blue.
    uint8_t a = 255; // Alpha; 0 is a hole, anything else is drawn.
};

inline constexpr Colour transparent { 0, 0, 0, 0 };

// A transparent picture of the size.
Picture make_picture(uint32_t width, uint32_t height);

void put(Picture&, int32_t x, int32_t y, Colour);
Colour get(const Picture&, int32_t x, int32_t y);

// The colour with every channel moved by `delta`, kept within 0..255.
Colour shade(Colour, int32_t delta);
// The colour `amount` / 256 of the way from `from` to `to`.
Colour mix(Colour from, Colour to, int32_t amount);

void fill(Picture&, int32_t x, int32_t y, int32_t w, int32_t h, Colour);
// A one-pixel frame just inside the rectangle.
void outline(Picture&, int32_t x, int32_t y, int32_t w, int32_t h, Colour);
// A face with `depth` rows and columns of light at the top left and of dark
// at the bottom right: raised when `light` is the lighter colour.
void bevel(Picture&, int32_t x, int32_t y, int32_t w, int32_t h, Colour light, Colour face, Colour dark, int32_t depth = 1);
// Every pixel whose centre lies inside the ellipse around (cx, cy), in
// halves of a pixel so that even sizes centre between pixels.
void ellipse_halves(Picture&, int32_t cx2, int32_t cy2, int32_t rx2, int32_t ry2, Colour);
void disc(Picture&, int32_t cx, int32_t cy, int32_t radius, Colour);
void line(Picture&, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Colour);
void triangle(Picture&, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour);
// A bit pattern: rows separated by spaces, '#' drawn, anything else left.
void stamp(Picture&, int32_t x, int32_t y, std::string_view rows, Colour);
// Copies every pixel of `source` with alpha not 0.
void draw_over(Picture& target, const Picture& source, int32_t x, int32_t y);

// xorshift32 with a fixed seed per use.
struct Random {
    uint32_t state = 0x9e3779b9u; // Never 0.

    uint32_t next();
    // A number from `low` to `high`, both included.
    int32_t range(int32_t low, int32_t high);
};

} // namespace qm::make_content
