/*
 * Checks the scrollbar geometry as pure functions of a bar length and a ScrollRange, whose four
 * numbers are lowest, highest, current and page. The thumb's length and offset come first; hit
 * regions, drawn pieces and the pointer-to-position mapping have to agree with them. Lengths are
 * along the bar, and the 12 pixels of an arrow at either end are outside the track, so thumb
 * offsets count from the track's start while regions and pieces count from the bar's. Arrow
 * presses are a separate input, worked out from what is grabbed and what is hovered.
 */
#include "client/ui/scrollbar.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qm::client {
namespace {

// Puts the members in a tuple so that one EXPECT_EQ compares whole placements. A member left out
// here goes unchecked in the piece tests.
auto fields(const PiecePlacement& p)
{
    return std::tuple { p.piece, p.x, p.y, p.w, p.h, p.phase_x, p.phase_y };
}

// A bar whose track is 100 pixels.
constexpr int32_t bar = 124;

// The length is track * page / (highest - lowest + page), raised to 12 when smaller. With a range
// of 30 and a page of 10 that is 100 * 10 / 40 = 25; with a page of 0 the quotient is 0 and the
// minimum applies.
TEST(Scrollbar, ThumbLengthFollowsThePageAndNeverGoesBelowTwelve)
{
    EXPECT_EQ(scrollbar_thumb(bar, ScrollRange { 0, 990, 0, 10 })->length, 12); // p = 1
    EXPECT_EQ(scrollbar_thumb(bar, ScrollRange { 0, 10, 0, 10 })->length, 50);
    EXPECT_EQ(scrollbar_thumb(bar, ScrollRange { 0, 10, 0, 0 })->length, 12);
    EXPECT_EQ(scrollbar_thumb(bar, ScrollRange { 0, 30, 0, 10 })->length, 25);
    // A range too large for the sum: the thumb fills the track.
    EXPECT_EQ(scrollbar_thumb(bar, ScrollRange { -2'000'000'000, 2'000'000'000, 0, 10 })->length, 100);
}

TEST(Scrollbar, ThumbSitsAtTheTracksEndsForTheRangesEnds)
{
    const ScrollRange range { 0, 10, 0, 10 };
    EXPECT_EQ(scrollbar_thumb(bar, range)->offset, 0);
    // At the highest position the offset is all the free track, 100 - 50 = 50, so the thumb ends
    // exactly on the track's last pixel.
    ScrollRange end = range;
    end.current = 10;
    const auto thumb = scrollbar_thumb(bar, end);
    EXPECT_EQ(thumb->offset + thumb->length, 100);
}

// When lowest equals highest there is no thumb and no track region either, so just the two arrows
// can be hit.
TEST(Scrollbar, NoThumbWithoutSomethingToScroll)
{
    EXPECT_FALSE(scrollbar_thumb(bar, ScrollRange { 5, 5, 5, 3 }));
    EXPECT_FALSE(scrollbar_thumb(bar, std::nullopt));
    std::vector<HitRegion> regions;
    append_vertical_scrollbar_regions(regions, scroll_target::Console {}, 10, 20, bar, ScrollRange { 5, 5, 5, 3 });
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0], (HitRegion { { 10, 20, 12, 12 }, element::ScrollArrow { 0, scroll_target::Console {} } }));
    EXPECT_EQ(regions[1],
        (HitRegion { { 10, 20 + bar - 12, 12, 12 }, element::ScrollArrow { 1, scroll_target::Console {} } }));
    // Both arrows are still drawn, with the track.
    EXPECT_EQ(vertical_scrollbar_pieces(bar, ScrollRange { 5, 5, 5, 3 }, ArrowState::None).count, 3u);
}

TEST(Scrollbar, ThumbRegionComesAfterTheTrackSoItWins)
{
    std::vector<HitRegion> regions;
    const ScrollTarget target = scroll_target::DialogList { 4 };
    // Position 5 of 10 puts the thumb at half of the 50 free pixels, hence 25, and the start
    // arrow's 12 are added for the region. The order is arrows, track, thumb.
    append_horizontal_scrollbar_regions(regions, target, 0, 0, bar, ScrollRange { 0, 10, 5, 10 });
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[2], (HitRegion { { 12, 0, 100, 12 }, element::ScrollTrack { target } }));
    EXPECT_EQ(regions[3], (HitRegion { { 12 + 25, 0, 50, 12 }, element::ScrollThumb { target } }));
}

