/*
 * Makes the two kinds of picture the CPU renderer holds: zeroed surfaces to draw into, and images
 * split into packed colours and running counts of transparent pixels.
 */
#include "render/surface.h"

#include <algorithm>

namespace qm::render {

RgbSurface make_surface(int32_t width, int32_t height)
{
    RgbSurface surface;
    reset_surface(surface, width, height);
    return surface;
}

void reset_surface(RgbSurface& surface, int32_t width, int32_t height)
{
    // A negative size becomes 0, so the casts to size_t below cannot wrap to a huge count and the
    // surface ends up empty.
    width = std::max(width, 0);
    height = std::max(height, 0);
    surface.width = width;
    surface.height = height;
    surface.pixels.assign(size_t(width) * size_t(height) * 3, 0);
}

Image image_from_picture(const content::Picture& picture)
{
    Image image;
    image.width = int32_t(picture.width);
    image.height = int32_t(picture.height);
    image.rgb.resize(size_t(picture.width) * picture.height * 3);
    image.transparent_count.resize(size_t(picture.height) * (picture.width + 1));
    const uint8_t* in = picture.pixels.data();
    uint8_t* out = image.rgb.data();
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint32_t* counts = image.transparent_count.data() + size_t(y) * (picture.width + 1);
        counts[0] = 0;
        for (uint32_t x = 0; x < picture.width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // A row with alphas 255, 0, 0, 9 gets the counts 0, 0, 1, 2, 2: the run [1, 3)
            // compares 0 with 2 and is not opaque, while [3, 4) compares 2 with 2 and is.
            counts[x + 1] = counts[x] + (in[3] == 0 ? 1 : 0);
        }
    }
    return image;
}

} // namespace qm::render
