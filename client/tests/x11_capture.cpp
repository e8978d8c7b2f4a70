#include "client/tests/x11_capture.h"

#include <bit>
#include <cstdint>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qm::client::testing {

namespace {

// Xlib's error handler is one for the whole process, so the captures of
// tests that drive several windows from several threads take turns.
std::mutex capture_turn;

// A window that went away between two looks gives an empty picture rather
// than Xlib's default handler ending the test program.
int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

// One channel of a pixel as 8 bits, from its mask in the image.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const int bits = std::popcount(mask);
    return bits >= 8 ? std::uint8_t(value >> (bits - 8)) : std::uint8_t(value * 255 / ((1ul << bits) - 1));
}

} // namespace

content::Picture capture_x11_window(const std::string& display_name, unsigned long window)
{
    const std::lock_guard turn(capture_turn);
    const auto previous = XSetErrorHandler(ignore_error);
    content::Picture picture;
    if (Display* display = XOpenDisplay(display_name.c_str())) {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0) {
            if (XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap)) {
                picture.width = std::uint32_t(image->width);
                picture.height = std::uint32_t(image->height);
                picture.pixels.resize(std::size_t(picture.width) * picture.height * 4);
                std::uint8_t* out = picture.pixels.data();
                for (int y = 0; y < image->height; ++y)
                    for (int x = 0; x < image->width; ++x, out += 4) {
                        const unsigned long pixel = XGetPixel(image, x, y);
                        out[0] = channel(pixel, image->red_mask);
                        out[1] = channel(pixel, image->green_mask);
                        out[2] = channel(pixel, image->blue_mask);
                        out[3] = 255;
                    }
                XDestroyImage(image);
            }
        }
        XSync(display, False);
        XCloseDisplay(display);
    }
    XSetErrorHandler(previous);
    return picture;
}

} // namespace qm::client::testing
