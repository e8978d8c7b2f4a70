#pragma once
// The skin atlas: where each numbered piece of the user interface's frames,
// buttons and icons lies in the skin picture.
//
// The numbers are the skin picture's layout, shared by the content tool that
// draws the picture, the assets check that it holds every piece, and the
// painter that cuts pieces out of it; the interface names the pieces it uses
// in client/ui/skin_names.h. Pieces 0 and 152 are empty and draw nothing.

#include "render/draw_list.h"

#include <array>
#include <cstdint>

namespace qm::render {

inline constexpr std::size_t skin_piece_count = 262;

// The rectangles of the skin picture, by piece number.
extern const std::array<Rect, skin_piece_count> skin_pieces;

// The skin picture must be at least this large.
inline constexpr int32_t skin_min_width = 352;
inline constexpr int32_t skin_min_height = 272;

} // namespace qm::render
