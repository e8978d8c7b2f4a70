/*
 * Builds the custom pointer pictures as RGBA pixels and decides which cursor the pointer should
 * show. Pictures come by two paths: a pair of hexadecimal bit masks goes through
 * cursor_from_masks, while the closed hand is painted from rows of characters; both write through
 * put_pixel, and the picture functions then set the hot spot. scale_cursor enlarges a finished
 * picture by a whole factor, which cursor_factor derives from the presentation scale. The choice
 * runs apart from the pictures: cursor_inputs copies a few facts out of the game screen and
 * choose_cursor ranks them. No state is kept between calls.
 */
#include "client/shell/cursors.h"

#include "client/input/help_mode.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::client {

// The header's extern declarations give these constants external linkage; a const at namespace
// scope without one would be private to this file.
const std::string_view cross_white_mask =
    "0000000000000000000000000000000000000000000000000000000000000000"
    "00000000000fe0000007c0000003800000010000000000000100010001800300"
    "01c0070001e00f0001c007000180030001000100000000000001000000038000"
    "0007c000000fe000000000000000000000000000000000000000000000000000";
const std::string_view cross_transparent_mask =
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffe00fffffe00ffffff01ffffff83ffffffc7ffffcfefe7ffc7ffc7ffc3ff87f"
    "fc1ff07ffc0fe07ffc1ff07ffc3ff87ffc7ffc7ffcfefe7ffffc7ffffff83fff"
    "fff01fffffe00fffffe00fffffffffffffffffffffffffffffffffffffffffff";
const std::string_view lens_white_mask =
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000040000000e0000001c000000380000007000003fe0000061c00000c0c000"
    "0080400000804000008040000080400000c0c00000618000003f000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000";
const std::string_view lens_transparent_mask =
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffbff"
    "fffff1ffffffe0ffffffc1ffffff83ffffc007ffff800fffff001ffffe1e1fff"
    "fe3f1ffffe3f1ffffe3f1ffffe3f1ffffe1e1fffff003fffff807fffffc0ffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";

namespace {

// The grabbing hand, row by row from the top: '.' transparent, '#' black,
// 'o' white.
constexpr std::array<std::string_view, 32> grabbing_rows = { {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "...........##.##.##.............",
    "..........#oo#oo#oo###..........",
    "..........#oooooooo#oo#.........",
    "........###ooooooooooo#.........",
    ".......#oo#ooooooooooo#.........",
    ".......#ooooooooooooooo#........",
    "........#oooooooooooooo#........",
    "........#oooooooooooooo#........",
    ".........#ooooooooooooo#........",
    ".........#oooooooooooo#.........",
    "..........#ooooooooooo#.........",
    "...........#ooooooooo#..........",
    "...........#ooooooooo#..........",
    "...........###########..........",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
} };

// The 4 bytes a row in mask_bit and the 32 rows of the drawn hand both depend on this value, so it
// can't change alone.
constexpr std::uint32_t cursor_size = 32;

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Bit (x, y) of a mask whose rows are stored bottom-up, 4 bytes a row, the
// most significant bit of each byte leftmost.
bool mask_bit(std::string_view hex, std::uint32_t x, std::uint32_t y)
{
    // y counts from the top, so row 0 is stored last. Pixel (10, 31) lies in stored row 0, byte 1,
    // which is digits 2 and 3, and its bit is reached by a shift of 7 - 2 = 5.
    const std::uint32_t stored_row = cursor_size - 1 - y;
    const std::uint32_t byte_index = stored_row * 4 + x / 8;
    // A mask too short for the pixel reads as a clear bit. In cursor_from_masks a missing
    // transparent bit therefore means opaque, and with the white bit missing too the pixel is
    // black.
    if (byte_index * 2 + 1 >= hex.size())
        return false;
    const int byte = hex_digit(hex[byte_index * 2]) * 16 + hex_digit(hex[byte_index * 2 + 1]);
    return (byte >> (7 - x % 8)) & 1;
}

// The picture's size must be set and its pixels allocated first: size is the row stride, and the
// coordinates aren't checked. In a 32-pixel picture, (2, 1) starts at byte (32 + 2) * 4 = 136.
void put_pixel(CursorPicture& picture, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> rgba)
{
    const std::size_t at = (std::size_t(y) * picture.size + x) * 4;
    for (std::size_t i = 0; i < 4; ++i)
        picture.pixels[at + i] = rgba[i];
}

constexpr std::array<std::uint8_t, 4> transparent = { 0, 0, 0, 0 };
constexpr std::array<std::uint8_t, 4> white = { 255, 255, 255, 255 };
constexpr std::array<std::uint8_t, 4> black = { 0, 0, 0, 255 };

} // namespace