// An offset turns into lowest + offset * (highest - lowest) / free, so 25 gives 25 * 10 / 50 = 5.
// A flat range has no span to map and returns its single value.
TEST(Scrollbar, PositionUnderThePointerIsTheInverseAndClamps)
{
    const ScrollRange range { 0, 10, 0, 10 }; // thumb 50, free 50
    EXPECT_EQ(scroll_position_at(bar, range, 0), 0);
    EXPECT_EQ(scroll_position_at(bar, range, 25), 5);
    EXPECT_EQ(scroll_position_at(bar, range, 50), 10);
    EXPECT_EQ(scroll_position_at(bar, range, -40), 0);
    EXPECT_EQ(scroll_position_at(bar, range, 400), 10);
    // Each position's thumb offset maps back to the position.
    for (int32_t value = 0; value <= 10; ++value) {
        ScrollRange at = range;
        at.current = value;
        EXPECT_EQ(scroll_position_at(bar, range, scrollbar_thumb(bar, at)->offset), value);
    }
    ScrollRange flat { 3, 3, 3, 1 };
    EXPECT_EQ(scroll_position_at(bar, flat, 20), 3);
}

// With no free pixels the inverse would divide by zero or a negative number: 35 - 24 - 12 = -1.
// The answer is then the lowest position, 2, and not the current one, 20.
TEST(Scrollbar, BarTooShortForTheThumbToMoveGivesTheLowestPosition)
{
    // 35 pixels: a track of 11 under a 12-pixel thumb.
    for (const int32_t length : { 35, 30, 24, 10 }) {
        EXPECT_EQ(scroll_position_at(length, ScrollRange { 2, 50, 20, 5 }, 7), 2) << length;
        EXPECT_EQ(scroll_position_at(length, ScrollRange { 2, 50, 20, 5 }, 0), 2) << length;
    }
}

TEST(Scrollbar, ArrowStatesPressOnlyTheirArrow)
{
    // In the vertical list the arrows are the first and last items, whatever lies between them.
    const auto pieces = [](ArrowState state) {
        const auto list = vertical_scrollbar_pieces(bar, ScrollRange { 0, 10, 0, 10 }, state);
        return std::pair { list.items[0].piece, list.items[list.count - 1].piece };
    };
    EXPECT_EQ(pieces(ArrowState::None), (std::pair<uint64_t, uint64_t> { 157, 159 }));
    EXPECT_EQ(pieces(ArrowState::StartPressed), (std::pair<uint64_t, uint64_t> { 158, 159 }));
    EXPECT_EQ(pieces(ArrowState::EndPressed), (std::pair<uint64_t, uint64_t> { 157, 160 }));
    const auto horizontal = horizontal_scrollbar_pieces(bar, std::nullopt, ArrowState::StartPressed);
    EXPECT_EQ(horizontal.items[horizontal.count - 1].piece, 166u);
    EXPECT_EQ(horizontal.items[horizontal.count - 2].piece, 167u);
}

TEST(Scrollbar, VerticalPiecesPlaceTheThumb)
{
    // The thumb is 50 long at offset 50, so it starts at 12 + 50 = 62 in the bar. Its two ends
    // take 6 pixels each, which leaves 50 - 12 = 38 for the middle piece at 68 and puts the far
    // end at 106.
    const auto list = vertical_scrollbar_pieces(bar, ScrollRange { 0, 10, 10, 10 }, ArrowState::None);
    ASSERT_EQ(list.count, 6u);
    EXPECT_EQ(fields(list.items[1]), fields(PiecePlacement { 153, 0, 12, 12, 100, 0, 0 }));
    EXPECT_EQ(fields(list.items[2]), fields(PiecePlacement { 154, 0, 50 + 12, 0, 0, 0, 0 }));
    EXPECT_EQ(fields(list.items[3]), fields(PiecePlacement { 155, 0, 50 + 18, 12, 38, 0, 0 }));
    EXPECT_EQ(fields(list.items[4]), fields(PiecePlacement { 156, 0, 50 + 50 + 6, 0, 0, 0, 0 }));
}

// An arrow counts as pressed when the grabbed and the hovered element are the same arrow and its
// target is the bar being drawn. Sliding off it while holding releases the look.
TEST(Scrollbar, TheArrowHeldUnderThePointerOfItsOwnBarLooksPressed)
{
    const ScrollTarget console = scroll_target::Console {};
    const ScrollTarget list = scroll_target::DialogList { 3 };
    const UiElement up = element::ScrollArrow { 0, console };
    const UiElement down = element::ScrollArrow { 1, console };
    struct Case {
        std::optional<UiElement> grab;
        std::optional<UiElement> hovered;
        ScrollTarget target;
        ArrowState state;
    };
    const Case cases[] = {
        { up, up, console, ArrowState::StartPressed },
        { down, down, console, ArrowState::EndPressed },
        { down, up, console, ArrowState::None },    // Held, then moved to the other arrow.
        { up, std::nullopt, console, ArrowState::None },
        { up, up, list, ArrowState::None },         // Another bar's arrow.
    };
    for (const Case& c : cases)
        EXPECT_EQ(pressed_arrow(c.grab, c.hovered, c.target), c.state) << int(c.state);
}

} // namespace
} // namespace qm::client
