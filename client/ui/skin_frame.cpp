/*
 * Computes where the pieces of a skin frame go for a given outer size, relative to the frame's
 * top-left corner. Piece sizes come from the skin table, so a skin with other border widths needs
 * no change here. The second function builds on the first and adds the inside.
 */
#include "client/ui/skin_frame.h"
#include "client/ui/skin_names.h"

#include <algorithm>

namespace qm::client {

// Corners are placed without a size; edges are given the length left between them. At width 100
// with corners 5 wide, the top edge starts at 5 and is 90 long. The frame must be at least as
// large as its two corners along each side, or an edge length turns negative.
std::array<PiecePlacement, 8> frame_placements(int32_t width, int32_t height, const FramePieces& pieces)
{
    const auto& table = render::skin_pieces;
    const render::Rect tl = table.at(pieces.top_left);
    const render::Rect tr = table.at(pieces.top_right);
    const render::Rect bl = table.at(pieces.bottom_left);
    const render::Rect br = table.at(pieces.bottom_right);
    const render::Rect left = table.at(pieces.left);
    const render::Rect right = table.at(pieces.right);
    const render::Rect top = table.at(pieces.top);
    const render::Rect bottom = table.at(pieces.bottom);
    return { {
        { pieces.top_left, 0, 0, 0, 0, 0, 0 },
        { pieces.top, tl.w, 0, width - tl.w - tr.w, top.h, 0, 0 },
        { pieces.top_right, width - tr.w, 0, 0, 0, 0, 0 },
        { pieces.left, 0, tl.h, left.w, height - tl.h - bl.h, 0, 0 },
        { pieces.right, width - right.w, tr.h, right.w, height - tr.h - br.h, 0, 0 },
        { pieces.bottom_left, 0, height - bl.h, 0, 0, 0, 0 },
        { pieces.bottom, bl.w, height - bottom.h, width - bl.w - br.w, bottom.h, 0, 0 },
        { pieces.bottom_right, width - br.w, height - br.h, 0, 0, 0, 0 },
    } };
}

std::array<PiecePlacement, 9> frame_placements(int32_t width, int32_t height, const FramePieces& pieces, uint64_t centre)
{
    const std::array<PiecePlacement, 8> frame = frame_placements(width, height, pieces);
    const render::Rect left = render::skin_pieces.at(pieces.left);
    const render::Rect right = render::skin_pieces.at(pieces.right);
    const render::Rect top = render::skin_pieces.at(pieces.top);
    const render::Rect bottom = render::skin_pieces.at(pieces.bottom);
    std::array<PiecePlacement, 9> placements;
    std::ranges::copy(frame, placements.begin());
    // The centre is inset by the edges' thickness, not the corners' size, so it reaches under
    // corners that are larger than the edges.
    placements[8] = { centre, left.w, top.h, width - left.w - right.w, height - top.h - bottom.h, 0, 0 };
    return placements;
}

} // namespace qm::client
