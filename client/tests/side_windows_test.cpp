/*
 * Checks the height arithmetic of a column of stacked side windows, then the scrolling, hit
 * testing and title text that go with it. Most tests fill a SideWindowColumn by hand, run an
 * operation that changes it in place, and read the heights back from top to bottom. When room is
 * short it is taken from the lowest window upwards: a window shrinks towards its minimum or
 * closes, but the trade window only shrinks. Windows are addressed by kind plus container id,
 * since several containers can be open together. The tests on a GameScreen read it through
 * panel_scene, which is made anew for each call after the state has been changed.
 */
#include "client/panels/side_windows.h"

#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

SideWindow window_of(SideWindowKind kind, int32_t height, int32_t minimum, uint8_t container = 0)
{
    SideWindow window;
    window.kind = kind;
    window.container_id = container;
    window.height = height;
    window.min_height = minimum;
    // The largest int32_t, so a window has no practical upper limit unless a test sets one.
    // saved_height is left unset, which means the window is not minimised.
    window.max_height = 2147483647;
    return window;
}

// Heights are listed from the top of the column down, the order in which the windows are stored.
std::vector<int32_t> heights(const SideWindowColumn& column)
{
    std::vector<int32_t> result;
    for (const SideWindow& window : column.windows)
        result.push_back(window.height);
    return result;
}

GameScreen game_screen()
{
    return new_game_screen(testing::generated_assets().appearances);
}

TEST(OpenSideWindow, SkillsHeightsFromNothingRemembered)
{
    GameScreen screen = game_screen();
    // With no remembered height, Skills asks for 249 and accepts no less than 57 while room can be
    // made.
    const SideWindowHeights skills = side_window_height(SideWindowKind::Skills, panel_scene(screen));
    EXPECT_EQ(skills.wanted, 249);
    EXPECT_EQ(skills.minimum, 57);
    SideWindowColumn column;
    column.total_height = 400;
    open_side_window(column, SideWindowKind::Skills, 0, skills.wanted, skills.minimum);
    EXPECT_EQ(heights(column), (std::vector<int32_t> { 249 }));
    // The height Skills wants is also its maximum, unlike the windows built by window_of.
    EXPECT_EQ(column.windows[0].max_height, 249);
    SideWindowColumn short_column;
    short_column.total_height = 200;
    open_side_window(short_column, SideWindowKind::Skills, 0, skills.wanted, skills.minimum);
    // Only 200 is free. That is below the wanted 249 but above the minimum of 57, so the window
    // takes it all.
    EXPECT_EQ(heights(short_column), (std::vector<int32_t> { 200 }));
    // A second window of that kind changes nothing.
    open_side_window(short_column, SideWindowKind::Skills, 0, 100, 57);
    EXPECT_EQ(heights(short_column), (std::vector<int32_t> { 200 }));
}

TEST(OpenSideWindow, MakesRoomFromTheBottom)
{
    SideWindowColumn column;
    column.total_height = 400;
    column.windows = { window_of(SideWindowKind::Container, 250, 60, 1), window_of(SideWindowKind::Battle, 120, 57) };
    // Free 30: the Battle window shrinks to 93 and the new one gets 57.
    open_side_window(column, SideWindowKind::Skills, 0, 249, 57);
    // Room is made only for the minimum of 57, not for the wanted 249. 57 - 30 leaves 27 to find,
    // and 120 - 27 is 93. The container above is not touched, because Battle could give enough.
    EXPECT_EQ(heights(column), (std::vector<int32_t> { 250, 93, 57 }));
}

