#pragma once
// One frame's drawing as plain data.
//
// A `DrawList` holds the commands in drawing order (later ones overwrite
// earlier ones), the UTF-8 bytes of every text command and the pictures
// that picture commands draw. The painter appends; the CPU and GPU
// renderers only read. Every command carries the clip of the painter that
// pushed it and draws only inside that clip and the target. Positions are
// target pixels with the painter's origin already added.
//
// Lists compare equal when their commands, text and pictures are equal, so
// the window can skip presenting a frame equal to the last one.

#include "content/format/pictures.h"
#include "render/geometry.h"
#include "render/light.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qm::render {

namespace command {

// Switches drawing between the map picture (480 x 352) and the window.
struct Map {
    bool begin = false; // true: the commands that follow draw into the map picture, cleared to black at the frame's first begin.

    friend bool operator==(const Map&, const Map&) = default;
};

// Sets every pixel of a rectangle to a colour.
struct Fill {
    Color color;  // The colour written.
    Rect rect;    // Target pixels.

    friend bool operator==(const Fill&, const Fill&) = default;
};

// Darkens a rectangle: each channel keeps (255 - amount) / 255.
struct Dim {
    uint8_t amount = 0; // Of 255.
    Rect rect;          // Target pixels.

    friend bool operator==(const Dim&, const Dim&) = default;
};

// Copies a rectangle of the skin picture, skipping transparent pixels.
struct SkinPiece {
    int32_t dst_x = 0; // Target pixels.
    int32_t dst_y = 0; // Target pixels.
    int32_t src_x = 0; // Skin picture pixels.
    int32_t src_y = 0; // Skin picture pixels.
    int32_t w = 0;     // Pixels.
    int32_t h = 0;     // Pixels.

    friend bool operator==(const SkinPiece&, const SkinPiece&) = default;
};

// A 32 x 32 sprite with its top-left corner at (x, y).
struct Sprite {
    uint16_t sprite_id = 0; // Sprite number of the assets; 0 draws nothing.
    int32_t x = 0;          // Target pixels.
    int32_t y = 0;          // Target pixels.

    friend bool operator==(const Sprite&, const Sprite&) = default;
};

// The colour bytes of an outfit's four parts, indices into the outfit palette.
struct OutfitColors {
    uint8_t head = 0;
    uint8_t body = 0;
    uint8_t legs = 0;
    uint8_t feet = 0;

    friend bool operator==(const OutfitColors&, const OutfitColors&) = default;
};

// A sprite coloured through a mask sprite.
struct Outfit {
    uint16_t sprite_id = 0;       // Sprite number of the assets.
    OutfitColors colors;          // Palette indices of head, body, legs and feet.
    int32_t x = 0;                // Target pixels.
    int32_t y = 0;                // Target pixels.
    std::optional<uint16_t> mask; // Sprite number of the colour mask; none draws the sprite uncoloured.

    friend bool operator==(const Outfit&, const Outfit&) = default;
};

// A run of text on one line.
struct Text {
    uint8_t font = 0;   // 0 the default font, 1..4 "font-1".."font-4".
    Color color;        // Scaled by each glyph pixel's red.
    int32_t x = 0;      // Left edge of the first glyph, target pixels.
    int32_t y = 0;      // Top of the glyph cells, target pixels.
    uint32_t start = 0; // Byte offset into the list's text.
    uint32_t end = 0;   // Byte offset into the list's text, past the last byte.

    friend bool operator==(const Text&, const Text&) = default;
};

// One of the list's pictures with its top-left corner at (x, y).
struct Picture {
    uint32_t index = 0; // Into the list's pictures.
    int32_t x = 0;      // Target pixels.
    int32_t y = 0;      // Target pixels.

    friend bool operator==(const Picture&, const Picture&) = default;
};

// Darkens the whole map picture by a light grid.
struct Darkness {
    int32_t scroll_x = 0;                   // The view's scroll, pixels.
    int32_t scroll_y = 0;                   // The view's scroll, pixels.
    std::shared_ptr<const LightGrid> light; // Never null once pushed; compared by contents.

    friend bool operator==(const Darkness& a, const Darkness& b)
    {
        return a.scroll_x == b.scroll_x && a.scroll_y == b.scroll_y
            && (a.light == b.light || (a.light && b.light && *a.light == *b.light));
    }
};

// Puts the map picture into a window rectangle: copied, its middle cut
// out, or stretched.
struct PutMap {
    bool stretch = false; // Stretch even when the rectangle is not larger than the map.
    Rect rect;            // Window pixels.

    friend bool operator==(const PutMap&, const PutMap&) = default;
};

} // namespace command

using DrawKind = std::variant<command::Map, command::Fill, command::Dim, command::SkinPiece, command::Sprite,
    command::Outfit, command::Text, command::Picture, command::Darkness, command::PutMap>;

struct DrawCommand {
    DrawKind kind; // What to draw.
    Rect clip;     // The painter's clip when pushed, target pixels.

    friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

struct Size {
    int32_t width = 0;  // Pixels.
    int32_t height = 0; // Pixels.

    friend bool operator==(const Size&, const Size&) = default;
};

using SharedPicture = std::shared_ptr<const content::Picture>;

struct DrawList {
    std::vector<DrawCommand> commands;   // Drawing order.
    std::vector<uint8_t> text;           // UTF-8 of all text commands, in push order.
    std::vector<SharedPicture> pictures; // Drawn by picture commands; kept alive by the list.
    Size size;                           // The target: the screen in logical pixels, or 480 x 352 for the map view.

    // The light grids of darkness commands, kept from frame to frame so that
    // pushing darkness in a warm frame allocates nothing. The first
    // `light_grids_used` belong to this frame's commands; a spare grid is
    // written again only when nothing else (a copy of an older frame's list)
    // still holds it. Not part of what the list draws: `==` ignores them.
    std::vector<std::shared_ptr<LightGrid>> light_grids;
    size_t light_grids_used = 0; // Grids given to this frame's darkness commands.
};

DrawList make_draw_list(Size);

// Empties the list for a new frame of the size, keeping its capacity and
// its light grids.
void reset_draw_list(DrawList&, Size);

// Same shared picture, or the same size and pixels.
bool pictures_equal(const SharedPicture&, const SharedPicture&);

// Commands, text and pictures equal; the size is not compared.
bool operator==(const DrawList&, const DrawList&);

} // namespace qm::render
