#pragma once
// The pointer cursors: the pictures of the custom cursors, their
// enlargement by the presentation scale, and the rule that picks the
// cursor from what the pointer is doing.
//
// The cross and the lens are stored as two 1-bit masks each (white and
// transparent, 32 x 32, rows bottom-up). SDL offers no grabbing hand, so
// that one is drawn here too. The pictures are made at k times their size
// for a whole presentation scale k, so they stay as large as the game's
// own pixels; the window layer turns them into cursors (window.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::client {

enum class PointerCursor : std::uint8_t {
    Default = 0,
    Resize = 1,   // North-south resize: the console bar, a side window's frame.
    Cross = 2,    // Use-with, choosing a trade partner, dragging a thing.
    Lens = 3,     // Help mode.
    Grabbing = 4, // Moving a side window or a dialog.
};

// A square RGBA picture, 4 bytes a pixel, rows from the top.
struct CursorPicture {
    std::uint32_t size = 0;           // Width and height in pixels.
    std::vector<std::uint8_t> pixels; // size * size * 4 bytes.
    std::uint32_t hot_x = 0;          // The pixel that points.
    std::uint32_t hot_y = 0;

    friend bool operator==(const CursorPicture&, const CursorPicture&) = default;
};

extern const std::string_view cross_white_mask;
extern const std::string_view cross_transparent_mask;
extern const std::string_view lens_white_mask;
extern const std::string_view lens_transparent_mask;

// A 32 x 32 picture of two masks of 256 hexadecimal digits: transparent
// where the transparent bit is set, else white or black by the white bit.
// Bad hexadecimal digits read as 0.
CursorPicture cursor_from_masks(std::string_view white_hex, std::string_view transparent_hex);

// Each pixel becomes a factor x factor block; the hot spot moves with it.
CursorPicture scale_cursor(const CursorPicture&, std::uint32_t factor);

CursorPicture cross_cursor_picture();  // Hot spot (15, 14).
CursorPicture lens_cursor_picture();   // Hot spot (13, 14).
CursorPicture grabbing_cursor_picture(); // A closed hand, hot spot at its palm.

// The whole factor the custom cursors are made at: the presentation scale
// rounded half away from zero, at least 1.
std::uint32_t cursor_factor(double presentation_scale);

// What the cursor rule reads of the shown game screen.
struct CursorInputs {
    bool help_mode = false;                    // Help mode is on.
    bool moving_window = false;                // A side window is being moved or a dialog's title is grabbed.
    std::uint8_t pointer_mode = 0;             // Above 5: use-with, trade partner, dragging.
    std::optional<std::uint16_t> grab = std::nullopt;       // The element pressed on, if any.
    std::optional<std::uint16_t> hovered = std::nullopt;    // The element under the pointer, if any.
};

// The element numbers of the console's resize bar and a side window's frame.
inline constexpr std::uint16_t console_resize_element = 23;
inline constexpr std::uint16_t side_window_frame_element = 24;

PointerCursor choose_cursor(const CursorInputs&);

struct GameScreen;

// What the rule reads of a screen: help mode, a side window moved or a
// dialog's title grabbed, the mouse state and the pressed and hovered
// elements.
CursorInputs cursor_inputs(const GameScreen&);

} // namespace qm::client
