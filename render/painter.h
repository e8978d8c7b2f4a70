#pragma once
// The painter: how user-interface code fills a draw list.
//
// A painter borrows the frame's list and the assets and carries the
// current clip and origin. Every push adds the origin to the positions it
// is given and stamps the painter's clip into the command. The renderers
// cut fills, dims, sprites, outfits, text, pictures and skin pieces to that
// clip. Two kinds are not cut: darkness darkens the whole map picture
// whenever its clip is not empty, and a map placement puts the map into its
// rectangle whatever the clip.
//
// Only three pushes look at the clip themselves, and drop what lies wholly
// outside it: text (with a margin, as glyphs may reach past the measured
// box; also dropped under an empty clip), pictures, and skin pieces (each
// piece, or each tile of a tiled piece, on its own). Fills, dims, sprites,
// outfits, darkness and map placements are kept whatever the clip, even an
// empty one: culling them is the renderers' work, and the map view's
// sprites are many and cheap to pass over there. So a list may hold
// commands that draw nothing; never read what is visible from the list.
//
// Code that draws into a sub-area makes a painter of its own for it with
// `sub_painter`; the parent painter is left as it was.

#include "render/draw_list.h"
#include "render/font.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::render {

struct Assets;

struct Point {
    int32_t x = 0; // Pixels.
    int32_t y = 0; // Pixels.

    friend bool operator==(const Point&, const Point&) = default;
};

struct Painter {
    const Assets* assets = nullptr; // Fonts for text metrics; may be null where nothing needs it.
    DrawList* list = nullptr;       // The list being filled.
    Rect clip;                      // Target pixels; stamped into every command.
    Point origin;                   // Added to every position given to a push.
    Size size;                      // The target's size.
};

// A painter for the whole of a list: clip (0, 0, width, height), origin (0, 0).
Painter make_painter(DrawList&, const Assets*);

// A painter for a sub-area given in target pixels: the clip is narrowed to
// it and its top-left corner becomes the origin.
Painter sub_painter(const Painter&, const Rect& area);

enum class TextAlign : uint8_t {
    Left = 0,   // x is the left edge.
    Centre = 1, // x is the centre.
    Right = 2,  // x is the right edge.
};

// One entry of a layout of skin pieces.
struct SkinPlacement {
    uint64_t piece = 0;  // Its number in the skin atlas (skin_atlas.h).
    int32_t x = 0;       // Offset from the layout's position, pixels.
    int32_t y = 0;       // Offset from the layout's position, pixels.
    int32_t w = 0;       // Covered width; with h 0, the piece at its own size.
    int32_t h = 0;       // Covered height; with w 0, the piece at its own size.
    int32_t phase_x = 0; // Where in the piece the first tiled column starts.
    int32_t phase_y = 0; // Where in the piece the first tiled row starts.
};

// Appends a command with the painter's clip; positions must already hold
// the origin.
void push_command(Painter&, DrawKind);

// The pushes of the plain kinds: positions before the origin.
void push_fill(Painter&, const Rect&, Color);
void push_dim(Painter&, const Rect&, uint8_t amount);
void push_sprite(Painter&, uint16_t sprite_id, int32_t x, int32_t y);
void push_outfit(Painter&, uint16_t sprite_id, command::OutfitColors, std::optional<uint16_t> mask, int32_t x,
    int32_t y);
// Copies the grid into one of the list's own light grids (see `DrawList`).
void push_darkness(Painter&, const LightGrid&, int32_t scroll_x, int32_t scroll_y);
void push_put_map(Painter&, const Rect&, bool stretch);

void push_text(Painter&, const Font&, std::string_view text, int32_t x, int32_t y, Color, TextAlign);

void push_image(Painter&, SharedPicture, int32_t x, int32_t y);

void push_skin_pieces(Painter&, std::span<const SkinPlacement>, int32_t x, int32_t y);

void push_skin_piece_tiled(Painter&, uint64_t piece, int32_t x, int32_t y, int32_t w, int32_t h, int32_t phase_x,
    int32_t phase_y);

// Consumes the map view's own list (480 x 352) and appends it between a
// map begin and a map end, moving its text ranges and picture indices.
void embed_map_list(Painter&, DrawList map_list);

// Pushes a map begin and gives a painter that draws the map picture
// straight into the same list: clip (0, 0, 480, 352), origin (0, 0), size
// 480 x 352. What it pushes until `end_map_drawing` is what a map list
// drawn with `make_painter` and then embedded would leave, without the
// second list and its copy. It must push no map begin or end of its own.
Painter begin_map_drawing(Painter&);

// Pushes the map end that closes `begin_map_drawing`.
void end_map_drawing(Painter&);

} // namespace qm::render