CursorPicture cursor_from_masks(std::string_view white_hex, std::string_view transparent_hex)
{
    CursorPicture picture;
    picture.size = cursor_size;
    picture.pixels.assign(std::size_t(cursor_size) * cursor_size * 4, 0);
    for (std::uint32_t y = 0; y < cursor_size; ++y) {
        for (std::uint32_t x = 0; x < cursor_size; ++x) {
            // The transparent bit is tested first, so a white bit under it has no effect.
            if (mask_bit(transparent_hex, x, y))
                put_pixel(picture, x, y, transparent);
            else
                put_pixel(picture, x, y, mask_bit(white_hex, x, y) ? white : black);
        }
    }
    return picture;
}

CursorPicture scale_cursor(const CursorPicture& source, std::uint32_t factor)
{
    // A factor of 0 would give a picture without pixels, so it counts as 1.
    factor = std::max<std::uint32_t>(factor, 1);
    CursorPicture picture;
    picture.size = source.size * factor;
    // The hot spot lands on the top left pixel of its enlarged block: 15 at factor 3 becomes 45,
    // in a block covering 45 to 47.
    picture.hot_x = source.hot_x * factor;
    picture.hot_y = source.hot_y * factor;
    picture.pixels.resize(std::size_t(picture.size) * picture.size * 4);
    for (std::uint32_t y = 0; y < picture.size; ++y) {
        for (std::uint32_t x = 0; x < picture.size; ++x) {
            // Integer division finds the source pixel without any blending: at factor 3, target
            // (7, 4) reads source (2, 1). The source must hold size * size * 4 bytes.
            const std::size_t from = (std::size_t(y / factor) * source.size + x / factor) * 4;
            const std::size_t to = (std::size_t(y) * picture.size + x) * 4;
            for (std::size_t i = 0; i < 4; ++i)
                picture.pixels[to + i] = source.pixels[from + i];
        }
    }
    return picture;
}

CursorPicture cross_cursor_picture()
{
    CursorPicture picture = cursor_from_masks(cross_white_mask, cross_transparent_mask);
    // cursor_from_masks leaves the hot spot at (0, 0), so it is set here, in unscaled pixels.
    picture.hot_x = 15;
    picture.hot_y = 14;
    return picture;
}

CursorPicture lens_cursor_picture()
{
    CursorPicture picture = cursor_from_masks(lens_white_mask, lens_transparent_mask);
    picture.hot_x = 13;
    picture.hot_y = 14;
    return picture;
}

CursorPicture grabbing_cursor_picture()
{
    CursorPicture picture;
    picture.size = cursor_size;
    picture.pixels.assign(std::size_t(cursor_size) * cursor_size * 4, 0);
    for (std::uint32_t y = 0; y < cursor_size; ++y) {
        for (std::uint32_t x = 0; x < cursor_size; ++x) {
            // These rows run from the top, so y indexes them directly, without the flip the masks
            // need.
            const char c = grabbing_rows[y][x];
            put_pixel(picture, x, y, c == '#' ? black : c == 'o' ? white : transparent);
        }
    }
    picture.hot_x = 15;
    picture.hot_y = 15;
    return picture;
}

std::uint32_t cursor_factor(double presentation_scale)
{
    const double rounded = std::round(presentation_scale);
    // Written as a negation so that NaN, which fails every comparison, also gives 1. A scale of
    // 0.4 rounds to 0 and ends here too, while 1.5 gives 2.
    if (!(rounded >= 1.0))
        return 1;
    // Converting a double beyond the integer's range is undefined, so huge scales and infinity
    // stop at the largest value.
    if (rounded >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(rounded);
}

// The order of the tests is the ranking: help mode wins over a moving window, that over the
// pointer mode, and the element counts only when none of them applies.
PointerCursor choose_cursor(const CursorInputs& inputs)
{
    if (inputs.help_mode)
        return PointerCursor::Lens;
    if (inputs.moving_window)
        return PointerCursor::Grabbing;
    // This compares the number of the pointer's mode as cursor_inputs casts it, so renumbering the
    // modes changes which of them show the cross.
    if (inputs.pointer_mode > 5)
        return PointerCursor::Cross;
    // A pressed element hides the hovered one: a resize drag keeps its cursor when the pointer
    // slips off the bar, and a press begun elsewhere doesn't gain it by crossing the bar.
    const std::optional<std::uint16_t> element = inputs.grab ? inputs.grab : inputs.hovered;
    // An empty optional equals neither number, so no element at all falls through to the default
    // cursor.
    if (element == console_resize_element || element == side_window_frame_element)
        return PointerCursor::Resize;
    return PointerCursor::Default;
}

CursorInputs cursor_inputs(const GameScreen& screen)
{
    // The screen must have its pointer state by now, since it is dereferenced without a test.
    const PointerState& pointer = *screen.pointer;
    CursorInputs inputs;
    inputs.help_mode = help_mode_on(screen);
    inputs.moving_window = pointer.window_drag.has_value() || screen.dialogs.input.title_grab;
    inputs.pointer_mode = std::uint8_t(pointer.mode);
    if (pointer.grab)
        inputs.grab = ui_element_tag(*pointer.grab);
    if (pointer.hovered)
        inputs.hovered = ui_element_tag(*pointer.hovered);
    return inputs;
}

} // namespace qm::client
