/*
 * Checks how a skin frame is split into placed pieces and how the fixed-size list for placements
 * behaves when full. The frame tests take the result of frame_placements() and either count how
 * often each pixel is covered or compare single placements by index, so the order of the
 * placements matters as well as their rectangles.
 */
#include "client/ui/skin_frame.h"
#include "client/ui/skin_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::client {
namespace {

TEST(SkinFrame, APlacementListRefusesToOverfillInEveryBuild)
{
    PlacementList<2> list;
    list.push({ 1, 0, 0 });
    list.push({ 2, 5, 0 });
    // The refused push must leave the two earlier entries and the size as they were.
    EXPECT_THROW(list.push({ 3, 10, 0 }), Panic);
    ASSERT_EQ(list.span().size(), 2u);
    EXPECT_EQ(list.span()[1].piece, 2u);
}

// How many placements cover each pixel of a width x height rectangle.
std::vector<int> coverage(std::span<const PiecePlacement> placements, int32_t width, int32_t height)
{
    std::vector<int> count(size_t(width * height), 0);
    for (const PiecePlacement& placement : placements) {
        const render::Rect piece = render::skin_pieces.at(placement.piece);
        // Width and height both zero mean the piece's natural size; a single zero is taken
        // literally and covers nothing.
        const bool own_size = placement.w == 0 && placement.h == 0;
        const int32_t w = own_size ? piece.w : placement.w;
        const int32_t h = own_size ? piece.h : placement.h;
        for (int32_t y = placement.y; y < placement.y + h; ++y)
            for (int32_t x = placement.x; x < placement.x + w; ++x) {
                // An empty result marks a piece outside the rectangle; the caller detects it by
                // the size.
                if (x < 0 || y < 0 || x >= width || y >= height)
                    return {}; // Outside the rectangle.
                ++count[size_t(y * width + x)];
            }
    }
    return count;
}

TEST(SkinFrame, AFrameWithItsCentreCoversItsRectangleOnceEverywhere)
{
    struct Case {
        FramePieces pieces;
        uint64_t centre;
        int32_t width;
        int32_t height;
    };
    // The window's edges take 4 + 4 pixels across and 17 + 4 down, so 9 x 22 leaves a centre of
    // exactly 1 x 1, the tightest window that still uses every piece.
    const Case cases[] = {
        { window_frame, window_centre, 250, 120 },
        { window_frame, window_centre, 9, 22 },
        { menu_frame, menu_centre, 117, 171 },
        { menu_frame, menu_centre, 43, 43 },
    };
    for (const Case& c : cases) {
        const auto placements = frame_placements(c.width, c.height, c.pieces, c.centre);
        EXPECT_EQ(placements[8].piece, c.centre);
        const std::vector<int> count = coverage(placements, c.width, c.height);
        ASSERT_EQ(count.size(), size_t(c.width * c.height)) << "a piece lies outside " << c.width << "x" << c.height;
        // A count of 0 would be a gap and 2 an overlap.
        EXPECT_TRUE(std::ranges::all_of(count, [](int n) { return n == 1; })) << c.width << "x" << c.height;
    }
}

TEST(SkinFrame, TheDialogWindowHasItsTitleStripAndFourPixelEdges)
{
    const auto placements = frame_placements(200, 100, window_frame, window_centre);
    // The title strip runs between the top corners, 17 pixels high.
    EXPECT_EQ(placements[1].piece, window_frame.top);
    EXPECT_EQ(placements[1].x, 4);
    EXPECT_EQ(placements[1].w, 192);
    EXPECT_EQ(placements[1].h, 17);
    // The centre, last at index 8, gets what the edges leave: 200 - 4 - 4 = 192 wide and 100 - 17
    // - 4 = 79 high.
    EXPECT_EQ(placements[8].x, 4);
    EXPECT_EQ(placements[8].y, 17);
    EXPECT_EQ(placements[8].w, 192);
    EXPECT_EQ(placements[8].h, 79);
}

} // namespace
} // namespace qm::client
