#pragma once
// Frames and short lists of skin pieces.
//
// Panels describe their pictures as placements of skin pieces relative to
// a corner and push them with `render::push_skin_pieces`. The lists here
// have a fixed capacity, so building one in the drawing pass never
// allocates.

#include "render/painter.h"
#include "types/panic.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::client {

// A skin piece placed, or tiled over a size, at an offset (see
// render::SkinPlacement: w and h 0 mean the piece's own size).
using PiecePlacement = render::SkinPlacement;

// At most N placements, kept in place.
template<size_t N>
struct PlacementList {
    std::array<PiecePlacement, N> items {}; // The first `count` are used.
    size_t count = 0;                       // How many are used.

    void push(const PiecePlacement& placement)
    {
        QM_CHECK(count < N); // Overfilling is a programming error.
        items[count++] = placement;
    }
    std::span<const PiecePlacement> span() const { return { items.data(), count }; }
};

// The eight pieces of a frame, in this order.
struct FramePieces {
    uint64_t top_left = 0;
    uint64_t top_right = 0;
    uint64_t bottom_left = 0;
    uint64_t bottom_right = 0;
    uint64_t left = 0;
    uint64_t right = 0;
    uint64_t top = 0;
    uint64_t bottom = 0;
};

// The sidebar's frame: 2-pixel corners and edges.
inline constexpr FramePieces sidebar_frame { 26, 27, 28, 29, 30, 31, 32, 33 };
// The border around the console's text area.
inline constexpr FramePieces console_text_frame { 169, 170, 171, 172, 173, 174, 175, 176 };

// The frame of a width x height rectangle, relative to its top-left corner:
// the corners at their own size and the edges tiled between them; no centre.
std::array<PiecePlacement, 8> frame_placements(int32_t width, int32_t height, const FramePieces&);

// The same frame with the `centre` piece tiled over the inside, between the
// edges, drawn last.
std::array<PiecePlacement, 9> frame_placements(int32_t width, int32_t height, const FramePieces&, uint64_t centre);

// The frame of dialog windows: 17-pixel title strip on top, 4-pixel edges.
inline constexpr FramePieces window_frame { 43, 44, 45, 46, 47, 48, 49, 50 };
inline constexpr uint64_t window_centre = 51;
// The frame of the login menu and of help bubbles: 5 and 6-pixel edges.
inline constexpr FramePieces menu_frame { 52, 53, 54, 55, 56, 57, 58, 59 };
inline constexpr uint64_t menu_centre = 60;
// A side window's frame: a 15-pixel title strip on top, 4-pixel edges.
inline constexpr FramePieces side_window_frame { 128, 129, 130, 131, 134, 135, 132, 133 };
// A context menu's frame: 3-pixel corners and edges.
inline constexpr FramePieces popup_menu_frame { 208, 209, 210, 211, 212, 213, 214, 215 };

} // namespace qm::client