TEST(OpenSideWindow, ClosesWindowsThatCannotShrinkEnough)
{
    SideWindowColumn column;
    column.total_height = 300;
    SideWindow minimised = window_of(SideWindowKind::Vip, 19, 57);
    // A saved height marks the window as minimised: it stands at 19, below its own minimum of 57,
    // and has nothing to give.
    minimised.saved_height = 100;
    column.windows = { window_of(SideWindowKind::Container, 200, 60, 1), window_of(SideWindowKind::Battle, 60, 57),
        minimised };
    // Free 21: the minimised VIP window cannot shrink and closes (free 40),
    // the Battle window shrinks to 57 (free 43) and is not enough, so it
    // closes too (free 100), which is enough.
    open_side_window(column, SideWindowKind::Container, 2, 200, 60);
    ASSERT_EQ(column.windows.size(), 2u);
    EXPECT_EQ(column.windows[0].container_id, 1);
    EXPECT_EQ(column.windows[1].container_id, 2);
    // The need was 60, but closing Battle freed 100 in total. The new window takes all of that, as
    // it is still under the wanted 200.
    EXPECT_EQ(heights(column), (std::vector<int32_t> { 200, 100 }));
}

TEST(OpenSideWindow, TradeWindowShrinksButStays)
{
    SideWindowColumn column;
    column.total_height = 250;
    // 10 is free and the new window needs 100. Trade can give 43, which makes 53, and Battle at
    // its minimum would add another 43, reaching only 96.
    column.windows = { window_of(SideWindowKind::Battle, 100, 57), window_of(SideWindowKind::Trade, 140, 97) };
    open_side_window(column, SideWindowKind::Container, 3, 100, 100);
    // The trade gave what it could (down to 97) and stays; the Battle
    // window, not enough at its minimum, went.
    ASSERT_EQ(column.windows.size(), 2u);
    EXPECT_EQ(column.windows[0].kind, SideWindowKind::Trade);
    // Closing Battle raises the free room from 53 to 153, and the new window takes its wanted 100.
    // The 53 left over stays free; the trade window is not grown back to 140.
    EXPECT_EQ(heights(column), (std::vector<int32_t> { 97, 100 }));
}

TEST(OpenSideWindow, ATooShortColumnOpensItAtTheFreeHeight)
{
    // Nothing left to give way (the trade stays): the new window takes what
    // is free, even below the 19 pixels of a title strip.
    struct Case {
        int32_t total;
        int32_t opened; // The new window's height.
    };
    // 97 is the trade window's minimum, so it cannot shrink. The free room is 18, 1, 0 and, for a
    // total of 90, -7, which must come out as a height of 0 and not a negative one.
    for (const Case& c : { Case { 97 + 18, 18 }, Case { 97 + 1, 1 }, Case { 97, 0 }, Case { 90, 0 } }) {
        SideWindowColumn column;
        column.total_height = c.total;
        column.windows = { window_of(SideWindowKind::Trade, 97, 97) };
        open_side_window(column, SideWindowKind::Skills, 0, 249, 57);
        ASSERT_EQ(column.windows.size(), 2u) << c.total;
        EXPECT_EQ(column.windows[1].kind, SideWindowKind::Skills);
        EXPECT_EQ(column.windows[1].height, c.opened) << c.total;
    }
    SideWindowColumn empty;
    empty.total_height = 12;
    open_side_window(empty, SideWindowKind::Battle, 0, 57, 57);
    // An empty column has nothing to close either, so the minimum of 57 gives way to the 12 pixels
    // there are.
    EXPECT_EQ(heights(empty), (std::vector<int32_t> { 12 }));
}

TEST(ToggleSideWindowMinimised, RestoresAsFarAsRoomAllows)
{
    SideWindowColumn column;
    column.total_height = 200;
    column.windows = { window_of(SideWindowKind::Battle, 120, 57), window_of(SideWindowKind::Vip, 80, 57) };
    toggle_side_window_minimised(column, { SideWindowKind::Battle, 0 });
    // Minimising leaves 19 pixels and keeps the old 120 for the way back. That frees 101 pixels.
    EXPECT_EQ(column.windows[0].height, 19);
    EXPECT_EQ(column.windows[0].saved_height, 120);
    // The VIP window takes the room meanwhile.
    resize_side_window(column, { SideWindowKind::Vip, 0 }, 181);
    // 181 is the 200 of the column less the 19 of the minimised window, so the column is full
    // again.
    EXPECT_EQ(column.windows[1].height, 181);
    toggle_side_window_minimised(column, { SideWindowKind::Battle, 0 });
    EXPECT_EQ(column.windows[0].height, 19);
    // With no room to grow, Battle stays at 19, yet its saved height is cleared. It no longer
    // counts as minimised, and the 120 is forgotten.
    EXPECT_FALSE(column.windows[0].saved_height);
}

TEST(ResizeSideWindow, ShrinkingFeedsTheWindowsBelow)
{
    SideWindowColumn column;
    column.total_height = 400;
    // The heights add up to exactly 400, so whatever Skills gives up is the only room the others
    // can gain.
    column.windows = { window_of(SideWindowKind::Skills, 200, 57), window_of(SideWindowKind::Battle, 100, 57),
        window_of(SideWindowKind::Vip, 100, 57) };
    column.windows[0].max_height = 249;
    column.windows[2].max_height = 130;
    resize_side_window(column, { SideWindowKind::Skills, 0 }, 120);
    // 80 freed: the lowest (VIP) takes 30 up to its maximum, Battle 50.
    EXPECT_EQ(heights(column), (std::vector<int32_t> { 120, 150, 130 }));
    // Clamped at the minimum and the maximum.
    resize_side_window(column, { SideWindowKind::Skills, 0 }, 10);
    // Skills stops at its minimum of 57 although 10 was asked for.
    EXPECT_EQ(column.windows[0].height, 57);
    resize_side_window(column, { SideWindowKind::Vip, 0 }, 1000);
    EXPECT_EQ(column.windows[2].height, 130);
}

TEST(ResizeSideWindow, GrowingTakesFreeRoomThenFromBelow)
{
    SideWindowColumn column;
    column.total_height = 300;
    // 100 + 100 + 70 is 270, which leaves 30 of the 300 free.
    column.windows = { window_of(SideWindowKind::Skills, 100, 57), window_of(SideWindowKind::Battle, 100, 57),
        window_of(SideWindowKind::Vip, 70, 57) };
    resize_side_window(column, { SideWindowKind::Skills, 0 }, 200);
    // 30 free, then 13 from VIP and 43 from Battle, both down to their
    // minimum: 86 of the 100 asked for.
    EXPECT_EQ(heights(column), (std::vector<int32_t> { 186, 57, 57 }));
    // Nothing left to take: no change.
    const auto before = heights(column);
    // 186 + 57 + 57 fills the 300 and both lower windows are at their minimum, so the request for
    // 249 has no effect.
    resize_side_window(column, { SideWindowKind::Skills, 0 }, 249);
    EXPECT_EQ(heights(column), before);
}

TEST(DragSideWindow, SwapsPastTheNeighboursMiddle)
{
    SideWindowColumn column;
    column.total_height = 300;
    // The last argument of each drag is the wanted top within the column, and the result is the
    // top actually used. The calls build on each other, so their order matters.
    column.windows = { window_of(SideWindowKind::Skills, 100, 57), window_of(SideWindowKind::Battle, 80, 57) };
    // Battle's top is 100; not above Skills' middle (50) it stays, above it
    // it swaps.
    EXPECT_EQ(drag_side_window(column, { SideWindowKind::Battle, 0 }, 60), 60);
    EXPECT_EQ(column.windows[0].kind, SideWindowKind::Skills);
    EXPECT_EQ(drag_side_window(column, { SideWindowKind::Battle, 0 }, 40), 40);
    EXPECT_EQ(column.windows[0].kind, SideWindowKind::Battle);
    EXPECT_EQ(drag_side_window(column, { SideWindowKind::Battle, 0 }, 30), 30);
    EXPECT_EQ(column.windows[0].kind, SideWindowKind::Battle);
    // Kept inside the column.
    EXPECT_EQ(drag_side_window(column, { SideWindowKind::Battle, 0 }, -50), 0);
    // The top is limited to the column height less the window's own: 300 - 100 is 200.
    EXPECT_EQ(drag_side_window(column, { SideWindowKind::Skills, 0 }, 500), 200);
    // Past the middle of the window below it swaps back.
    EXPECT_EQ(drag_side_window(column, { SideWindowKind::Battle, 0 }, 61), 61);
    // Before this drag Skills lay from 80 to 180 with its middle at 130. Battle dragged to 61
    // reaches down to 141.
    EXPECT_EQ(column.windows[1].kind, SideWindowKind::Battle);
    // No trade window is in the column, so the wanted top comes back as it was, without being
    // limited to 0.
    EXPECT_EQ(drag_side_window(column, { SideWindowKind::Trade, 0 }, -7), -7);
}

TEST(FitSideWindowColumn, ShrinksAndClosesFromTheBottomButKeepsTheTrade)
{
    SideWindowColumn column;
    column.windows = { window_of(SideWindowKind::Container, 200, 60, 1), window_of(SideWindowKind::Trade, 133, 97),
        window_of(SideWindowKind::Battle, 100, 57) };
    fit_side_window_column(column, 300);
    // 133 too much: Battle cannot shrink enough and closes (100), Trade
    // gives 33 and stays.
    ASSERT_EQ(column.windows.size(), 2u);
    EXPECT_EQ(heights(column), (std::vector<int32_t> { 200, 100 }));
    // The column is now 200 too high. Trade gives its last 3 pixels, down to 97, and 197 remain.
    // The container could give only 140, so it closes, and 97 fits into 100.
    fit_side_window_column(column, 100);
    ASSERT_EQ(column.windows.size(), 1u);
    EXPECT_EQ(column.windows[0].kind, SideWindowKind::Trade);
    EXPECT_EQ(column.windows[0].height, 97);
}

TEST(KeepSideWindowsFitted, RemembersContentHeights)
{
    GameScreen screen = game_screen();
    screen.panels.side_windows.windows = { window_of(SideWindowKind::Battle, 100, 57), window_of(SideWindowKind::Vip, 19, 57) };
    screen.panels.side_windows.windows[1].saved_height = 80;
    keep_side_windows_fitted(screen.panels, 730);
    // The column gets the given height less 349, here 381.
    EXPECT_EQ(screen.panels.side_windows.total_height, 730 - 349);
    // Content heights are remembered, that is the height less 19: 100 gives 81 for Battle. The
    // minimised VIP window is remembered by its saved 80, giving 61, not by the 19 it shows.
    EXPECT_EQ(screen.panels.column_windows, (std::vector<std::pair<int32_t, int32_t>> { { 7, 81 }, { 9, 61 } }));
    // The remembered 81 plus 19 gives back 100, so a reopened Battle window asks for its old
    // height.
    EXPECT_EQ(side_window_height(SideWindowKind::Battle, panel_scene(screen)).wanted, 100);
}

TEST(SideWindowScroll, RangesByKind)
{
    GameScreen screen = game_screen();
    state::Container bag;
    bag.capacity = 20;
    screen.world.containers[1] = bag;
    SideWindow container = window_of(SideWindowKind::Container, 100, 60, 1);
    container.scroll = 1000;
    // The area passed in is the content only: a window of 100 less 19 leaves 81. The scroll of
    // 1000 lies beyond the end and is brought back to the highest position, 192 - 81 = 111.
    const SideWindowScroll range = side_window_scroll(panel_scene(screen), container, { 0, 0, 168, 81 });
    // 5 rows of 37 and 7: 192 high, 81 shown.
    EXPECT_EQ(range.range, (ScrollRange { 0, 111, 111, 81 }));
    EXPECT_EQ(range.step, 10);
    const SideWindowScroll skills = side_window_scroll(panel_scene(screen), window_of(SideWindowKind::Skills, 100, 57), { 0, 0, 168, 81 });
    EXPECT_EQ(skills.range, (ScrollRange { 0, 149, 0, 61 }));
    EXPECT_EQ(skills.step, 7);
    const SideWindowScroll battle = side_window_scroll(panel_scene(screen), window_of(SideWindowKind::Battle, 57, 57), { 0, 0, 168, 38 });
    // No creatures are listed, so there is nothing to scroll.
    EXPECT_EQ(battle.range.highest, 0);
    // A missing container scrolls over 7 pixels.
    const SideWindowScroll missing
        = side_window_scroll(panel_scene(screen), window_of(SideWindowKind::Container, 60, 60, 9), { 0, 0, 168, 41 });
    // 7 pixels are less than the 41 shown. The highest position must be 0 then, not -34.
    EXPECT_EQ(missing.range.highest, 0);
}

TEST(ContainerSlotAt, SlotsGapsAndMargins)
{
    GameScreen screen = game_screen();
    state::Container bag;
    bag.capacity = 8;
    // Three items in a bag of 8, so slots 0 to 2 are filled and 3 to 7 are empty.
    bag.items = { protocol::ItemThing { 100, 1 }, protocol::ItemThing { 101, 1 }, protocol::ItemThing { 102, 1 } };
    screen.world.containers[4] = bag;
    // Battle is 60 high and lies above, which is why the heights below add 60 to the column's top
    // before reaching the container.
    screen.panels.side_windows.windows = { window_of(SideWindowKind::Battle, 60, 57), window_of(SideWindowKind::Container, 100, 60, 4) };
    const int32_t cx = 1000;
    const int32_t top = 100;
    // The container's content starts at y 160 + 15; slots at x + 11, y + 19.
    EXPECT_EQ(container_slot_at(panel_scene(screen), cx, top, cx + 11, top + 60 + 19, EmptySlots::Refused), (ContainerSlot { 4, 0 }));
    // Slots lie 37 apart, and an offset of 34 into slot 2 still hits it both across and down. An
    // offset of 35 falls into the gap tested below.
    EXPECT_EQ(container_slot_at(panel_scene(screen), cx, top, cx + 11 + 37 * 2 + 34, top + 60 + 19 + 34, EmptySlots::Refused),
        (ContainerSlot { 4, 2 }));
    // Slot 3 is empty: only with empty slots allowed.
    EXPECT_FALSE(container_slot_at(panel_scene(screen), cx, top, cx + 11 + 37 * 3, top + 60 + 19, EmptySlots::Refused));
    EXPECT_EQ(container_slot_at(panel_scene(screen), cx, top, cx + 11 + 37 * 3, top + 60 + 19, EmptySlots::Allowed),
        (ContainerSlot { 4, 3 }));
    // The gap between slots and the margins.
    EXPECT_FALSE(container_slot_at(panel_scene(screen), cx, top, cx + 11 + 35, top + 60 + 19, EmptySlots::Refused));
    // With empty slots allowed, a point between slots still names the container. Slot 255 then
    // means no particular slot.
    EXPECT_EQ(container_slot_at(panel_scene(screen), cx, top, cx + 11 + 35, top + 60 + 19, EmptySlots::Allowed),
        (ContainerSlot { 4, 255 }));
    // 8 across is left of the first slot, which starts at 11, and 17 down is above its top at 19.
    EXPECT_FALSE(container_slot_at(panel_scene(screen), cx, top, cx + 8, top + 60 + 19, EmptySlots::Refused));
    EXPECT_FALSE(container_slot_at(panel_scene(screen), cx, top, cx + 11, top + 60 + 17, EmptySlots::Refused));
    // Outside the column's width or in the Battle window.
    EXPECT_FALSE(container_slot_at(panel_scene(screen), cx, top, cx + 172, top + 60 + 19, EmptySlots::Allowed));
    // y 120 lies within the Battle window, from 100 to 160, which has no slots.
    EXPECT_FALSE(container_slot_at(panel_scene(screen), cx, top, cx + 11, top + 20, EmptySlots::Allowed));
}

TEST(CapitalizeWords, AsciiLettersMakeWords)
{
    // A letter is raised when the character before it is not an ASCII letter, so an apostrophe or
    // a digit starts a new word: "2nd" gives "2Nd". The byte E9 is not an ASCII letter either: it
    // stays unchanged, and the t after it is raised.
    EXPECT_EQ(capitalize_words("bag of holding"), "Bag Of Holding");
    EXPECT_EQ(capitalize_words("o'hara"), "O'Hara");
    EXPECT_EQ(capitalize_words("2nd backpack"), "2Nd Backpack");
    EXPECT_EQ(capitalize_words("\xe9t\xe9 box"), "\xe9T\xe9 Box");
    EXPECT_EQ(capitalize_words(""), "");
}

} // namespace
} // namespace qm::client
